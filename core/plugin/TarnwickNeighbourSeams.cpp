// The calls the plug-in object makes of subsystems that are not built yet:
// the MIDI mapping and hardware link and the editor bridge. Each keeps its
// place and signature and does nothing visible until its subsystem fills it.
#include "core/plugin/Tarnwick.h"

namespace tarn {

// MIDI I/O and hardware link: logs the machine's MIDI stack ("MidiStack:").
void Tarnwick::LogMidiStack() {}

// MIDI mapping: applies "default-midi-map.twm" from the application-data
// folder to the learned assignments.
void Tarnwick::LoadDefaultMidiMap() {}

// MIDI mapping: MIDI learn, and the learned controllers' actions (parameters
// with the knob mode's takeover, part fields, preset steps) pushed on their
// rings. Audio thread.
void Tarnwick::MapControlChange(int /*controller*/, int /*value*/) {}

// Hardware link: sends an edited voice parameter to the TX81Z.
void Tarnwick::MirrorParamToUnit(int /*index*/) {}

// Hardware link: whether its MIDI OUT port is open; no port exists yet.
bool Tarnwick::IsLinkOutOpen() const { return false; }

// Editor bridge: reads "preferences.json".
void Tarnwick::LoadUIPrefs() {}

// Editor bridge: the knob mode from the preferences; "scaling" until then.
void Tarnwick::ReadKnobMode() {}

// Editor bridge: reads "window-state.json".
void Tarnwick::LoadWindowState() {}

}  // namespace tarn
