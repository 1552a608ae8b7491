/*
 * Converts between the framework's MidiMessage and VST3 Event in both directions. EventToMidi
 * turns note on, note off and polyphonic pressure events into channel messages, scaling 0..1
 * floats to 7-bit values. MidiToEvent builds output events from channel messages: notes and poly
 * pressure become note events, and the other channel messages become legacy controller events.
 * Both functions reset their output first and copy the sample offset unchanged.
 */
#include "vst3/Vst3Events.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn::vst3 {

using Steinberg::Vst::Event;

namespace {

uint8_t SevenBits(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(value * 127.0f)), 0, 127));
}

bool ValidPitch(int pitch) { return pitch >= 0 && pitch <= 127; }

// The kind goes in the high nibble and the channel in the low one, with the channel masked to 4
// bits: kind 0x9 with channel 17 gives 0x91.
uint8_t Status(int kind, int channel) { return static_cast<uint8_t>((kind << 4) | (channel & 0x0F)); }

}  // namespace

bool EventToMidi(const Event& event, MidiMessage& message) {
  message = MidiMessage{};
  message.offset = event.sampleOffset;
  switch (event.type) {
    case Event::kNoteOnEvent: {
      if (!ValidPitch(event.noteOn.pitch)) return false;
      uint8_t velocity = SevenBits(event.noteOn.velocity);
      // A small positive velocity such as 0.003 rounds to 0 and would read as a note off, so it is
      // raised to 1.
      if (velocity == 0 && event.noteOn.velocity > 0.0f) velocity = 1;
      message.status = Status(midi::kNoteOn, event.noteOn.channel);
      message.data1 = static_cast<uint8_t>(event.noteOn.pitch);
      message.data2 = velocity;
      return true;
    }
    case Event::kNoteOffEvent:
      if (!ValidPitch(event.noteOff.pitch)) return false;
      message.status = Status(midi::kNoteOff, event.noteOff.channel);
      message.data1 = static_cast<uint8_t>(event.noteOff.pitch);
      message.data2 = SevenBits(event.noteOff.velocity);
      return true;
    case Event::kPolyPressureEvent:
      if (!ValidPitch(event.polyPressure.pitch)) return false;
      message.status = Status(midi::kPolyPressure, event.polyPressure.channel);
      message.data1 = static_cast<uint8_t>(event.polyPressure.pitch);
      message.data2 = SevenBits(event.polyPressure.pressure);
      return true;
    default:
      return false;
  }
}

bool MidiToEvent(const MidiMessage& message, Event& event) {
  // Zeroing the whole event leaves every field not written below at 0.
  std::memset(&event, 0, sizeof event);
  event.busIndex = 0;
  event.sampleOffset = message.offset;
  const auto channel = static_cast<Steinberg::int16>(message.Channel());
  // Masking keeps stray high bits out, so each data value stays within 0..127.
  const uint8_t data1 = message.data1 & 0x7F;
  const uint8_t data2 = message.data2 & 0x7F;
  // Pitch bend is the only caller that uses value2.
  auto legacy = [&](int controller, uint8_t value, uint8_t value2) {
    event.type = Event::kLegacyMIDICCOutEvent;
    event.midiCCOut.controlNumber = static_cast<Steinberg::uint8>(controller);
    event.midiCCOut.channel = static_cast<Steinberg::int8>(channel);
    event.midiCCOut.value = static_cast<Steinberg::int8>(value);
    event.midiCCOut.value2 = static_cast<Steinberg::int8>(value2);
    return true;
  };
  switch (message.Kind()) {
    case midi::kNoteOn:
      if (data2 > 0) {
        event.type = Event::kNoteOnEvent;
        event.noteOn.channel = channel;
        event.noteOn.pitch = data1;
        // For example, data2 64 gives 64 / 127, about 0.504.
        event.noteOn.velocity = data2 / 127.0f;
        event.noteOn.noteId = -1;
        return true;
      }
      [[fallthrough]];  // a note on with velocity 0 is a note off
    case midi::kNoteOff:
      event.type = Event::kNoteOffEvent;
      event.noteOff.channel = channel;
      event.noteOff.pitch = data1;
      // A note on that falls through reports velocity 0, not its data2.
      event.noteOff.velocity = message.Kind() == midi::kNoteOff ? data2 / 127.0f : 0.0f;
      event.noteOff.noteId = -1;
      return true;
    case midi::kPolyPressure:
      event.type = Event::kPolyPressureEvent;
      event.polyPressure.channel = channel;
      event.polyPressure.pitch = data1;
      event.polyPressure.pressure = data2 / 127.0f;
      event.polyPressure.noteId = -1;
      return true;
    case midi::kControlChange:
      return legacy(data1, data2, 0);
    case midi::kProgramChange:
      return legacy(Steinberg::Vst::kCtrlProgramChange, data1, 0);
    case midi::kChannelPressure:
      return legacy(Steinberg::Vst::kAfterTouch, data1, 0);
    case midi::kPitchBend:
      // The low 7 bits go in value and the high 7 bits in value2.
      return legacy(Steinberg::Vst::kPitchBend, data1, data2);
    default:
      return false;
  }
}

}  // namespace tarn::vst3
