#pragma once
// One audio driver type of the standalone: its devices and one output
// stream of stereo 64-bit float non-interleaved buffers, rendered by
// BlockedAudioCallback on the driver's thread. Everything else runs on the
// UI thread.

#include <string>
#include <vector>

#include "app/AudioDeviceChoice.h"
#include "app/BlockedAudioCallback.h"

namespace tarn::app {

class AudioDriver {
 public:
  virtual ~AudioDriver() = default;

  // The devices in the driver's order; their ids are what Start takes.
  virtual std::vector<AudioDeviceInfo> ListDevices() = 0;
  // Opens and starts the stream on device outputId. bufferFrames is the
  // size asked for, then the size granted; queuedBuffers the buffers the
  // device holds before they are heard. False with the reason in error
  // (a sentence); no stream is left open then.
  virtual bool Start(unsigned outputId, int sampleRate, BlockedAudioCallback& callback, unsigned& bufferFrames,
                     int& queuedBuffers, std::string& error) = 0;
  // Stops at once (the fade-out has been heard) and closes the stream;
  // nothing without one. Failures go to the standard error stream.
  virtual void Stop() = 0;
  virtual bool StreamOpen() const = 0;
  // Open and playing; false once the device stopped it (unplugged, its
  // server gone).
  virtual bool Running() const = 0;
};

}  // namespace tarn::app
