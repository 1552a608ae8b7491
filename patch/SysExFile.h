#pragma once
// System Exclusive messages in files: splitting a ".syx" byte stream or the
// tracks of a Standard MIDI File into whole messages, and writing a list of
// messages as a Standard MIDI File. Malformed input never fails: it yields
// the messages that could be read before the damage.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

// One message from F0 to F7.
using SysExBytes = std::vector<uint8_t>;
using SysExBytesList = std::vector<SysExBytes>;

// Every export plays the messages a quarter note apart at 480 ticks per
// quarter note; with the default tempo that is 500 ms, slow enough for a
// TX81Z to store one bulk before the next arrives.
inline constexpr uint16_t kSmfTicksPerQuarter = 480;
inline constexpr uint32_t kSmfTicksBetweenMessages = 480;

// A Standard MIDI File (beginning with "MThd") is read by ReadSmfSysEx,
// anything else by SplitSysExStream. Null or empty input gives nothing.
SysExBytesList SplitImportBytes(const uint8_t* bytes, size_t length);

// The messages of a raw stream: F0 starts a message, data bytes (below 80)
// join it, F7 ends it. Any other status byte abandons the message being
// collected (an F0 there starts the next one); a message still open at the
// end is dropped.
SysExBytesList SplitSysExStream(const uint8_t* bytes, size_t length);

// The System Exclusive messages of every "MTrk" chunk, in file order. A
// message may be split over an F0 event and F7 continuation events, or sent
// whole inside one F7 event. Reading of a track stops at the first event
// that cannot be read; messages never span tracks.
SysExBytesList ReadSmfSysEx(const uint8_t* bytes, size_t length);

// A format 0 file with one track at 480 ticks per quarter note holding the
// messages 480 ticks apart, then the end of track. Messages that do not run
// from F0 to F7 (at least 2 bytes) are left out.
std::vector<uint8_t> WriteSysExSmf(const SysExBytesList& messages);

// The value's four bytes, most significant first.
void AppendBe32(std::vector<uint8_t>& out, uint32_t value);

// The MIDI variable-length quantity: 7-bit groups, most significant first,
// bit 7 set on every byte but the last (0 -> 00, 128 -> 81 00, 480 -> 83 60).
void AppendVarLen(std::vector<uint8_t>& out, uint32_t value);

}  // namespace tarn
