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

// How many bytes a short message with this status takes on a MIDI cable:
// 3 for note off/on, key pressure, control change, pitch bend and song
// position; 2 for program change, channel pressure, time code and song
// select; 1 for the other system common and real-time messages. 0 for what
// cannot travel alone (a data byte, F0 and F7). A byte more than the
// message's own would be read by the next device as running status: a
// program change with a stray 00 selects program 0 after it.
constexpr int ShortMessageLength(uint8_t status) {
  if (status < 0x80 || status == 0xF0 || status == 0xF7) return 0;
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
  if (status == 0xF1 || status == 0xF3) return 2;
  return status == 0xF2 ? 3 : 1;
}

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
