#include "core/engine/ChipArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine/VoiceToChannels.h"

namespace tarn {
namespace {

// Starts a default-voice note on channel 0 of every chip, each chip at its
// own pitch so that the mix shows which chips took part.
void StartNotes(ChipArray& array) {
  VoiceParams voice;
  ApplyVoiceToChannels(voice, array, 0xFFFFFFFFu);
  for (int c = 0; c < array.chipCount; ++c) {
    array[c].WriteRegister(0x78, 0);  // OP1 total level
    array[c].SetKeyCode(0, static_cast<uint8_t>(0x30 + 4 * c));
    array[c].KeyOn(0, true, false, false, false);
  }
}

TEST(ChipArrayTest, MixExtraChipsAddsEveryFurtherChipAcrossScratchBlocks) {
  ChipArray mixed;
  ChipArray separate;
  mixed.chipCount = separate.chipCount = 3;
  StartNotes(mixed);
  StartNotes(separate);

  constexpr int n = 600;  // blocks of 256, 256 and 88
  std::vector<float> left(n), right(n);
  mixed[0].Render(left.data(), right.data(), n);
  MixExtraChips(mixed, left.data(), right.data(), n, false);

  std::vector<float> expectL(n, 0.0f), expectR(n, 0.0f), chipL(n), chipR(n);
  std::vector<float> lastChipL(n);
  for (int c = 0; c < 3; ++c) {
    separate[c].Render(chipL.data(), chipR.data(), n);
    if (c == 2) lastChipL = chipL;
    for (int i = 0; i < n; ++i) {
      expectL[static_cast<std::size_t>(i)] += chipL[static_cast<std::size_t>(i)];
      expectR[static_cast<std::size_t>(i)] += chipR[static_cast<std::size_t>(i)];
    }
  }
  float peak = 0.0f;
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(left[static_cast<std::size_t>(i)], expectL[static_cast<std::size_t>(i)]) << i;
    ASSERT_EQ(right[static_cast<std::size_t>(i)], expectR[static_cast<std::size_t>(i)]) << i;
    peak = std::max(peak, std::abs(left[static_cast<std::size_t>(i)]));
  }
  EXPECT_GT(peak, 0.5f);

  // The scratch block shows the split: the last chip's final 88 samples at
  // its start, the rest of its second block of 256 (samples 344..511) after.
  static_assert(ChipArray::kScratchSamples == 256);
  for (int i = 0; i < 88; ++i) ASSERT_EQ(mixed.mixLeft[static_cast<std::size_t>(i)], lastChipL[512 + i]) << i;
  for (int i = 88; i < 256; ++i) ASSERT_EQ(mixed.mixLeft[static_cast<std::size_t>(i)], lastChipL[256 + i]) << i;
}

TEST(ChipArrayTest, MixExtraChipsWithOneChipAddsNothing) {
  ChipArray array;
  StartNotes(array);
  std::vector<float> left(64, 0.25f), right(64, 0.25f);
  MixExtraChips(array, left.data(), right.data(), 64, true);
  for (float v : left) EXPECT_EQ(v, 0.25f);
}

TEST(ChipArrayTest, MaskedWritesReachOnlyActiveChipsAndSelectedChannels) {
  ChipArray array;
  array.chipCount = 2;
  // Channel 1 of chip 0, channel 7 of chip 1, channel 0 of chip 3 (inactive).
  const uint32_t mask = (1u << 1) | (1u << 15) | (1u << 24);
  WriteChipsByVoiceMask(array, mask, 1, 0x60, 0x22);  // OP1 is register slot 3
  EXPECT_EQ(array[0].Shadow(0x79), 0x22);
  EXPECT_EQ(array[0].Shadow(0x78), 0x00);
  EXPECT_EQ(array[1].Shadow(0x7F), 0x22);
  EXPECT_EQ(array[3].Shadow(0x78), 0x00);

  WriteChipsByChannelMask(array, mask, 0x28, 0x4A);
  EXPECT_EQ(array[0].Shadow(0x29), 0x4A);
  EXPECT_EQ(array[1].Shadow(0x2F), 0x4A);
  EXPECT_EQ(array[1].Shadow(0x28), 0x00);

  WriteChipsByChannelMask(array, 1u << 24, 0x28, 0x11);  // only chip 3: nothing
  EXPECT_EQ(array[3].Shadow(0x28), 0x00);

  WriteAllChips(array, 0x18, 0xB5);
  EXPECT_EQ(array[0].Shadow(0x18), 0xB5);
  EXPECT_EQ(array[1].Shadow(0x18), 0xB5);
  EXPECT_EQ(array[2].Shadow(0x18), 0x00);
}

TEST(ChipArrayTest, ActiveVoiceMaskCoversEightChannelsPerChip) {
  ChipArray array;
  const uint32_t expected[] = {0xFFu, 0xFFFFu, 0xFFFFFFu, 0xFFFFFFFFu};
  for (int count = 1; count <= 4; ++count) {
    array.chipCount = count;
    EXPECT_EQ(ActiveVoiceMask(array), expected[count - 1]);
  }
}

}  // namespace
}  // namespace tarn
