/*
 * Tests conversion of PerformanceCommon to and from two layouts: the 110-byte PCED, with one byte
 * per field, 12 per part and 14 common, and the 76-byte PMEM entry, with 8 packed bytes per part
 * and 12 common. Decoding refuses a malformed record whole and leaves the output as it was.
 * Encoding refuses a record whose max notes sum past 8. The file also tests how max notes are
 * shared out to fit, and the 104-byte-per-part voice layout.
 */
#include "patch/Tx81zPerformancePacking.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarn {
namespace {

using Pced = std::array<std::uint8_t, 110>;
using PmemEntry = std::array<std::uint8_t, 76>;

// Part 0 and part 7 hold distinct values, the others all zero; the name is "Strings  2".
Pced PcedFixture() {
  Pced pced{};
  // Voice 150 is held as 1 x 128 + 22 in bytes 1 and 2.
  const std::uint8_t part0[12] = {2, 1, 22, 16, 10, 100, 14, 48, 99, 2, 1, 1};  // voice 150
  const std::uint8_t part7[12] = {6, 0, 31, 3, 0, 127, 0, 0, 0, 0, 3, 0};
  std::memcpy(pced.data(), part0, 12);
  std::memcpy(pced.data() + 84, part7, 12);
  // The common block starts at 96 (8 x 12). Its first four bytes are the micro-tune table, assign
  // mode, effect select and micro-tune key, then the ten-byte name.
  const std::uint8_t common[14] = {12, 1, 3, 11, 'S', 't', 'r', 'i', 'n', 'g', 's', ' ', ' ', '2'};
  std::memcpy(pced.data() + 96, common, 14);
  return pced;
}

// The same content packed by hand.
PmemEntry PmemFixture() {
  PmemEntry pmem{};
  // Part 7 starts at 7 x 8 = 56 and the common block at 64. The voice's low byte 22 is carried
  // over as it is.
  const std::uint8_t part0[8] = {0x52, 22, 0x30, 10, 100, 14, 0x70, 99};
  const std::uint8_t part7[8] = {0x06, 31, 0x63, 0, 127, 0, 0x00, 0};
  std::memcpy(pmem.data(), part0, 8);
  std::memcpy(pmem.data() + 56, part7, 8);
  const std::uint8_t common[12] = {12, 0x5F, 'S', 't', 'r', 'i', 'n', 'g', 's', ' ', ' ', '2'};
  std::memcpy(pmem.data() + 64, common, 12);
  return pmem;
}

PerformanceCommon ExpectedCommon() {
  PerformanceCommon common;
  // Each part is zeroed explicitly, because a default part is not all zero (its high note is 127).
  for (PerformancePart& part : common.parts) part = PerformancePart{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  common.parts[0] = PerformancePart{2, 150, 16, 10, 100, 14, 48, 99, 2, 1, 1};
  common.parts[7] = PerformancePart{6, 31, 3, 0, 127, 0, 0, 0, 0, 3, 0};
  common.microTuneTable = 12;
  common.assignMode = 1;
  common.effectSelect = 3;
  common.microTuneKey = 11;
  std::memcpy(common.name.data(), "Strings  2", 10);
  return common;
}

TEST(Tx81zPerformancePacking, PcedFieldsDecodeAndEncodeBack) {
  const Pced pced = PcedFixture();
  PerformanceCommon common;
  ASSERT_TRUE(DecodePced(pced.data(), pced.size(), common));
  EXPECT_EQ(common, ExpectedCommon());
  EXPECT_EQ(common.parts[0].voiceNumber, 150);
  Pced encoded;
  // Filling with 0xEE shows that the encoder writes every byte.
  encoded.fill(0xEE);
  ASSERT_TRUE(EncodePced(common, encoded));
  EXPECT_EQ(encoded, pced);
}

TEST(Tx81zPerformancePacking, PmemFieldsDecodeAndEncodeBack) {
  const PmemEntry pmem = PmemFixture();
  PerformanceCommon common;
  ASSERT_TRUE(DecodePmemEntry(pmem.data(), pmem.size(), common));
  EXPECT_EQ(common, ExpectedCommon());
  PmemEntry encoded;
  encoded.fill(0xEE);
  ASSERT_TRUE(EncodePmemEntry(common, encoded));
  EXPECT_EQ(encoded, pmem);
}

struct PcedFault {
  const char* name;
  std::size_t byte;
  std::uint8_t value;
};

TEST(Tx81zPerformancePacking, MalformedPcedIsRefusedWhole) {
  // "voice number 160" holds 1 x 128 + 32 = 160, one past the 159 used as the maximum in CommonAt.
  const PcedFault faults[] = {
      {"byte with bit 7", 50, 0x80},
      {"voice number 160", 2, 32},  // high byte 1 in the fixture
      {"micro tune 2", 11, 2},
      {"assign mode 2", 97, 2},
      {"max notes 9", 0, 9},
      {"receive channel 17", 3, 17},
      {"detune 15", 6, 15},
      {"note shift 49", 7, 49},
      {"volume 100", 8, 100},
      {"output assign 4", 9, 4},
      {"LFO select 4", 10, 4},
      {"micro-tune table 13", 96, 13},
      {"effect select 4", 98, 4},
      {"micro-tune key 12", 99, 12},
      {"name byte 31", 105, 31},
  };
  PerformanceCommon untouched;
  // A non-default volume means a refused decode that reset the output would show up as a
  // difference.
  untouched.parts[3].volume = 42;
  for (const PcedFault& fault : faults) {
    Pced pced = PcedFixture();
    pced[fault.byte] = fault.value;
    PerformanceCommon out = untouched;
    EXPECT_FALSE(DecodePced(pced.data(), pced.size(), out)) << fault.name;
    EXPECT_EQ(out, untouched) << fault.name;
  }
  // Max notes 4, 4 and 1: each fits, the sum of 9 does not.
  Pced pced = PcedFixture();
  pced[0] = 4;
  pced[12] = 4;
  pced[84] = 1;
  PerformanceCommon out = untouched;
  EXPECT_FALSE(DecodePced(pced.data(), pced.size(), out));
  pced[84] = 0;
  EXPECT_TRUE(DecodePced(pced.data(), pced.size(), out));
  // A length one short and a null pointer are refused.
  EXPECT_FALSE(DecodePced(pced.data(), 109, out));
  EXPECT_FALSE(DecodePced(nullptr, 110, out));
}

TEST(Tx81zPerformancePacking, MalformedPmemEntryIsRefused) {
  PerformanceCommon out;
  const PerformanceCommon before = out;
  PmemEntry pmem = PmemFixture();
  EXPECT_FALSE(DecodePmemEntry(pmem.data(), 75, out));
  pmem[70] = 0x85;
  EXPECT_FALSE(DecodePmemEntry(pmem.data(), pmem.size(), out));
  pmem = PmemFixture();
  pmem[56] = 0x09;  // part 8 max notes 9
  EXPECT_FALSE(DecodePmemEntry(pmem.data(), pmem.size(), out));
  pmem = PmemFixture();
  pmem[66] = 0x1F;  // name byte 31
  EXPECT_FALSE(DecodePmemEntry(pmem.data(), pmem.size(), out));
  EXPECT_EQ(out, before);
}

TEST(Tx81zPerformancePacking, RecordThatDoesNotFitTheUnitIsNotEncoded) {
  PerformanceCommon common;
  // 8 + 1 = 9 notes is more than the unit holds, so both encoders refuse and leave their buffers
  // all 0xEE.
  common.parts[0].maxNotes = 8;
  common.parts[1].maxNotes = 1;
  Pced pced;
  pced.fill(0xEE);
  PmemEntry pmem;
  pmem.fill(0xEE);
  EXPECT_FALSE(EncodePced(common, pced));
  EXPECT_FALSE(EncodePmemEntry(common, pmem));
  for (std::uint8_t b : pced) ASSERT_EQ(b, 0xEE);
  for (std::uint8_t b : pmem) ASSERT_EQ(b, 0xEE);
}

// Any nonzero switch is written as 1: assign mode 5 at byte 97, and part 2's micro-tune 3 at 2 x
// 12 + 11.
TEST(Tx81zPerformancePacking, SwitchesAreWrittenAsZeroOrOne) {
  PerformanceCommon common;
  common.assignMode = 5;
  common.parts[2].microTune = 3;
  Pced pced{};
  ASSERT_TRUE(EncodePced(common, pced));
  EXPECT_EQ(pced[97], 1);
  EXPECT_EQ(pced[24 + 11], 1);
  PerformanceCommon back;
  EXPECT_TRUE(DecodePced(pced.data(), pced.size(), back));
}

// Case 0 is every field at its minimum, case 1 every field at its maximum, and case 2 the
// defaults. Only part 5 gets 8 notes, so the maximum case still fits the eight-note total.
PerformanceCommon CommonAt(int which) {
  PerformanceCommon common;
  if (which == 2) return common;  // defaults
  const std::uint8_t v = which == 0 ? 0 : 1;
  for (PerformancePart& part : common.parts) {
    part = which == 0 ? PerformancePart{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                      : PerformancePart{0, 159, 16, 127, 127, 14, 48, 99, 3, 3, 1};
  }
  if (which == 1) common.parts[5].maxNotes = 8;
  common.microTuneTable = which == 0 ? 0 : 12;
  common.assignMode = v;
  common.effectSelect = which == 0 ? 0 : 3;
  common.microTuneKey = which == 0 ? 0 : 11;
  common.name.fill(which == 0 ? ' ' : '\x7F');
  return common;
}

TEST(Tx81zPerformancePacking, EveryFieldRoundTripsAtMinimumMaximumAndDefault) {
  for (int which = 0; which < 3; ++which) {
    const PerformanceCommon common = CommonAt(which);
    Pced pced{};
    ASSERT_TRUE(EncodePced(common, pced)) << which;
    PerformanceCommon viaPced;
    ASSERT_TRUE(DecodePced(pced.data(), pced.size(), viaPced)) << which;
    EXPECT_EQ(viaPced, common) << which;
    PmemEntry pmem{};
    ASSERT_TRUE(EncodePmemEntry(common, pmem)) << which;
    // Packed maxima must never set bit 7, or the entry could not be sent as SysEx data.
    for (std::uint8_t b : pmem) EXPECT_LT(b, 0x80) << which;
    PerformanceCommon viaPmem;
    ASSERT_TRUE(DecodePmemEntry(pmem.data(), pmem.size(), viaPmem)) << which;
    EXPECT_EQ(viaPmem, common) << which;
  }
}

struct ShareCase {
  std::array<int, 8> maxNotes;
  std::array<int, 8> shares;
};

// The expected shares agree with floor(max x 8 / total), with nonzero parts raised to 1 and spare
// notes given by larger remainder, first part on ties. Worked: 20, 20, 2 totals 42, floors 3, 3,
// 0, the third raised to 1, and the one left goes to part 0, giving 4, 3, 1.
TEST(Tx81zPerformancePacking, MaxNotesAreSharedOutToFitEightNotes) {
  const ShareCase cases[] = {
      {{2, 2, 2, 2, 0, 0, 0, 0}, {2, 2, 2, 2, 0, 0, 0, 0}},    // already fits
      {{16, 16, 0, 0, 0, 0, 0, 0}, {4, 4, 0, 0, 0, 0, 0, 0}},
      {{32, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},   // 6+7 lowered on the first part
      {{3, 3, 3, 0, 0, 0, 0, 0}, {3, 3, 2, 0, 0, 0, 0, 0}},    // raised by remainder, first on ties
      {{9, 0, 0, 0, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0, 0, 0}},
      {{10, 1, 0, 0, 0, 0, 0, 0}, {7, 1, 0, 0, 0, 0, 0, 0}},
      {{20, 20, 2, 0, 0, 0, 0, 0}, {4, 3, 1, 0, 0, 0, 0, 0}},
      {{0, 5, 5, 5, 5, 5, 5, 5}, {0, 2, 1, 1, 1, 1, 1, 1}},
  };
  for (const ShareCase& c : cases) {
    Performance performance;
    for (int p = 0; p < 8; ++p) performance.common.parts[p].maxNotes = static_cast<std::uint8_t>(c.maxNotes[p]);
    // Voice 77 checks that fields other than max notes pass through unchanged.
    performance.common.parts[1].voiceNumber = 77;
    const PerformanceCommon common = PerformanceCommonForHardware(performance);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(common.parts[p].maxNotes, c.shares[p]) << "case " << c.maxNotes[0] << " part " << p;
    EXPECT_EQ(common.parts[1].voiceNumber, 77);
  }
}

TEST(Tx81zPerformancePacking, PartVoicesAsBytesPutsPartPAt104P) {
  Performance performance;
  performance.partVoices[3].values[100] = 30;  // transpose of part 4
  // 8 parts x 104 bytes = 832. Filling with 0xEE shows that every checked byte is written.
  std::vector<std::uint8_t> bytes(832, 0xEE);
  PartVoicesAsBytes(performance, std::span<std::uint8_t, 832>(bytes.data(), 832));
  EXPECT_EQ(bytes[7], 99);             // part 1 OP1 output level
  EXPECT_EQ(bytes[104 * 1 + 13], 15);  // part 2 OP1 release rate
  EXPECT_EQ(bytes[104 * 3 + 100], 30);
  EXPECT_EQ(bytes[104 * 7 + 103], 99);  // part 8 foot volume
}

}  // namespace
}  // namespace tarn
