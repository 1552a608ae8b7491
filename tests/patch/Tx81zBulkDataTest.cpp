/*
 * Tests decoding of bulk data into a SysExImportResult: 128-byte voice records into named voices,
 * and 76-byte performance records into named performances. A successful decode replaces only the
 * matching list, leaves each slot at -1 and sets recordCount and clampedCount. If any record
 * fails, or the length is not a nonzero multiple of the record size, the result keeps all its old
 * content.
 */
#include "patch/Tx81zBulkData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tarn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two packed voices: "PIANO" and "BASS"; the second has an attack rate of
// 40 for OP4 (byte 0), which is clamped to 31.
Bytes TwoVoices() {
  Bytes bytes(256, 0);
  for (std::size_t r = 0; r < 2; ++r) {
    // Byte 3 of each 10-byte operator slot is set to 15. Clamping zero release rates would
    // otherwise add to clampedCount, which the test expects to be 1, from the attack rate alone.
    for (std::size_t slot = 0; slot < 4; ++slot) bytes[128 * r + 10 * slot + 3] = 15;
  }
  std::memcpy(bytes.data() + 57, "PIANO     ", 10);
  std::memcpy(bytes.data() + 128 + 57, "BASS      ", 10);
  bytes[128] = 40;
  return bytes;
}

// Two packed performances: "SPLIT" and "LAYER".
Bytes TwoPerformances() {
  Bytes bytes(152, 0);
  std::memcpy(bytes.data() + 66, "SPLIT     ", 10);
  std::memcpy(bytes.data() + 76 + 66, "LAYER     ", 10);
  bytes[76 + 8] = 0x04;  // second record, part 2: four notes
  return bytes;
}

// Sentinel holds values a decode must either replace (counts of 9, the voice "OLD") or leave alone
// (the other list).
SysExImportResult Sentinel() {
  SysExImportResult result;
  result.voices.resize(1);
  result.voices[0].name = "OLD";
  result.performances.resize(1);
  result.recordCount = 9;
  result.clampedCount = 9;
  return result;
}

TEST(Tx81zBulkData, VmemRecordsBecomeNamedVoices) {
  const Bytes bytes = TwoVoices();
  SysExImportResult result = Sentinel();
  ASSERT_TRUE(DecodeVmemBulkData(bytes.data(), bytes.size(), result));
  ASSERT_EQ(result.voices.size(), 2u);
  EXPECT_EQ(result.voices[0].name, "PIANO");
  EXPECT_EQ(result.voices[1].name, "BASS");
  EXPECT_EQ(result.voices[0].slot, -1);
  EXPECT_EQ(result.voices[1].slot, -1);
  // Byte 0 of the second record holds 40, which is clamped to 31 and makes the single clamp
  // counted.
  EXPECT_EQ(result.voices[1].voice.values[66], 31);  // OP4 attack rate
  EXPECT_EQ(result.recordCount, 2);
  EXPECT_EQ(result.clampedCount, 1);
  EXPECT_EQ(result.performances.size(), 1u);  // untouched
}

TEST(Tx81zBulkData, VmemDataIsRefusedUnlessEveryRecordReads) {
  struct Fault {
    const char* name;
    std::size_t byte;
    std::uint8_t value;
  };
  // Unlike LoadVmemImage, which ignores unused bytes, bulk decoding refuses a nonzero unused byte.
  // Name bytes below 32 or equal to 127, and any byte with bit 7 set, are refused too.
  const Fault faults[] = {
      {"unused byte 100 set", 128 + 100, 1},
      {"name byte 31", 60, 31},
      {"name byte 127", 128 + 66, 127},
      {"byte with bit 7", 20, 0x80},
  };
  for (const Fault& f : faults) {
    Bytes bytes = TwoVoices();
    bytes[f.byte] = f.value;
    SysExImportResult result = Sentinel();
    EXPECT_FALSE(DecodeVmemBulkData(bytes.data(), bytes.size(), result)) << f.name;
    EXPECT_EQ(result.voices.size(), 1u) << f.name;
    EXPECT_EQ(result.recordCount, 9) << f.name;
  }
  SysExImportResult result = Sentinel();
  const Bytes bytes = TwoVoices();
  // 255 is not a multiple of 128. Zero length and a null pointer are refused as well.
  EXPECT_FALSE(DecodeVmemBulkData(bytes.data(), 255, result));
  EXPECT_FALSE(DecodeVmemBulkData(bytes.data(), 0, result));
  EXPECT_FALSE(DecodeVmemBulkData(nullptr, 128, result));
  EXPECT_EQ(result.voices[0].name, "OLD");
}

TEST(Tx81zBulkData, PmemRecordsBecomeNamedPerformances) {
  const Bytes bytes = TwoPerformances();
  SysExImportResult result = Sentinel();
  ASSERT_TRUE(DecodePmemBulkData(bytes.data(), bytes.size(), result));
  ASSERT_EQ(result.performances.size(), 2u);
  EXPECT_EQ(result.performances[0].name, "SPLIT");
  EXPECT_EQ(result.performances[1].name, "LAYER");
  EXPECT_EQ(result.performances[1].slot, -1);
  // Byte 8 of a record starts its second part, so 0x04 gives parts[1] four notes.
  EXPECT_EQ(result.performances[1].common.parts[1].maxNotes, 4);
  EXPECT_EQ(result.recordCount, 2);
  EXPECT_EQ(result.voices.size(), 1u);  // untouched
}

TEST(Tx81zBulkData, PmemDataIsRefusedUnlessEveryRecordReads) {
  struct Fault {
    const char* name;
    std::size_t byte;
    std::uint8_t value;
  };
  // The second record's last name byte, nine max notes in a part, and bit 7 set in the first
  // record each refuse the whole batch.
  const Fault faults[] = {
      {"name byte 31", 76 + 75, 31},
      {"nine notes", 76 + 0, 0x09},
      {"byte with bit 7", 3, 0x80},
  };
  for (const Fault& f : faults) {
    Bytes bytes = TwoPerformances();
    bytes[f.byte] = f.value;
    SysExImportResult result = Sentinel();
    EXPECT_FALSE(DecodePmemBulkData(bytes.data(), bytes.size(), result)) << f.name;
    EXPECT_EQ(result.performances.size(), 1u) << f.name;
    EXPECT_EQ(result.recordCount, 9) << f.name;
  }
  SysExImportResult result = Sentinel();
  const Bytes bytes = TwoPerformances();
  // 151 is not a multiple of 76.
  EXPECT_FALSE(DecodePmemBulkData(bytes.data(), 151, result));
  EXPECT_FALSE(DecodePmemBulkData(bytes.data(), 0, result));
  EXPECT_EQ(result.performances.size(), 1u);
}

}  // namespace
}  // namespace tarn
