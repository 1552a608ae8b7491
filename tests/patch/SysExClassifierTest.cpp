/*
 * Tests ClassifySysEx, which takes a pointer and a size for one system-exclusive message and
 * returns a SysExMessageInfo: kind, channel, address, value, tuning table, data pointer and
 * checksum flag. Every test is table-driven. A case holds a byte vector and an Expected, and
 * ExpectInfo compares each field of the result against it. The short single-parameter messages
 * probe both edges of each accepted range. The bulks are built by the BulkMessages helpers and
 * then broken one byte at a time with WithByte. A final test classifies every truncated prefix of
 * a bulk so the sanitizers can catch reads past the size.
 */
#include "patch/SysExClassifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/patch/BulkMessages.h"

namespace tarn {
namespace {

using test::Bytes;
using test::FixedHeadBulk;
using test::UniversalBulk;
using test::WithBadChecksum;

// Fields are filled by position in this order, so a case lists only the fields up to its last
// non-default one. Short messages therefore expect no data pointer and checksumOk false.
struct Expected {
  SysExKind kind;
  int channel = 0;
  int address = -1;
  int value = 0;
  int tuningTable = -1;
  int dataOffset = -1;  // -1: no data pointer
  bool checksumOk = false;
};

void ExpectInfo(const Bytes& message, const Expected& want, const std::string& name) {
  const SysExMessageInfo info = ClassifySysEx(message.data(), message.size());
  // The kinds are compared as ints so that a failing case prints numbers.
  EXPECT_EQ(static_cast<int>(info.kind), static_cast<int>(want.kind)) << name;
  EXPECT_EQ(info.channel, want.channel) << name;
  EXPECT_EQ(info.address, want.address) << name;
  EXPECT_EQ(info.value, want.value) << name;
  EXPECT_EQ(info.tuningTable, want.tuningTable) << name;
  // The data pointer is compared by address, so the classifier must point into the caller's buffer
  // at that offset; a pointer into a copy fails.
  if (want.dataOffset < 0) {
    EXPECT_EQ(info.data, nullptr) << name;
  } else {
    EXPECT_EQ(info.data, message.data() + want.dataOffset) << name;
  }
  EXPECT_EQ(info.checksumOk, want.checksumOk) << name;
}

struct ShortCase {
  const char* name;
  Bytes message;
  Expected want;
};

// The expected channel is the low four bits of byte 2: 0x13 gives 3, 0x1E gives 14 and 0x1F gives
// 15. A value byte has bit 7 dropped, so 0x85 reads as 5.
TEST(SysExClassifier, ShortMessages) {
  using K = SysExKind;
  // A program entry's value is high × 128 + low: 0x01, 0x37 gives 128 + 55 = 183, and 184 is the
  // first value rejected. Micro-tune values equal note × 64 + fine: 0x0D, 0x00 gives 832 and 0x6C,
  // 0x3F gives 6975. Group 0x7D sets tuning table 0 and group 0x7E sets table 1.
  const ShortCase cases[] = {
      {"one byte", {0xF0}, {K::kNotTx81z}},
      {"four bytes", {0xF0, 0x43, 0x10, 0xF7}, {K::kNotTx81z}},
      {"another maker", {0xF0, 0x41, 0x10, 0x12, 0x00, 0x00, 0xF7}, {K::kNotTx81z}},
      {"no end byte", {0xF0, 0x43, 0x10, 0x12, 0x0A, 0x63}, {K::kNotTx81z}},
      {"no start byte", {0xF1, 0x43, 0x10, 0x12, 0x0A, 0x63, 0xF7}, {K::kNotTx81z}},
      // System parameters: only 1, 3, 7 and 8, each with its own limit.
      {"system parameter 0", {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x00, 0x40, 0xF7}, {K::kUnsupported}},
      {"system receive omni", {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x01, 0x10, 0xF7}, {K::kSystemParam, 0, 1, 16}},
      {"system receive 17", {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x01, 0x11, 0xF7}, {K::kUnsupported}},
      {"system program change mode", {0xF0, 0x43, 0x13, 0x10, 0x7B, 0x03, 0x02, 0xF7}, {K::kSystemParam, 3, 3, 2}},
      {"system exclusive 2", {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x07, 0x02, 0xF7}, {K::kUnsupported}},
      {"system protect, byte 2 above 1F", {0xF0, 0x43, 0x90, 0x10, 0x7B, 0x08, 0x01, 0xF7}, {K::kUnsupported}},
      {"system parameter 9", {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x09, 0x00, 0xF7}, {K::kUnsupported}},
      // VCED and ACED parameters, remote switches.
      {"VCED 93 (operator mask)", {0xF0, 0x43, 0x10, 0x12, 0x5D, 0x05, 0xF7}, {K::kVcedParam, 0, 93, 5}},
      {"VCED 94", {0xF0, 0x43, 0x10, 0x12, 0x5E, 0x05, 0xF7}, {K::kUnsupported}},
      {"VCED value 85 read as 05", {0xF0, 0x43, 0x1E, 0x12, 0x0A, 0x85, 0xF7}, {K::kVcedParam, 14, 10, 5}},
      {"VCED of 8 bytes", {0xF0, 0x43, 0x10, 0x12, 0x00, 0x00, 0x00, 0xF7}, {K::kUnsupported}},
      {"switch 68 pressed", {0xF0, 0x43, 0x10, 0x13, 0x44, 0x7F, 0xF7}, {K::kRemoteSwitch, 0, 68, 127}},
      {"switch 75", {0xF0, 0x43, 0x10, 0x13, 0x4B, 0x00, 0xF7}, {K::kRemoteSwitch, 0, 75, 0}},
      {"ACED 22", {0xF0, 0x43, 0x1F, 0x13, 0x16, 0x63, 0xF7}, {K::kAcedParam, 15, 22, 99}},
      {"ACED 23", {0xF0, 0x43, 0x10, 0x13, 0x17, 0x00, 0xF7}, {K::kUnsupported}},
      {"number 76", {0xF0, 0x43, 0x10, 0x13, 0x4C, 0x00, 0xF7}, {K::kUnsupported}},
      // Performance group.
      {"PCED 109", {0xF0, 0x43, 0x10, 0x10, 0x6D, 0x63, 0xF7}, {K::kPcedParam, 0, 109, 99}},
      {"PCED 110", {0xF0, 0x43, 0x10, 0x10, 0x6E, 0x00, 0xF7}, {K::kUnsupported}},
      {"PCED value 80", {0xF0, 0x43, 0x10, 0x10, 0x00, 0x80, 0xF7}, {K::kUnsupported}},
      {"effect 54", {0xF0, 0x43, 0x10, 0x10, 0x7C, 0x36, 0x7F, 0xF7}, {K::kEffectParam, 0, 54, 127}},
      {"effect 55", {0xF0, 0x43, 0x10, 0x10, 0x7C, 0x37, 0x00, 0xF7}, {K::kUnsupported}},
      {"other 8-byte", {0xF0, 0x43, 0x10, 0x10, 0x7A, 0x00, 0x00, 0xF7}, {K::kUnsupported}},
      {"program entry 184", {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x10, 0x01, 0x38, 0xF7}, {K::kUnsupported}},
      {"program entry 183", {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x10, 0x01, 0x37, 0xF7},
       {K::kProgramTableEntry, 0, 16, 183}},
      {"program entry high byte 2", {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x10, 0x02, 0x00, 0xF7}, {K::kUnsupported}},
      {"octave key 12", {0xF0, 0x43, 0x10, 0x10, 0x7D, 0x0C, 0x3C, 0x00, 0xF7}, {K::kUnsupported}},
      {"octave key 11 lowest pitch", {0xF0, 0x43, 0x12, 0x10, 0x7D, 0x0B, 0x0D, 0x00, 0xF7},
       {K::kMicroTuneParam, 2, 11, 832, 0}},
      {"full key 127 highest pitch", {0xF0, 0x43, 0x10, 0x10, 0x7E, 0x7F, 0x6C, 0x3F, 0xF7},
       {K::kMicroTuneParam, 0, 127, 6975, 1}},
      {"full note 12", {0xF0, 0x43, 0x10, 0x10, 0x7E, 0x00, 0x0C, 0x00, 0xF7}, {K::kUnsupported}},
      {"full fine 64", {0xF0, 0x43, 0x10, 0x10, 0x7E, 0x00, 0x3C, 0x40, 0xF7}, {K::kUnsupported}},
      {"other 9-byte", {0xF0, 0x43, 0x10, 0x10, 0x7A, 0x00, 0x00, 0x00, 0xF7}, {K::kUnsupported}},
      {"performance group of 6 bytes", {0xF0, 0x43, 0x10, 0x10, 0x00, 0xF7}, {K::kUnsupported}},
      {"parameter group, format 11", {0xF0, 0x43, 0x10, 0x11, 0x00, 0x00, 0xF7}, {K::kUnsupported}},
      // Requests, other groups and formats.
      {"PCED dump request",
       {0xF0, 0x43, 0x20, 0x7E, 0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x50, 0x45, 0xF7},
       {K::kUnsupported}},
      {"VMEM dump request", {0xF0, 0x43, 0x24, 0x04, 0xF7}, {K::kUnsupported, 4}},
      {"bulk format 05", {0xF0, 0x43, 0x03, 0x05, 0x00, 0x00, 0xF7}, {K::kNotTx81z, 3}},
      {"group 30", {0xF0, 0x43, 0x35, 0x00, 0x00, 0xF7}, {K::kNotTx81z, 5}},
      {"universal bulk of 17 bytes",
       {0xF0, 0x43, 0x00, 0x7E, 0x00, 0x21, 0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x41, 0x45, 0xF7},
       {K::kUnsupported}},
  };
  // EXPECT does not stop the loop, so one run reports every failing case under its name.
  for (const ShortCase& c : cases) ExpectInfo(c.message, c.want, c.name);
}

TEST(SysExClassifier, NullMessageIsNotForTheUnit) {
  // The size is non-zero but the pointer is null. The result must be the not-for-the-unit kind
  // with the default address.
  const SysExMessageInfo info = ClassifySysEx(nullptr, 7);
  EXPECT_EQ(info.kind, SysExKind::kNotTx81z);
  EXPECT_EQ(info.address, -1);
}

// For example, i = 25 gives 126 and i = 26 gives 131 & 0x7F = 3. Every byte stays below 0x80, so
// the data is valid seven-bit data and only cases that set bit 7 on purpose break it.
Bytes Data(std::size_t length) {
  Bytes data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>((i * 5 + 1) & 0x7F);
  return data;
}

struct BulkCase {
  const char* name;
  Bytes message;
  Expected want;
};

// The message is taken by value, so calls can nest and the shared base bulks stay unchanged.
Bytes WithByte(Bytes message, std::size_t index, std::uint8_t value) {
  message[index] = value;
  return message;
}

TEST(SysExClassifier, Bulks) {
  using K = SysExKind;
  // In a fixed-head bulk the data starts at byte 6. With 93 data bytes the checksum sits at byte
  // 99 and F7 at byte 100. The two number arguments, 0x00 and 0x5D, read as high × 128 + low,
  // equal the data length.
  const Bytes vced = FixedHeadBulk(0x03, 0x03, 0x00, 0x5D, Data(93));
  const Bytes vmem = FixedHeadBulk(0x0F, 0x04, 0x20, 0x00, Data(4096));
  // In a universal bulk, ten header characters fill bytes 6 to 15 and the data starts at byte 16.
  // The number arguments read as high × 128 + low give the header plus the data: 0x13, 0x0A gives
  // 2442 = 10 + 2432 here, and 0x78 = 120 = 10 + 110 for PCED.
  const Bytes pmem = UniversalBulk(0x00, "LM  8976PM", 0x13, 0x0A, Data(2432));
  const Bytes pced = UniversalBulk(0x01, "LM  8976PE", 0x00, 0x78, Data(110));
  const Bytes aced = UniversalBulk(0x02, "LM  8976AE", 0x00, 0x21, Data(23));
  // The checksum is recomputed over bytes 6 to 98, so only the two changed bytes differ from the
  // base bulk. The expected VCED bulk on channel 3 shows that both high bits are accepted here.
  // VMEM and PMEM reject a data byte with bit 7 set.
  Bytes vcedHigh = WithByte(WithByte(vced, 2, 0x83), 10, 0x90);
  vcedHigh[99] = test::BulkChecksum(Bytes(vcedHigh.begin() + 6, vcedHigh.begin() + 99));
  // Here the checksum at byte 39 covers bytes 6 to 38, which are the ten header characters and the
  // 23 data bytes. Byte 0x85 makes the channel 5.
  Bytes acedHigh = WithByte(WithByte(aced, 2, 0x85), 20, 0x90);
  acedHigh[39] = test::BulkChecksum(Bytes(acedHigh.begin() + 6, acedHigh.begin() + 39));
  // The "VMEM byte 2 = 80" case shows the channel is still read from a rejected message, giving 0.
  // "VCED cut short" keeps all 93 data bytes but loses the checksum.
  const BulkCase cases[] = {
      {"VCED", vced, {K::kVcedBulk, 3, -1, 0, -1, 6, true}},
      {"VCED bad checksum", WithBadChecksum(vced), {K::kVcedBulk, 3, -1, 0, -1, 6, false}},
      {"VCED with byte 2 = 83 and a data byte 90", vcedHigh, {K::kVcedBulk, 3, -1, 0, -1, 6, true}},
      {"VCED wrong head", WithByte(vced, 5, 0x5C), {K::kUnsupported, 3}},
      {"VCED cut short", [&] { Bytes m(vced.begin(), vced.begin() + 99); m.push_back(0xF7); return m; }(),
       {K::kUnsupported, 3}},
      {"VMEM", vmem, {K::kVmemBulk, 15, -1, 0, -1, 6, true}},
      {"VMEM bad checksum", WithBadChecksum(vmem), {K::kVmemBulk, 15, -1, 0, -1, 6, false}},
      {"VMEM data byte 80", WithByte(vmem, 2000, 0x80), {K::kUnsupported, 15}},
      {"VMEM byte 2 = 80", WithByte(vmem, 2, 0x80), {K::kUnsupported, 0}},
      {"VMEM wrong head", WithByte(vmem, 4, 0x21), {K::kUnsupported, 15}},
      {"PMEM", pmem, {K::kPmemBulk, 0, -1, 0, -1, 16, true}},
      {"PMEM bad checksum", WithBadChecksum(pmem), {K::kPmemBulk, 0, -1, 0, -1, 16, false}},
      {"PMEM data byte with bit 7", WithByte(pmem, 100, 0xC1), {K::kUnsupported}},
      {"PCED", pced, {K::kPcedBulk, 1, -1, 0, -1, 16, true}},
      {"PCED wrong count", WithByte(pced, 5, 0x77), {K::kUnsupported, 1}},
      {"PCED byte 2 = 81", WithByte(pced, 2, 0x81), {K::kUnsupported, 1}},
      {"PCED one byte long", [&] { Bytes m = pced; m.insert(m.begin() + 20, 0x00); return m; }(), {K::kUnsupported, 1}},
      {"system setup", UniversalBulk(0x00, "LM  8976S0", 0x00, 0x25, Data(27)), {K::kSystemSetupBulk, 0, -1, 0, -1, 16, true}},
      {"program table", UniversalBulk(0x04, "LM  8976S1", 0x02, 0x0A, Data(256)),
       {K::kProgramTableBulk, 4, -1, 0, -1, 16, true}},
      {"effect", UniversalBulk(0x00, "LM  8976S2", 0x00, 0x41, Data(55)), {K::kEffectBulk, 0, -1, 0, -1, 16, true}},
      {"micro-tune octave", UniversalBulk(0x00, "LM  MCRTE0", 0x00, 0x22, Data(24)),
       {K::kMicroTuneOctaveBulk, 0, -1, 0, -1, 16, true}},
      {"micro-tune full", UniversalBulk(0x00, "LM  MCRTE1", 0x02, 0x0A, Data(256)),
       {K::kMicroTuneFullBulk, 0, -1, 0, -1, 16, true}},
      {"micro-tune full with the octave's size", UniversalBulk(0x00, "LM  MCRTE1", 0x00, 0x22, Data(24)),
       {K::kUnsupported}},
      {"ACED", aced, {K::kAcedBulk, 2, -1, 0, -1, 16, true}},
      {"ACED with byte 2 = 85 and a data byte 90", acedHigh, {K::kAcedBulk, 5, -1, 0, -1, 16, true}},
      {"ACED bad checksum", WithBadChecksum(aced), {K::kAcedBulk, 2, -1, 0, -1, 16, false}},
      {"ACED wrong count", WithByte(aced, 5, 0x22), {K::kUnsupported, 2}},
      {"unknown header", UniversalBulk(0x00, "LM  8976XX", 0x00, 0x21, Data(23)), {K::kUnsupported}},
  };
  for (const BulkCase& c : cases) ExpectInfo(c.message, c.want, c.name);
}

TEST(SysExClassifier, NeverReadsPastTheGivenSize) {
  // Every prefix of a valid bulk, closed with F7, classifies without reading
  // beyond its size (checked by the sanitizers) and never as a bulk.
  const Bytes pced = UniversalBulk(0x00, "LM  8976PE", 0x00, 0x78, Data(110));
  // The loop stops one byte short of the full size, so every buffer lacks at least one byte of the
  // bulk. Size 0 passes an empty buffer.
  for (std::size_t size = 0; size < pced.size(); ++size) {
    Bytes cut(pced.begin(), pced.begin() + static_cast<std::ptrdiff_t>(size));
    // Ending the prefix with F7 makes it look closed, so classification goes past the end-byte
    // check and into the bulk parsing.
    if (!cut.empty()) cut.back() = 0xF7;
    const Bytes exact = cut;  // exactly sized copy, so a read past the end is caught
    const SysExMessageInfo info = ClassifySysEx(exact.data(), exact.size());
    // Only a complete PCED bulk is ruled out; any other kind is accepted for a prefix.
    EXPECT_NE(info.kind, SysExKind::kPcedBulk) << size;
  }
}

}  // namespace
}  // namespace tarn
