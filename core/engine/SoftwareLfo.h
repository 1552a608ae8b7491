#pragma once
// An LFO computed in software that positions one of the chips' LFOs. The chip
// keeps applying its waveform table, depths and sensitivities; the position
// comes from here, so the LFO follows the voice's speed, restarts on key on,
// has its own sample-and-hold noise and steps on exact chip samples.

#include <algorithm>
#include <cstdint>

#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceTables.h"
#include "patch/VoiceParams.h"

namespace tarn {

struct ChipArray;

class SoftwareLfo {
 public:
  enum class Target { Lfo1, Lfo2 };

  // The LFO follows "lfo_wave" and "lfo_speed" of the voice and pushes its
  // position into the active chips of the array (read at every push).
  SoftwareLfo(ChipArray& chips, const VoiceParams& voice, Target target);

  // Keeps the LFO from writing to the chips (its values are read instead).
  void SetPushDisabled(bool disabled) { pushDisabled_ = disabled; }

  // Back to the start state (nothing is pushed).
  void Reset();

  // The step period is 2^PeriodShift() chip samples. Read at every piece,
  // so worked out here from the voice each time (an edit changes it at once).
  int PeriodShift() const {
    const int speed = std::clamp(CommonValue(voice_, voice_row::kLfoSpeed), 0, 99);
    if (SampleAndHold()) return std::max(18 - ((speed * 660) >> 12), 3);
    return std::max(18 - (LfoSpeedTable[static_cast<std::size_t>(speed)] >> 4), 3);
  }
  // 0..15 extra position steps per 16 steps.
  int SpeedFraction() const;

  // Samples the next rendered piece may cover at most. May take the early AM
  // step, which is why the LFO changes its AM position 5 samples before PM.
  int PrepareNextPiece() {
    const uint32_t period = 1u << PeriodShift();
    const uint32_t remaining = period - (stepTimer_ & (period - 1));
    if (steppedEarly_) return static_cast<int>(remaining);
    if (remaining > kEarlyAmSamples) return static_cast<int>(remaining - kEarlyAmSamples);
    StepEarly(static_cast<int>(remaining));
    return static_cast<int>(remaining);
  }
  // Advances by n chip samples (n no more than PrepareNextPiece() allowed).
  // Most pieces end before a step and before the noise is due to settle.
  void Advance(int n) {
    if (n <= 0) return;
    const uint32_t end = stepTimer_ + static_cast<uint32_t>(n);
    const int k = PeriodShift();
    if (noiseOwed_ + static_cast<uint32_t>(n) < kNoiseOwedLimit && (stepTimer_ >> k) == (end >> k)) {
      noiseOwed_ += static_cast<uint32_t>(n);
      stepPending_ = false;
      stepTimer_ = end;
      return;
    }
    AdvanceThroughStep(n);
  }

  // After "lfo_wave", "lfo_speed" or, in sample-and-hold mode, a depth changed.
  void Reconfigure();
  // Pushes the current value (after a voice change).
  void PushCurrentOutput();
  // Key-on restart with "lfo_sync": the position starts again at 0.
  void SyncRestart();

  // One LFO value from a step index, speed fraction, previous value, latched
  // noise and noise step count.
  static uint8_t ComputeValue(bool sampleAndHold, int stepIndex, int speedFraction, uint8_t previous,
                              uint32_t latchedNoise, int noiseStepCount);
  // One step of the 17-bit noise register.
  static uint32_t NoiseStep(uint32_t reg);
  // k steps at once (1..13: the bits fed back in that many steps are all
  // still in the register), the same as k single steps.
  static uint32_t NoiseSteps(uint32_t reg, int k);

  uint8_t Value() const { return value_; }
  uint8_t AmPosition() const { return amPosition_; }
  uint8_t PmPosition() const { return pmPosition_; }
  bool SteppedEarly() const { return steppedEarly_; }
  uint32_t StepTimer() const { return stepTimer_; }

 private:
  // Samples before a step at which the AM position already takes the new value.
  static constexpr uint32_t kEarlyAmSamples = 5;
  // Noise samples run through at once at most (besides the last piece's).
  static constexpr uint32_t kNoiseOwedLimit = 256;

  bool SampleAndHold() const { return CommonValue(voice_, voice_row::kLfoWave) == kLfoWaveSampleAndHold; }
  void AdvanceThroughStep(int n);
  uint8_t PushedPosition(uint8_t value) const;
  void StepEarly(int samplesToStep);
  // The noise register runs once per sample but is only read at steps and
  // reconfigurations: the samples are counted and run through then.
  void SettleNoise();
  // n steps of a register, its step count (0..15) and the register latched
  // when the count came back to 0.
  static void AdvanceNoiseState(uint32_t& reg, int& count, uint32_t& latched, int n);
  void Push();

  ChipArray& chips_;
  const VoiceParams& voice_;
  Target target_;
  bool pushDisabled_ = false;

  uint32_t stepTimer_ = 0;
  uint32_t noiseOwed_ = 0;
  uint32_t noise_ = 0;
  uint8_t noiseStepCount_ = 0;
  uint32_t latchedNoise_ = 0;
  uint8_t value_ = 255;
  uint8_t stepIndex_ = 0;
  uint8_t speedFraction_ = 0;  // saved at the last step
  uint8_t amPosition_ = 0;
  uint8_t pmPosition_ = 0;
  bool steppedEarly_ = false;
  bool stepPending_ = false;
  uint8_t previousValue_ = 255;
  uint8_t previousStepIndex_ = 0;
};

}  // namespace tarn
