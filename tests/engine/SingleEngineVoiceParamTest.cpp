// Voice parameter changes reach the registers of every channel of every
// active chip.
#include <gtest/gtest.h>

#include "core/engine/SingleEngine.h"
#include "tests/engine/SingleEngineTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

// Register slot of OP1..OP4 (OP1 is slot 3, OP2 slot 1, OP3 slot 2, OP4 slot 0).
int OperatorOffset(int op, int channel) {
  constexpr int slot[4] = {3, 1, 2, 0};
  // Each register slot spans eight channels, so OP1 on channel 5 sits at 8 x 3 + 5 = 29 past its
  // register base.
  return 8 * slot[op - 1] + channel;
}

// Reads the chip engine's own register array. Shadow takes a uint8_t index, so it cannot reach the
// extended 0x100 and 0x120 banks that this read can.
int EngineRegister(const SingleEngine& engine, int chip, int index) {
  return engine.Chip(chip).Engine().GetRegisters().Byte(static_cast<uint32_t>(index));
}

// Each case sets one operator row on a four-chip engine and checks the first and last channel of
// every chip, so a write that misses a chip or a channel fails.
TEST(SingleEngineVoiceParamTest, OperatorRowsReachEveryChannelOfEveryActiveChip) {
  struct Case {
    const char* what;
    int op;
    OperatorRow row;
    int value;
    int base;  // register base, 0x100 and 0x120 for the extended ones
    // The full register byte, so any other fields packed into the same register are checked along
    // with the one set.
    int expected;
  };
  const Case cases[] = {
      {"attack rate", 2, kOpAttackRate, 17, 0x80, 0x11},
      {"rate scaling", 2, kOpRateScaling, 3, 0x80, 0xDF},
      {"decay 1 rate", 3, kOpDecay1Rate, 9, 0xA0, 0x09},
      {"AM enable", 3, kOpAmEnable, 1, 0xA0, 0x80},
      {"decay 2 rate", 4, kOpDecay2Rate, 6, 0xC0, 0x06},
      {"decay 1 level", 1, kOpDecay1Level, 10, 0xE0, 0x5F},
      {"release rate", 1, kOpReleaseRate, 3, 0xE0, 0xF3},
      {"detune", 4, kOpDetune, 0, 0x40, 0x71},
      {"coarse", 4, kOpFrequency, 63, 0x40, 0x0F},
      {"coarse detune 2", 4, kOpFrequency, 63, 0xC0, 0xC0},
      {"fixed", 2, kOpFixedFrequency, 1, 0x80, 0x3F},
      {"fixed range of a ratio operator", 2, kOpFixedRange, 6, 0x40, 0x01},
      {"waveform", 1, kOpWaveform, 5, 0x100, 0x50},
      {"fine", 1, kOpFrequencyFine, 9, 0x100, 0x09},
      {"EG shift", 3, kOpEgShift, 2, 0x120, 0x80},
  };
  for (const Case& c : cases) {
    // A fresh engine for each case keeps the writes of earlier cases out of the compared byte.
    SingleEngine engine;
    engine.SetVoiceCount(32);
    SetOp(engine, c.op, c.row, c.value);
    for (int chip = 0; chip < 4; ++chip) {
      for (int ch : {0, 7}) {
        EXPECT_EQ(EngineRegister(engine, chip, c.base + OperatorOffset(c.op, ch)) & 0xFF, c.expected)
            << c.what << " chip " << chip << " channel " << ch;
      }
    }
  }
}

TEST(SingleEngineVoiceParamTest, FixedFrequencyOperatorTakesRangeAndCoarse) {
  SingleEngine engine;
  SetOp(engine, 2, kOpFixedFrequency, 1);
  SetOp(engine, 2, kOpFixedRange, 6);
  SetOp(engine, 2, kOpFrequency, 40);  // 40 >> 2 = 10
  EXPECT_EQ(EngineRegister(engine, 0, 0x40 + OperatorOffset(2, 3)), 0x6A);
  // The same 0x3F as the "fixed" case above: range and coarse change only the 0x40 register.
  EXPECT_EQ(EngineRegister(engine, 0, 0x80 + OperatorOffset(2, 3)), 0x3F);
}

