/*
 * Tests the PerformanceEdit record end to end: its default field values, ValidatePerformanceEdit
 * over a table of boundary cases, the effect ApplyPerformanceEdit has on a Performance for each
 * kind, the effect-block and program-table helpers, and the mapping of PCED addresses to edits.
 * The apply cases pair an edit with an optional setup and a required expectation. Each edit must
 * first pass validation, then it is applied to a fresh Performance and checked. Edits are built
 * through the test helper Edit from kind, part, index and value, and any voice or source is set on
 * them afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "patch/PerformanceEdit.h"
#include "patch/PerformanceValidation.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using test::Edit;

// A default edit has generation 0, part and index -1, kind and value 0, no voice, and default
// voice and source. Later tests rely on Edit starting from these values.
TEST(PerformanceEdit, NewEditHoldsTheDocumentedDefaults) {
  const PerformanceEdit edit;
  EXPECT_EQ(0u, edit.generation);
  EXPECT_EQ(-1, edit.part);
  EXPECT_EQ(-1, edit.index);
  EXPECT_EQ(0, edit.value);
  EXPECT_EQ(0, edit.kind);
  EXPECT_FALSE(edit.hasVoice);
  EXPECT_EQ(VoiceParams(), edit.voice);
  EXPECT_EQ(PartSource(), edit.source);
}

// One row of the validation table: the four values passed to Edit, the hasVoice flag set
// afterwards, and whether ValidatePerformanceEdit must accept the result.
struct ValidateCase {
  int kind, part, index, value;
  bool hasVoice;
  bool valid;
};

// Each kind at the edge of its ranges; part kinds need a part, common kinds ignore it.
const ValidateCase kValidateCases[] = {
    {0, 0, 7, 99, false, true},      {0, 0, 7, 100, false, false},   {0, 0, 13, 0, false, false},
    {0, 0, 94, 1, false, false},     {0, 0, 93, 99, false, true},    {0, 0, 104, 0, false, false},
    {0, 8, 7, 5, false, false},      {0, -1, 7, 5, false, false},    {1, 7, -1, 3, false, true},
    {1, 7, -1, 4, false, false},     {1, 7, -1, -1, false, false},   {2, 0, -1, 99, false, true},
    {2, 0, -1, 100, false, false},   {3, 0, -1, 48, false, true},    {3, 0, -1, 49, false, false},
    {4, 0, -1, 14, false, true},     {4, 0, -1, 15, false, false},   {5, 0, -1, 1, false, true},
    {5, 0, -1, 2, false, false},     {6, 0, -1, 4, false, false},    {7, 0, -1, 16, false, true},
    {7, 0, -1, 17, false, false},    {8, 0, -1, 127, false, true},   {8, 0, -1, 128, false, false},
    {9, 0, -1, 128, false, false},   {10, 0, -1, 32, false, true},   {10, 0, -1, 33, false, false},
    {11, 0, -1, 159, true, true},    {11, 0, -1, 159, false, false}, {11, 0, -1, 160, true, false},
    {12, 0, -1, 200, false, true},   {12, 0, -1, 201, false, false}, {12, 0, -1, -1, false, false},
    {13, 0, -1, 1, false, true},     {13, 0, -1, 2, false, false},   {14, 0, -1, 12345, true, true},
    {14, 0, -1, 0, false, false},    {15, 0, -1, 1, false, true},    {15, 0, -1, 2, false, false},
    {16, 0, -1, 1, false, true},     {16, 9, -1, 1, false, false},   {17, -1, -1, 12, false, true},
    {17, 99, -1, 12, false, true},   {17, -1, -1, 13, false, false}, {18, -1, -1, 2, false, false},
    {19, -1, -1, 3, false, true},    {19, -1, -1, 4, false, false},  {20, -1, -1, 11, false, true},
    {20, -1, -1, 12, false, false},  {21, -1, 0, 127, false, true},  {21, -1, 0, 128, false, false},
    {21, -1, 1, 49, false, false},   {21, -1, 2, 8, false, false},   {21, -1, 3, 100, false, false},
    {21, -1, 4, 3, false, true},     {21, -1, 4, 4, false, false},   {21, -1, 5, 1, false, true},
    {21, -1, 5, 2, false, false},    {21, -1, 6, 100, false, false}, {21, -1, 54, 49, false, true},
    {21, -1, 54, 50, false, false},  {21, -1, 55, 0, false, false},  {22, -1, 9, 126, false, true},
    {22, -1, 9, 127, false, false},  {22, -1, 0, 31, false, false},  {22, -1, 10, 65, false, false},
    {23, -1, -1, 1, false, true},    {23, -1, -1, 2, false, false},  {24, -1, 11, 6975, false, true},
    {24, -1, 12, 4000, false, false}, {24, -1, 0, 831, false, false}, {25, -1, 127, 832, false, true},
    {25, -1, 128, 4000, false, false}, {25, -1, 0, 6976, false, false}, {26, -1, 127, 183, false, true},
    {26, -1, 127, 184, false, false}, {26, -1, -1, 0, false, false}, {27, 0, 0, 0, false, false},
    {-1, 0, 0, 0, false, false},
};

TEST(PerformanceEdit, Validation) {
  for (const ValidateCase& c : kValidateCases) {
    // Edit does not set hasVoice, so it is copied from the row. Kind 11 with value 159 is accepted
    // only when hasVoice is true, and kind 14 with value 0 is refused without a voice.
    PerformanceEdit edit = Edit(c.kind, c.part, c.index, c.value);
    edit.hasVoice = c.hasVoice;
    // All rows share one test, so the message names the row that failed.
    EXPECT_EQ(c.valid, ValidatePerformanceEdit(edit))
        << "kind " << c.kind << " part " << c.part << " index " << c.index << " value " << c.value;
  }
}

// setup may be null and is checked before the call; expect is always called.
struct ApplyCase {
  const char* name;
  PerformanceEdit edit;
  std::function<void(Performance&)> setup;
  std::function<void(const Performance&)> expect;
};

// Builds a source with the given path and the fixed hardware name "BRASS", leaving edited at its
// default. It shows whether kinds 11, 14 and 15 replace or clear a part's source.
PartSource SourceNamed(const char* path) {
  PartSource source;
  SetPartSourcePath(source.path, path);
  SetPartSourceHardwareName(source, "BRASS");
  return source;
}

// Plain edits are listed inline. Edits that carry a voice or source need fields beyond what Edit
// sets, so they are appended afterwards.
std::vector<ApplyCase> ApplyCases() {
  VoiceParams loud;
  // loud differs from a default VoiceParams only at values[26] = 77, so finding 77 shows that the
  // voice was copied.
  loud.values[26] = 77;
  std::vector<ApplyCase> cases = {
      {"voice param marks the source edited", Edit(0, 2, 26, 50), [](Performance&) {},
       [](const Performance& p) {
         // Kind 0 writes voice index 26 of part 2 and marks that part's source edited. Part 1
         // stays 0, so only the named part changes.
         EXPECT_EQ(50, p.partVoices[2].values[26]);
         EXPECT_TRUE(p.sources[2].edited);
         EXPECT_EQ(0, p.partVoices[1].values[26]);
       }},
      {"output assign moves a contradicting pan", Edit(1, 0, -1, 2), [](Performance& p) { p.pan[0] = -80; },
       [](const Performance& p) {
         // With pan -80, output assign 2 moves the pan to 100. The next two cases show that assign
         // 1 keeps -80 and assign 0 keeps 70.
         EXPECT_EQ(2, p.common.parts[0].outputAssign);
         EXPECT_EQ(100, p.pan[0]);
       }},
      {"output assign keeps an agreeing pan", Edit(1, 0, -1, 1), [](Performance& p) { p.pan[0] = -80; },
       [](const Performance& p) { EXPECT_EQ(-80, p.pan[0]); }},
      {"output assign off keeps the pan", Edit(1, 0, -1, 0), [](Performance& p) { p.pan[0] = 70; },
       [](const Performance& p) {
         EXPECT_EQ(0, p.common.parts[0].outputAssign);
         EXPECT_EQ(70, p.pan[0]);
       }},
      {"volume", Edit(2, 1, -1, 40), nullptr, [](const Performance& p) { EXPECT_EQ(40, p.common.parts[1].volume); }},
      {"note shift", Edit(3, 1, -1, 36), nullptr,
       [](const Performance& p) { EXPECT_EQ(36, p.common.parts[1].noteShift); }},
      {"detune", Edit(4, 1, -1, 0), nullptr, [](const Performance& p) { EXPECT_EQ(0, p.common.parts[1].detune); }},
      {"micro tune", Edit(5, 3, -1, 1), nullptr,
       [](const Performance& p) { EXPECT_EQ(1, p.common.parts[3].microTune); }},
      {"lfo select", Edit(6, 3, -1, 1), nullptr,
       [](const Performance& p) { EXPECT_EQ(1, p.common.parts[3].lfoSelect); }},
      {"receive channel", Edit(7, 3, -1, 16), nullptr,
       [](const Performance& p) { EXPECT_EQ(16, p.common.parts[3].receiveChannel); }},
      {"low note", Edit(8, 3, -1, 36), nullptr, [](const Performance& p) { EXPECT_EQ(36, p.common.parts[3].lowNote); }},
      {"high note", Edit(9, 3, -1, 96), nullptr,
       [](const Performance& p) { EXPECT_EQ(96, p.common.parts[3].highNote); }},
      {"max notes", Edit(10, 5, -1, 6), nullptr,
       [](const Performance& p) { EXPECT_EQ(6, p.common.parts[5].maxNotes); }},
      {"pan 0 on output 3 goes left", Edit(12, 4, -1, 0), nullptr,
       [](const Performance& p) {
         // The pan is value - 100, so value 0 gives -100 and value 100 gives 0. From a default
         // Performance, a pan of -100 sets output assign 1.
         EXPECT_EQ(-100, p.pan[4]);
         EXPECT_EQ(1, p.common.parts[4].outputAssign);
       }},
      {"pan on a muted part stays muted", Edit(12, 4, -1, 0), [](Performance& p) { p.common.parts[4].outputAssign = 0; },
       [](const Performance& p) {
         // With output assign 0 the pan is still written, but the assign stays 0.
         EXPECT_EQ(-100, p.pan[4]);
         EXPECT_EQ(0, p.common.parts[4].outputAssign);
       }},
      {"pan centre", Edit(12, 4, -1, 100), [](Performance& p) { p.common.parts[4].outputAssign = 2; },
       [](const Performance& p) {
         // Starting from assign 2, value 100 gives pan 0 and output assign 3.
         EXPECT_EQ(0, p.pan[4]);
         EXPECT_EQ(3, p.common.parts[4].outputAssign);
       }},
      {"mute", Edit(13, 6, -1, 1), nullptr, [](const Performance& p) { EXPECT_EQ(0, p.common.parts[6].outputAssign); }},
      {"unmute follows the pan", Edit(13, 6, -1, 0),
       [](Performance& p) {
         // Unmuting with pan 60 restores output assign 2, the same assign that a positive pan
         // leads to elsewhere.
         p.pan[6] = 60;
         p.common.parts[6].outputAssign = 0;
       },
       [](const Performance& p) { EXPECT_EQ(2, p.common.parts[6].outputAssign); }},
      {"own lfo", Edit(16, 7, -1, 1), nullptr, [](const Performance& p) { EXPECT_TRUE(p.lfoOwn[7]); }},
      {"micro-tune table", Edit(17, -1, -1, 9), nullptr,
       [](const Performance& p) { EXPECT_EQ(9, p.common.microTuneTable); }},
      {"assign mode", Edit(18, -1, -1, 1), nullptr, [](const Performance& p) { EXPECT_EQ(1, p.common.assignMode); }},
      {"effect select", Edit(19, -1, -1, 3), nullptr,
       [](const Performance& p) { EXPECT_EQ(3, p.common.effectSelect); }},
      {"micro-tune key", Edit(20, -1, -1, 11), nullptr,
       [](const Performance& p) { EXPECT_EQ(11, p.common.microTuneKey); }},
      {"effect byte 0 is the delay time", Edit(21, -1, 0, 100), nullptr,
       [](const Performance& p) { EXPECT_EQ(100, p.effectData.delayTime); }},
      {"effect byte 4 is pan select", Edit(21, -1, 4, 2), nullptr,
       [](const Performance& p) {
         // Byte 4 writes panSelect only, so panDirection keeps its default 0. The next case shows
         // the reverse for byte 5.
         EXPECT_EQ(2, p.effectData.panSelect);
         EXPECT_EQ(0, p.effectData.panDirection);
       }},
      {"effect byte 5 is pan direction", Edit(21, -1, 5, 1), nullptr,
       [](const Performance& p) {
         // Bytes 7 to 54 are twelve rows of four chord notes, read row by row: byte 54 = 7 + 11 *
         // 4 + 3, which is chordNotes[11][3].
         EXPECT_EQ(1, p.effectData.panDirection);
         EXPECT_EQ(0, p.effectData.panSelect);
       }},
      {"effect byte 7 is the first chord note of C", Edit(21, -1, 7, 12), nullptr,
       [](const Performance& p) { EXPECT_EQ(12, p.effectData.chordNotes[0][0]); }},
      {"effect byte 54 is the last chord note of B", Edit(21, -1, 54, 0), nullptr,
       [](const Performance& p) { EXPECT_EQ(0, p.effectData.chordNotes[11][3]); }},
      {"name character", Edit(22, -1, 9, 'X'), nullptr,
       [](const Performance& p) { EXPECT_EQ(std::string("TARN PERFX"), std::string(p.common.name.data(), 10)); }},
      {"multi-timbral off", Edit(23, -1, -1, 0), nullptr, [](const Performance& p) { EXPECT_FALSE(p.multiTimbral); }},
      {"octave tuning entry fills the table", Edit(24, -1, 3, 4000), nullptr,
       [](const Performance& p) {
         // One entry written into an octave table that is not yet valid fills the rest of the
         // table and marks it valid. Entry 0 becomes 3840 = 60 * 64, and entry 3 holds the written
         // 4000.
         EXPECT_TRUE(p.tuning.octaveValid);
         EXPECT_EQ(4000, p.tuning.microTuneOctave[3]);
         EXPECT_EQ(3840, p.tuning.microTuneOctave[0]);
       }},
      {"full tuning entry", Edit(25, -1, 60, 3850), nullptr,
       [](const Performance& p) {
         // The full table is filled the same way: key 127 becomes 6912 = 108 * 64.
         EXPECT_TRUE(p.tuning.fullValid);
         EXPECT_EQ(3850, p.tuning.microTuneFull[60]);
         EXPECT_EQ(6912, p.tuning.microTuneFull[127]);
       }},
      {"program table entry", Edit(26, -1, 5, 170), nullptr,
       [](const Performance& p) { EXPECT_EQ(170, p.programTable[5]); }},
  };

  // Kind 11 with a voice copies the voice, writes the value 40 as the voice number, and resets the
  // part's source to a default PartSource.
  PerformanceEdit bankVoice = Edit(11, 1, -1, 40);
  bankVoice.voice = loud;
  bankVoice.hasVoice = true;
  cases.push_back({"voice from the bank clears the source", bankVoice,
                   [](Performance& p) { p.sources[1] = SourceNamed("Brass/Horns.twv"); },
                   [](const Performance& p) {
                     EXPECT_EQ(77, p.partVoices[1].values[26]);
                     EXPECT_EQ(40, p.common.parts[1].voiceNumber);
                     EXPECT_EQ(PartSource(), p.sources[1]);
                   }});

  // Kind 14 takes both voice and source but clears the edited flag. The voice number 9 set in
  // setup survives, so value 0 is not written to it.
  PerformanceEdit load = Edit(14, 2, -1, 0);
  load.voice = loud;
  load.hasVoice = true;
  load.source = SourceNamed("Brass/Horns.twv");
  load.source.edited = true;
  cases.push_back({"load part voice takes voice and source, not edited", load,
                   [](Performance& p) { p.common.parts[2].voiceNumber = 9; },
                   [](const Performance& p) {
                     EXPECT_EQ(77, p.partVoices[2].values[26]);
                     EXPECT_EQ("Brass/Horns.twv", PartSourcePath(p.sources[2]));
                     EXPECT_EQ("BRASS", PartSourceHardwareName(p.sources[2]));
                     EXPECT_FALSE(p.sources[2].edited);
                     EXPECT_EQ(9, p.common.parts[2].voiceNumber);
                   }});

  // Kind 15 has hasVoice false, so only the source is applied. After applying, the source reads
  // back as edited and the part's voice stays default.
  PerformanceEdit saved = Edit(15, 3, -1, 1);
  saved.source = SourceNamed("Keys/EP.twv");
  saved.voice = loud;  // carried but not used
  cases.push_back({"part source leaves the voice alone", saved, nullptr, [](const Performance& p) {
                     EXPECT_EQ("Keys/EP.twv", PartSourcePath(p.sources[3]));
                     EXPECT_TRUE(p.sources[3].edited);
                     EXPECT_EQ(VoiceParams(), p.partVoices[3]);
                   }});
  return cases;
}

TEST(PerformanceEdit, EveryKindHasItsEffect) {
  // ASSERT_TRUE on validity ends the loop at the first case that validation refuses, so no case is
  // applied after an invalid edit. Each case gets a fresh Performance.
  for (const ApplyCase& c : ApplyCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ValidatePerformanceEdit(c.edit));
    Performance p;
    if (c.setup) c.setup(p);
    ApplyPerformanceEdit(c.edit, p);
    c.expect(p);
  }
}

// An effect-block write is all or nothing. If the block would still fail validation after the
// write, nothing in it changes, including the written byte 0.
TEST(PerformanceEdit, EffectByteLeavingAnInvalidBlockChangesNothing) {
  Performance p;
  p.effectData.panDirection = 7;  // already out of range: any write-back would fail validation
  const EffectData before = p.effectData;
  ApplyPerformanceEdit(Edit(21, -1, 0, 10), p);
  EXPECT_EQ(before, p.effectData);
}

// Two writes in a row keep both fields, and direction 2 is refused by validation.
TEST(PerformanceEdit, PanSelectAndDirectionLandInTheirOwnFields) {
  Performance p;
  ApplyPerformanceEdit(Edit(21, -1, 4, 3), p);
  ApplyPerformanceEdit(Edit(21, -1, 5, 1), p);
  EXPECT_EQ(3, p.effectData.panSelect);
  EXPECT_EQ(1, p.effectData.panDirection);
  EXPECT_FALSE(ValidatePerformanceEdit(Edit(21, -1, 5, 2)));
}

// SetProgramTableEntry stores the value and sets the matching flag only for a valid kind-26 edit.
// Value 184, index 128 or another kind leave the table equal to its default.
TEST(PerformanceEdit, ProgramTableMirror) {
  ProgramChangeTable table;
  SetProgramTableEntry(table, Edit(26, -1, 10, 183));
  EXPECT_EQ(183, table.values[10]);
  EXPECT_TRUE(table.set[10]);
  ProgramChangeTable untouched;
  SetProgramTableEntry(untouched, Edit(26, -1, 10, 184));
  SetProgramTableEntry(untouched, Edit(26, -1, 128, 1));
  SetProgramTableEntry(untouched, Edit(2, 0, 10, 5));
  EXPECT_EQ(ProgramChangeTable(), untouched);
}

// PCED addresses 0 to 95 are eight 12-byte part blocks. For example, 40 = 3 * 12 + 4 is part 3's
// low note, and 95 = 7 * 12 + 11 is part 7's micro tune. Addresses 96 to 99 map to common kinds 17
// to 20, and 100 to 109 map to name characters 0 to 9.
TEST(PerformanceEdit, PcedAddresses) {
  const struct {
    int address;
    bool ok;
    int kind, part, index;
    bool half, msb;
  } cases[] = {
      {40, true, 8, 3, -1, false, false},   // low note of part 3
      {44, true, 2, 3, -1, false, false},   // volume of part 3
      {98, true, 19, -1, -1, false, false},
      {96, true, 17, -1, -1, false, false},
      {97, true, 18, -1, -1, false, false},
      {99, true, 20, -1, -1, false, false},
      {0, true, 10, 0, -1, false, false},
      {1, true, 11, 0, -1, true, true},
      {2, true, 11, 0, -1, true, false},
      {15, true, 7, 1, -1, false, false},
      {17, true, 9, 1, -1, false, false},
      {18, true, 4, 1, -1, false, false},
      {19, true, 3, 1, -1, false, false},
      {21, true, 1, 1, -1, false, false},
      {22, true, 6, 1, -1, false, false},
      {95, true, 5, 7, -1, false, false},
      {100, true, 22, -1, 0, false, false},
      {109, true, 22, -1, 9, false, false},
      {110, false, 0, -1, -1, false, false},
      {-1, false, 0, -1, -1, false, false},
  };
  for (const auto& c : cases) {
    // Called with generation 42 and value 5. Addresses 1 and 2 are the two halves of the voice
    // number, with address 1 the most significant.
    const PcedEditResult r = PcedParamToEdit(42, c.address, 5);
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.ok, r.ok);
    EXPECT_EQ(c.kind, r.edit.kind);
    EXPECT_EQ(c.part, r.part);
    EXPECT_EQ(c.part, r.edit.part);
    EXPECT_EQ(c.index, r.edit.index);
    EXPECT_EQ(c.half, r.voiceNumberHalf);
    EXPECT_EQ(c.msb, r.mostSignificantHalf);
    // On success the generation and value are copied into the edit. On failure the edit keeps its
    // defaults: kind 0, part -1, generation 0 and value 0.
    EXPECT_EQ(c.ok ? 42u : 0u, r.edit.generation);
    EXPECT_EQ(c.ok ? 5 : 0, r.edit.value);
  }
  // A value outside 0 to 127 is refused even at a valid address.
  EXPECT_FALSE(PcedParamToEdit(1, 40, 128).ok);
  EXPECT_FALSE(PcedParamToEdit(1, 40, -1).ok);
}

}  // namespace
}  // namespace tarn
