#pragma once
// Which MIDI ports are this program's own: the ends of its MIDI output, of
// its inputs, of the hardware link and of the object that only lists ports,
// under any number the system gave a taken name ("Tarnwick MIDI out-01").
// Such a port is never one of the program's inputs or its output: joined,
// it would feed the instrument what it plays itself, a loop that multiplies
// every note.

#include <string>

namespace tarn::app {

// name as a MIDI system lists it: "client:port" (JACK), "client:port 130:0"
// (the ALSA sequencer).
bool IsOwnMidiPort(const std::string& name);

}  // namespace tarn::app
