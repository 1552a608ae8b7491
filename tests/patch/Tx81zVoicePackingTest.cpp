#include "patch/Tx81zVoicePacking.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace {

// One value at one byte position and the voice index it belongs to.
struct Placement {
  std::size_t byte;
  std::uint8_t value;
  int index;
};

// VCED: every operator row of OP2 (block 1 at byte 13), the output level of
// each operator (blocks in the order OP4, OP2, OP3, OP1), every common byte.
const std::vector<Placement> kVcedPlacements = {
    {13, 11, 28}, {14, 12, 29}, {15, 13, 31}, {16, 14, 32}, {17, 9, 30},   // AR D1R D2R RR D1L
    {18, 16, 35}, {19, 2, 34},  {20, 5, 36},  {21, 1, 37},  {22, 3, 27},   // LS RS EBS AME KVS
    {23, 60, 26}, {24, 20, 23}, {25, 6, 25},                             // OL coarse detune
    {10, 50, 64}, {36, 70, 45}, {49, 98, 7},                             // OL of OP4, OP3, OP1
    {52, 5, 76},  {53, 6, 77},  {54, 35, 80}, {55, 36, 81}, {56, 37, 82}, {57, 38, 84}, {58, 1, 79},
    {59, 2, 78},  {60, 7, 83},  {61, 3, 85},  {62, 40, 100}, {63, 1, 94}, {64, 12, 99}, {65, 1, 95},
    {66, 44, 96}, {67, 45, 103}, {68, 1, 98}, {69, 1, 97},  {70, 1, 102}, {71, 46, 86}, {72, 47, 87},
    {73, 48, 90}, {74, 49, 91}, {75, 51, 92}, {76, 52, 93},
};

// ACED: every row of OP3 (block 2 at byte 10), the waveform of each operator,
// the three common bytes.
const std::vector<Placement> kAcedPlacements = {
    {10, 1, 40}, {11, 5, 41}, {12, 9, 43}, {13, 6, 39}, {14, 3, 52},  // fixed range fine wave shift
    {3, 7, 58},  {8, 2, 20},  {18, 4, 1},                              // wave of OP4, OP2, OP1
    {20, 4, 101}, {21, 33, 88}, {22, 34, 89},
};

std::array<std::uint8_t, 93> VcedFixture() {
  std::array<std::uint8_t, 93> vced{};
  for (int slot = 0; slot < 4; ++slot) vced[13 * slot + 3] = 15;  // release rates in range
  for (const Placement& p : kVcedPlacements) vced[p.byte] = p.value;
  return vced;
}

std::array<std::uint8_t, 23> AcedFixture() {
  std::array<std::uint8_t, 23> aced{};
  for (const Placement& p : kAcedPlacements) aced[p.byte] = p.value;
  return aced;
}

TEST(Tx81zVoicePacking, VcedAndAcedFieldsLandAtTheirVoiceIndexes) {
  const auto vced = VcedFixture();
  const auto aced = AcedFixture();
  VoiceParams voice;
  int clamps = 0;
  DecodeVcedAced(vced.data(), aced.data(), voice, &clamps);
  EXPECT_EQ(clamps, 0);
  for (const Placement& p : kVcedPlacements) EXPECT_EQ(voice.values[p.index], p.value) << "VCED byte " << p.byte;
  for (const Placement& p : kAcedPlacements) EXPECT_EQ(voice.values[p.index], p.value) << "ACED byte " << p.byte;
  for (int op = 0; op < 4; ++op) EXPECT_EQ(voice.values[op * 19], 1) << "operator " << op + 1 << " on";

  // And back: the same bytes at the same places.
  std::array<std::uint8_t, 93> vcedOut{};
  std::array<std::uint8_t, 23> acedOut{};
  EncodeVcedAced(voice, "Brass 1", vcedOut, acedOut);
  for (const Placement& p : kVcedPlacements) EXPECT_EQ(vcedOut[p.byte], p.value) << "VCED byte " << p.byte;
  for (const Placement& p : kAcedPlacements) EXPECT_EQ(acedOut[p.byte], p.value) << "ACED byte " << p.byte;
  const std::vector<std::uint8_t> tail(vcedOut.begin() + 77, vcedOut.end());
  EXPECT_EQ(tail, (std::vector<std::uint8_t>{'B', 'r', 'a', 's', 's', ' ', '1', ' ', ' ', ' ', 99, 99, 99, 50, 50, 50}));
}

TEST(Tx81zVoicePacking, OutOfRangeBytesAreClampedAndCounted) {
  auto vced = VcedFixture();
  vced[13 * 3 + 0] = 40;  // OP1 attack rate
  vced[13 * 0 + 3] = 0;   // OP4 release rate
  vced[52] = 0x7F;        // algorithm
  VoiceParams voice;
  int clamps = 5;  // the counter is not reset
  DecodeVcedAced(vced.data(), nullptr, voice, &clamps);
  EXPECT_EQ(clamps, 8);
  EXPECT_EQ(voice.values[9], 31);
  EXPECT_EQ(voice.values[70], 1);
  EXPECT_EQ(voice.values[76], 7);
}

