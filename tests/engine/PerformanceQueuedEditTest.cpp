// Queued Performance edits carried out on the audio thread: the four
// results, and each kind changing the sounding Performance.
#include <gtest/gtest.h>

#include "core/engine/PerformanceQueuedEdits.h"
#include "tests/engine/PerformanceTestUtil.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using namespace tarn::test;
using Kind = PerformanceEditKind;

// Generation the fixture treats as the loaded Performance; edits tagged 3 count as older, 5 as
// newer, and 0 is refused outright.
constexpr uint64_t kPlaying = 4;

// Holds the Performance copy, the enabled flag and the engine that Apply passes to
// ApplyQueuedEditOnAudio, so each test can check both the copy and the sounding engine after an
// edit.
class PerformanceQueuedEditTest : public ::testing::Test {
 protected:
  // Replaces both the copy and the engine so they start equal; tests that change active first must
  // call this again before the engine hears the change.
  void Load(const Performance& perf) {
    active = perf;
    engine = LoadedEngine(perf);
  }
  void SetUp() override { Load(MakePerformance({4, 4})); }
  QueuedEditResult Apply(const PerformanceEdit& edit) {
    // ApplyQueuedEditOnAudio changes active and the engine in place and only reports the outcome.
    return ApplyQueuedEditOnAudio(edit, active, enabled, kPlaying, *engine);
  }
  // Converts the rendered frequency to a MIDI pitch: 440 Hz gives 69, 880 Hz gives 81, and a
  // quarter tone shows as a fraction of 0.5.
  double SoundingPitch(int channel, int note) {
    engine->NoteOn(channel, note, 100);
    return 69.0 + 12.0 * std::log2(PlayedFrequency(*engine) / 440.0);
  }

  Performance active;
  bool enabled = true;
  std::unique_ptr<PerformanceEngine> engine;
};

// Edit is built as kind, part, index, value, generation; part -1 marks a common edit.
TEST_F(PerformanceQueuedEditTest, FourResults) {
  const PerformanceEdit volume = Edit(Kind::Volume, 0, -1, 50, kPlaying);
  // Generation 0, 3 and 5 each fail before anything is written, so the volume keeps its loaded 99.
  EXPECT_EQ(Apply(Edit(Kind::Volume, 0, -1, 50, 0)), QueuedEditResult::Refused);
  EXPECT_EQ(Apply(Edit(Kind::Volume, 0, -1, 50, 3)), QueuedEditResult::OlderGeneration);
  EXPECT_EQ(Apply(Edit(Kind::Volume, 0, -1, 50, 5)), QueuedEditResult::NewerGeneration);
  EXPECT_EQ(active.common.parts[0].volume, 99);
  // A disabled Performance refuses even an edit with the matching generation.
  enabled = false;
  EXPECT_EQ(Apply(volume), QueuedEditResult::Refused);
  enabled = true;
  // Value 100 is refused for volume, and the refusal leaves both the copy and the engine at 99.
  EXPECT_EQ(Apply(Edit(Kind::Volume, 0, -1, 100, kPlaying)), QueuedEditResult::Refused);
  EXPECT_EQ(active.common.parts[0].volume, 99);
  EXPECT_EQ(engine->Common().parts[0].volume, 99);
  // Only a matching generation with an accepted value changes both copies.
  EXPECT_EQ(Apply(volume), QueuedEditResult::Applied);
  EXPECT_EQ(active.common.parts[0].volume, 50);
  EXPECT_EQ(engine->Common().parts[0].volume, 50);
}

// The drain removes the older edit, then stops at the newer one without applying it, so the edit
// for generation 4 behind it also stays queued even though 4 matches the loaded Performance.
TEST_F(PerformanceQueuedEditTest, AnEditForANewerPerformanceWaitsAndBlocksTheRest) {
  PerformanceEditQueue queue;
  queue.Push(Edit(Kind::Volume, 0, -1, 10, 3));  // older: dropped
  queue.Push(Edit(Kind::Volume, 0, -1, 20, 5));  // newer: waits
  queue.Push(Edit(Kind::Volume, 0, -1, 30, 4));
  const EditDrainReport report = DrainPerformanceEdits(
      queue, kMaxEditsPerBlock, [&](const PerformanceEdit& edit) { return Apply(edit); });
  // One removal counts only the dropped older edit.
  EXPECT_EQ(report.removed, 1);
  EXPECT_TRUE(report.waitingForNewer);
  EXPECT_EQ(active.common.parts[0].volume, 99);
  ASSERT_NE(queue.Peek(), nullptr);
  EXPECT_EQ(queue.Peek()->edit.value, 20);
}

