#include "core/engine/SoftwareLfo.h"

#include <algorithm>

#include "core/engine/ChipArray.h"
#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceTables.h"

namespace tarn {

using namespace voice_row;
namespace {

// Which of the 16 steps add an extra position step for a speed fraction: the
// lowest bit that changes from s to s + 1, reversed within four bits, so that
// fraction f selects exactly f steps spread evenly over 16.
int StepPattern(int stepIndex) {
  const int s = stepIndex & 15;
  switch ((s + 1) & ~s) {
    case 1: return 8;
    case 2: return 4;
    case 4: return 2;
    case 8: return 1;
    default: return 0;
  }
}

int ClampedSpeed(const VoiceParams& voice) { return std::clamp(CommonValue(voice, kLfoSpeed), 0, 99); }

}  // namespace

SoftwareLfo::SoftwareLfo(ChipArray& chips, const VoiceParams& voice, Target target)
    : chips_(chips), voice_(voice), target_(target) {}

void SoftwareLfo::Reset() {
  stepTimer_ = 0;
  noiseOwed_ = 0;
  noise_ = 0;
  noiseStepCount_ = 0;
  latchedNoise_ = 0;
  value_ = 255;
  stepIndex_ = 0;
  speedFraction_ = 0;
  amPosition_ = 0;
  pmPosition_ = 0;
  steppedEarly_ = false;
  stepPending_ = false;
  previousValue_ = 255;
  previousStepIndex_ = 0;
}

int SoftwareLfo::SpeedFraction() const {
  const int speed = ClampedSpeed(voice_);
  if (SampleAndHold()) return ((speed * 660) >> 8) & 15;
  return LfoSpeedTable[static_cast<std::size_t>(speed)] & 15;
}

uint32_t SoftwareLfo::NoiseStep(uint32_t reg) {
  const uint32_t feedback = 1u - ((reg ^ (reg >> 3)) & 1u);
  return (reg >> 1) | (feedback << 16);
}

uint32_t SoftwareLfo::NoiseSteps(uint32_t reg, int k) {
  // Step j feeds back bits j and j + 3 of the register as it is now (for
  // j + 3 <= 16, so k <= 13), and the fed bits land above what is left of
  // it: the oldest lowest.
  const uint32_t fed = ~(reg ^ (reg >> 3)) & ((1u << k) - 1u);
  return (reg >> k) | (fed << (17 - k));
}

// The register runs once per sample, so it is moved in steps of up to 13
// bits, stopping where the count comes round and the register is latched.
void SoftwareLfo::AdvanceNoiseState(uint32_t& reg, int& count, uint32_t& latched, int n) {
  while (n > 0) {
    const int untilLatch = 16 - count;
    const int k = std::min({n, untilLatch, 13});
    reg = NoiseSteps(reg, k);
    count = (count + k) & 15;
    if (count == 0) latched = reg;
    n -= k;
  }
}

uint8_t SoftwareLfo::ComputeValue(bool sampleAndHold, int stepIndex, int speedFraction, uint8_t previous,
                                  uint32_t latchedNoise, int noiseStepCount) {
  const bool extra = (speedFraction & StepPattern(stepIndex)) != 0;
  if (!sampleAndHold) return static_cast<uint8_t>(previous - 1 - (extra ? 1 : 0));
  const uint32_t held = (latchedNoise >> 9) & 0xFF;
  if ((noiseStepCount & 8) == 0 && !extra) return static_cast<uint8_t>(held);
  const uint32_t ahead = NoiseSteps(NoiseSteps(latchedNoise, 13), 3);
  return static_cast<uint8_t>((held & 0xFC) | ((ahead >> 9) & 3));
}

uint8_t SoftwareLfo::PushedPosition(uint8_t value) const {
  return SampleAndHold() ? value : static_cast<uint8_t>(255 - value);
}

void SoftwareLfo::SettleNoise() {
  if (noiseOwed_ == 0) return;
  int count = noiseStepCount_;
  AdvanceNoiseState(noise_, count, latchedNoise_, static_cast<int>(noiseOwed_));
  noiseStepCount_ = static_cast<uint8_t>(count);
  noiseOwed_ = 0;
}

void SoftwareLfo::StepEarly(int samplesToStep) {
  SettleNoise();
  uint32_t reg = noise_;
  int count = noiseStepCount_;
  uint32_t latched = latchedNoise_;
  AdvanceNoiseState(reg, count, latched, samplesToStep);
  const uint8_t next = ComputeValue(SampleAndHold(), stepIndex_, SpeedFraction(), value_, latched, count);
  amPosition_ = PushedPosition(next);
  Push();
  steppedEarly_ = true;
}

void SoftwareLfo::AdvanceThroughStep(int n) {
  noiseOwed_ += static_cast<uint32_t>(n);
  if (noiseOwed_ >= kNoiseOwedLimit) SettleNoise();  // a slow LFO's step runs through few
  const int k = PeriodShift();
  const uint32_t end = stepTimer_ + static_cast<uint32_t>(n);
  if ((stepTimer_ >> k) != (end >> k)) {
    SettleNoise();
    previousValue_ = value_;
    previousStepIndex_ = stepIndex_;
    stepIndex_ = static_cast<uint8_t>((stepIndex_ + 1) & 15);
    speedFraction_ = static_cast<uint8_t>(SpeedFraction());
    stepPending_ = true;
    value_ = ComputeValue(SampleAndHold(), previousStepIndex_, speedFraction_, previousValue_, latchedNoise_,
                          noiseStepCount_);
    steppedEarly_ = false;
    amPosition_ = pmPosition_ = PushedPosition(value_);
    Push();
  } else {
    stepPending_ = false;
  }
  stepTimer_ = end;
}

void SoftwareLfo::Reconfigure() {
  SettleNoise();
  if (stepPending_) {
    // The step just taken is recomputed in the mode now in force, so a wave
    // or speed change is heard from the current step on.
    const int fraction = SampleAndHold() ? SpeedFraction() : speedFraction_;
    value_ = ComputeValue(SampleAndHold(), previousStepIndex_, fraction, previousValue_, latchedNoise_,
                          noiseStepCount_);
    stepPending_ = false;
  }
  steppedEarly_ = false;
  stepTimer_ = noiseStepCount_ & 7u;
}

void SoftwareLfo::PushCurrentOutput() {
  steppedEarly_ = false;
  amPosition_ = pmPosition_ = PushedPosition(value_);
  Push();
}

void SoftwareLfo::SyncRestart() {
  steppedEarly_ = false;
  stepPending_ = false;
  value_ = 255;
  amPosition_ = pmPosition_ = 0;
  Push();
}

void SoftwareLfo::Push() {
  if (pushDisabled_) return;
  for (int c = 0; c < chips_.chipCount; ++c) {
    auto& chip = chips_.chips[static_cast<std::size_t>(c)];
    if (target_ == Target::Lfo1) {
      chip.SetLfo1Override(1, amPosition_, pmPosition_);
    } else {
      chip.SetLfo2Override(1, amPosition_, pmPosition_);
    }
  }
}

}  // namespace tarn
