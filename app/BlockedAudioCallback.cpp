/*
 * Render serves each device buffer from whole blocks that the processor renders into mLeft and
 * mRight, and mPhase carries the position inside the current block from one callback to the next.
 * Reset must run before a stream starts. RequestStop sets mStopping; the next Render fades out and
 * sets mStopped, and each later Render writes silence and counts it in mSilentBuffers.
 */
#include "app/BlockedAudioCallback.h"

#include <algorithm>

namespace tarn::app {

void BlockedAudioCallback::Reset() {
  // Equal to the block size, so the first pass of the first Render renders a new block before it
  // copies anything.
  mPhase = StandaloneProcessor::kBlockFrames;
  mFirstBufferDone = false;
  mStopping.store(false, std::memory_order_relaxed);
  mSilentBuffers.store(0, std::memory_order_relaxed);
  mStopped.store(false, std::memory_order_release);
}

void BlockedAudioCallback::Fade(double* samples, int n, bool out) {
  for (int i = 0; i < n; ++i) {
    // With n = 4, fade-in gains are 0, 0.25, 0.5, 0.75 and fade-out gains are 0.75, 0.5, 0.25, 0;
    // neither fade reaches 1.
    const double gain = out ? static_cast<double>(n - 1 - i) / n : static_cast<double>(i) / n;
    samples[i] *= gain;
  }
}

void BlockedAudioCallback::Render(double* outputs, int channels, int n) {
  if (outputs == nullptr || channels <= 0 || n <= 0) return;
  const bool stopping = mStopping.load(std::memory_order_acquire);
  const bool fade = !mFirstBufferDone || stopping;
  double* left = outputs;
  double* right = channels > 1 ? outputs + n : nullptr;
  if (mStopped.load(std::memory_order_relaxed)) {
    std::fill(outputs, outputs + static_cast<long>(channels) * n, 0.0);
    mSilentBuffers.fetch_add(1, std::memory_order_release);
  } else {
    constexpr int kBlock = StandaloneProcessor::kBlockFrames;
    for (int done = 0; done < n;) {
      if (mPhase == kBlock) {
        mProcessor.ProcessBlock(mLeft.data(), mRight.data());
        mPhase = 0;
      }
      // Example with 64-frame blocks, mPhase 48 and n 100: the first pass copies the 16 leftover
      // frames, then a new block gives 64 frames, then another gives 20, and mPhase is left at 20
      // for the next call.
      const int count = std::min(n - done, kBlock - mPhase);
      std::copy_n(mLeft.data() + mPhase, count, left + done);
      if (right != nullptr) std::copy_n(mRight.data() + mPhase, count, right + done);
      mPhase += count;
      done += count;
    }
    if (channels > 2) std::fill(outputs + 2L * n, outputs + static_cast<long>(channels) * n, 0.0);
    if (fade) {
      Fade(left, n, stopping);
      if (right != nullptr) Fade(right, n, stopping);
    }
    // Set only after the faded buffer is written, so Stopped() turns true once the fade-out has
    // gone to the device.
    if (stopping) mStopped.store(true, std::memory_order_release);
  }
  mFirstBufferDone = true;
}

}  // namespace tarn::app
