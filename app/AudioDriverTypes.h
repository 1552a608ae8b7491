#pragma once
// The standalone's audio driver types in the order the settings number
// them: ALSA and PulseAudio through RtAudio, when the RtAudio the program
// was built with has them, and JACK always, through the program's own
// client (RtAudio's JACK is not used).

#include <RtAudio.h>

#include <vector>

namespace tarn::app {

// The types offered, given the APIs RtAudio has compiled in.
std::vector<RtAudio::Api> OfferedAudioApis(const std::vector<RtAudio::Api>& compiled);

}  // namespace tarn::app
