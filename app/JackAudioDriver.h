#pragma once
// The JACK audio driver: the program's own JACK client, not RtAudio's JACK
// back-end, whose handling of a server that goes away (its own thread
// closing the stream under the program's feet, a message written to the
// standard error stream from a thread that JACK cancels meanwhile) could
// end the program. The devices are listed as RtAudio lists them (one per
// client with audio ports, in the server's order, the first one the
// default, the server's rate their only one), so that settings saved
// before name the same device; so are the ports ("Tarnwick:outport 0" and
// "... 1").

#include <memory>

#include "app/AudioDriver.h"

namespace tarn::app {

std::unique_ptr<AudioDriver> MakeJackAudioDriver();

}  // namespace tarn::app