TEST(SingleEngineVoiceParamTest, CommonRowsReachChannelAndLfoRegisters) {
  SingleEngine engine;
  // Sixteen voices make chips 0 and 1 active; chip 2 must see no write.
  engine.SetVoiceCount(16);
  SetCommon(engine, kAlgorithm, 6);
  SetCommon(engine, kFeedback, 3);
  SetCommon(engine, kPitchModSensitivity, 5);
  SetCommon(engine, kAmpModSensitivity, 2);
  SetCommon(engine, kLfoSpeed, 40);
  SetCommon(engine, kLfoWave, 3);
  SetCommon(engine, kLfoSync, 1);
  SetCommon(engine, kReverbRate, 5);
  for (int chip = 0; chip < 2; ++chip) {
    for (int ch : {0, 5}) {
      // Algorithm in the low bits, feedback shifted left by 3, bit 7 set.
      EXPECT_EQ(engine.Chip(chip).Shadow(static_cast<uint8_t>(0x20 + ch)), 0x80 | (3 << 3) | 6);
      EXPECT_EQ(engine.Chip(chip).Shadow(static_cast<uint8_t>(0x38 + ch)), 0x52);
      EXPECT_EQ(EngineRegister(engine, chip, 0x120 + OperatorOffset(2, ch)), 0x05);
    }
    EXPECT_EQ(engine.Chip(chip).Shadow(0x18), 213);
    EXPECT_EQ(engine.Chip(chip).Shadow(0x1B), 0x13);
  }
  EXPECT_EQ(engine.Chip(2).Shadow(0x18), 0);  // inactive chip untouched
}

// Values are clamped to each row's range rather than rejected. Indexes outside the voice, here 104
// and -1, change nothing.
TEST(SingleEngineVoiceParamTest, ValuesAreLimitedToTheirRangeAndBadIndexesIgnored) {
  SingleEngine engine;
  engine.SetVoiceParam(OperatorParamIndex(1, kOpReleaseRate), 0);  // minimum 1
  EXPECT_EQ(engine.Voice().values[static_cast<std::size_t>(OperatorParamIndex(1, kOpReleaseRate))], 1);
  engine.SetVoiceParam(OperatorParamIndex(1, kOpOutputLevel), 200);
  EXPECT_EQ(engine.Voice().values[static_cast<std::size_t>(OperatorParamIndex(1, kOpOutputLevel))], 99);
  const VoiceParams before = engine.Voice();
  engine.SetVoiceParam(104, 5);
  engine.SetVoiceParam(-1, 5);
  // Compares the whole VoiceParams, so a stray write to any row would show.
  EXPECT_EQ(engine.Voice(), before);
}

TEST(SingleEngineVoiceParamTest, TransposeRepitchesSoundingNotes) {
  SingleEngine engine;
  engine.NoteOn(60, 100);
  EXPECT_EQ(KeyCodeRegister(engine, 0), 0x3E);
  SetCommon(engine, kTranspose, 36);  // an octave up
  // Only the octave nibble moves by one: the sounding note is rewritten without a new NoteOn.
  EXPECT_EQ(KeyCodeRegister(engine, 0), 0x4E);
}

// Leaving mono mode clears the key list, but slot 0 stays keyed. The later NoteOff then finds it
// through the ordinary slot search.
TEST(SingleEngineVoiceParamTest, PolyMonoChangeEmptiesTheKeyList) {
  SingleEngine engine;
  SetCommon(engine, kPolyMono, 1);
  engine.NoteOn(60, 100);
  engine.NoteOn(64, 100);
  EXPECT_EQ(engine.MonoKeyCount(), 2);
  SetCommon(engine, kPolyMono, 0);
  EXPECT_EQ(engine.MonoKeyCount(), 0);
  engine.NoteOff(64);  // released through the slots
  EXPECT_EQ(engine.Slot(0).note, -1);
}

}  // namespace
}  // namespace tarn
