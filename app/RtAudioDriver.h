#pragma once
// The audio drivers that RtAudio provides (ALSA and PulseAudio here): the
// devices it lists and its output stream.

#include <RtAudio.h>

#include <memory>
#include <string>

#include "app/AudioDriver.h"

namespace tarn::app {

// RtAudio's driver for api; null with the reason in error when the API
// cannot be used.
std::unique_ptr<AudioDriver> MakeRtAudioDriver(RtAudio::Api api, std::string& error);

}  // namespace tarn::app
