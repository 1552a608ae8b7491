#include "app/AudioDevices.h"

#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/base/Log.h"
#include "platform/JackServerWatch.h"

namespace tarn::app {

namespace {

std::vector<RtAudio::Api> OfferedApis() {
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  std::vector<RtAudio::Api> offered;
  for (RtAudio::Api api : {RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK}) {
    if (std::find(compiled.begin(), compiled.end(), api) != compiled.end()) offered.push_back(api);
  }
  return offered;
}

void OnAudioError(RtAudioError::Type /*type*/, const std::string& text) {
  std::fprintf(stderr, "\nerrorCallback: %s\n\n", text.c_str());
}

// The devices one audio object lists, in its order.
std::vector<AudioDeviceInfo> ListDevices(RtAudio& audio) {
  // A JACK server that has gone takes this process's clients with it;
  // they go before the listing opens a client of its own.
  platform::JackServerWatch::Instance().LetGoIfGone();
  std::vector<AudioDeviceInfo> probed;
  const unsigned count = audio.getDeviceCount();
  for (unsigned id = 0; id < count; ++id) {
    try {
      const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
      if (!info.probed) continue;
      probed.push_back({id, info.name, info.inputChannels, info.outputChannels, info.isDefaultInput,
                        info.isDefaultOutput, info.sampleRates, info.preferredSampleRate});
    } catch (const RtAudioError& error) {
      Log("Audio: device %u cannot be probed: %s", id, error.getMessage().c_str());
    }
  }
  return probed;
}

int OnAudioBuffer(void* output, void* /*input*/, unsigned frames, double /*time*/, RtAudioStreamStatus /*status*/,
                  void* user) {
  static_cast<BlockedAudioCallback*>(user)->Render(static_cast<double*>(output), 2, static_cast<int>(frames));
  return 0;
}

}  // namespace

AudioDevices::AudioDevices(StandaloneProcessor& processor, BlockedAudioCallback& callback)
    : mProcessor(processor), mCallback(callback) {}

AudioDevices::~AudioDevices() { Stop(); }

std::vector<std::string> AudioDevices::DriverNames() {
  std::vector<std::string> names;
  for (RtAudio::Api api : OfferedApis()) names.push_back(RtAudio::getApiDisplayName(api));
  return names;
}

std::string AudioDevices::DriverName(int driverType) {
  const std::vector<std::string> names = DriverNames();
  return driverType >= 0 && driverType < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(driverType)]
                                                                         : std::string();
}

int AudioDevices::JackDriverType() {
  const std::vector<RtAudio::Api> apis = OfferedApis();
  const auto jack = std::find(apis.begin(), apis.end(), RtAudio::UNIX_JACK);
  return jack == apis.end() ? -1 : static_cast<int>(jack - apis.begin());
}

bool AudioDevices::OpenDriver(int driverType) {
  Stop();
  mAudio.reset();
  const std::vector<RtAudio::Api> apis = OfferedApis();
  if (driverType < 0 || driverType >= static_cast<int>(apis.size())) return false;
  try {
    mAudio = std::make_unique<RtAudio>(apis[static_cast<std::size_t>(driverType)]);
    mAudio->showWarnings(false);
  } catch (const RtAudioError& error) {
    mLastError = error.getMessage();
    std::fprintf(stderr, "\nerrorCallback: %s\n\n", mLastError.c_str());
    mAudio.reset();
    return false;
  }
  return true;
}

void AudioDevices::Probe() {
  mDevices.Update(mAudio != nullptr ? ListDevices(*mAudio) : std::vector<AudioDeviceInfo>{});
}

AudioDeviceList AudioDevices::ProbeDriver(int driverType) {
  AudioDeviceList list;
  const std::vector<RtAudio::Api> apis = OfferedApis();
  if (driverType < 0 || driverType >= static_cast<int>(apis.size())) return list;
  try {
    RtAudio audio(apis[static_cast<std::size_t>(driverType)]);
    audio.showWarnings(false);
    list.Update(ListDevices(audio));
  } catch (const RtAudioError& error) {
    Log("Audio: the %s driver cannot be used: %s", DriverName(driverType).c_str(), error.getMessage().c_str());
  }
  return list;
}

bool AudioDevices::Start(unsigned outputId, int sampleRate, int bufferFrames) {
  if (mAudio == nullptr) return false;
  Stop();
  platform::JackServerWatch::Instance().LetGoIfGone();
  mBufferFrames = static_cast<unsigned>(std::max(bufferFrames, 1));
  mSampleRate = sampleRate;
  mCallback.Reset();
  mProcessor.Reset(sampleRate);
  RtAudio::StreamParameters output;
  output.deviceId = outputId;
  output.nChannels = 2;
  output.firstChannel = 0;
  RtAudio::StreamOptions options;
  options.flags = RTAUDIO_NONINTERLEAVED;
  // The name under which a JACK graph shows the program.
  options.streamName = kAudioClientName;
  try {
    mAudio->openStream(&output, nullptr, RTAUDIO_FLOAT64, static_cast<unsigned>(std::max(sampleRate, 1)),
                       &mBufferFrames, &OnAudioBuffer, &mCallback, &options, &OnAudioError);
    // The API replaces the number with the buffers it queues.
    mQueuedBuffers = static_cast<int>(std::clamp(options.numberOfBuffers, 1u, 16u));
    mAudio->startStream();
  } catch (const RtAudioError& error) {
    mLastError = error.getMessage();
    OnAudioError(error.getType(), mLastError);
    if (mAudio->isStreamOpen()) mAudio->closeStream();
    return false;
  }
  mStarted = true;
  Log("Audio: stream running on '%s' at %d Hz, %u frames per buffer", mDevices.DisplayName(outputId).c_str(),
      sampleRate, mBufferFrames);
  return true;
}

bool AudioDevices::Running() const { return mAudio != nullptr && mAudio->isStreamOpen() && mAudio->isStreamRunning(); }

void AudioDevices::Stop() {
  mStarted = false;
  if (mAudio == nullptr || !mAudio->isStreamOpen()) return;
  try {
    if (mAudio->isStreamRunning()) {
      PlayFadeOut();
      // Aborted rather than stopped: the fade-out has been heard and only
      // silence is queued, and RtAudio's JACK stop waits for its callback's
      // signal in a way that can miss it and then waits for ever. An abort
      // waits for nothing.
      mAudio->abortStream();
      Log("Audio: stream stopped");
    }
    mAudio->closeStream();
  } catch (const RtAudioError& error) {
    OnAudioError(error.getType(), error.getMessage());
  }
}

void AudioDevices::PlayFadeOut() {
  mCallback.RequestStop();
  // The fading buffer and then silence for every buffer the device queues,
  // so that the fade-out reaches the speakers; no longer than a few
  // buffers' time, so that a device that stopped calling back cannot hang
  // the program.
  const double bufferMs = 1000.0 * mBufferFrames / std::max(mSampleRate, 1);
  const double waitMs = (mQueuedBuffers + 3) * bufferMs + 20.0;
  const auto limit = std::chrono::milliseconds(static_cast<long>(std::clamp(waitMs, 50.0, 500.0)));
  const auto until = std::chrono::steady_clock::now() + limit;
  const auto heard = [this] { return mCallback.Stopped() && mCallback.SilentBuffers() >= mQueuedBuffers; };
  while (!heard() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!mCallback.Stopped()) Log("Audio: the device did not play the fade-out in time; stopping it anyway");
}

}  // namespace tarn::app