// Loaded at pan -80, output assign 2 moves the pan to 100 in both copies, leaving the left gain at
// 0 and the right at 1.
TEST_F(PerformanceQueuedEditTest, OutputAssignPanAndMute) {
  active.pan[0] = -80;
  Load(active);
  ASSERT_EQ(Apply(Edit(Kind::OutputAssign, 0, -1, 2, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->Pan(0), 100);
  EXPECT_EQ(active.pan[0], 100);
  EXPECT_EQ(engine->Chip(0).LeftGain(0), 0.0f);
  EXPECT_EQ(engine->Chip(0).RightGain(0), 1.0f);

  // Mute sets the engine's output assign to 0, so the right gain falls to 0 as well.
  ASSERT_EQ(Apply(Edit(Kind::Mute, 0, -1, 1, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->OutputAssign(0), 0);
  EXPECT_EQ(engine->Chip(0).RightGain(0), 0.0f);
  // A pan edit on a muted part leaves it muted.
  ASSERT_EQ(Apply(Edit(Kind::Pan, 0, -1, 100, kPlaying)), QueuedEditResult::Applied);
  // Pan value 100 is pan 0, yet the output assign stays 0 and the left gain stays 0 while muted.
  EXPECT_EQ(engine->OutputAssign(0), 0);
  EXPECT_EQ(engine->Chip(0).LeftGain(0), 0.0f);
  // Unmuting a part panned to 60 puts it on output II.
  ASSERT_EQ(Apply(Edit(Kind::Pan, 0, -1, 160, kPlaying)), QueuedEditResult::Applied);
  // Unmuting derives the output assign from the stored pan, and writes it to the copy too.
  ASSERT_EQ(Apply(Edit(Kind::Mute, 0, -1, 0, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->OutputAssign(0), 2);
  EXPECT_EQ(active.common.parts[0].outputAssign, 2);
  // Both pan cases fit the far side's gain dropping by |pan|/100: pan 60 leaves the left at 0.4,
  // pan -30 the right at 0.7.
  EXPECT_FLOAT_EQ(engine->Chip(0).LeftGain(0), 0.4f);
  EXPECT_FLOAT_EQ(engine->Chip(0).RightGain(0), 1.0f);
  // Both outputs, pan -30: left 1, right 0.7.
  ASSERT_EQ(Apply(Edit(Kind::Pan, 0, -1, 70, kPlaying)), QueuedEditResult::Applied);
  // Pan -30 lies between the edges, so unlike 100 or 60 it gives output assign 3, both outputs.
  EXPECT_EQ(engine->OutputAssign(0), 3);
  EXPECT_FLOAT_EQ(engine->Chip(0).LeftGain(0), 1.0f);
  EXPECT_FLOAT_EQ(engine->Chip(0).RightGain(0), 0.7f);
}

TEST_F(PerformanceQueuedEditTest, PitchEditsRetuneTheSoundingNote) {
  // Note shift 36 is 24 + 12, so key 60 sounds 72.
  ASSERT_EQ(Apply(Edit(Kind::NoteShift, 0, -1, 36, kPlaying)), QueuedEditResult::Applied);
  EXPECT_NEAR(SoundingPitch(0, 60), 72.0, 0.02);
  // No new note is played; the shift back to the neutral 24 retunes the held note, which then
  // measures 60.
  ASSERT_EQ(Apply(Edit(Kind::NoteShift, 0, -1, 24, kPlaying)), QueuedEditResult::Applied);  // while it sounds
  EXPECT_NEAR(69.0 + 12.0 * std::log2(PlayedFrequency(*engine) / 440.0), 60.0, 0.02);
  // The table is chosen first because switching micro-tuning on needs an existing table; built-in
  // 11 moves 60 to 66.
  ASSERT_EQ(Apply(Edit(Kind::MicroTuneTable, -1, -1, 11, kPlaying)), QueuedEditResult::Applied);
  ASSERT_EQ(Apply(Edit(Kind::MicroTune, 0, -1, 1, kPlaying)), QueuedEditResult::Applied);
  EXPECT_NEAR(69.0 + 12.0 * std::log2(PlayedFrequency(*engine) / 440.0), 66.0, 0.02);
  ASSERT_EQ(Apply(Edit(Kind::MicroTuneTable, -1, -1, 3, kPlaying)), QueuedEditResult::Applied);
  ASSERT_EQ(Apply(Edit(Kind::MicroTuneKey, -1, -1, 2, kPlaying)), QueuedEditResult::Applied);
  // Selecting table 3 and then key 2 retunes the held note's target without a new note.
  EXPECT_EQ(engine->Slot(0).targetPitch, 60.0 + 10.0 / 64.0);  // C on D: (21 - 11) / 64
}

// The default table is the octave table, invalid here, so micro-tuning on part 0 is refused and
// stays 0.
TEST_F(PerformanceQueuedEditTest, MicroTuningNeedsATableThatExists) {
  // Octave table invalid: switching micro-tuning on is refused.
  EXPECT_EQ(Apply(Edit(Kind::MicroTune, 0, -1, 1, kPlaying)), QueuedEditResult::Refused);
  EXPECT_EQ(active.common.parts[0].microTune, 0);
  // With micro-tuning off everywhere any table may be selected.
  EXPECT_EQ(Apply(Edit(Kind::MicroTuneTable, -1, -1, 1, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(Apply(Edit(Kind::MicroTuneTable, -1, -1, 5, kPlaying)), QueuedEditResult::Applied);
  ASSERT_EQ(Apply(Edit(Kind::MicroTune, 0, -1, 1, kPlaying)), QueuedEditResult::Applied);
  // Once part 0 micro-tunes, the invalid table 1 is refused and the engine keeps table 5.
  EXPECT_EQ(Apply(Edit(Kind::MicroTuneTable, -1, -1, 1, kPlaying)), QueuedEditResult::Refused);
  EXPECT_EQ(engine->Common().microTuneTable, 5);
  // A full-table entry makes the table exist (equal tuning elsewhere).
  ASSERT_EQ(Apply(Edit(Kind::FullTuningEntry, -1, 69, 71 * 64, kPlaying)), QueuedEditResult::Applied);
  EXPECT_TRUE(engine->Tuning().fullValid);
  ASSERT_EQ(Apply(Edit(Kind::MicroTuneTable, -1, -1, 1, kPlaying)), QueuedEditResult::Applied);
  EXPECT_NEAR(SoundingPitch(0, 69), 71.0, 0.02);
  // Rewriting the entry as 69 * 64 + 32 retunes the held note to 69.5 at once.
  ASSERT_EQ(Apply(Edit(Kind::FullTuningEntry, -1, 69, 69 * 64 + 32, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->Slot(0).targetPitch, 69.5);
  // The octave table likewise; entry 9 (A) a quarter tone up, heard an octave lower.
  ASSERT_EQ(Apply(Edit(Kind::OctaveTuningEntry, -1, 9, 69 * 64 + 16, kPlaying)), QueuedEditResult::Applied);
  EXPECT_TRUE(active.tuning.octaveValid);
  ASSERT_EQ(Apply(Edit(Kind::MicroTuneTable, -1, -1, 0, kPlaying)), QueuedEditResult::Applied);
  // Lets go of the 69 still held before the new note is measured.
  engine->NoteOff(0, 69);
  EXPECT_NEAR(SoundingPitch(0, 57), 57.25, 0.02);
  // An entry out of the chip's range is refused.
  EXPECT_EQ(Apply(Edit(Kind::OctaveTuningEntry, -1, 9, 109 * 64, kPlaying)), QueuedEditResult::Refused);
}

TEST_F(PerformanceQueuedEditTest, RangeChannelAndVolumeEdits) {
  // The held note shows that a receive-channel edit releases the part's keys.
  engine->NoteOn(0, 60, 100);
  ASSERT_EQ(Apply(Edit(Kind::ReceiveChannel, 0, -1, 5, kPlaying)), QueuedEditResult::Applied);
  EXPECT_FALSE(engine->Slot(0).keyDown);  // the part's notes are let go
  // Channel 0 no longer reaches part 0 (mask 0), while channel 5 starts its first slot.
  EXPECT_EQ(engine->NoteOn(0, 60, 100), 0);
  EXPECT_EQ(engine->NoteOn(5, 60, 100), 0x01);
  // With the low note 100 above the high note 20, key 60 between them is refused while key 10
  // still plays.
  ASSERT_EQ(Apply(Edit(Kind::LowNote, 0, -1, 100, kPlaying)), QueuedEditResult::Applied);
  ASSERT_EQ(Apply(Edit(Kind::HighNote, 0, -1, 20, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->NoteOn(5, 60, 100), 0);
  EXPECT_EQ(engine->NoteOn(5, 10, 100), 0x01);
  // A lower volume must give a larger total level value for the part.
  const int loud = PerfTotalLevel(*engine, 0, 1);
  ASSERT_EQ(Apply(Edit(Kind::Volume, 0, -1, 40, kPlaying)), QueuedEditResult::Applied);
  EXPECT_GT(PerfTotalLevel(*engine, 0, 1), loud);
  ASSERT_EQ(Apply(Edit(Kind::Detune, 0, -1, 14, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->Common().parts[0].detune, 14);
}

// Part 3 starts with no slots; a raise to 4 is applied even though the chips cannot hold it.
TEST_F(PerformanceQueuedEditTest, MaxNotesReallotsAndSilences) {
  // Beyond the chips' voices the Performance loads over capacity (the UI
  // side refuses such raises before they are queued).
  ASSERT_EQ(Apply(Edit(Kind::MaxNotes, 3, -1, 4, kPlaying)), QueuedEditResult::Applied);
  EXPECT_TRUE(engine->OverCapacity());
  // While over capacity no note starts, and the raise is then undone.
  EXPECT_EQ(engine->NoteOn(0, 60, 100), 0);
  ASSERT_EQ(Apply(Edit(Kind::MaxNotes, 3, -1, 0, kPlaying)), QueuedEditResult::Applied);

  // Reload, reset and two chips give room for part 3; the notes played on channels 0 and 1 are
  // there to be silenced.
  Load(active);
  engine->Reset();
  engine->SetChipCount(2);
  engine->NoteOn(0, 60, 100);
  engine->NoteOn(1, 60, 100);
  ASSERT_EQ(Apply(Edit(Kind::MaxNotes, 3, -1, 4, kPlaying)), QueuedEditResult::Applied);
  EXPECT_FALSE(engine->OverCapacity());
  // Parts 0 and 1 keep slots 0 to 7, so part 3 gets slots 8 to 11, mask 0xF00.
  EXPECT_EQ(engine->Allotment().partMask[3], 0xF00u);
  EXPECT_EQ(StartedSlots(*engine), 0);  // every playing note silenced
  // Part 3's vibrato is reset to one step below 0x3FFF.
  EXPECT_EQ(engine->Vibrato(3).phase, 0x3FFF - engine->Vibrato(3).step);
  // 4 + 4 + 4 + 32 is 44 notes, beyond the two chips; the copy keeps part 2 at 0.
  EXPECT_EQ(Apply(Edit(Kind::MaxNotes, 2, -1, 32, kPlaying)), QueuedEditResult::Refused);  // 44 in all
  EXPECT_EQ(active.common.parts[2].maxNotes, 0);
}

TEST_F(PerformanceQueuedEditTest, VoiceEdits) {
  // Notes on channels 0 and 1 key slots of parts 0 and 1.
  engine->NoteOn(0, 60, 100);
  engine->NoteOn(1, 60, 100);
  // A voice parameter reaches only the part's slots.
  const int feedbackIndex = CommonParamIndex(kFeedback);
  // Part 1's slots begin at 4, so feedback 5 lands in bits 3 to 5 of register 0x20 + 4 while slot
  // 0 stays 0.
  ASSERT_EQ(Apply(Edit(Kind::PartVoiceParam, 1, feedbackIndex, 5, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->Chip(0).Shadow(0x20 + 4) & 0x38, 5 << 3);
  EXPECT_EQ(engine->Chip(0).Shadow(0x20 + 0) & 0x38, 0);
  EXPECT_EQ(active.partVoices[1].values[static_cast<std::size_t>(feedbackIndex)], 5);
  // Poly/mono cannot be changed per part, refused through both the queue and the direct call.
  EXPECT_EQ(Apply(Edit(Kind::PartVoiceParam, 1, CommonParamIndex(kPolyMono), 1, kPlaying)), QueuedEditResult::Refused);
  EXPECT_FALSE(engine->SetPartVoiceParam(1, CommonParamIndex(kPolyMono), 1));
  // A direct write of 9 is accepted but stored as 7.
  EXPECT_TRUE(engine->SetPartVoiceParam(1, feedbackIndex, 9));
  EXPECT_EQ(engine->Part(1).voice.values[static_cast<std::size_t>(feedbackIndex)], 7);
  // A whole voice from the bank: written to the part's channels, notes let go.
  PerformanceEdit voice = Edit(Kind::InternalVoice, 0, -1, 37, kPlaying);
  voice.hasVoice = true;
  voice.voice.values[static_cast<std::size_t>(CommonParamIndex(kAlgorithm))] = 6;
  // The bank voice writes algorithm 6 into the low three bits of part 0's register and releases
  // only part 0's keys; slot 4 of part 1 stays down.
  ASSERT_EQ(Apply(voice), QueuedEditResult::Applied);
  EXPECT_EQ(engine->Common().parts[0].voiceNumber, 37);
  EXPECT_EQ(engine->Chip(0).Shadow(0x20 + 1) & 7, 6);
  EXPECT_FALSE(engine->Slot(0).keyDown);
  EXPECT_TRUE(engine->Slot(4).keyDown);
  PerformanceEdit load = Edit(Kind::LoadPartVoice, 1, -1, 0, kPlaying);
  load.hasVoice = true;
  // Loading part 1's own voice restores the voice number the copy holds and releases slot 4.
  ASSERT_EQ(Apply(load), QueuedEditResult::Applied);
  EXPECT_EQ(engine->Common().parts[1].voiceNumber, active.common.parts[1].voiceNumber);
  EXPECT_FALSE(engine->Slot(4).keyDown);
  // Edits that do not sound are applied to the copy only.
  PerformanceEdit source = Edit(Kind::PartSourceUpdate, 0, -1, 1, kPlaying);
  // Source, name and program-table edits report Applied yet change only the copy.
  ASSERT_EQ(Apply(source), QueuedEditResult::Applied);
  EXPECT_TRUE(active.sources[0].edited);
  EXPECT_EQ(Apply(Edit(Kind::NameCharacter, -1, 0, 'X', kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(active.common.name[0], 'X');
  EXPECT_EQ(Apply(Edit(Kind::ProgramTableEntry, -1, 3, 170, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(active.programTable[3], 170);
}

// Decay rate 14 on OP1 lets both notes fade below a tenth within 30000 samples, so only a
// restarted envelope can bring the level back.
TEST_F(PerformanceQueuedEditTest, OperatorEnableRekeysThePartsSoundingSlotsOnly) {
  // Two decaying notes, part 0 on the left, part 1 on the right.
  active.common.parts[0].outputAssign = 1;
  active.common.parts[1].outputAssign = 2;
  for (int p = 0; p < 2; ++p) SetPartOp(active, p, 1, kOpDecay1Rate, 14);
  Load(active);
  engine->NoteOn(0, 69, 100);
  engine->NoteOn(1, 69, 100);
  // Part 0 is on the left output and part 1 on the right, so each channel follows one part.
  const Stereo attack = RenderStereo(*engine, 512);
  RenderStereo(*engine, 30000);
  const Stereo decayed = RenderStereo(*engine, 512);
  ASSERT_LT(Peak(decayed.left), 0.1 * Peak(attack.left));
  // OP1 off and on again: part 0's sounding slot starts its envelope anew.
  const int enable1 = OperatorParamIndex(1, kOpEnable);
  ASSERT_EQ(Apply(Edit(Kind::PartVoiceParam, 0, enable1, 0, kPlaying)), QueuedEditResult::Applied);
  // Rendering between off and on lets the engine act on the disabled operator before it is enabled
  // again.
  RenderStereo(*engine, 64);
  ASSERT_EQ(Apply(Edit(Kind::PartVoiceParam, 0, enable1, 1, kPlaying)), QueuedEditResult::Applied);
  const Stereo again = RenderStereo(*engine, 512);
  EXPECT_GT(Peak(again.left), 0.5 * Peak(attack.left));
  // Part 1 shares no edit, so its right output stays faded.
  EXPECT_LT(Peak(again.right), 0.1 * Peak(attack.right));
}

// Part 0 sets register 0x1B to wave 2 with sync bit 4; part 1's edits add bits 2 and 5 without
// clearing these.
TEST_F(PerformanceQueuedEditTest, LfoWaveOfTheSecondLfoKeepsTheFirstLfosBits) {
  SetPartCommon(active, 0, kLfoWave, 2);
  SetPartCommon(active, 0, kLfoSync, 1);
  Load(active);
  EXPECT_EQ(engine->Chip(0).Shadow(0x1B), 2 | 1 << 4);
  ASSERT_EQ(Apply(Edit(Kind::PartVoiceParam, 1, CommonParamIndex(kLfoWave), 1, kPlaying)), QueuedEditResult::Applied);
  ASSERT_EQ(Apply(Edit(Kind::PartVoiceParam, 1, CommonParamIndex(kLfoSync), 1, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->Chip(0).Shadow(0x1B), 2 | 1 << 2 | 1 << 4 | 1 << 5);
  ASSERT_EQ(Apply(Edit(Kind::PartVoiceParam, 1, CommonParamIndex(kLfoSpeed), 70, kPlaying)), QueuedEditResult::Applied);
  // Part 1's speed 70 is written as 239 to register 0x16.
  EXPECT_EQ(engine->Chip(0).Shadow(0x16), 239);
}

TEST_F(PerformanceQueuedEditTest, LfoSelectAndOwnLfo) {
  // LfoSelect 2 maps part 1 to chip LFO index 1, counted from zero.
  ASSERT_EQ(Apply(Edit(Kind::LfoSelect, 1, -1, 2, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->SharedLfoOfPart(1), 1);
  engine->NoteOn(1, 60, 100);
  // Part 1's note starts on slot 4, whose register 0x38 + 4 then has bits 0x80 and 0x04 set.
  EXPECT_EQ(engine->Chip(0).Shadow(0x38 + 4) & 0x84, 0x84);
  // LfoSelect 0 leaves part 1 with no shared chip LFO (-1).
  ASSERT_EQ(Apply(Edit(Kind::LfoSelect, 1, -1, 0, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->SharedLfoOfPart(1), -1);
  ASSERT_EQ(Apply(Edit(Kind::OwnLfo, 1, -1, 1, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->SharedLfoOfPart(1), 1);  // the second part with slots drives chip LFO 2
  EXPECT_TRUE(active.lfoOwn[1]);
}

TEST_F(PerformanceQueuedEditTest, CommonEdits) {
  // Assign mode 1 starts the note on slot 0 and moves the next alternation to 1; switching back
  // silences every slot.
  ASSERT_EQ(Apply(Edit(Kind::AssignMode, -1, -1, 1, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->NoteOn(0, 60, 100), 0x01);
  EXPECT_EQ(engine->AlternateNext(), 1);
  ASSERT_EQ(Apply(Edit(Kind::AssignMode, -1, -1, 0, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(StartedSlots(*engine), 0);
  // With multi-timbral off a channel-7 note starts slots (mask 0x03); switching it on again
  // silences every slot.
  ASSERT_EQ(Apply(Edit(Kind::MultiTimbral, -1, -1, 0, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->NoteOn(7, 60, 100), 0x03);
  ASSERT_EQ(Apply(Edit(Kind::MultiTimbral, -1, -1, 1, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(StartedSlots(*engine), 0);
  // The effect byte: chord notes 0..49 only; position 7 is C's first note.
  EXPECT_EQ(Apply(Edit(Kind::EffectByte, -1, 7, 50, kPlaying)), QueuedEditResult::Refused);
  EXPECT_EQ(engine->Effect().chordNotes[0][0], kChordNoNote);
  EXPECT_FALSE(engine->SetEffectDataByte(7, 50));
  // Chord effect 3 with 36 at C's first note: key 60 starts a chord note at 72, 12 above it, and
  // the copy keeps 36.
  ASSERT_EQ(Apply(Edit(Kind::EffectByte, -1, 7, 36, kPlaying)), QueuedEditResult::Applied);
  ASSERT_EQ(Apply(Edit(Kind::EffectSelect, -1, -1, 3, kPlaying)), QueuedEditResult::Applied);
  EXPECT_EQ(engine->NoteOn(0, 60, 100), 0x01);
  int chordNote = -1;
  for (int slot = 0; slot < 4; ++slot) {
    if (engine->Slot(slot).keyDown) chordNote = engine->Slot(slot).note;
  }
  EXPECT_EQ(chordNote, 72);
  EXPECT_EQ(active.effectData.chordNotes[0][0], 36);
}

}  // namespace
}  // namespace tarn
