/*
 * Wraps one RtAudio instance as an AudioDriver: ListDevices reports the devices RtAudio could
 * probe, Start opens and starts a stereo, non-interleaved, 64-bit float output stream whose
 * callback passes each buffer to BlockedAudioCallback::Render, and Stop aborts and closes it.
 * RtAudio exceptions become a false return with the message in error, a log line or a printed
 * message; MakeRtAudioDriver returns null when the RtAudio constructor throws.
 */
#include "app/RtAudioDriver.h"

#include <algorithm>
#include <cstdio>

#include "app/AudioDevices.h"
#include "core/base/Log.h"

namespace tarn::app {

namespace {

void OnAudioError(RtAudioError::Type /*type*/, const std::string& text) {
  std::fprintf(stderr, "\nerrorCallback: %s\n\n", text.c_str());
}

int OnAudioBuffer(void* output, void* /*input*/, unsigned frames, double /*time*/, RtAudioStreamStatus /*status*/,
                  void* user) {
  // Non-interleaved float64 output: the buffer holds two planes of frames doubles, left then
  // right. Returning 0 tells RtAudio to keep the stream running.
  static_cast<BlockedAudioCallback*>(user)->Render(static_cast<double*>(output), 2, static_cast<int>(frames));
  return 0;
}

class RtAudioDriver final : public AudioDriver {
 public:
  explicit RtAudioDriver(RtAudio::Api api) : mAudio(api) { mAudio.showWarnings(false); }

  std::vector<AudioDeviceInfo> ListDevices() override {
    std::vector<AudioDeviceInfo> probed;
    const unsigned count = mAudio.getDeviceCount();
    for (unsigned id = 0; id < count; ++id) {
      try {
        const RtAudio::DeviceInfo info = mAudio.getDeviceInfo(id);
        // Ids stay RtAudio's own indices, so the list may have gaps where probing failed.
        if (!info.probed) continue;
        probed.push_back({id, info.name, info.inputChannels, info.outputChannels, info.isDefaultInput,
                          info.isDefaultOutput, info.sampleRates, info.preferredSampleRate});
      } catch (const RtAudioError& error) {
        // One device that throws does not stop the listing of the others.
        Log("Audio: device %u cannot be probed: %s", id, error.getMessage().c_str());
      }
    }
    return probed;
  }

  bool Start(unsigned outputId, int sampleRate, BlockedAudioCallback& callback, unsigned& bufferFrames,
             int& queuedBuffers, std::string& error) override {
    RtAudio::StreamParameters output;
    output.deviceId = outputId;
    output.nChannels = 2;
    output.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = kAudioClientName;
    try {
      // A sample rate below 1 is passed as 1. bufferFrames is read and written: RtAudio may
      // replace it with the size it actually uses.
      mAudio.openStream(&output, nullptr, RTAUDIO_FLOAT64, static_cast<unsigned>(std::max(sampleRate, 1)),
                        &bufferFrames, &OnAudioBuffer, &callback, &options, &OnAudioError);
      // The API replaces the number with the buffers it queues.
      queuedBuffers = static_cast<int>(std::clamp(options.numberOfBuffers, 1u, 16u));
      mAudio.startStream();
    } catch (const RtAudioError& failure) {
      error = failure.getMessage();
      // A stream that opened but failed to start is closed, so a later Start can open one again.
      if (mAudio.isStreamOpen()) mAudio.closeStream();
      return false;
    }
    return true;
  }

  void Stop() override {
    try {
      // Aborted rather than stopped: the fade-out has been heard and only
      // silence is queued. An abort waits for nothing.
      if (mAudio.isStreamRunning()) mAudio.abortStream();
      if (mAudio.isStreamOpen()) mAudio.closeStream();
    } catch (const RtAudioError& error) {
      // Failures while stopping are only printed; the caller sees no error.
      OnAudioError(error.getType(), error.getMessage());
    }
  }

  bool StreamOpen() const override { return mAudio.isStreamOpen(); }
  bool Running() const override { return mAudio.isStreamOpen() && mAudio.isStreamRunning(); }

 private:
  RtAudio mAudio;
};

}  // namespace

std::unique_ptr<AudioDriver> MakeRtAudioDriver(RtAudio::Api api, std::string& error) {
  try {
    return std::make_unique<RtAudioDriver>(api);
  } catch (const RtAudioError& failure) {
    error = failure.getMessage();
    return nullptr;
  }
}

}  // namespace tarn::app
