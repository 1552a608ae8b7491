#pragma once

#include <array>

#include "dsp/ClearableDelayLine.h"
#include "dsp/EffectBase.h"

namespace tarn::dsp {

// Bucket-brigade style chorus of the mono sum: two low-passed delay lines
// swept in opposite directions by one triangle LFO, after the two classic
// analogue synth choruses (models "60" and "106", modes "I", "II", "I+II").
//   p0 Model  "60" / "106"
//   p1 Mode   "I" / "II" / "I+II"
//   p2 Width  0..2 (stereo spread of the two lines)
//   p3 Amount 0..1 (blend of the chorus against the untouched input)
class SynthChorus final : public EffectBase {
 public:
  static constexpr int kLineLength = 4096;

  SynthChorus();

  void Reset() override;
  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;
  void PlaceLines(LinePlacer& placer) override;

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int n) const override;
  std::int64_t QuietFramesToEnd() const override;
  void AdvanceClocks(int n) override;

 private:
  struct Line {
    FixedClearableDelayLine<kLineLength> samples;
    double inputState = 0.0;
    double outputState = 0.0;
  };

  void ApplyModelRow();
  void UpdateNormalisation();
  double ProcessLine(Line& line, double input, double sweep);

  // Settings.
  int mModel = 0;
  int mMode = 0;
  double mWidth = 1.0;
  double mAmount = 1.0;

  // Derived from the model row and the sample rate.
  double mBaseDelay = 0.0;
  double mDepth = 0.0;
  double mWetGain = 0.0;
  double mDryFeed = 0.0;
  double mInputGain = 0.0;
  double mWidthFactor = 1.0;
  double mInputCoefficient = 1.0;
  double mOutputCoefficient = 1.0;
  double mLfoIncrement = 0.0;
  double mNormalisation = 1.0;

  double mLfoPhase = 0.0;
  std::array<Line, 2> mLines{};
};

}  // namespace tarn::dsp
