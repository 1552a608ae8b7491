#pragma once

#include <array>
#include <cstdint>

#include "core/base/AvxForms.h"
#include "dsp/AllpassDiffuser.h"
#include "dsp/FixedDelayLine.h"
#include "dsp/HadamardFdn.h"
#include "dsp/ReverbCore.h"

namespace tarn::dsp {

// Small room: three input diffusers, twelve early-reflection taps (six per
// side, 5..34 ms) and a short eight-line Hadamard network (19..41 ms). Its
// reverberation time is half the decay it is given.
class RoomCore final : public ReverbCore {
 public:
  RoomCore();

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
  static constexpr int kTapsPerSide = 6;

  void ApplyDamping();
  template <bool kFull>
  void Step(double in, double* left, double* right);
  // Step<kFull> over up to kRun frames: the network first, then the early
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
  AllpassDiffuser<3, 8192> mDiffuser;
  FixedDelayLine<8192> mEarlyLine;
  std::array<std::int64_t, kTapsPerSide> mEarlyTapsLeft{};
  std::array<std::int64_t, kTapsPerSide> mEarlyTapsRight{};
  // Frames whose writes stay clear of every early read (see
  // FixedDelayLine::AddTapsOfLastWrites), at most kRun.
  int mRunLimit = 0;
  double mEarlyCoefficient = 0.0;
  double mEarlyLeft = 0.0;
  double mEarlyRight = 0.0;
  HadamardFdn<8192> mNetwork;
  // Half the decay it was given.
  double mHalfDecaySeconds = 1.0;
  double mDiffusion = 1.0;
  // Damping stays unset (lines pass nothing back) until SetDamping is called.
  bool mDampingSet = false;
  double mDamping = 0.0;
  const bool mUseAvx = UseAvxForms();
};

}  // namespace tarn::dsp