TEST(Tx81zVoicePacking, VcedWithoutAcedKeepsTheAcedDefaults) {
  VoiceParams voice;
  voice.values[0] = 0;  // OP1 off before decoding
  std::array<std::uint8_t, 93> vced = VcedFixture();
  DecodeVcedAced(vced.data(), nullptr, voice);
  const VoiceParams defaults;
  for (const Placement& p : kAcedPlacements) EXPECT_EQ(voice.values[p.index], defaults.values[p.index]) << p.index;
  EXPECT_EQ(voice.values[1], 0);     // OP1 waveform
  EXPECT_EQ(voice.values[101], 0);   // reverb rate
  EXPECT_EQ(OperatorEnableMask(voice), 15);
}

TEST(Tx81zVoicePacking, EncodingKeepsEveryByteSevenBit) {
  VoiceParams voice;
  voice.values[7] = 200;  // OP1 output level out of range
  voice.values[13] = -3;  // OP1 release rate below its minimum
  std::array<std::uint8_t, 93> vced{};
  std::array<std::uint8_t, 23> aced{};
  EncodeVcedAced(voice, "\xC3\xA9t\xE9", vced, aced);
  EXPECT_EQ(vced[49], 99);
  EXPECT_EQ(vced[42], 1);
  for (std::uint8_t byte : vced) EXPECT_LT(byte, 0x80);
  EXPECT_EQ(vced[77], 0x43);
  EXPECT_EQ(vced[78], 0x29);
}

// A hand-packed VMEM voice: bytes and the values they hold.
struct PackedByte {
  std::size_t byte;
  std::uint8_t value;
  std::vector<std::pair<int, int>> fields;  // voice index, value
};

const std::vector<PackedByte> kVmemFixture = {
    {3, 7, {{70, 7}}},                                   // OP4 release rate
    {16, 0x5D, {{27, 5}, {36, 3}, {37, 1}}},             // OP2: velocity 5, EG bias 3, AM on
    {19, 0x16, {{25, 6}, {34, 2}}},                      // OP2: detune 6, rate scaling 2
    {30, 17, {{9, 17}}},                                 // OP1 attack rate
    {37, 88, {{7, 88}}},                                 // OP1 output level
    {38, 33, {{4, 33}}},                                 // OP1 coarse
    {40, 0x6F, {{76, 7}, {77, 5}, {79, 1}}},             // algorithm 7, feedback 5, sync
    {41, 12, {{80, 12}}}, {42, 13, {{81, 13}}}, {43, 14, {{82, 14}}}, {44, 15, {{84, 15}}},
    {45, 0x6B, {{78, 3}, {85, 2}, {83, 6}}},             // LFO wave 3, AMS 2, PMS 6
    {46, 30, {{100, 30}}}, {47, 7, {{99, 7}}},
    {48, 0x15, {{95, 1}, {97, 0}, {98, 1}, {94, 0}, {102, 1}}},  // porta mode, sustain, chorus
    {49, 21, {{96, 21}}}, {50, 22, {{103, 22}}},
    {51, 23, {{86, 23}}}, {52, 24, {{87, 24}}}, {53, 25, {{90, 25}}}, {54, 26, {{91, 26}}},
    {55, 27, {{92, 27}}}, {56, 28, {{93, 28}}},
    {57, 'E', {}}, {58, 'P', {}},                        // name "EP"
    {67, 99, {}}, {68, 99, {}}, {69, 99, {}}, {70, 50, {}}, {71, 50, {}}, {72, 50, {}},
    {77, 0x3D, {{41, 5}, {40, 1}, {52, 3}}},             // OP3: fixed range 5, fixed, EG shift 3
    {78, 0x69, {{43, 9}, {39, 6}}},                      // OP3: fine 9, waveform 6
    {81, 4, {{101, 4}}}, {82, 31, {{88, 31}}}, {83, 32, {{89, 32}}},
};

std::array<std::uint8_t, 128> VmemFixture() {
  std::array<std::uint8_t, 128> vmem{};
  for (const PackedByte& p : kVmemFixture) vmem[p.byte] = p.value;
  for (int slot = 1; slot < 4; ++slot) vmem[10 * slot + 3] = 1;  // other release rates at their minimum
  for (std::size_t i = 59; i < 67; ++i) vmem[i] = ' ';
  return vmem;
}

