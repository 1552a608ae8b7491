// What SysExOut takes, what a send tells the hardware link, which host
// messages reach the unit, the send log, the echo fingerprint and the
// receiver guard.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "midi/ReceiverGuard.h"
#include "midi/SysExFingerprint.h"
#include "midi/SysExSendRules.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using test::LogCapture;

// A channel message needs exactly the data bytes its status takes: two for note, pitch bend and
// control change, one for program change and channel pressure. System status bytes such as 0xF2
// and 0xF8 are refused.
TEST(SysExSendRules, TakesChannelMessagesAndWholeSysExOnly) {
  EXPECT_TRUE(IsChannelMessage({0x90, 60, 100}));
  EXPECT_TRUE(IsChannelMessage({0xC0, 5}));
  EXPECT_TRUE(IsChannelMessage({0xEF, 0, 64}));
  EXPECT_FALSE(IsChannelMessage({0x90}));
  EXPECT_FALSE(IsChannelMessage({0xF8}));
  EXPECT_FALSE(IsChannelMessage({0xF2, 0, 0}));
  EXPECT_FALSE(IsChannelMessage({0x90, 60, 100, 0}));
  // A message with a byte too many or too few would put a stray data byte
  // on the wire, read as running status by the unit (program 5, then 0).
  EXPECT_FALSE(IsChannelMessage({0xC0, 5, 0}));
  EXPECT_FALSE(IsChannelMessage({0xD0, 0x40, 0}));
  EXPECT_FALSE(IsChannelMessage({0xB0, 7}));
  // A whole SysEx must start with 0xF0 and end with 0xF7. F0 F7 is the shortest accepted, and a
  // lone F0 or an unterminated message is refused.
  EXPECT_TRUE(IsWholeSysEx({0xF0, 0xF7}));
  EXPECT_FALSE(IsWholeSysEx({0xF0}));
  EXPECT_FALSE(IsWholeSysEx({0xF8}));
  EXPECT_FALSE(IsWholeSysEx({0xF0, 0x43, 0x10}));
}

TEST(SysExSendRules, AnnouncementWindowAndMemoryProtect) {
  struct Case {
    Bytes bytes;
    bool window;
    int memoryProtect;
  };
  // Each row gives the bytes sent, whether sending them opens the announcement window, and the
  // memory-protect value read from them, with -1 meaning none. Only the two eight-byte rows ending
  // in 00 or 01 with the shared leading bytes yield 0 or 1.
  const Case cases[] = {
      {{0xF0, 0x43, 0x10, 0x10, 0x7C, 0x00, 0x00, 0xF7}, false, -1},
      {{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x01, 0x00, 0xF7}, true, -1},
      {{0xF0, 0x43, 0x15, 0x10, 0x7D, 0x00, 0x00, 0x00, 0xF7}, true, -1},
      {{0xF0, 0x43, 0x10, 0x10, 0x7E, 0x00, 0x00, 0x00, 0xF7}, true, -1},
      {{0xF0, 0x43, 0x1F, 0x10, 0x7F, 0x00, 0x00, 0x00, 0xF7}, true, -1},
      {{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x08, 0xF7}, false, -1},  // 7 bytes never
      {{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x08, 0x00, 0xF7}, true, 0},
      {{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x08, 0x01, 0xF7}, true, 1},
      {{0xF0, 0x43, 0x20, 0x10, 0x7B, 0x08, 0x01, 0xF7}, false, -1},  // a request, not a change
      {{0xF0, 0x44, 0x10, 0x10, 0x7B, 0x08, 0x01, 0xF7}, false, -1},
      {{0xF0, 0x43, 0x10, 0x12, 0x7B, 0x08, 0x01, 0xF7}, false, -1},
  };
  for (const Case& c : cases) {
    const LinkSendEffects effects = ReadLinkSendEffects(c.bytes);
    EXPECT_EQ(effects.opensAnnouncementWindow, c.window) << int(c.bytes[4]) << " " << c.bytes.size();
    EXPECT_EQ(effects.memoryProtect, c.memoryProtect) << int(c.bytes[4]);
  }
}

