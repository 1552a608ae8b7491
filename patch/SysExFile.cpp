/*
 * Turns imported bytes into a list of complete F0..F7 messages and writes such a list back as a
 * Standard MIDI File. SplitImportBytes picks the reader by a leading MThd tag. A raw stream is
 * scanned byte by byte. A MIDI file is walked chunk by chunk, and each MTrk track is decoded event
 * by event, with SysEx split across F0 and F7 events joined in one pending buffer. WriteSysExSmf
 * builds a format-0, one-track file and patches in the track length once the track is written.
 */
#include "patch/SysExFile.h"

#include <algorithm>
#include <cstring>

#include "patch/Tx81zFormats.h"

namespace tarn {

namespace {

constexpr uint8_t kMetaEvent = 0xFF;

bool StartsWithTag(const uint8_t* bytes, const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }

uint32_t ReadBe32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

// Reads a variable-length quantity of at most four bytes at position, which
// moves past it. False when the chunk ends inside it or a fourth byte still
// announces a fifth.
bool ReadVarLen(const uint8_t* bytes, size_t& position, size_t end, uint32_t& value) {
  // Seven bits per byte, high group first: 81 00 gives 128. Four bytes hold at most 28 bits.
  value = 0;
  for (int count = 0; count < 4; ++count) {
    if (position >= end) return false;
    const uint8_t byte = bytes[position++];
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Data bytes that follow a channel or system status byte.
size_t DataBytesOf(uint8_t status) {
  if (status >= 0xF0) return 0;
  // Program change and channel pressure carry one data byte and other channel messages two; every
  // status from F0 up is given none here.
  if (status >= 0xC0 && status <= 0xDF) return 1;
  return 2;
}

void ReadTrack(const uint8_t* bytes, size_t position, size_t end, SysExBytesList& out) {
  uint8_t runningStatus = 0;  // 0: none yet
  SysExBytes pending;
  while (position < end) {
    uint32_t delta = 0;
    if (!ReadVarLen(bytes, position, end, delta)) return;
    if (position >= end) return;
    const uint8_t first = bytes[position];

    if (first == kSysExStart || first == kSysExEnd) {
      ++position;
      uint32_t count = 0;
      if (!ReadVarLen(bytes, position, end, count)) return;
      // A count running past the track end stops the track instead of taking a partial message.
      if (count > end - position) return;
      const uint8_t* data = bytes + position;
      position += count;
      // An F0 event starts a new message and drops anything pending. An F7 event with nothing
      // pending is kept only when its data starts with F0.
      if (first == kSysExStart) {
        pending.assign(1, kSysExStart);
        pending.insert(pending.end(), data, data + count);
      } else {
        // A continuation, or a whole message escaped inside one F7 event.
        if (pending.empty() && (count == 0 || data[0] != kSysExStart)) continue;
        pending.insert(pending.end(), data, data + count);
      }
      if (!pending.empty() && pending.back() == kSysExEnd) {
        // A message is emitted only when it begins with F0 and holds at least F0 and F7; either
        // way pending is cleared.
        if (pending.size() >= 2 && pending.front() == kSysExStart) out.push_back(pending);
        pending.clear();
      }
      continue;
    }

    if (first == kMetaEvent) {
      ++position;
      if (position >= end) return;
      ++position;  // the meta type
      uint32_t count = 0;
      if (!ReadVarLen(bytes, position, end, count)) return;
      // The skipped length is clamped to the track end.
      position += std::min<size_t>(count, end - position);
      continue;
    }

    uint8_t status = first;
    if (first < 0x80) {
      // A data byte with no earlier status cannot be placed, so the rest of the track is dropped.
      if (runningStatus == 0) return;
      // With 90 seen earlier, bytes 3C 00 form another note event and are skipped as its two data
      // bytes.
      status = runningStatus;  // the byte is the event's first data byte
    } else {
      runningStatus = first;
      ++position;
    }
    position += std::min(DataBytesOf(status), end - position);
  }
}

}  // namespace

SysExBytesList SplitImportBytes(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return {};
  if (length >= 4 && StartsWithTag(bytes, "MThd")) return ReadSmfSysEx(bytes, length);
  return SplitSysExStream(bytes, length);
}

SysExBytesList SplitSysExStream(const uint8_t* bytes, size_t length) {
  SysExBytesList out;
  if (bytes == nullptr) return out;
  SysExBytes current;
  bool inMessage = false;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = bytes[i];
    if (byte == kSysExStart) {
      current.assign(1, kSysExStart);  // abandons an unfinished message
      inMessage = true;
    } else if (!inMessage) {
      continue;
    } else if (byte < 0x80) {
      current.push_back(byte);
    } else if (byte == kSysExEnd) {
      current.push_back(byte);
      out.push_back(std::move(current));
      current.clear();
      inMessage = false;
    } else {
      // Any byte of 0x80 or above other than F0 or F7 abandons the message being gathered.
      inMessage = false;
      current.clear();
    }
  }
  return out;
}

SysExBytesList ReadSmfSysEx(const uint8_t* bytes, size_t length) {
  SysExBytesList out;
  if (bytes == nullptr || length < 14 || !StartsWithTag(bytes, "MThd")) return out;
  // 64-bit positions: a chunk length near 4 GiB must not wrap around.
  uint64_t chunk = 8 + static_cast<uint64_t>(ReadBe32(bytes + 4));
  // The first chunk follows the header chunk; with a header length of 6 it sits at byte 14, and
  // its data starts at 22.
  while (chunk + 8 <= length) {
    const uint8_t* header = bytes + chunk;
    // A chunk claiming more bytes than the file holds is cut at the file end. Chunks other than
    // MTrk are stepped over.
    const uint64_t end = std::min<uint64_t>(chunk + 8 + ReadBe32(header + 4), length);
    if (StartsWithTag(header, "MTrk")) ReadTrack(bytes, static_cast<size_t>(chunk + 8), static_cast<size_t>(end), out);
    chunk = end;
  }
  return out;
}

std::vector<uint8_t> WriteSysExSmf(const SysExBytesList& messages) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
  AppendBe32(file, 6);
  const uint8_t formatTracksDivision[] = {0x00, 0x00,  // format 0
                                          0x00, 0x01,  // one track
                                          static_cast<uint8_t>(kSmfTicksPerQuarter >> 8),
                                          static_cast<uint8_t>(kSmfTicksPerQuarter & 0xFF)};
  for (const uint8_t byte : formatTracksDivision) file.push_back(byte);
  for (const char letter : {'M', 'T', 'r', 'k'}) file.push_back(static_cast<uint8_t>(letter));
  AppendBe32(file, 0);  // the track length, filled in below
  const size_t trackStart = file.size();

