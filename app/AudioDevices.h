#pragma once
// The standalone's audio device: the driver types this build offers (ALSA
// and PulseAudio when RtAudio has them compiled in, then JACK, through the
// program's own client; see AudioDriverTypes.h), the devices of the chosen
// one, and one output stream of 64-bit float non-interleaved stereo whose
// callback is BlockedAudioCallback. Everything here runs on the UI thread
// except the stream's callback.

#include <memory>
#include <string>
#include <vector>

#include "app/AudioDeviceChoice.h"
#include "app/BlockedAudioCallback.h"
#include "app/StandaloneProcessor.h"

namespace tarn::app {

class AudioDriver;

// The audio client's name where the system shows one (a JACK graph).
inline constexpr const char* kAudioClientName = "Tarnwick";

class AudioDevices {
 public:
  AudioDevices(StandaloneProcessor& processor, BlockedAudioCallback& callback);
  ~AudioDevices();
  AudioDevices(const AudioDevices&) = delete;
  AudioDevices& operator=(const AudioDevices&) = delete;

  // The driver types by name; a setting's driverType indexes this list.
  static std::vector<std::string> DriverNames();
  // One driver type's name; empty outside the list.
  static std::string DriverName(int driverType);
  // JACK's place in the list.
  static int JackDriverType();
  // Why a JACK server that runs has not been joined (it refused this
  // program's client at the last try), in words; empty otherwise. Its
  // devices are then not known yet, which is not their absence.
  static std::string JackRefusal();
  // The devices of a driver type, listed without touching the driver in
  // use or its stream (nothing for a type that cannot be used).
  static AudioDeviceList ProbeDriver(int driverType);
  // None of this build's drivers has a control panel of its own.
  static bool HasControlPanel(int /*driverType*/) { return false; }

  // Stops and closes the stream and makes the audio object for driverType;
  // false (no object) for a type outside the list or when the API cannot
  // be used.
  bool OpenDriver(int driverType);
  bool HasDriver() const { return mDriver != nullptr; }
  // Lists the current driver's devices (nothing without a driver).
  void Probe();
  const AudioDeviceList& Devices() const { return mDevices; }

  // Opens and starts the output stream on device outputId. The plug-in is
  // reset at the rate first. False when the device refuses; the reason is
  // in LastError() and on the standard error stream.
  bool Start(unsigned outputId, int sampleRate, int bufferFrames);
  // Fades out and stops: waits until the fade-out has been played (at most
  // a few buffer lengths, never over 500 ms), then stops the stream without
  // waiting for the device; closes it.
  void Stop();
  bool Running() const;
  // A stream that Start started and Stop has not stopped does not run:
  // it stopped by itself (its JACK server went away, the device was
  // unplugged). Stop then closes what is left of it.
  bool StoppedByItself() const { return mStarted && !Running(); }
  unsigned GrantedBufferFrames() const { return mBufferFrames; }
  int SampleRate() const { return mSampleRate; }
  const std::string& LastError() const { return mLastError; }

 private:
  void PlayFadeOut();

  StandaloneProcessor& mProcessor;
  BlockedAudioCallback& mCallback;
  std::unique_ptr<AudioDriver> mDriver;
  AudioDeviceList mDevices;
  unsigned mBufferFrames = 512;
  int mQueuedBuffers = 1;  // buffers the device holds before they are heard
  bool mStarted = false;
  int mSampleRate = 44100;
  std::string mLastError;
};

}  // namespace tarn::app
