#pragma once
// Which MIDI ports are the standalone's own: the ends of its MIDI output, of
// its inputs, of the object that only lists ports and of the hardware link,
// under any number the system gave a taken name ("Tarnwick MIDI out-01").
// Such a port is never one of the program's inputs or its output, nor one
// of the link's: joined, it would feed the instrument what it plays itself,
// a loop that multiplies every note.

#include <string>
#include <vector>

namespace tarn::app {

// The standalone's own clients besides the link's; the plug-in object's link
// is given them too.
std::vector<std::string> StandaloneMidiClients();

// name as a MIDI system lists it: "client:port" (JACK), "client:port 130:0"
// (the ALSA sequencer).
bool IsOwnMidiPort(const std::string& name);

}  // namespace tarn::app
