/*
 * Tests the value helpers of the Performance record: micro-tune tables, pan and output assign,
 * system setup fields, program-change tables, part source paths and names, and UTF-8 prefixes.
 * Each case builds a fresh value, calls one helper and checks the result and, where a call is
 * refused, that the value is left as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "patch/Performance.h"
#include "patch/Utf8.h"

namespace tarn {
namespace {

TEST(MicroTuneTables, ResetFillsEqualTemperament) {
  MicroTuneTables t;
  // Kind 0 is the twelve-entry octave table; equal temperament steps 64 per semitone from 3840, so
  // entry 11 is 3840 + 11 × 64 = 4544.
  ResetMicroTuneTable(t, 0);
  EXPECT_TRUE(t.octaveValid);
  EXPECT_EQ(3840, t.microTuneOctave[0]);
  EXPECT_EQ(4544, t.microTuneOctave[11]);
  // Kind 1 holds all 128 notes at note × 64, with notes clamped to 13..108: note 0 gives 13 × 64 =
  // 832, note 127 gives 108 × 64 = 6912.
  ResetMicroTuneTable(t, 1);
  EXPECT_EQ(832, t.microTuneFull[0]);    // clamped to note 13
  EXPECT_EQ(3840, t.microTuneFull[60]);
  EXPECT_EQ(6912, t.microTuneFull[127]);  // clamped to note 108
  MicroTuneTables untouched;
  // Kind 2 is not a table, so the reset changes nothing.
  ResetMicroTuneTable(untouched, 2);
  EXPECT_EQ(MicroTuneTables(), untouched);
}

TEST(MicroTuneTables, SetEntryCompletesAnInvalidTable) {
  MicroTuneTables t;
  // Writing one entry of an invalid full table first fills the others with equal temperament and
  // marks it valid; the octave table stays invalid.
  EXPECT_TRUE(SetMicroTuneEntry(t, 1, 60, 3850));
  EXPECT_TRUE(t.fullValid);
  EXPECT_EQ(3850, MicroTuneTableValue(t, 1, 60));
  EXPECT_EQ(832, MicroTuneTableValue(t, 1, 0));
  EXPECT_EQ(6912, MicroTuneTableValue(t, 1, 127));
  EXPECT_FALSE(t.octaveValid);
}

TEST(MicroTuneTables, RefusedEntriesChangeNothing) {
  const struct {
    int kind, index, value;
  } refused[] = {{1, 60, 831}, {1, 60, 6976}, {0, 12, 4000}, {0, -1, 4000}, {1, 128, 4000}, {2, 0, 4000}};
  // Accepted values run 832..6975, octave indices 0..11 and full indices 0..127; each refused call
  // must leave a default table.
  for (const auto& c : refused) {
    MicroTuneTables t;
    EXPECT_FALSE(SetMicroTuneEntry(t, c.kind, c.index, c.value)) << c.kind << " " << c.index << " " << c.value;
    EXPECT_EQ(MicroTuneTables(), t);
  }
  MicroTuneTables t;
  // Both ends of the value range are accepted.
  EXPECT_TRUE(SetMicroTuneEntry(t, 0, 11, 6975));
  EXPECT_TRUE(SetMicroTuneEntry(t, 0, 0, 832));
}

TEST(MicroTuneTables, ValueLookups) {
  MicroTuneTables t;
  // -1 means no value: the table is not valid, the index is out of range or the kind is unknown.
  EXPECT_EQ(-1, MicroTuneTableValue(t, 0, 0));  // not valid yet
  ResetMicroTuneTable(t, 0);
  EXPECT_EQ(3840, MicroTuneTableValue(t, 0, 0));
  EXPECT_EQ(-1, MicroTuneTableValue(t, 0, 12));
  EXPECT_EQ(-1, MicroTuneTableValue(t, 2, 0));
  EXPECT_FALSE(MicroTuneTableValid(t, 2));
}

TEST(PanAndOutputAssign, Conversions) {
  const struct {
    int pan, assign;
  } toAssign[] = {{-50, 1}, {-49, 3}, {49, 3}, {50, 2}, {-128, 1}, {127, 2}, {0, 3}, {-100, 1}, {100, 2}};
  // Pans of -50 and below assign output 1, 50 and above output 2, anything strictly between them
  // output 3.
  for (const auto& c : toAssign) EXPECT_EQ(c.assign, PanToOutputAssign(c.pan)) << c.pan;
  EXPECT_EQ(-100, OutputAssignToPan(1));
  EXPECT_EQ(100, OutputAssignToPan(2));
  EXPECT_EQ(0, OutputAssignToPan(3));
  // Assign 0 maps to centre, as 3 does.
  EXPECT_EQ(0, OutputAssignToPan(0));
}

TEST(PanAndOutputAssign, EffectivePartPan) {
  const struct {
    int pan, assign, effective;
  } cases[] = {
      {-80, 3, 0},    // assign both sides overrides a hard-left pan
      {-80, 1, -80},  // consistent: stored pan shown
      {-80, 0, -80},  // muted: stored pan kept
      {30, 2, 100},
      {-20, 1, -100},
      {20, 3, 20},
  };
  // The stored pan is shown when it agrees with the assign or the part is muted (assign 0);
  // otherwise the assign's own pan wins: pan 30 would give assign 3, so with assign 2 the result
  // is 100.
  for (const auto& c : cases) {
    Performance p;
    p.pan[4] = static_cast<int8_t>(c.pan);
    p.common.parts[4].outputAssign = static_cast<uint8_t>(c.assign);
    EXPECT_EQ(c.effective, EffectivePartPan(p, 4)) << c.pan << " " << c.assign;
  }
  // Index 8 reads as centre, 0.
  EXPECT_EQ(0, EffectivePartPan(Performance(), 8));
}

TEST(SystemSetup, Fields) {
  const struct {
    int parameter, value;
    bool accepted;
  } cases[] = {{1, 17, false}, {1, 16, true}, {1, -1, false}, {2, 0, false}, {3, 2, true}, {3, 3, false},
               {7, 0, true},   {7, 2, false}, {8, 1, true},   {9, 0, false}};
  for (const auto& c : cases) {
    SystemSetup setup;
    setup.receiveChannel = 3;
    const SystemSetup before = setup;
    // Parameter 1 accepts 16 but not 17 or -1; a refused call must leave the setup equal to its
    // copy.
    EXPECT_EQ(c.accepted, SetSystemSetupField(setup, c.parameter, c.value)) << c.parameter << " " << c.value;
    if (!c.accepted) {
      EXPECT_EQ(before, setup);
    }
  }
  SystemSetup setup;
  // Parameters 1, 7 and 8 write receiveChannel, exclusive and memoryProtect.
  SetSystemSetupField(setup, 1, 16);
  SetSystemSetupField(setup, 7, 0);
  SetSystemSetupField(setup, 8, 1);
  EXPECT_EQ(16, setup.receiveChannel);
  EXPECT_FALSE(setup.exclusive);
  EXPECT_TRUE(setup.memoryProtect);
}

TEST(ProgramTables, ToIntsMarksUnsetEntries) {
  ProgramChangeTable table;
  table.values[3] = 170;
  table.set[3] = true;
  table.values[4] = 9;  // not set: not reported
  std::array<int, kProgramTableSize> ints{};
  // Entries whose set flag is false come out as -1 whatever value they hold.
  ProgramTableToInts(table, ints);
  EXPECT_EQ(170, ints[3]);
  EXPECT_EQ(-1, ints[4]);
  EXPECT_EQ(-1, ints[0]);
  std::array<uint8_t, kProgramTableSize> identity{};
  // The identity table maps each entry to its own index.
  IdentityProgramTable(identity);
  EXPECT_EQ(0, identity[0]);
  EXPECT_EQ(77, identity[77]);
}

TEST(PartSource, PathLimitAndHardwareNameCut) {
  PartSource source;
  ASSERT_TRUE(SetPartSourcePath(source.path, "Bass/Slap.twv"));
  EXPECT_EQ("Bass/Slap.twv", PartSourcePath(source));
  // 223 bytes is the longest path accepted; a refused path leaves the old one in place.
  EXPECT_FALSE(SetPartSourcePath(source.path, std::string(224, 'a')));
  EXPECT_EQ("Bass/Slap.twv", PartSourcePath(source));  // unchanged
  EXPECT_TRUE(SetPartSourcePath(source.path, std::string(223, 'b')));
  EXPECT_EQ(223u, PartSourcePath(source).size());
  EXPECT_TRUE(SetPartSourcePath(source.path, "x"));
  // Writing a shorter path clears the bytes the old one left behind.
  EXPECT_EQ(0, source.path[1]);  // the longer old text is gone

  SetPartSourceHardwareName(source, "E.PIANO 1 EXTRA");
  // The hardware name keeps at most ten bytes.
  EXPECT_EQ("E.PIANO 1 ", PartSourceHardwareName(source));
  // "Cellos" then U+00E9 (2 bytes) at bytes 9..10: the cut at 10 drops it whole.
  SetPartSourceHardwareName(source, "Cellos   \xC3\xA9");
  EXPECT_EQ("Cellos   ", PartSourceHardwareName(source));
}

TEST(Utf8, PrefixNeverSplitsACharacter) {
  const struct {
    const char* text;
    size_t maxBytes;
    const char* kept;
  } cases[] = {
      {"abc", 10, "abc"},
      {"abcdef", 3, "abc"},
      {"ab\xC3\xA9", 3, "ab"},                // 2-byte char cut after its lead byte
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"a\xE2\x82\xAC", 3, "a"},             // 3-byte euro sign
      {"a\xF0\x9F\x8E\xB9z", 4, "a"},        // 4-byte char
      {"a\xF0\x9F\x8E\xB9z", 5, "a\xF0\x9F\x8E\xB9"},
      {"\xC3\xA9", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string_view(c.kept), Utf8Prefix(c.text, c.maxBytes)) << c.text;

  char field[5];
  // The five-byte field keeps one byte for the terminator, so four bytes fit; the two-byte
  // character at bytes 3..4 would need a fifth, so only "abc", 3 bytes, is copied.
  EXPECT_EQ(3u, CopyUtf8ToField("abc\xC3\xA9", field, sizeof field));
  EXPECT_STREQ("abc", field);
}

}  // namespace
}  // namespace tarn
