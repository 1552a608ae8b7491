/*
 * Tests SysExChecksum, the two's complement of the byte sum kept to seven bits, and
 * SysExChecksumOk, which checks a given checksum against the data. Each case is checked both ways:
 * its own checksum passes and the checksum one higher (mod 128) fails.
 */
#include "patch/Tx81zChecksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tarn {
namespace {

struct ChecksumCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::uint8_t checksum;
};

TEST(Tx81zChecksum, TwosComplementOfTheSumInSevenBits) {
  // For example, one byte of 0x01 sums to 1, and 128 - 1 = 127 = 0x7F. A sum that is a multiple of
  // 128, including the empty sum, gives 0.
  const ChecksumCase cases[] = {
      {"empty", {}, 0x00},
      {"one", {0x01}, 0x7F},
      {"sum of exactly 128 wraps to 0", {0x40, 0x40}, 0x00},
      {"sum of 256 wraps to 0", {0x7F, 0x7F, 0x02}, 0x00},
      {"sum of 381 (125 mod 128)", {0x7F, 0x7F, 0x7F}, 0x03},
      {"header LM  8976PM", {'L', 'M', ' ', ' ', '8', '9', '7', '6', 'P', 'M'}, 0x2C},
  };
  for (const ChecksumCase& c : cases) {
    EXPECT_EQ(SysExChecksum(c.bytes.data(), c.bytes.size()), c.checksum) << c.name;
    EXPECT_TRUE(SysExChecksumOk(c.bytes.data(), c.bytes.size(), c.checksum)) << c.name;
    EXPECT_FALSE(SysExChecksumOk(c.bytes.data(), c.bytes.size(), static_cast<std::uint8_t>((c.checksum + 1) & 0x7F)))
        << c.name;
  }
}

TEST(Tx81zChecksum, LongDataWhoseSumOverflowsEightBits) {
  // 4096 bytes of 7F sum to 520192 = 4064 x 128: the checksum is 0.
  const std::vector<std::uint8_t> bytes(4096, 0x7F);
  EXPECT_EQ(SysExChecksum(bytes.data(), bytes.size()), 0x00);
  // Only the count bytes are summed.
  EXPECT_EQ(SysExChecksum(bytes.data(), 3), 0x03);
}

TEST(Tx81zChecksum, AnyChangedDataByteBreaksTheCheck) {
  std::vector<std::uint8_t> data(93, 0);
  data[0] = 99;
  data[52] = 5;
  data[77] = 'A';  // 99 + 5 + 65 = 169 = 41 mod 128 -> 128 - 41 = 87
  const std::uint8_t checksum = 0x57;
  ASSERT_TRUE(SysExChecksumOk(data.data(), data.size(), checksum));
  // Adding 1 to any byte changes the sum by 1 mod 128, so the same checksum must fail at every
  // position.
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::vector<std::uint8_t> changed = data;
    changed[i] = static_cast<std::uint8_t>(changed[i] + 1);
    EXPECT_FALSE(SysExChecksumOk(changed.data(), changed.size(), checksum)) << "byte " << i;
  }
}

}  // namespace
}  // namespace tarn
