#pragma once

#include <cstdint>

namespace tarn {

// One short MIDI message as the host delivers it, with the sample offset in
// the block it belongs to.
struct MidiMessage {
  int32_t offset = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  // The high nibble of a channel message (8 note off .. 0xE pitch bend);
  // system messages (0xF0 and above) have kind 0.
  int Kind() const { return status >= 0xF0 ? 0 : status >> 4; }
  int Channel() const { return status & 0x0F; }
};

// Status nibbles of the channel messages.
namespace midi {
inline constexpr int kNoteOff = 0x8;
inline constexpr int kNoteOn = 0x9;
inline constexpr int kPolyPressure = 0xA;
inline constexpr int kControlChange = 0xB;
inline constexpr int kProgramChange = 0xC;
inline constexpr int kChannelPressure = 0xD;
inline constexpr int kPitchBend = 0xE;
}  // namespace midi

// One System Exclusive message as the host delivers it: the bytes stay the
// host's, valid only during the call that passes them.
struct SysExMessage {
  int32_t offset = 0;
  int32_t size = 0;
  const uint8_t* data = nullptr;
};

}  // namespace tarn
