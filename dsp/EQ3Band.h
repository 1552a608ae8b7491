#pragma once

#include <array>

#include "core/base/AvxForms.h"
#include "dsp/Biquad.h"
#include "dsp/EffectBase.h"

namespace tarn::dsp {

// Three-band equaliser (effect type 7): a low shelf, a peak and a high
// shelf. Each shelf is three identical second-order shelves of a third of
// the gain, so the full -36..+12 dB range keeps a gentle slope.
//
// Values: p0 Low Gain, p1 Low Freq 50..500 Hz, p2 Mid Gain, p3 Mid Freq
// 200..5000 Hz, p4 High Gain, p5 High Freq 2..12 kHz; gains -36..0..+12 dB.
//
// While the sections hold signal, a new gain or frequency glides there
// (frequencies 100 octaves a second, gains 1,000 dB a second, a step every
// 16 frames) instead of jumping: sections whose coefficients jump while
// they ring can come out of each jump louder, and jumps every few frames
// (automation in small blocks) drove them past any bound. Sections that hold
// no signal take a new value at once.
class EQ3Band final : public EffectBase {
 public:
  static constexpr int kStages = 7;
  static constexpr int kGlideStride = 16;
  static constexpr double kFrequencyGlideOctavesPerSecond = 100.0;
  static constexpr double kGainGlideDbPerSecond = 1000.0;

  EQ3Band() {
    ApplySampleRate();
    Reset();
  }

  void Reset() override;
  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int n) const override;

 private:
  // One band's gain and frequency: as set, and as its sections use them now.
  struct Band {
    double gainDb;
    double hz;
    double gainNowDb;
    double hzNow;
    bool AtSetting() const { return gainNowDb == gainDb && hzNow == hz; }
  };
  enum BandIndex { kLow, kMid, kHigh };

  void ComputeBand(int band);
  void Follow(int band);
  void TakeSettings();
  void StepGlides();
  void ProcessStages(double* left, double* right, int n);
  bool StagesClear() const;
  double ClampFrequency(double hz) const;

  std::array<Band, 3> mBands = {{{0.0, 200.0, 0.0, 200.0}, {0.0, 1000.0, 0.0, 1000.0}, {0.0, 5000.0, 0.0, 5000.0}}};
  bool mGliding = false;
  int mGlideCountdown = 0;  // frames until the next glide step
  double mFrequencyGlideRatio = 1.0;
  double mGainGlideStep = 0.0;
  // Processing order: three low shelves, the peak, three high shelves.
  std::array<Biquad, kStages> mStages;
  // Whether the block loop runs its AVX form.
  const bool mUseAvx = UseAvxForms();
};

}  // namespace tarn::dsp
