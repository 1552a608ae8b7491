#pragma once

#include <string>

namespace tarn {

// The name of MIDI control change n (0..127) as hosts list controller
// parameters: the names MIDI 1.0 gives where it names one, else
// "Controller n". Outside 0..127: empty.
std::string MidiControllerName(int controller);

}  // namespace tarn