  bool first = true;
  for (const SysExBytes& message : messages) {
    if (message.size() < 2 || message.front() != kSysExStart || message.back() != kSysExEnd) continue;
    // The first message goes at tick 0 and each later one kSmfTicksBetweenMessages after the
    // previous.
    AppendVarLen(file, first ? 0 : kSmfTicksBetweenMessages);
    first = false;
    file.push_back(kSysExStart);
    // F0 is written as the status, and the count covers the rest, F7 included: a 7-byte message
    // becomes F0 06 followed by six bytes.
    AppendVarLen(file, static_cast<uint32_t>(message.size() - 1));
    for (size_t i = 1; i < message.size(); ++i) file.push_back(message[i]);
  }
  for (const uint8_t byte : {0x00, 0xFF, 0x2F, 0x00}) file.push_back(byte);  // end of track

  const uint32_t trackLength = static_cast<uint32_t>(file.size() - trackStart);
  // The track length is written big-endian into the four placeholder bytes before trackStart, and
  // it counts the end-of-track event.
  for (int i = 0; i < 4; ++i) file[trackStart - 4 + i] = static_cast<uint8_t>(trackLength >> (24 - 8 * i));
  return file;
}

void AppendBe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendVarLen(std::vector<uint8_t>& out, uint32_t value) {
  // Uses as many 7-bit groups as value needs, up to five for a full 32 bits: 200 needs two and is
  // written 81 48.
  int groups = 1;
  while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
  for (int group = groups - 1; group >= 0; --group) {
    const uint8_t bits = static_cast<uint8_t>((value >> (7 * group)) & 0x7F);
    out.push_back(group > 0 ? static_cast<uint8_t>(bits | 0x80) : bits);
  }
}

}  // namespace tarn
