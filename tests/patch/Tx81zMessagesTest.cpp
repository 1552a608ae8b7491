/*
 * Tests the builders of outgoing SysEx messages: parameter changes and switches, dump requests,
 * bulk dumps with their counts and checksums, and the mapping from operator and row to hardware
 * parameter number. Each message is compared byte for byte with a hand-written one.
 */
#include "patch/Tx81zMessages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tarn {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct MessageCase {
  const char* name;
  Bytes built;
  Bytes expected;
};

// Each case names itself on failure, so one table of cases shows which builder broke.
void ExpectMessages(const std::vector<MessageCase>& cases) {
  for (const MessageCase& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(Tx81zMessages, ParameterChangesAndSwitches) {
  // Every parameter change starts F0 43, then 0x10 plus the channel's low nibble. Channel 17 gives
  // 0x11 and channel 16 gives 0x10. Values are kept to seven bits, so 200 becomes 72 (0x48). The
  // program table entry 183 = 1 x 128 + 55 goes out as 0x01 0x37.
  ExpectMessages({
      {"VCED parameter", BuildVcedParamChange(0, 10, 99), {0xF0, 0x43, 0x10, 0x12, 0x0A, 0x63, 0xF7}},
      {"channel 17 keeps its low nibble, 200 is sent as 72", BuildVcedParamChange(17, 200, 200),
       {0xF0, 0x43, 0x11, 0x12, 0x48, 0x48, 0xF7}},
      {"operator mask to VCED 93", BuildOperatorEnableChange(2, 0x1A), {0xF0, 0x43, 0x12, 0x12, 0x5D, 0x0A, 0xF7}},
      {"ACED parameter", BuildAcedParamChange(15, 22, 99), {0xF0, 0x43, 0x1F, 0x13, 0x16, 0x63, 0xF7}},
      {"switch pressed", BuildRemoteSwitch(0, 68, true), {0xF0, 0x43, 0x10, 0x13, 0x44, 0x7F, 0xF7}},
      {"switch released", BuildRemoteSwitch(0, 67, false), {0xF0, 0x43, 0x10, 0x13, 0x43, 0x00, 0xF7}},
      {"PCED parameter", BuildPcedParamChange(3, 109, 5), {0xF0, 0x43, 0x13, 0x10, 0x6D, 0x05, 0xF7}},
      {"system: receive channel omni", BuildSystemParamChange(16, 1, 16),
       {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x01, 0x10, 0xF7}},
      {"memory protect on", BuildMemoryProtectChange(4, true), {0xF0, 0x43, 0x14, 0x10, 0x7B, 0x08, 0x01, 0xF7}},
      {"memory protect off", BuildMemoryProtectChange(4, false), {0xF0, 0x43, 0x14, 0x10, 0x7B, 0x08, 0x00, 0xF7}},
      {"program table 183", BuildProgramTableEntryChange(0, 127, 183),
       {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x7F, 0x01, 0x37, 0xF7}},
      {"program table 127", BuildProgramTableEntryChange(1, 5, 127),
       {0xF0, 0x43, 0x11, 0x10, 0x7F, 0x05, 0x00, 0x7F, 0xF7}},
  });
}

TEST(Tx81zMessages, DumpRequests) {
  // A request is F0 43, then 0x20 plus the channel, then 7E and a ten-byte header beginning "LM
  // ". Tags 4 to 7 default to the "8976" of the header "LM  8976S0" that one case passes by name.
  // The VMEM request is the short form of five bytes.
  const auto request = [](std::uint8_t groupByte, std::uint8_t tag8, std::uint8_t tag9, std::uint8_t tag4 = 0x38,
                          std::uint8_t tag5 = 0x39, std::uint8_t tag6 = 0x37, std::uint8_t tag7 = 0x36) {
    return Bytes{0xF0, 0x43, groupByte, 0x7E, 0x4C, 0x4D, 0x20, 0x20, tag4, tag5, tag6, tag7, tag8, tag9, 0xF7};
  };
  ExpectMessages({
      {"ACED", BuildAcedRequest(0), request(0x20, 0x41, 0x45)},
      {"effect", BuildEffectRequest(2), request(0x22, 0x53, 0x32)},
      {"PMEM", BuildPmemRequest(15), request(0x2F, 0x50, 0x4D)},
      {"program table", BuildProgramTableRequest(16), request(0x20, 0x53, 0x31)},
      {"micro-tune octave", BuildMicroTuneRequest(1, false), request(0x21, 0x45, 0x30, 0x4D, 0x43, 0x52, 0x54)},
      {"micro-tune full", BuildMicroTuneRequest(1, true), request(0x21, 0x45, 0x31, 0x4D, 0x43, 0x52, 0x54)},
      {"system setup by header", BuildUniversalRequest(3, "LM  8976S0"), request(0x23, 0x53, 0x30)},
      {"VMEM", BuildVmemRequest(5), {0xF0, 0x43, 0x25, 0x04, 0xF7}},
  });
}

// A VCED bulk is F0 43 0n 03 00 5D, with 0x5D = 93 as the data count, then 93 data bytes, the
// checksum and F7: 101 bytes in all. Channel 19 gives 0x03.
TEST(Tx81zMessages, VcedBulkOfZerosAndOfData) {
  std::array<std::uint8_t, 93> vced{};
  Bytes expected = {0xF0, 0x43, 0x00, 0x03, 0x00, 0x5D};
  expected.insert(expected.end(), 93, 0x00);
  expected.push_back(0x00);
  expected.push_back(0xF7);
  EXPECT_EQ(BuildVcedBulk(0, vced), expected);

  // Three bytes of 7F sum to 381 = 125 mod 128: the checksum is 3.
  vced[0] = 0x7F;
  vced[50] = 0x7F;
  vced[92] = 0x7F;
  const Bytes built = BuildVcedBulk(19, vced);
  ASSERT_EQ(built.size(), 101u);
  EXPECT_EQ(built[2], 0x03);
  EXPECT_EQ(built[6], 0x7F);
  EXPECT_EQ(built[56], 0x7F);
  EXPECT_EQ(built[98], 0x7F);
  EXPECT_EQ(built[99], 0x03);
  EXPECT_EQ(built[100], 0xF7);
}

TEST(Tx81zMessages, VmemBulkHeadAndChecksumOverDataAlone) {
  std::vector<std::uint8_t> vmem(4096, 0x00);
  vmem[4095] = 0x05;
  // The count bytes 0x20 0x00 give 32 x 128 = 4096. Only the data is summed, so one byte of 5
  // gives 128 - 5 = 123 = 0x7B.
  const Bytes built = BuildVmemBulk(9, std::span<const std::uint8_t, 4096>(vmem.data(), 4096));
  ASSERT_EQ(built.size(), 4104u);
  EXPECT_EQ(Bytes(built.begin(), built.begin() + 6), (Bytes{0xF0, 0x43, 0x09, 0x04, 0x20, 0x00}));
  EXPECT_EQ(built[4101], 0x05);
  EXPECT_EQ(built[4102], 0x7B);
  EXPECT_EQ(built[4103], 0xF7);
}

// The expected length is 6 head bytes + 10 header bytes + the data + a checksum and F7. The count
// covers header plus data in two seven-bit bytes.
struct UniversalCase {
  const char* name;
  Bytes built;
  std::size_t length;
  std::uint8_t channelByte;
  std::uint8_t countHigh;
  std::uint8_t countLow;
  Bytes header;
  std::uint8_t checksum;  // all data bytes are zero: the header's checksum alone
};

TEST(Tx81zMessages, UniversalBulksOfZeroDataCarryTheHeadersChecksum) {
  const std::array<std::uint8_t, 23> aced{};
  const std::array<std::uint8_t, 110> pced{};
  const std::vector<std::uint8_t> pmem(2432, 0x00);
  const std::vector<std::uint8_t> effect(55, 0x00);
  // ACED: 10 + 23 = 33 = 0x21, 41 bytes in all. PCED: 10 + 110 = 120 = 0x78. PMEM: 10 + 2432 =
  // 2442 = 0x13 x 128 + 0x0A, and channel 16 gives 0x00. Effect: 10 + 55 = 65 = 0x41.
  const UniversalCase cases[] = {
      {"ACED", BuildAcedBulk(0, aced), 41, 0x00, 0x00, 0x21, {0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x41, 0x45},
       0x43},
      {"PCED", BuildPcedBulk(9, pced), 128, 0x09, 0x00, 0x78,
       {0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x50, 0x45}, 0x34},
      {"PMEM", BuildPmemBulk(16, std::span<const std::uint8_t, 2432>(pmem.data(), 2432)), 2450, 0x00, 0x13, 0x0A,
       {0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x50, 0x4D}, 0x2C},
      // 'L'+'M'+2x' '+'8'+'9'+'7'+'6'+'S'+'2' = 572 = 60 mod 128 -> 68.
      {"effect", BuildUniversalBulk(1, "LM  8976S2", effect), 73, 0x01, 0x00, 0x41,
       {0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x53, 0x32}, 0x44},
  };
  for (const UniversalCase& c : cases) {
    ASSERT_EQ(c.built.size(), c.length) << c.name;
    EXPECT_EQ(Bytes(c.built.begin(), c.built.begin() + 6), (Bytes{0xF0, 0x43, c.channelByte, 0x7E, c.countHigh, c.countLow}))
        << c.name;
    EXPECT_EQ(Bytes(c.built.begin() + 6, c.built.begin() + 16), c.header) << c.name;
    for (std::size_t i = 16; i < c.length - 2; ++i) ASSERT_EQ(c.built[i], 0x00) << c.name << " byte " << i;
    EXPECT_EQ(c.built[c.length - 2], c.checksum) << c.name;
    EXPECT_EQ(c.built[c.length - 1], 0xF7) << c.name;
  }
}

TEST(Tx81zMessages, UniversalBulkChecksumCoversHeaderAndData) {
  // Header "LM  MCRTE0": 76+77+32+32+77+67+82+84+69+48 = 644 = 4 mod 128;
  // data 1 + 2 = 3; total 7, so the checksum is 121 (79 hex).
  std::vector<std::uint8_t> tune(24, 0x00);
  tune[0] = 0x01;
  tune[23] = 0x02;
  // 10 header bytes + 24 data bytes = 34 = 0x22, giving 6 + 34 + 2 = 42 bytes. The data runs from
  // byte 16 to byte 39.
  const Bytes built = BuildUniversalBulk(0, "LM  MCRTE0", tune);
  ASSERT_EQ(built.size(), 42u);
  EXPECT_EQ(built[4], 0x00);
  EXPECT_EQ(built[5], 0x22);
  EXPECT_EQ(built[16], 0x01);
  EXPECT_EQ(built[39], 0x02);
  EXPECT_EQ(built[40], 0x79);
  EXPECT_EQ(built[41], 0xF7);
}

TEST(Tx81zMessages, ShortHeaderIsPaddedWithBlanks) {
  // "LM" is followed by eight blanks to fill the ten-byte header.
  const Bytes built = BuildUniversalRequest(0, "LM");
  EXPECT_EQ(built, (Bytes{0xF0, 0x43, 0x20, 0x7E, 0x4C, 0x4D, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xF7}));
}

TEST(Tx81zMessages, HardwareParamNumbers) {
  struct Case {
    int op;
    int row;
    int number;
  };
  // The cases map operators 1 to 4 to slots 3 to 0, 13 apart for VCED rows and 5 apart for ACED
  // rows. The on/off row, an operator outside 1 to 4, and rows 19 and -1 give -1.
  const Case cases[] = {
      {1, 7, 49},   // OP1 output level: 10 + 3 x 13
      {4, 7, 10},   // OP4 output level: slot 0
      {2, 2, 5},    // OP2 fixed frequency: ACED 0 + 1 x 5
      {2, 4, 24},   // OP2 coarse: VCED 11 + 13
      {1, 1, 18},   // OP1 waveform: ACED 3 + 3 x 5
      {3, 9, 26},   // OP3 attack rate: VCED 0 + 2 x 13
      {3, 14, 14},  // OP3 EG shift: ACED 4 + 2 x 5
      {1, 0, -1}, {2, 0, -1}, {3, 0, -1}, {4, 0, -1},  // on/off rows
      {0, 7, -1}, {5, 7, -1}, {1, 19, -1}, {1, -1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(HardwareParamNumber(c.op, c.row), c.number) << c.op << "/" << c.row;
}

}  // namespace
}  // namespace tarn
