#pragma once
// "MidiStack:" lines in the log: what the machine's MIDI stack offers, so
// that every log of a problem report carries it. Written once per process by
// the first plug-in object; it only reads and never fails.

#include "platform/MidiStack.h"

namespace tarn {

// In this order: the operating system's release (left out when unknown); the
// JACK server, reachable or not; the ALSA sequencer device, present or not,
// with the sound driver's version; RtMidi's version and back-ends.
void LogMidiStack(const platform::MidiStackQuery& stack);

}  // namespace tarn
