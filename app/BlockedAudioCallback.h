#pragma once
// The audio device's callback: any device buffer size is served from
// 64-frame blocks. A block is rendered into a buffer of its own and exactly
// the frames the device asks for are copied out; what is left of a block
// is played at the start of the next callback. Nothing outside the device
// buffer is read or written.
//
// A stream fades in over its first device buffer and out over the buffer
// played after a stop was asked for; from then on it plays silence, and
// the UI thread may stop the stream.

#include <array>
#include <atomic>

#include "app/StandaloneProcessor.h"

namespace tarn::app {

class BlockedAudioCallback {
 public:
  explicit BlockedAudioCallback(StandaloneProcessor& processor) : mProcessor(processor) {}

  // UI thread, while no stream runs: a new stream starts (fade-in again,
  // no frames left over).
  void Reset();

  // Audio thread: n frames into each of channels non-interleaved runs
  // (channel c starts at outputs + c x n). Channels after the first two
  // get silence.
  void Render(double* outputs, int channels, int n);

  // UI thread: ask for the fade-out; Stopped() turns true after the
  // callback played it.
  void RequestStop() { mStopping.store(true, std::memory_order_release); }
  bool StopRequested() const { return mStopping.load(std::memory_order_acquire); }
  bool Stopped() const { return mStopped.load(std::memory_order_acquire); }
  // The silent buffers handed to the device since the fade-out: once as
  // many as the device queues, the fade-out itself has been heard.
  int SilentBuffers() const { return mSilentBuffers.load(std::memory_order_acquire); }

  // Multiplies n samples by i / n (in) or (n - 1 - i) / n (out).
  static void Fade(double* samples, int n, bool out);

 private:
  StandaloneProcessor& mProcessor;
  std::array<double, StandaloneProcessor::kBlockFrames> mLeft{};
  std::array<double, StandaloneProcessor::kBlockFrames> mRight{};
  int mPhase = StandaloneProcessor::kBlockFrames;  // next frame of the block to play
  bool mFirstBufferDone = false;
  std::atomic<bool> mStopping{false};
  std::atomic<bool> mStopped{false};
  std::atomic<int> mSilentBuffers{0};
};

}  // namespace tarn::app
