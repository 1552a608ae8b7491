/*
 * Checks what a default Performance holds and where ValidatePerformance draws its limits. A table
 * of cases each makes one change to a default record, mostly a field at its highest accepted value
 * and one past it, and states whether the result must validate. Separate tests cover the
 * voice-count limit of ValidatePerformanceCommon, the sum and per-part check of MaxNotesFit, and
 * the rule that a sounding micro-tuned part needs a valid table.
 */
#include <gtest/gtest.h>

#include <functional>

#include "patch/PerformanceValidation.h"

namespace tarn {
namespace {

TEST(PerformanceRecord, DefaultHoldsTheDocumentedValues) {
  const Performance p;
  // Every part starts with no notes assigned and the full note range.
  for (const PerformancePart& part : p.common.parts) {
    EXPECT_EQ(0, part.maxNotes);
    EXPECT_EQ(127, part.highNote);
    EXPECT_EQ(7, part.detune);
    EXPECT_EQ(24, part.noteShift);
    EXPECT_EQ(99, part.volume);
    EXPECT_EQ(3, part.outputAssign);
    EXPECT_EQ(3, part.lfoSelect);
  }
  // The name is a ten-character array with no room for a terminator, so it is compared through
  // begin and end.
  EXPECT_EQ(std::string("TARN PERF "), std::string(p.common.name.begin(), p.common.name.end()));
  EXPECT_EQ(24, p.effectData.delayPitchShift);
  EXPECT_EQ(99, p.effectData.delayLevel);
  EXPECT_EQ(49, p.effectData.chordNotes[0][0]);
  EXPECT_EQ(49, p.effectData.chordNotes[11][3]);
  EXPECT_EQ(1, p.controlChangeReceive);
  EXPECT_EQ(1, p.pitchBendReceive);
  EXPECT_TRUE(p.multiTimbral);
  // The program table starts as the identity, entry i holding i.
  EXPECT_EQ(0, p.programTable[0]);
  EXPECT_EQ(127, p.programTable[127]);
  // Neither micro-tune table is valid until it is reset or written.
  EXPECT_FALSE(p.tuning.octaveValid);
  EXPECT_FALSE(p.tuning.fullValid);
  EXPECT_EQ(99, p.partVoices[7].values[7]);
  // These pin the packed layout: EffectData must match kEffectDataSize and each part must take 11
  // bytes.
  EXPECT_EQ(sizeof(EffectData), static_cast<size_t>(kEffectDataSize));
  EXPECT_EQ(sizeof(PerformancePart), 11u);
}

// One row: a label for the failure message, a change to apply to a default record, and whether the
// result must validate.
struct ValidationCase {
  const char* name;
  std::function<void(Performance&)> change;
  bool valid;
};

// Each field at its highest accepted value and one beyond.
const ValidationCase kValidationCases[] = {
    {"default", [](Performance&) {}, true},
    {"maxNotes 32", [](Performance& p) { p.common.parts[2].maxNotes = 32; }, true},
    {"maxNotes 33", [](Performance& p) { p.common.parts[2].maxNotes = 33; }, false},
    {"voiceNumber 159", [](Performance& p) { p.common.parts[1].voiceNumber = 159; }, true},
    {"voiceNumber 160", [](Performance& p) { p.common.parts[1].voiceNumber = 160; }, false},
    {"receiveChannel 16", [](Performance& p) { p.common.parts[0].receiveChannel = 16; }, true},
    {"receiveChannel 17", [](Performance& p) { p.common.parts[0].receiveChannel = 17; }, false},
    {"lowNote 128", [](Performance& p) { p.common.parts[7].lowNote = 128; }, false},
    {"highNote 128", [](Performance& p) { p.common.parts[7].highNote = 128; }, false},
    {"low above high", [](Performance& p) { p.common.parts[7].lowNote = 100, p.common.parts[7].highNote = 20; }, true},
    {"detune 14", [](Performance& p) { p.common.parts[3].detune = 14; }, true},
    {"detune 15", [](Performance& p) { p.common.parts[3].detune = 15; }, false},
    {"noteShift 48", [](Performance& p) { p.common.parts[3].noteShift = 48; }, true},
    {"noteShift 49", [](Performance& p) { p.common.parts[3].noteShift = 49; }, false},
    {"volume 100", [](Performance& p) { p.common.parts[4].volume = 100; }, false},
    {"outputAssign 4", [](Performance& p) { p.common.parts[4].outputAssign = 4; }, false},
    {"lfoSelect 4", [](Performance& p) { p.common.parts[4].lfoSelect = 4; }, false},
    {"part microTune 5 unchecked", [](Performance& p) { p.common.parts[4].microTune = 5; }, true},
    {"assignMode 9 unchecked", [](Performance& p) { p.common.assignMode = 9; }, true},
    {"microTuneTable 12", [](Performance& p) { p.common.microTuneTable = 12; }, true},
    {"microTuneTable 13", [](Performance& p) { p.common.microTuneTable = 13; }, false},
    {"effectSelect 4", [](Performance& p) { p.common.effectSelect = 4; }, false},
    {"microTuneKey 11", [](Performance& p) { p.common.microTuneKey = 11; }, true},
    {"microTuneKey 12", [](Performance& p) { p.common.microTuneKey = 12; }, false},
    {"name char 127", [](Performance& p) { p.common.name[3] = 127; }, true},
    {"name char 31", [](Performance& p) { p.common.name[3] = 31; }, false},
    {"name char 128", [](Performance& p) { p.common.name[9] = static_cast<char>(128); }, false},
    {"delayTime 128", [](Performance& p) { p.effectData.delayTime = 128; }, false},
    {"delayPitchShift 49", [](Performance& p) { p.effectData.delayPitchShift = 49; }, false},
    {"delayFeedback 8", [](Performance& p) { p.effectData.delayFeedback = 8; }, false},
    {"delayLevel 100", [](Performance& p) { p.effectData.delayLevel = 100; }, false},
    {"panDirection 2", [](Performance& p) { p.effectData.panDirection = 2; }, false},
    {"panSelect 3", [](Performance& p) { p.effectData.panSelect = 3; }, true},
    {"panSelect 4", [](Performance& p) { p.effectData.panSelect = 4; }, false},
    {"panRange 100", [](Performance& p) { p.effectData.panRange = 100; }, false},
    {"chord note 0", [](Performance& p) { p.effectData.chordNotes[5][2] = 0; }, true},
    {"chord note 50", [](Performance& p) { p.effectData.chordNotes[11][3] = 50; }, false},
    {"cc receive 17", [](Performance& p) { p.controlChangeReceive = 17; }, true},
    {"cc receive 18", [](Performance& p) { p.controlChangeReceive = 18; }, false},
    {"cc receive -1", [](Performance& p) { p.controlChangeReceive = -1; }, false},
    {"bend receive 0", [](Performance& p) { p.pitchBendReceive = 0; }, true},
    {"bend receive 18", [](Performance& p) { p.pitchBendReceive = 18; }, false},
    {"pan -100", [](Performance& p) { p.pan[0] = -100; }, true},
    {"pan -101", [](Performance& p) { p.pan[0] = -101; }, false},
    {"pan 101", [](Performance& p) { p.pan[6] = 101; }, false},
    {"program entry 183", [](Performance& p) { p.programTable[5] = 183; }, true},
    {"program entry 184", [](Performance& p) { p.programTable[5] = 184; }, false},
    {"voices unchecked", [](Performance& p) { p.partVoices[0].values[7] = 500; }, true},
};

// Besides the boundary pairs, the rows show fields ValidatePerformance leaves unchecked: a low
// note above the high note, part microTune, assignMode and partVoices values all pass.
TEST(PerformanceValidation, EveryRange) {
  for (const ValidationCase& c : kValidationCases) {
    Performance p;
    // Each change starts from a fresh default, so only that one field can cause a failure.
    c.change(p);
    EXPECT_EQ(c.valid, ValidatePerformance(p)) << c.name;
  }
}

TEST(PerformanceValidation, VoiceLimits) {
  PerformanceCommon common;
  // Four parts of 8 use 32 notes: within a limit of 32, over one of 24.
  for (int i = 0; i < 4; ++i) common.parts[i].maxNotes = 8;
  EXPECT_TRUE(ValidatePerformanceCommon(common, 32));
  EXPECT_FALSE(ValidatePerformanceCommon(common, 24));
  // The limit must itself be allowed: 33 and 7 are refused even when no part uses a note.
  EXPECT_FALSE(ValidatePerformanceCommon(common, 33));  // limit itself out of range
  EXPECT_FALSE(ValidatePerformanceCommon(PerformanceCommon(), 7));

  PerformanceCommon one;
  one.parts[0].maxNotes = 9;
  // A single part of 9 passes at 16 but not at 8, and 33 fails every limit.
  EXPECT_FALSE(ValidatePerformanceCommon(one, 8));
  EXPECT_TRUE(ValidatePerformanceCommon(one, 16));
  one.parts[0].maxNotes = 33;
  for (int limit : {8, 16, 24, 32}) EXPECT_FALSE(ValidatePerformanceCommon(one, limit)) << limit;
}

TEST(PerformanceValidation, MaxNotesFit) {
  PerformanceCommon common;
  common.parts[0].maxNotes = 2;
  common.parts[2].maxNotes = 3;
  // 2 + 3 = 5 notes fit a limit of 5 but not one of 4.
  EXPECT_TRUE(MaxNotesFit(common, 5));
  EXPECT_FALSE(MaxNotesFit(common, 4));   // sum exceeds
  common.parts[0].maxNotes = 0;
  common.parts[2].maxNotes = 9;
  EXPECT_FALSE(MaxNotesFit(common, 8));   // one part exceeds
  // With no notes in use, even a limit of 0 fits.
  EXPECT_TRUE(MaxNotesFit(PerformanceCommon(), 0));
}

TEST(PerformanceValidation, MicroTunedPartNeedsItsTable) {
  Performance p;
  p.common.parts[1].maxNotes = 2;
  p.common.parts[1].microTune = 1;
  // Table 0 is the octave table, so a part with notes and microTune on needs octaveValid; table 1
  // likewise needs fullValid.
  p.common.microTuneTable = 0;
  EXPECT_FALSE(ValidatePerformance(p));
  ResetMicroTuneTable(p.tuning, 0);
  EXPECT_TRUE(ValidatePerformance(p));

  p.common.microTuneTable = 1;
  EXPECT_FALSE(ValidatePerformance(p));
  ResetMicroTuneTable(p.tuning, 1);
  EXPECT_TRUE(ValidatePerformance(p));

  Performance builtIn;
  builtIn.common.parts[1].maxNotes = 2;
  builtIn.common.parts[1].microTune = 1;
  // Table 5 needs neither table to be valid.
  builtIn.common.microTuneTable = 5;
  EXPECT_TRUE(ValidatePerformance(builtIn));

  Performance silent;  // a part with no notes is never checked
  silent.common.parts[1].microTune = 1;
  EXPECT_TRUE(ValidatePerformance(silent));
}

}  // namespace
}  // namespace tarn
