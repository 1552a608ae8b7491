// Splitting ".syx" streams and Standard MIDI Files into System Exclusive
// messages, and writing messages as a Standard MIDI File. Every fixture is
// typed byte by byte; only chunk lengths are counted by the helpers below.
#include "patch/SysExFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/patch/BulkMessages.h"

namespace tarn {
namespace {

using test::Bytes;
using test::Concat;

// A chunk: four-letter tag, 32-bit big-endian length, body.
Bytes Chunk(const char* tag, const Bytes& body, uint32_t declaredLength) {
  // declaredLength is written as given and may differ from body.size(), so cases can state a
  // length past the end of the file (1000, 40).
  Bytes out(tag, tag + 4);
  out.push_back(static_cast<uint8_t>(declaredLength >> 24));
  out.push_back(static_cast<uint8_t>(declaredLength >> 16));
  out.push_back(static_cast<uint8_t>(declaredLength >> 8));
  out.push_back(static_cast<uint8_t>(declaredLength));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
// The usual case: the declared length is the body's own size.
Bytes Chunk(const char* tag, const Bytes& body) { return Chunk(tag, body, static_cast<uint32_t>(body.size())); }

// Header chunk of the given format and track count at 480 ticks per quarter.
Bytes Header(uint8_t format, uint8_t tracks) { return Chunk("MThd", {0x00, format, 0x00, tracks, 0x01, 0xE0}); }

// Delta 0, meta type 2F, length 0: the event the writer closes its track with.
const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

struct SplitCase {
  const char* name;
  Bytes file;
  std::vector<Bytes> messages;
};

// Raw streams (no MThd) are scanned byte by byte: bytes outside a message are skipped, a new F0
// drops the unfinished message, a status byte other than F7 inside a message drops it, and a
// message cut off by the end of the stream is lost. A file starting with MThd but shorter than 14
// bytes yields nothing, though it holds F0 43 00 F7.
std::vector<SplitCase> SplitCases() {
  // In a Standard MIDI File only MTrk chunks are read, in file order, so F0..F7 bytes in MThd's
  // extra bytes or an XFIL chunk are never taken. Running status survives meta and F0 events; an
  // F7 event continues a pending F0 event or carries a whole F0-framed message, and is ignored
  // with nothing pending. A pending message dies at its track's end. A track is read to its chunk
  // end or the file end, not FF 2F, and stops early at a data byte without running status or a
  // delta longer than four bytes.
  return {
      {"empty input", {}, {}},
      {"raw: one message", {0xF0, 0x43, 0x10, 0x12, 0x00, 0x01, 0xF7}, {{0xF0, 0x43, 0x10, 0x12, 0x00, 0x01, 0xF7}}},
      {"raw: junk between, second F0 abandons the first",
       {0x00, 0xF0, 0x43, 0x10, 0x12, 0x00, 0x01, 0xF7, 0x55, 0xF0, 0x43, 0xF0, 0x43, 0x00, 0xF7},
       {{0xF0, 0x43, 0x10, 0x12, 0x00, 0x01, 0xF7}, {0xF0, 0x43, 0x00, 0xF7}}},
      {"raw: stream ends inside a message", {0xF0, 0x43, 0x00, 0xF7, 0xF0, 0x43, 0x10}, {{0xF0, 0x43, 0x00, 0xF7}}},
      {"raw: status byte abandons the message", {0xF0, 0x41, 0x80, 0xF7}, {}},
      {"raw: no TX81Z message, no System Exclusive at all", {0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}, {}},
      {"MThd shorter than 14 bytes", {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0xF0, 0x43, 0x00, 0xF7}, {}},
      {"format 0: running status, meta and System Exclusive events mixed",
       Concat({Header(0, 1), Chunk("MTrk", {
                                               0x00, 0xFF, 0x03, 0x04, 'T', 'e', 's', 't',      // track name
                                               0x00, 0x90, 0x3C, 0x64,                          // note on
                                               0x10, 0x3E, 0x64,                                // running status
                                               0x00, 0xF0, 0x06, 0x43, 0x10, 0x12, 0x00, 0x01, 0xF7,
                                               0x10, 0x3C, 0x00,                                // status kept over F0
                                               0x00, 0xC0, 0x05,                                // program change
                                               0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // tempo
                                               0x05, 0x06,                                      // running C0, 1 byte
                                               0x00, 0xB0, 0x07, 0x64,                          // controller
                                               0x00, 0xF0, 0x03, 0x43, 0x00, 0xF7,
                                               0x00, 0xFF, 0x2F, 0x00})}),
       {{0xF0, 0x43, 0x10, 0x12, 0x00, 0x01, 0xF7}, {0xF0, 0x43, 0x00, 0xF7}}},
      {"format 1: two tracks and a foreign chunk, in file order",
       Concat({Header(1, 2),
               Chunk("MTrk", {0x00, 0xF0, 0x03, 0x43, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00}),
               Chunk("XFIL", {0xF0, 0x43, 0x02, 0xF7}),
               Chunk("MTrk", {0x00, 0xF0, 0x03, 0x43, 0x03, 0xF7, 0x00, 0xFF, 0x2F, 0x00})}),
       {{0xF0, 0x43, 0x01, 0xF7}, {0xF0, 0x43, 0x03, 0xF7}}},
      {"longer header chunk is skipped by its length",
       Concat({Chunk("MThd", {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0xF0, 0x43, 0x09, 0xF7}),
               Chunk("MTrk", {0x00, 0xF0, 0x03, 0x43, 0x01, 0xF7})}),
       {{0xF0, 0x43, 0x01, 0xF7}}},
      {"message split over an F0 event and an F7 continuation",
       Concat({Header(0, 1), Chunk("MTrk", {0x00, 0xF0, 0x02, 0x43, 0x10, 0x60, 0xF7, 0x04, 0x12, 0x00, 0x01, 0xF7})}),
       {{0xF0, 0x43, 0x10, 0x12, 0x00, 0x01, 0xF7}}},
      {"whole message escaped in an F7 event; F7 data without F0 ignored",
       Concat({Header(0, 1),
               Chunk("MTrk", {0x00, 0xF7, 0x04, 0xF0, 0x43, 0x00, 0xF7, 0x00, 0xF7, 0x03, 0x43, 0x05, 0xF7})}),
       {{0xF0, 0x43, 0x00, 0xF7}}},
      {"messages never span tracks",
       Concat({Header(1, 2), Chunk("MTrk", {0x00, 0xF0, 0x02, 0x43, 0x10}), Chunk("MTrk", {0x00, 0xF7, 0x02, 0x12, 0xF7})}),
       {}},
      {"track length past the end of the file: read to the end",
       Concat({Header(0, 1), Chunk("MTrk", {0x00, 0xF0, 0x03, 0x43, 0x00, 0xF7, 0x00, 0xF0, 0x03, 0x43, 0x01, 0xF7}, 1000)}),
       {{0xF0, 0x43, 0x00, 0xF7}, {0xF0, 0x43, 0x01, 0xF7}}},
      {"truncated file: event data past the end keeps what came before",
       Concat({Header(0, 1), Chunk("MTrk", {0x00, 0xF0, 0x03, 0x43, 0x00, 0xF7, 0x00, 0xF0, 0x20, 0x43, 0x10}, 40)}),
       {{0xF0, 0x43, 0x00, 0xF7}}},
      {"data byte without running status ends the track",
       Concat({Header(0, 1), Chunk("MTrk", {0x00, 0xF0, 0x03, 0x43, 0x00, 0xF7, 0x00, 0x3C, 0x64, 0x00, 0xF0, 0x03, 0x43,
                                            0x01, 0xF7})}),
       {{0xF0, 0x43, 0x00, 0xF7}}},
      {"delta time of five bytes ends the track",
       Concat({Header(0, 1), Chunk("MTrk", {0x00, 0xF0, 0x03, 0x43, 0x00, 0xF7, 0x80, 0x80, 0x80, 0x80, 0x00, 0xF0, 0x03,
                                            0x43, 0x01, 0xF7})}),
       {{0xF0, 0x43, 0x00, 0xF7}}},
      {"end of track meta does not stop reading; the chunk's end does",
       Concat({Header(0, 1),
               Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00, 0x00, 0xF0, 0x03, 0x43, 0x00, 0xF7}),
               Chunk("MTrk", {0x00, 0xF0, 0x03, 0x43, 0x01})}),
       {{0xF0, 0x43, 0x00, 0xF7}}},
  };
}

TEST(SysExFile, SplitsFilesIntoMessages) {
  for (const SplitCase& c : SplitCases()) {
    EXPECT_EQ(SplitImportBytes(c.file.data(), c.file.size()), c.messages) << c.name;
  }
  // A null pointer with a nonzero size yields no messages.
  EXPECT_TRUE(SplitImportBytes(nullptr, 10).empty());
}

// Seven bits per byte, most significant group first, continuation bit on all but the last: 480 = 3
// * 128 + 96 gives 83 60, 4103 = 32 * 128 + 7 gives A0 07, and 0xFFFFFFFF needs a fifth byte, 8F,
// for its top four bits.
TEST(SysExFile, AppendVarLen) {
  const std::pair<uint32_t, Bytes> cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {480, {0x83, 0x60}},
      {4103, {0xA0, 0x07}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [value, expected] : cases) {
    // The leading 0xAA checks that the value is appended and earlier bytes are kept.
    Bytes out = {0xAA};
    AppendVarLen(out, value);
    EXPECT_EQ(out, Concat({{0xAA}, expected})) << value;
  }
  Bytes be;
  AppendBe32(be, 0x0102A0FF);
  EXPECT_EQ(be, (Bytes{0x01, 0x02, 0xA0, 0xFF}));
}

TEST(SysExFile, EmptyExportIsHeaderAndEndOfTrack) {
  // MThd length 6, format 0, one track, 480 ticks per quarter, then an MTrk of length 4 holding
  // only the end-of-track event.
  const Bytes expected = {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01,
                          0xE0, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x04, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(WriteSysExSmf({}), expected);
}

// A VCED-sized message (101 bytes) and a VMEM-sized one (4104 bytes), with
// their F0 .. F7 frame; the content does not matter to the file layer.
Bytes FramedMessage(size_t size, uint8_t fill) {
  Bytes message(size, fill);
  message.front() = 0xF0;
  message.back() = 0xF7;
  return message;
}

// At 480 ticks per quarter and, with no tempo event, the default 500000 microseconds per quarter,
// 480 ticks is half a second: the first event sits at delta 0 and the next one 480 (83 60) later.
TEST(SysExFile, ExportLaysOutEventsAHalfSecondApart) {
  const Bytes vced = FramedMessage(101, 0x11);
  const Bytes vmem = FramedMessage(4104, 0x22);
  // {F0 43 00} has no F7 and {F0} is only a status byte; the writer leaves both out.
  const Bytes file = WriteSysExSmf({vced, {0xF0, 0x43, 0x00}, {0xF0}, vmem});

  // 22 bytes of headers, 3 + 100 for the first event, 2 + 1 + 2 + 4103 for
  // the second, 4 for the end of track; the malformed messages are left out.
  // Track length 103 + 4108 + 4 = 4215 = 00 00 10 77.
  ASSERT_EQ(file.size(), 22u + 103u + 4108u + 4u);
  const Bytes header = {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
                        0x01, 0x01, 0xE0, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x10, 0x77};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 22), header);
  // Delta 0, F0, then the length 100 (0x64) of the VCED message without its F0.
  EXPECT_EQ(Bytes(file.begin() + 22, file.begin() + 25), (Bytes{0x00, 0xF0, 0x64}));
  EXPECT_EQ(Bytes(file.begin() + 25, file.begin() + 125), Bytes(vced.begin() + 1, vced.end()));
  // Delta 480, F0, then 4103 as the two-byte length A0 07.
  EXPECT_EQ(Bytes(file.begin() + 125, file.begin() + 130), (Bytes{0x83, 0x60, 0xF0, 0xA0, 0x07}));
  EXPECT_EQ(Bytes(file.end() - 4, file.end()), kEndOfTrack);
}

// Writing and reading back must give the messages unchanged, the two-byte F0 F7 and the 4104-byte
// one included, through both ReadSmfSysEx and SplitImportBytes.
TEST(SysExFile, ExportReadsBackIdentically) {
  const std::vector<Bytes> messages = {FramedMessage(101, 0x11), {0xF0, 0xF7}, FramedMessage(4104, 0x7F),
                                       {0xF0, 0x43, 0x10, 0x12, 0x00, 0x01, 0xF7}};
  const Bytes file = WriteSysExSmf(messages);
  EXPECT_EQ(ReadSmfSysEx(file.data(), file.size()), messages);
  EXPECT_EQ(SplitImportBytes(file.data(), file.size()), messages);
}

}  // namespace
}  // namespace tarn
