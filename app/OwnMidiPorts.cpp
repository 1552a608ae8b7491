/*
 * Names the standalone's own MIDI clients and checks a listed port name against them, using one
 * OwnMidiPorts built once.
 */
#include "app/OwnMidiPorts.h"

#include "app/MidiDevices.h"
#include "midi/OwnMidiPorts.h"

namespace tarn::app {

std::vector<std::string> StandaloneMidiClients() {
  return {kMidiInClientName, kMidiOutClientName, kMidiListClientName};
}

bool IsOwnMidiPort(const std::string& name) {
  static const OwnMidiPorts own(StandaloneMidiClients());
  return own.Contains(name);
}

}  // namespace tarn::app
