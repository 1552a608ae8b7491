// The driver types the standalone offers, whatever RtAudio was built with:
// JACK always (the program's own client), ALSA and PulseAudio when RtAudio
// has them, in the order the settings number them.
#include <gtest/gtest.h>

#include <vector>

#include "app/AudioDriverTypes.h"

namespace tarn::app {
namespace {

TEST(AudioDriverTypes, JackIsOfferedWhateverRtAudioHasCompiledIn) {
  using Apis = std::vector<RtAudio::Api>;
  const struct {
    Apis compiled;
    Apis offered;
  } cases[] = {
      {{RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK},
       {RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK}},
      {{RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE}, {RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK}},
      {{RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA},
       {RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK}},
      {{RtAudio::LINUX_ALSA, RtAudio::LINUX_OSS}, {RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK}},
      {{RtAudio::RTAUDIO_DUMMY}, {RtAudio::UNIX_JACK}},
      {{}, {RtAudio::UNIX_JACK}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.compiled));
    EXPECT_EQ(OfferedAudioApis(c.compiled), c.offered);
  }
}

}  // namespace
}  // namespace tarn::app
