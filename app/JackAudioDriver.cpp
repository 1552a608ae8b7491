#include "app/JackAudioDriver.h"

#include <algorithm>

#include "app/AudioDevices.h"
#include "platform/JackAudioOutput.h"

namespace tarn::app {

namespace {

// Room for the rendered samples of one period of JACK's largest buffer
// size; a longer period would be rendered in pieces.
constexpr unsigned kRenderFrames = 8192;

class JackAudioDriver final : public AudioDriver {
 public:
  std::vector<AudioDeviceInfo> ListDevices() override {
    unsigned rate = 0;
    const std::vector<platform::JackAudioDevice> devices = mOutput.Devices(rate);
    std::vector<AudioDeviceInfo> list;
    mDeviceNames.clear();
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const platform::JackAudioDevice& device = devices[i];
      AudioDeviceInfo info;
      info.id = static_cast<unsigned>(i);
      info.name = device.name;
      info.inputs = device.capture;
      info.outputs = device.playback;
      // JACK names no default device: the first one is.
      info.defaultInput = i == 0 && device.capture > 0;
      info.defaultOutput = i == 0 && device.playback > 0;
      info.sampleRates = {rate};
      info.preferredRate = rate;
      list.push_back(std::move(info));
      mDeviceNames.push_back(device.name);
    }
    return list;
  }

  bool Start(unsigned outputId, int sampleRate, BlockedAudioCallback& callback, unsigned& bufferFrames,
             int& queuedBuffers, std::string& error) override {
    mOutput.Stop();
    if (outputId >= mDeviceNames.size()) {
      error = "the JACK device is not in the list.";
      return false;
    }
    mCallback = &callback;
    // Written here, before JACK's thread renders into it: resident.
    mSamples.assign(2 * static_cast<std::size_t>(kRenderFrames), 0.0);
    if (!mOutput.Start(kAudioClientName, mDeviceNames[outputId], 2, static_cast<unsigned>(std::max(sampleRate, 0)),
                       &JackAudioDriver::Render, this, bufferFrames, error)) {
      return false;
    }
    queuedBuffers = 1;
    return true;
  }

  void Stop() override { mOutput.Stop(); }
  bool StreamOpen() const override { return mOutput.Open(); }
  bool Running() const override { return mOutput.Running(); }

 private:
  // JACK's process thread: the callback's 64-bit samples into JACK's ports.
  static void Render(float* const* channels, int channelCount, int frames, void* user) {
    auto* driver = static_cast<JackAudioDriver*>(user);
    constexpr int room = static_cast<int>(kRenderFrames);
    for (int done = 0; done < frames;) {
      const int n = std::min(frames - done, room);
      double* samples = driver->mSamples.data();
      driver->mCallback->Render(samples, 2, n);
      for (int c = 0; c < channelCount; ++c) {
        const double* from = samples + static_cast<long>(c) * n;
        std::transform(from, from + n, channels[c] + done, [](double s) { return static_cast<float>(s); });
      }
      done += n;
    }
  }

  platform::JackAudioOutput mOutput;
  std::vector<std::string> mDeviceNames;  // by id, as last listed
  BlockedAudioCallback* mCallback = nullptr;
  std::vector<double> mSamples;  // two channels of kRenderFrames
};

}  // namespace

std::unique_ptr<AudioDriver> MakeJackAudioDriver() { return std::make_unique<JackAudioDriver>(); }

}  // namespace tarn::app
