#pragma once

#include <array>
#include <cstdint>

#include "core/base/AvxForms.h"
#include "dsp/AllpassDiffuser.h"
#include "dsp/HadamardFdn.h"
#include "dsp/ReverbCore.h"

namespace tarn::dsp {

// Large hall: four input diffusers into an eight-line Hadamard network with
// long lines (65..165 ms), read at three depths per line for a dense
// stereo output, with a little low end taken out.
class HallCore final : public ReverbCore {
 public:
  HallCore();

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

  std::int64_t LineLength(int k) const { return mNetwork.Length(k); }
  std::int64_t AllpassLength(int k) const { return mDiffuser.Length(static_cast<std::size_t>(k)); }
  double FeedbackGain() const { return mNetwork.FeedbackGain(); }

 private:
  void ApplyDamping();
  template <bool kFull>
  void Step(double in, double* left, double* right);
  // Step<kFull> over up to kRun frames: the network first, then the output
  // reads frame by frame side by side. Written once (RunOf) for the plain
  // and the AVX form of full lines and for lines that fill; RunFull takes
  // the form chosen.
  void RunFull(const double* in, double* left, double* right, int n);
#if defined(TARN_AVX_FORMS)
  TARN_AVX_FORM void RunFullAvx(const double* in, double* left, double* right, int n);
#endif
  template <bool kFull>
  TARN_IN_EACH_FORM inline void RunOf(const double* in, double* left, double* right, int n);

  static constexpr int kRun = 64;

  double mSampleRate = kDefaultSampleRate;
  AllpassDiffuser<4, 8192> mDiffuser;
  HadamardFdn<32768> mNetwork;
  // Output reads: three depths of each line, split into whole samples and
  // a fraction once per rate.
  struct OutputTap {
    std::int64_t age = 1;
    double fraction = 0.0;
  };
  std::array<std::array<OutputTap, 8>, 3> mOutputTaps{};
  // Frames whose writes stay clear of every output read (see
  // FixedDelayLine::AddTapsOfLastWrites), at most kRun.
  int mRunLimit = 0;
  double mTrimCoefficient = 0.0;
  double mTrimLeft = 0.0;
  double mTrimRight = 0.0;
  double mDecaySeconds = 4.0;
  double mDiffusion = 1.0;
  // Damping stays unset (lines pass nothing back) until SetDamping is called.
  bool mDampingSet = false;
  double mDamping = 0.0;
  const bool mUseAvx = UseAvxForms();
};

}  // namespace tarn::dsp
