/*
 * Tests the voice bank (32 voices of 128 bytes in a 4096-byte image) and the performance bank (32
 * entries of 76 bytes in 2432 bytes). A load keeps the raw image byte for byte, fills the decoded
 * voices or performances, and for performances marks each entry valid or invalid. A refused image
 * leaves the bank equal to its state before the call.
 */
#include "patch/Tx81zBanks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tarn {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Tx81zBanks, NewBanksHoldDefaults) {
  const VmemBank vmem;
  EXPECT_FALSE(vmem.present);
  EXPECT_EQ(vmem.voices[31], VoiceParams{});
  EXPECT_EQ(vmem.image[4095], 0);
  const PmemBank pmem;
  EXPECT_FALSE(pmem.present);
  EXPECT_FALSE(pmem.valid[0]);
  // The default performance name is padded with blanks to ten bytes, and a default part's high
  // note is 127, not 0.
  EXPECT_EQ(std::string(pmem.performances[7].name.data(), 10), "TARN PERF ");
  EXPECT_EQ(pmem.performances[7].parts[0].highNote, 127);
}

TEST(Tx81zBanks, VmemImageIsHeldAndItsVoicesDecoded) {
  // All zeros but voice 3's OP1 output level: every release rate of 0 is
  // clamped to 1, four per voice.
  Bytes image(4096, 0);
  // Voices have a stride of 128, so byte 37 of voice 3 is its OP1 output level, read back as
  // values[7].
  image[128 * 3 + 37] = 77;
  image[100] = 1;  // unused bytes are not checked here
  VmemBank bank;
  int clamps = -1;
  ASSERT_TRUE(LoadVmemImage(bank, image.data(), image.size(), &clamps));
  // There are 32 voices, each with four release rates of 0 clamped to 1: 32 x 4 = 128.
  EXPECT_EQ(clamps, 128);
  EXPECT_TRUE(bank.present);
  EXPECT_EQ(Bytes(bank.image.begin(), bank.image.end()), image);
  EXPECT_EQ(bank.voices[3].values[7], 77);
  EXPECT_EQ(bank.voices[3].values[13], 1);
  EXPECT_EQ(bank.voices[0].values[7], 0);

  const auto voice = VmemBankVoice(bank, 3);
  ASSERT_TRUE(voice.has_value());
  EXPECT_EQ(voice->values[7], 77);
  // An index outside 0 to 31, or a bank that is not present, gives no voice.
  EXPECT_FALSE(VmemBankVoice(bank, 32).has_value());
  EXPECT_FALSE(VmemBankVoice(bank, -1).has_value());
  EXPECT_FALSE(VmemBankVoice(VmemBank{}, 0).has_value());
}

TEST(Tx81zBanks, MalformedVmemImageLeavesTheBank) {
  VmemBank bank;
  Bytes image(4096, 0);
  image[128 * 3 + 37] = 77;
  ASSERT_TRUE(LoadVmemImage(bank, image.data(), image.size()));
  const VmemBank before = bank;
  Bytes other(4096, 0);
  // A byte with bit 7 set, a length one short and a null pointer are each refused.
  other[4000] = 0x80;
  EXPECT_FALSE(LoadVmemImage(bank, other.data(), other.size()));
  other[4000] = 0;
  EXPECT_FALSE(LoadVmemImage(bank, other.data(), 4095));
  EXPECT_FALSE(LoadVmemImage(bank, nullptr, 4096));
  // Comparing the whole bank, image included, shows that a refused load wrote nothing.
  EXPECT_EQ(bank, before);
}

// Entry with part 1 holding all eight notes of voice 5, named "PERF 3".
void WriteGoodEntry(Bytes& image, std::size_t entry) {
  // Entries have a stride of 76, with the ten-byte name at offset 66. Part 0's first byte 0x08 is
  // read as eight max notes, and its second byte as voice 5.
  std::uint8_t* e = image.data() + 76 * entry;
  const std::uint8_t part0[8] = {0x08, 5, 0x00, 0, 127, 7, 24, 99};
  std::memcpy(e, part0, 8);
  std::memcpy(e + 66, "PERF 3    ", 10);
}

TEST(Tx81zBanks, PmemImageLoadsWithInvalidEntriesMarked) {
  Bytes image(2432, 0);  // a zero entry has a name of zero bytes: invalid
  WriteGoodEntry(image, 2);
  WriteGoodEntry(image, 5);
  // Nine notes cannot fit, so entry 5 is invalid. Its raw bytes stay in the image, but its decoded
  // performance stays at the defaults.
  image[76 * 5 + 0] = 0x09;  // entry 5: nine notes
  PmemBank bank;
  ASSERT_TRUE(LoadPmemImage(bank, image.data(), image.size()));
  EXPECT_TRUE(bank.present);
  EXPECT_EQ(Bytes(bank.image.begin(), bank.image.end()), image);
  // Entries left all zero have a name of zero bytes and are invalid, so only entry 2 is valid.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(bank.valid[i], i == 2) << i;
  EXPECT_EQ(bank.performances[2].parts[0].maxNotes, 8);
  EXPECT_EQ(bank.performances[2].parts[0].voiceNumber, 5);
  EXPECT_EQ(std::string(bank.performances[2].name.data(), 10), "PERF 3    ");
  EXPECT_EQ(bank.performances[5], PerformanceCommon{});
}

TEST(Tx81zBanks, MalformedPmemImageLeavesTheBank) {
  Bytes image(2432, 0);
  WriteGoodEntry(image, 0);
  PmemBank bank;
  ASSERT_TRUE(LoadPmemImage(bank, image.data(), image.size()));
  const PmemBank before = bank;
  Bytes other(2432, 0);
  // 0xF7 has bit 7 set, so the image is refused even though every other byte is zero.
  other[2431] = 0xF7;
  EXPECT_FALSE(LoadPmemImage(bank, other.data(), other.size()));
  EXPECT_FALSE(LoadPmemImage(bank, image.data(), 2431));
  EXPECT_FALSE(LoadPmemImage(bank, nullptr, 2432));
  EXPECT_EQ(bank, before);
}

}  // namespace
}  // namespace tarn