TEST(Tx81zVoicePacking, VmemBitFieldsUnpackAndPackBack) {
  const auto vmem = VmemFixture();
  VoiceParams voice;
  int clamps = 99;
  ASSERT_TRUE(DecodeVmemVoice(vmem.data(), vmem.size(), voice, &clamps));
  EXPECT_EQ(clamps, 0);
  for (const PackedByte& p : kVmemFixture) {
    for (const auto& [index, value] : p.fields) EXPECT_EQ(voice.values[index], value) << "byte " << p.byte;
  }
  std::array<std::uint8_t, 128> packed{};
  EncodeVmemVoice(voice, "EP", packed);
  EXPECT_EQ(packed, vmem);
}

TEST(Tx81zVoicePacking, VmemZeroReleaseRatesAreClampedAndCounted) {
  auto vmem = VmemFixture();
  vmem[13] = 0;
  vmem[33] = 0;
  VoiceParams voice;
  int clamps = 0;
  ASSERT_TRUE(DecodeVmemVoice(vmem.data(), vmem.size(), voice, &clamps));
  EXPECT_EQ(clamps, 2);
  EXPECT_EQ(voice.values[32], 1);
  EXPECT_EQ(voice.values[13], 1);
}

TEST(Tx81zVoicePacking, MalformedVmemVoiceIsRefusedAndLeavesTheVoice) {
  auto vmem = VmemFixture();
  VoiceParams voice;
  voice.values[7] = 42;
  int clamps = 7;
  EXPECT_FALSE(DecodeVmemVoice(vmem.data(), 127, voice, &clamps));
  EXPECT_EQ(clamps, 0);
  vmem[100] = 0x80;
  EXPECT_FALSE(DecodeVmemVoice(vmem.data(), vmem.size(), voice, nullptr));
  EXPECT_FALSE(DecodeVmemVoice(nullptr, 128, voice, nullptr));
  EXPECT_EQ(voice.values[7], 42);
  // A nonzero unused byte without bit 7 is taken.
  vmem[100] = 0x01;
  EXPECT_TRUE(DecodeVmemVoice(vmem.data(), vmem.size(), voice, nullptr));
}

VoiceParams VoiceAt(int which) {
  VoiceParams voice;
  for (int i = 0; i < 104; ++i) {
    if (which == 0) voice.values[i] = VoiceParamMin(i);
    if (which == 1) voice.values[i] = VoiceParamMax(i);
  }
  return voice;
}

TEST(Tx81zVoicePacking, EveryFieldRoundTripsAtMinimumMaximumAndDefault) {
  for (int which = 0; which < 3; ++which) {
    const VoiceParams voice = VoiceAt(which);
    VoiceParams expected = voice;
    for (int op = 0; op < 4; ++op) expected.values[op * 19] = 1;  // operators come back on

    std::array<std::uint8_t, 93> vced{};
    std::array<std::uint8_t, 23> aced{};
    EncodeVcedAced(voice, "ROUND TRIP", vced, aced);
    VoiceParams viaVced;
    int clamps = 0;
    DecodeVcedAced(vced.data(), aced.data(), viaVced, &clamps);
    EXPECT_EQ(clamps, 0) << which;
    EXPECT_EQ(viaVced, expected) << "VCED/ACED, case " << which;

    std::array<std::uint8_t, 128> vmem{};
    EncodeVmemVoice(voice, "ROUND TRIP", vmem);
    VoiceParams viaVmem;
    ASSERT_TRUE(DecodeVmemVoice(vmem.data(), vmem.size(), viaVmem, &clamps));
    EXPECT_EQ(clamps, 0) << which;
    EXPECT_EQ(viaVmem, expected) << "VMEM, case " << which;
    for (std::size_t i = 84; i < 128; ++i) EXPECT_EQ(vmem[i], 0) << "byte " << i;
    EXPECT_EQ(std::vector<std::uint8_t>(vmem.begin() + 67, vmem.begin() + 73),
              (std::vector<std::uint8_t>{99, 99, 99, 50, 50, 50}));
  }
}

TEST(Tx81zVoicePacking, VmemImageHoldsVoiceIAt128I) {
  std::array<VoiceParams, 32> voices{};
  std::array<std::string, 32> nameTexts;
  std::array<std::string_view, 32> names;
  for (int i = 0; i < 32; ++i) {
    voices[i].values[7] = i;  // OP1 output level, VMEM byte 37 of each voice
    nameTexts[i] = "VOICE " + std::to_string(i);
    names[i] = nameTexts[i];
  }
  std::vector<std::uint8_t> image(4096, 0xEE);
  EncodeVmemImage(voices, names, std::span<std::uint8_t, 4096>(image.data(), 4096));
  EXPECT_EQ(image[37], 0);
  EXPECT_EQ(image[128 * 5 + 37], 5);
  EXPECT_EQ(image[128 * 31 + 37], 31);
  EXPECT_EQ(image[128 * 31 + 57 + 6], '3');
  EXPECT_EQ(image[128 * 31 + 57 + 7], '1');
  EXPECT_EQ(image[128 * 31 + 57 + 8], ' ');
  EXPECT_EQ(image[128 * 31 + 127], 0);
}

}  // namespace
}  // namespace tarn
