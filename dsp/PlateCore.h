#pragma once

#include <array>
#include <cstdint>

#include "dsp/AllpassDiffuser.h"
#include "dsp/FixedDelayLine.h"
#include "dsp/ReverbCore.h"
#include "dsp/SchroederAllpass.h"

namespace tarn::dsp {

// Plate after Dattorro: four input diffusers feed a figure-eight tank of two
// cross-coupled halves (modulated allpass, delay, damping, decay gain,
// allpass, delay); fourteen taps across both halves form the stereo output.
// Lengths are designed at 29761 Hz and scaled to the running rate.
class PlateCore final : public ReverbCore {
 public:
  static constexpr double kDesignRate = 29761.0;

  PlateCore();

  void Prepare(double sampleRate) override;
  void Reset() override;
  void PlaceLines(LinePlacer& placer) override;
  void SetDecay(double seconds) override;
  void SetDamping(double amount) override;
  void SetDiffusion(double amount) override;
  void Process(double in, double* left, double* right) override;
  bool WroteSilence(int n) const override;
  std::int64_t LongestCycle() const override;
  void AdvanceClocks(int n) override;
  // n samples of input into n stereo pairs, the same as Process sample by
  // sample.
  void ProcessBlock(const double* in, double* left, double* right, int n);

  double DecayGain() const { return mDecayGain; }
  std::int64_t LeftDelay1Length() const { return mHalves[0].delay1Length; }

 private:
  static constexpr std::size_t kTankSize = 65536;

  struct Half {
    SchroederAllpass<kTankSize> modulatedAllpass;
    double modulationBase = 1.0;
    FixedDelayLine<kTankSize> delay1;
    std::int64_t delay1Length = 1;
    double damping = 0.0;
    SchroederAllpass<kTankSize> allpass2;
    FixedDelayLine<kTankSize> delay2;
    std::int64_t delay2Length = 1;
    double output = 0.0;

    void Clear();
    // kFull: every line of the half is full, so reads skip the check.
    template <bool kFull>
    double Process(double in, double modulation, double excursion, double decayGain, double dampingCoefficient);
  };

  // Output tap distances in samples, in the order of the output sums.
  struct Taps {
    std::array<std::int64_t, 7> left{};
    std::array<std::int64_t, 7> right{};
  };

  void ApplyDamping();
  void StepLfo();
  // The diffusers and the tank of one sample, before the output reads.
  template <bool kFull>
  void StepTank(double in);
  // Process over up to kRun frames: the tank first, then the output reads
  // frame by frame side by side; kFull when every line is full.
  template <bool kFull>
  void RunOf(const double* in, double* left, double* right, int n);
  bool LinesFull() const;

  static constexpr int kRun = 64;

  double mSampleRate = kDefaultSampleRate;
  AllpassDiffuser<4, 4096> mDiffuser;
  std::array<Half, 2> mHalves;  // 0 left, 1 right
  Taps mTaps;
  // Frames whose writes stay clear of every output read (see
  // FixedDelayLine::AddTapsOfLastWrites), at most kRun.
  int mRunLimit = 0;
  double mExcursion = 0.0;
  double mLfoPhase = 0.0;
  double mLfoIncrement = 0.0;
  double mDecaySeconds = 3.0;
  double mDecayGain = 0.5;
  double mDiffusion = 1.0;
  // Until damping is set the coefficient stays at its initial 0.5.
  bool mDampingSet = false;
  double mDamping = 0.0;
  double mDampingCoefficient = 0.5;
};

}  // namespace tarn::dsp