TEST(SysExSendRules, HostMessagesForTheUnit) {
  EXPECT_FALSE(ForwardsToUnit(SysExKind::kNotTx81z, false));
  EXPECT_FALSE(ForwardsToUnit(SysExKind::kUnsupported, false));
  // Bulks are forwarded only when the flag is false, while every parameter change below is
  // forwarded with it true. The non-TX81Z and unsupported kinds are refused with the flag false.
  for (SysExKind bulk : {SysExKind::kPmemBulk, SysExKind::kPcedBulk, SysExKind::kProgramTableBulk,
                         SysExKind::kEffectBulk, SysExKind::kSystemSetupBulk, SysExKind::kMicroTuneOctaveBulk,
                         SysExKind::kMicroTuneFullBulk, SysExKind::kVcedBulk, SysExKind::kVmemBulk,
                         SysExKind::kAcedBulk}) {
    EXPECT_TRUE(ForwardsToUnit(bulk, false)) << int(bulk);
    EXPECT_FALSE(ForwardsToUnit(bulk, true)) << int(bulk);
  }
  for (SysExKind change : {SysExKind::kVcedParam, SysExKind::kAcedParam, SysExKind::kPcedParam,
                           SysExKind::kEffectParam, SysExKind::kSystemParam, SysExKind::kProgramTableEntry,
                           SysExKind::kMicroTuneParam, SysExKind::kRemoteSwitch}) {
    EXPECT_TRUE(ForwardsToUnit(change, true)) << int(change);
  }
}

TEST(SysExSendRules, TheSendLogStopsAfter64Sends) {
  SysExSendLog sends;
  const LogCapture log;
  // A 2-byte message is logged padded to five bytes with 00. After it come 64 more sends, 65 in
  // all, but only 64 lines appear, the last one carrying the "(further sends not logged)" suffix.
  sends.Note({0xF0, 0xF7});
  for (int i = 1; i < 65; ++i) sends.Note({0xF0, 0x43, 0x10, 0x12, 0x05, 0x63, 0xF7});
  const Lines lines = log.Lines("SysExOut");
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines[0], "SysExOut: 2 bytes F0 F7 00 00 00");
  EXPECT_EQ(lines[1], "SysExOut: 7 bytes F0 43 10 12 05");
  EXPECT_EQ(lines[63], "SysExOut: 7 bytes F0 43 10 12 05 (further sends not logged)");
}

TEST(SysExFingerprint, MatchesTheSameBytesWithinOneSecond) {
  const Bytes message{0xF0, 0x43, 0x10, 0x12, 0x05, 0x63, 0xF7};
  SysExFingerprint fingerprint;
  // A match needs the same length and bytes within 1000 ms after Remember, so 5999 matches and
  // 6000 does not. One changed byte or a shorter length misses.
  EXPECT_FALSE(fingerprint.Matches(message.data(), 7, 0));  // nothing remembered
  fingerprint.Remember(message.data(), 7, 5000);
  EXPECT_TRUE(fingerprint.Matches(message.data(), 7, 5000));
  EXPECT_TRUE(fingerprint.Matches(message.data(), 7, 5999));
  EXPECT_FALSE(fingerprint.Matches(message.data(), 7, 6000));
  Bytes other = message;
  other[5] = 0x62;
  EXPECT_FALSE(fingerprint.Matches(other.data(), 7, 5001));
  EXPECT_FALSE(fingerprint.Matches(message.data(), 6, 5001));
  // FNV-1a: the empty message is the offset basis, one byte one step.
  EXPECT_EQ(SysExHash(nullptr, 0), 0xcbf29ce484222325ull);
  const uint8_t a = 'a';
  EXPECT_EQ(SysExHash(&a, 1), 0xaf63dc4c8601ec8cull);
}

TEST(ReceiverGuard, AnExceptionBecomesOneLogLine) {
  const LogCapture log;
  // ReceiveGuarded returns true when the handler returns and false when it throws. Only throwing
  // calls log, giving the label, the byte count, and what() for a std::exception or "(unknown
  // exception)" otherwise.
  EXPECT_TRUE(ReceiveGuarded("HostSysExIn", 7, [] {}));
  EXPECT_FALSE(ReceiveGuarded("HostSysExIn", 7, [] { throw std::runtime_error("bad voice"); }));
  EXPECT_FALSE(ReceiveGuarded("SysExIn", 4104, [] { throw 3; }));
  EXPECT_EQ(log.Lines(), (Lines{"HostSysExIn: exception while handling a 7-byte message: bad voice",
                                "SysExIn: exception while handling a 4104-byte message (unknown exception)"}));
}

}  // namespace
}  // namespace tarn
