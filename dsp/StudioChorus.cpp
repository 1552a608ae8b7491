/*
 * Runs a stereo chorus: each channel is high-passed, low-passed, divided by an envelope-driven
 * compander gain and written into its own line, then read back at a delay swept by one triangle
 * LFO, upward on the left while downward on the right. ApplySampleRate derives the filter and
 * envelope coefficients and then calls ApplyMode, which turns the chosen row into sample delays,
 * LFO step and wet gain. Process adds the mid/side-widened wet pair onto the dry samples in place.
 * WroteSilence and AdvanceClocks let quiet blocks be skipped while leaving the LFO phase and line
 * contents where processing zeros would.
 */
#include "dsp/StudioChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {
namespace {

struct ModeRow {
  double baseDelaySeconds;
  double depthSeconds;
  double lfoHz;
  double wetGainDb;
};

constexpr std::array<ModeRow, 4> kModeRows = {{
    {0.01, 0.002, 0.25, -10.0},
    {0.0075, 0.0025, 0.25, -10.0},
    {0.0075, 0.0015, 0.5, -10.0},
    {0.0075, 0.0015, 0.5, -5.5},
}};

// The compander squeezes loud passages before the line and restores them
// after it, with the same envelope, so the line's noise and grit stay low.
constexpr double kCompanderAmount = 1.6;
constexpr double kCompanderMakeUp = 1.18;

}  // namespace

StudioChorus::StudioChorus() { ApplySampleRate(); }

void StudioChorus::ApplySampleRate() {
  const double rate = SampleRate();
  mHighpassPole = OnePoleHighpassPole(80.0, rate);
  mLowpassCoefficient = OnePoleLowpassCoefficient(9000.0, rate);
  // One-pole envelope coefficients with 3 ms and 90 ms time constants: the share of the old
  // envelope kept each sample.
  mAttack = std::exp(-1.0 / (0.003 * rate));
  mRelease = std::exp(-1.0 / (0.09 * rate));
  ApplyMode();
}

void StudioChorus::ApplyMode() {
  const ModeRow& row = kModeRows[static_cast<size_t>(mMode)];
  const double rate = SampleRate();
  mBaseDelay = rate * row.baseDelaySeconds;
  // Keeps base plus depth at least four samples inside the line. At 48 kHz, mode 0 gives base 480
  // and depth min(3612, 96) = 96, so the delay swings between 384 and 576 samples.
  mDepth = std::min(std::max(kLineLength - mBaseDelay - 4.0, 0.0), rate * row.depthSeconds);
  mLfoIncrement = kTwoPi * row.lfoHz / rate;
  mWetGain = std::pow(10.0, row.wetGainDb / 20.0);
}

void StudioChorus::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      // Maps 0..1 onto the four rows; e.g. 0.4 becomes 1.2 and selects mode 1.
      mMode = std::clamp(RoundHalfAway(3.0 * value), 0, 3);
      ApplyMode();
      break;
    case 1:
      mWidth = 2.0 * value;
      break;
    default:
      break;
  }
}

void StudioChorus::PlaceLines(LinePlacer& placer) {
  for (Channel& channel : mChannels) channel.line.Place(placer);
}

void StudioChorus::Reset() {
  for (Channel& channel : mChannels) {
    channel.line.Clear();
    channel.previousInput = 0.0;
    channel.highpass = 0.0;
    channel.lowpass = 0.0;
    channel.outputLowpass = 0.0;
    channel.envelope = 0.0;
  }
  mLfoPhase = 0.0;
}

double StudioChorus::ProcessChannel(Channel& channel, double input, double delay) {
  // Difference-form one-pole highpass, y = p (y + x - previous x), so the line never carries DC.
  channel.highpass = mHighpassPole * (channel.highpass + input - channel.previousInput);
  channel.previousInput = input;
  channel.lowpass = OnePoleLowpassStep(channel.lowpass, channel.highpass, mLowpassCoefficient);

  const double level = std::abs(channel.lowpass);
  // The envelope rises with the attack coefficient and falls with the release one.
  const double k = level > channel.envelope ? mAttack : mRelease;
  channel.envelope = (1.0 - k) * level + k * channel.envelope;
  // An envelope of 1 gives sqrt(2.6), about 1.61; the same gain divides the write and multiplies
  // the read, so loud passages are restored after the line.
  const double companderGain = std::sqrt(1.0 + kCompanderAmount * channel.envelope);

  channel.line.Write(channel.lowpass / companderGain * kCompanderMakeUp);
  // The delay never goes below one sample.
  const double read = channel.line.ReadLinear(std::max(delay, 1.0));
  channel.line.Advance();
  channel.outputLowpass = OnePoleLowpassStep(channel.outputLowpass, read, mLowpassCoefficient);
  return channel.outputLowpass * companderGain / kCompanderMakeUp;
}

void StudioChorus::Process(double* left, double* right) {
  // asin(sin(phase)) scaled by 2/pi is a triangle in -1..1 with the phase's period.
  const double triangle = std::asin(std::sin(mLfoPhase)) * (2.0 / kPi);
  mLfoPhase = AdvancePhase(mLfoPhase, mLfoIncrement);

  const double a = ProcessChannel(mChannels[0], *left, mBaseDelay + triangle * mDepth);
  const double b = ProcessChannel(mChannels[1], *right, mBaseDelay - triangle * mDepth);
  const double mid = (a + b) * 0.5 * 0.8;
  // A width of 0 leaves the wet pair mono.
  const double side = (a - b) * 0.5 * mWidth * 1.8;
  *left += (mid + side) * mWetGain;
  *right += (mid - side) * mWetGain;
}

bool StudioChorus::WroteSilence(int n) const {
  for (const Channel& c : mChannels) {
    // Bit-exact zero in every filter and envelope state, and in each line's last n writes, is
    // required before a block counts as silent.
    if (!ZeroBits(c.previousInput, c.highpass, c.lowpass, c.outputLowpass, c.envelope) || !c.line.LastWritesZero(n)) {
      return false;
    }
  }
  return true;
}

std::int64_t StudioChorus::QuietFramesToEnd() const { return kLineLength; }

void StudioChorus::AdvanceClocks(int n) {
  // Steps the LFO n times and writes n zeros, matching what n frames of silent input would leave.
  for (int i = 0; i < n; ++i) mLfoPhase = AdvancePhase(mLfoPhase, mLfoIncrement);
  for (Channel& channel : mChannels) channel.line.WriteZeros(n);
}

void StudioChorus::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
