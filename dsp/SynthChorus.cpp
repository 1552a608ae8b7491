/*
 * Chorus of the mono sum: it is gained and low-passed into two lines, each read at base delay
 * divided by a clock that one triangle LFO sweeps up for one line and down for the other. Model
 * and mode select one of six rows; ApplyModelRow turns the row and sample rate into delays, filter
 * coefficients, gains and LFO step, then refreshes the normalisation, which width changes also
 * refresh alone. Process mixes a mid/side wet pair with a dry feed, scales by normalisation and
 * amount, and blends against the untouched input. WroteSilence and AdvanceClocks support skipping
 * idle blocks without losing LFO position.
 */
#include "dsp/SynthChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {
namespace {

// One row per model and mode (row = model * 3 + mode). The "I+II" rows are
// the fast, shallow vibrato-like sweep the hardware gave with both buttons.
struct ModelRow {
  double lfoHz;
  double baseDelaySeconds;
  double depth;  // relative swing of the clock that sets the delay
  double wetGain;
  double dryFeed;
  double inputGain;
  double inputLowpassHz;
  double outputLowpassHz;
  double widthFactor;
};

constexpr std::array<ModelRow, 6> kModelRows = {{
    {0.51, 0.0072, 0.16, 0.86, 0.92, 1.18, 7200.0, 5200.0, 1.0},   // "60", "I"
    {0.86, 0.0067, 0.24, 0.94, 0.90, 1.24, 7200.0, 5200.0, 1.0},   // "60", "II"
    {7.1, 0.0058, 0.12, 0.72, 0.95, 1.12, 7600.0, 5600.0, 1.04},   // "60", "I+II"
    {0.6, 0.0066, 0.18, 0.88, 0.90, 1.10, 8400.0, 6300.0, 1.08},   // "106", "I"
    {1.08, 0.0061, 0.28, 1.00, 0.88, 1.14, 8500.0, 6500.0, 1.14},  // "106", "II"
    {6.7, 0.0053, 0.15, 0.80, 0.92, 1.08, 9000.0, 7000.0, 1.16},   // "106", "I+II"
}};

}  // namespace

SynthChorus::SynthChorus() { ApplySampleRate(); }

void SynthChorus::ApplySampleRate() { ApplyModelRow(); }

void SynthChorus::ApplyModelRow() {
  // Row index is model * 3 + mode; model 1 with mode 2 reads row 5.
  const ModelRow& row = kModelRows[static_cast<size_t>(mModel * 3 + mMode)];
  const double rate = SampleRate();
  mBaseDelay = rate * row.baseDelaySeconds;
  mDepth = row.depth;
  mWetGain = row.wetGain;
  mDryFeed = row.dryFeed;
  mInputGain = row.inputGain;
  mWidthFactor = row.widthFactor;
  mInputCoefficient = OnePoleLowpassCoefficient(row.inputLowpassHz, rate);
  mOutputCoefficient = OnePoleLowpassCoefficient(row.outputLowpassHz, rate);
  // Radians per sample; 0.51 Hz at 48 kHz is about 6.7e-5.
  mLfoIncrement = kTwoPi * row.lfoHz / rate;
  UpdateNormalisation();
}

// Keeps the loudness of the blend close to the input's whatever the width.
void SynthChorus::UpdateNormalisation() {
  // Divides by the wet path gain (width term floored at 1) plus the dry feed. Row 0 at width 1: 1
  // * 1.18 * 0.86 + 0.92 = 1.935, so the normalisation is about 0.517.
  mNormalisation = 1.0 / (std::max(mWidthFactor * mWidth, 1.0) * mInputGain * mWetGain + mDryFeed);
}

void SynthChorus::ApplyParam(int index, double value) {
  switch (index) {
    case 0: {
      // Any value rounding to 1 or more selects the second model; the row is reloaded only on an
      // actual change.
      const int model = RoundHalfAway(value) >= 1 ? 1 : 0;
      if (model != mModel) {
        mModel = model;
        ApplyModelRow();
      }
      break;
    }
    case 1: {
      // 0..1 scaled by two and rounded gives the three modes, e.g. 0.7 becomes 1.4 and mode 1.
      const int mode = std::clamp(RoundHalfAway(2.0 * value), 0, 2);
      if (mode != mMode) {
        mMode = mode;
        ApplyModelRow();
      }
      break;
    }
    case 2:
      // Width changes only the normalisation; the row values stay as they are.
      mWidth = 2.0 * value;
      UpdateNormalisation();
      break;
    case 3:
      // Amount is stored unclamped and used directly in Process.
      mAmount = value;
      break;
    default:
      break;
  }
}

void SynthChorus::PlaceLines(LinePlacer& placer) {
  for (Line& line : mLines) line.samples.Place(placer);
}

void SynthChorus::Reset() {
  for (Line& line : mLines) {
    line.samples.Clear();
    line.inputState = 0.0;
    line.outputState = 0.0;
  }
  mLfoPhase = 0.0;
}

double SynthChorus::ProcessLine(Line& line, double input, double sweep) {
  line.inputState = OnePoleLowpassStep(line.inputState, input * mInputGain, mInputCoefficient);
  line.samples.Write(line.inputState);
  // The sweep changes the clock of the delay, so the delay is base / clock.
  const double clock = std::clamp(1.0 + sweep * mDepth, 0.55, 1.55);
  // The delay stays between one sample and four samples short of the line length.
  const double delay = std::clamp(mBaseDelay / clock, 1.0, 4092.0);
  const double read = line.samples.ReadLinear(delay);
  line.samples.Advance();
  line.outputState = OnePoleLowpassStep(line.outputState, read, mOutputCoefficient);
  return line.outputState;
}

void SynthChorus::Process(double* left, double* right) {
  const double mono = (*left + *right) * 0.5;
  const double triangle = TriangleOfPhase(mLfoPhase);
  mLfoPhase = AdvancePhase(mLfoPhase, mLfoIncrement);

  const double g = ProcessLine(mLines[0], mono, triangle);
  const double h = ProcessLine(mLines[1], mono, -triangle);
  const double side = (g - h) * 0.5 * mWidth * mWidthFactor;
  const double mid = (g + h) * 0.5;
  const double dryFeed = mono * mDryFeed;
  // Amount 1 gives the normalised blend alone, amount 0 returns the input untouched.
  const double scale = mNormalisation * mAmount;
  const double keep = 1.0 - mAmount;
  *left = ((mid + side) * mWetGain + dryFeed) * scale + keep * *left;
  *right = ((mid - side) * mWetGain + dryFeed) * scale + keep * *right;
}

// A block counts as silent only when both filter states are bit-exact zero and each line's last n
// writes are too.
bool SynthChorus::WroteSilence(int n) const {
  for (const Line& line : mLines) {
    if (!ZeroBits(line.inputState, line.outputState) || !line.samples.LastWritesZero(n)) return false;
  }
  return true;
}

std::int64_t SynthChorus::QuietFramesToEnd() const { return kLineLength; }

void SynthChorus::AdvanceClocks(int n) {
  // Steps the LFO n times and feeds each line n zeros, as silent processing of n frames would.
  for (int i = 0; i < n; ++i) mLfoPhase = AdvancePhase(mLfoPhase, mLfoIncrement);
  for (Line& line : mLines) line.samples.WriteZeros(n);
}

void SynthChorus::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
