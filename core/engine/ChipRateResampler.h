#pragma once

#include <vector>

#include "core/base/IdleSkipping.h"
#include "core/base/SampleRate.h"

namespace tarn {

// Converts the chips' output (55,930.390625 Hz) to the host's sample rate
// with a 96-tap Kaiser-windowed sinc, stored as 128 phases (plus the closing
// one) and interpolated linearly between adjacent phases. The kernel's centre
// delays the audio by 48 chip samples.
//
// Prepare() allocates; Reset(), ChipFramesFor() and Process() do not and run
// on the audio thread.
class ChipRateResampler {
 public:
  static constexpr double kChipRate = 3579545.0 / 64.0;  // 55,930.390625 Hz
  static constexpr int kTaps = 96;
  static constexpr int kPhases = 128;  // the table holds kPhases + 1 rows
  static constexpr int kCentre = 47;   // taps before the read position
  static constexpr double kDefaultSampleRate = tarn::kDefaultSampleRate;
  static constexpr int kDefaultBlockSize = 512;

  ChipRateResampler();

  // A rate not above 0 (NaN included) counts as 48000, a block size below 1
  // as 512. Builds the kernel for the rate, sizes the histories for blocks of
  // blockSize host frames, then resets.
  void Prepare(double sampleRate, int blockSize);

  // Histories back to 95 zero samples, read position 47.
  void Reset();

  // Chip frames to render so that hostFrames frames can be produced.
  int ChipFramesFor(int hostFrames) const;

  // Appends chipCount chip frames (what does not fit is dropped) and writes
  // hostFrames frames. Frames for which the history lacks samples are 0.
  // chipSilent tells that the chip frames are all 0: while the history
  // holds nothing else either, every output frame is 0 and is written
  // without being computed; then it returns true.
  bool Process(const float* chipLeft, const float* chipRight, int chipCount, float* hostLeft, float* hostRight,
               int hostFrames, bool chipSilent = false);

  // The history holds nothing but zeros.
  bool HistorySilent() const { return mZeroTail >= mFill && IdleSkipping(); }

  // The kernel's centre in host samples: 48 chip samples.
  double Latency() const { return (kCentre + 1) / mRatio; }
  // The same for a rate before the resampler is prepared for it (a host may
  // ask for the latency before it starts processing).
  static double LatencyAt(double sampleRate) { return (kCentre + 1) / (kChipRate / SanitizeSampleRate(sampleRate)); }

  double SampleRate() const { return mSampleRate; }
  double Ratio() const { return mRatio; }  // chip samples per host sample
  int BlockSize() const { return mBlockSize; }
  int HistorySize() const { return static_cast<int>(mHistoryLeft.size()); }
  // Tap m of phase p (0..kPhases), for inspection.
  float Tap(int phase, int tap) const { return mKernel[phase * kTaps + tap]; }

 private:
  void BuildKernel();

  double mSampleRate = kDefaultSampleRate;
  double mRatio = 1.0;
  int mBlockSize = kDefaultBlockSize;
  std::vector<float> mKernel;  // (kPhases + 1) x kTaps, phase-major
  // Row p of the kernel followed by row p + 1 less row p, for p below
  // kPhases: one pointer serves both rows of a frame's taps.
  std::vector<float> mKernelRows;
  std::vector<float> mHistoryLeft;
  std::vector<float> mHistoryRight;
  int mFill = 0;
  // Samples at the end of the history known to be 0 (on both channels).
  int mZeroTail = 0;
  // Samples at the end of the history that are alike on both channels.
  int mSameTail = 0;
  double mPosition = 0.0;
  // Whether the processor runs the AVX form of the inner loop (the same
  // result bit for bit, in fewer instructions).
  bool mUseAvx = false;
};

}  // namespace tarn
