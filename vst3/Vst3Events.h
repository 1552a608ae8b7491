#pragma once
// MIDI messages to and from VST3 events.

#include "framework/MidiMessage.h"
#include "vst3/Vst3Sdk.h"

namespace tarn::vst3 {

// A note on, note off or polyphonic pressure event as a MIDI message
// (velocities and pressure 0..1 rounded to 0..127; a note on whose velocity
// is above 0 keeps at least 1, so that it does not read as a note off).
// False for every other kind of event and for a pitch outside 0..127.
bool EventToMidi(const Steinberg::Vst::Event& event, MidiMessage& message);

// A channel message as an output event: notes and polyphonic pressure as
// note events, every other channel message as a legacy MIDI controller
// event. False for system messages.
bool MidiToEvent(const MidiMessage& message, Steinberg::Vst::Event& event);

}  // namespace tarn::vst3
