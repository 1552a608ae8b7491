/*
 * Runs one AudioDriver at a time, chosen by its index in the offered API list. JACK goes to the
 * program's own driver and every other API to RtAudio. Start resets the callback and the processor
 * before the driver opens its stream. Stop asks the callback for a fade-out, polls until it has
 * been played, then stops the driver. Before any listing or stream start, the clients of a JACK
 * server that has gone are released. Errors go to LastError and the standard error stream.
 */
#include "app/AudioDevices.h"

#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/AudioDriver.h"
#include "app/AudioDriverTypes.h"
#include "app/JackAudioDriver.h"
#include "app/RtAudioDriver.h"
#include "core/base/Log.h"
#include "platform/JackServerWatch.h"

namespace tarn::app {

namespace {

std::vector<RtAudio::Api> OfferedApis() {
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  return OfferedAudioApis(compiled);
}

// The driver of one type of the list; null (with the reason) when it
// cannot be used.
std::unique_ptr<AudioDriver> MakeDriver(int driverType, std::string& error) {
  const std::vector<RtAudio::Api> apis = OfferedApis();
  // An index outside the list returns null with error left empty, so callers report no reason.
  if (driverType < 0 || driverType >= static_cast<int>(apis.size())) return nullptr;
  const RtAudio::Api api = apis[static_cast<std::size_t>(driverType)];
  return api == RtAudio::UNIX_JACK ? MakeJackAudioDriver() : MakeRtAudioDriver(api, error);
}

// A JACK server that has gone takes this process's clients with it; they
// go before a listing or a stream opens a client of its own.
void LetGoOfAGoneJackServer() { platform::JackServerWatch::Instance().LetGoIfGone(); }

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

std::string AudioDevices::JackRefusal() { return platform::JackServerWatch::Instance().Refusal(); }

bool AudioDevices::OpenDriver(int driverType) {
  // The old driver is stopped first, so its fade-out is still played before the object goes.
  Stop();
  mDriver.reset();
  std::string error;
  mDriver = MakeDriver(driverType, error);
  // A success or an out-of-range type leaves mLastError as it was; it is never cleared here.
  if (!error.empty()) {
    mLastError = error;
    std::fprintf(stderr, "\nerrorCallback: %s\n\n", mLastError.c_str());
  }
  return mDriver != nullptr;
}

void AudioDevices::Probe() {
  LetGoOfAGoneJackServer();
  // Without a driver the list is emptied, but Update keeps the earlier defaults.
  mDevices.Update(mDriver != nullptr ? mDriver->ListDevices() : std::vector<AudioDeviceInfo>{});
}

AudioDeviceList AudioDevices::ProbeDriver(int driverType) {
  AudioDeviceList list;
  std::string error;
  std::unique_ptr<AudioDriver> driver = MakeDriver(driverType, error);
  if (driver == nullptr) {
    // A type outside the list gives no error, so nothing is logged for it.
    if (!error.empty()) Log("Audio: the %s driver cannot be used: %s", DriverName(driverType).c_str(), error.c_str());
    return list;
  }
  LetGoOfAGoneJackServer();
  list.Update(driver->ListDevices());
  return list;
}

bool AudioDevices::Start(unsigned outputId, int sampleRate, int bufferFrames) {
  if (mDriver == nullptr) return false;
  Stop();
  LetGoOfAGoneJackServer();
  // At least one frame is asked for; the driver writes the granted size and queue depth back into
  // these members.
  mBufferFrames = static_cast<unsigned>(std::max(bufferFrames, 1));
  mSampleRate = sampleRate;
  // The callback and processor start clean at the new rate before the device can call back.
  mCallback.Reset();
  mProcessor.Reset(sampleRate);
  mQueuedBuffers = 1;
  if (!mDriver->Start(outputId, sampleRate, mCallback, mBufferFrames, mQueuedBuffers, mLastError)) {
    std::fprintf(stderr, "\nerrorCallback: %s\n\n", mLastError.c_str());
    return false;
  }
  // Set only once the driver has started, so StoppedByItself never reports a stream that failed to
  // start.
  mStarted = true;
  Log("Audio: stream running on '%s' at %d Hz, %u frames per buffer", mDevices.DisplayName(outputId).c_str(),
      sampleRate, mBufferFrames);
  return true;
}

bool AudioDevices::Running() const { return mDriver != nullptr && mDriver->Running(); }

void AudioDevices::Stop() {
  // Cleared first, so that StoppedByItself is false after any Stop, even when no stream is open.
  mStarted = false;
  if (mDriver == nullptr || !mDriver->StreamOpen()) return;
  const bool running = mDriver->Running();
  // A stream that is no longer running (it stopped by itself) is closed without waiting for a
  // fade-out.
  if (running) PlayFadeOut();
  mDriver->Stop();
  if (running) Log("Audio: stream stopped");
}

void AudioDevices::PlayFadeOut() {
  mCallback.RequestStop();
  // The fading buffer and then silence for every buffer the device queues,
  // so that the fade-out reaches the speakers; no longer than a few
  // buffers' time, so that a device that stopped calling back cannot hang
  // the program.
  const double bufferMs = 1000.0 * mBufferFrames / std::max(mSampleRate, 1);
  // Example: 512 frames at 48000 Hz is about 10.67 ms per buffer. With one queued buffer the wait
  // is 4 × 10.67 + 20 = 62.7 ms, which lies inside the 50–500 ms clamp. The cast then truncates it
  // to 62 ms.
  const double waitMs = (mQueuedBuffers + 3) * bufferMs + 20.0;
  const auto limit = std::chrono::milliseconds(static_cast<long>(std::clamp(waitMs, 50.0, 500.0)));
  const auto until = std::chrono::steady_clock::now() + limit;
  // The fade-out counts as heard once the callback has stopped and has since rendered at least as
  // many silent buffers as the device queues.
  const auto heard = [this] { return mCallback.Stopped() && mCallback.SilentBuffers() >= mQueuedBuffers; };
  while (!heard() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Only a fade that never finished is logged; too few silent buffers at the deadline is not.
  if (!mCallback.Stopped()) Log("Audio: the device did not play the fade-out in time; stopping it anyway");
}

}  // namespace tarn::app
