/*
 * Lists ALSA, then PulseAudio, each only when compiled into RtAudio. JACK is always appended last,
 * because MakeJackAudioDriver serves it without RtAudio.
 */
#include "app/AudioDriverTypes.h"

#include <algorithm>

namespace tarn::app {

std::vector<RtAudio::Api> OfferedAudioApis(const std::vector<RtAudio::Api>& compiled) {
  std::vector<RtAudio::Api> offered;
  for (RtAudio::Api api : {RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE}) {
    if (std::find(compiled.begin(), compiled.end(), api) != compiled.end()) offered.push_back(api);
  }
  offered.push_back(RtAudio::UNIX_JACK);
  return offered;
}

}  // namespace tarn::app
