// The plug-in object in Performance mode: the compiled-in Init Performances
// play with their note budgets, key ranges, channels and outputs; queued
// edits reach the sounding Performance and the snapshot comes back; the
// all-notes-off family of controllers and the polyphony follow the engine.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin/ParameterTable.h"
#include "patch/PerformanceEdit.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using test::Edit;
using test::InitPerformance;
using test::PartKeysDown;
using test::Publish;

struct NoteProbe {
  int channel;
  int note;
};

struct InitCase {
  const char* path;
  bool multiTimbral;  // the Init Performances have it off: every part plays every channel
  std::array<int, 8> maxNotes;
  std::vector<NoteProbe> notes;
  std::array<int, 8> keysDown;  // per part once every probe note was played
  std::array<int, 8> lastNote;  // per part, -1 none
};

// Channels are 0-based here: MIDI channel 1 is 0.
const std::vector<NoteProbe> kSingleNotes = {{0, 48}, {0, 50}, {0, 52}, {0, 53}, {0, 55},
                                             {0, 57}, {0, 59}, {0, 60}, {0, 62}, {1, 64}};
const std::vector<NoteProbe> kDualNotes = {{0, 48}, {0, 52}, {0, 55}, {0, 60}, {0, 64}, {1, 67}};
const std::vector<NoteProbe> kSplitNotes = {{0, 60}, {0, 127}, {0, 72}, {0, 59}, {0, 0}, {1, 40}};
const std::vector<NoteProbe> kMono8Notes = {{0, 60}, {1, 61}, {2, 62}, {3, 63}, {4, 64},
                                            {5, 65}, {6, 66}, {7, 67}, {0, 70}, {8, 72}};
const std::vector<NoteProbe> kPoly4Notes = {{0, 60}, {0, 64}, {0, 67}, {1, 48}, {1, 52},
                                            {2, 72}, {3, 36}, {3, 40}, {3, 43}, {4, 60}};

const std::vector<InitCase>& InitCases() {
  static const std::vector<InitCase> cases = {
      // Eight notes; a ninth steals. With multi-timbral on only MIDI channel 1.
      {"- Initialize/Init SINGLE.twp", false, {8, 0, 0, 0, 0, 0, 0, 0}, kSingleNotes,
       {8, 0, 0, 0, 0, 0, 0, 0}, {64, -1, -1, -1, -1, -1, -1, -1}},
      {"- Initialize/Init SINGLE.twp", true, {8, 0, 0, 0, 0, 0, 0, 0}, kSingleNotes,
       {8, 0, 0, 0, 0, 0, 0, 0}, {62, -1, -1, -1, -1, -1, -1, -1}},
      // Both layers take every note, four each.
      {"- Initialize/Init DUAL.twp", false, {4, 4, 0, 0, 0, 0, 0, 0}, kDualNotes,
       {4, 4, 0, 0, 0, 0, 0, 0}, {67, 67, -1, -1, -1, -1, -1, -1}},
      {"- Initialize/Init DUAL.twp", true, {4, 4, 0, 0, 0, 0, 0, 0}, kDualNotes,
       {4, 4, 0, 0, 0, 0, 0, 0}, {64, 64, -1, -1, -1, -1, -1, -1}},
      // Keys 60..127 on part 1, 0..59 on part 2.
      {"- Initialize/Init SPLIT.twp", false, {4, 4, 0, 0, 0, 0, 0, 0}, kSplitNotes,
       {3, 3, 0, 0, 0, 0, 0, 0}, {72, 40, -1, -1, -1, -1, -1, -1}},
      {"- Initialize/Init SPLIT.twp", true, {4, 4, 0, 0, 0, 0, 0, 0}, kSplitNotes,
       {3, 2, 0, 0, 0, 0, 0, 0}, {72, 0, -1, -1, -1, -1, -1, -1}},
      // One voice per part; with multi-timbral on part n plays MIDI channel n.
      {"- Initialize/Init MONO8.twp", false, {1, 1, 1, 1, 1, 1, 1, 1}, kMono8Notes,
       {1, 1, 1, 1, 1, 1, 1, 1}, {72, 72, 72, 72, 72, 72, 72, 72}},
      {"- Initialize/Init MONO8.twp", true, {1, 1, 1, 1, 1, 1, 1, 1}, kMono8Notes,
       {1, 1, 1, 1, 1, 1, 1, 1}, {70, 61, 62, 63, 64, 65, 66, 67}},
      // Two voices on each of parts 1..4 (channels 1..4); part 5 has none.
      {"- Initialize/Init POLY4.twp", false, {2, 2, 2, 2, 0, 0, 0, 0}, kPoly4Notes,
       {2, 2, 2, 2, 0, 0, 0, 0}, {60, 60, 60, 60, -1, -1, -1, -1}},
      {"- Initialize/Init POLY4.twp", true, {2, 2, 2, 2, 0, 0, 0, 0}, kPoly4Notes,
       {2, 2, 1, 2, 0, 0, 0, 0}, {67, 52, 72, 43, -1, -1, -1, -1}},
  };
  return cases;
}

TEST(PerformanceMode, EveryInitPerformancePlaysItsBudgetRangesChannelsAndOutputs) {
  for (const InitCase& c : InitCases()) {
    SCOPED_TRACE(testing::Message() << c.path << (c.multiTimbral ? " multi-timbral" : ""));
    auto host = test::MakeHost(48000.0, 256);
    Tarnwick& plug = host->Plug();
    Performance performance = InitPerformance(c.path);
    ASSERT_FALSE(performance.multiTimbral);
    performance.multiTimbral = c.multiTimbral;
    Publish(plug, performance);
    host->Render(256);
    ASSERT_TRUE(plug.PerformanceModeActive());
    const PerformanceEngine& engine = plug.Playback().Engine();
    ASSERT_FALSE(engine.OverCapacity());
    for (int p = 0; p < 8; ++p) {
      EXPECT_EQ(std::popcount(engine.Allotment().partMask[static_cast<std::size_t>(p)]),
                c.maxNotes[static_cast<std::size_t>(p)])
          << "part " << p;
    }
    int64_t frame = host->Position();
    for (const NoteProbe& probe : c.notes) host->AddNoteOn(frame++, probe.note, 100, probe.channel);
    const StereoBuffer audio = host->Render(9600);
    for (int p = 0; p < 8; ++p) {
      EXPECT_EQ(PartKeysDown(plug, p), c.keysDown[static_cast<std::size_t>(p)]) << "part " << p;
      EXPECT_EQ(engine.Part(p).lastNote, c.lastNote[static_cast<std::size_t>(p)]) << "part " << p;
    }
    // Output assign 3 and pan 0: both outputs carry the same sound.
    double peakL = 0.0;
    double peakR = 0.0;
    double difference = 0.0;
    for (std::size_t i = 0; i < audio.Frames(); ++i) {
      peakL = std::max(peakL, std::fabs(audio.left[i]));
      peakR = std::max(peakR, std::fabs(audio.right[i]));
      difference = std::max(difference, std::fabs(audio.left[i] - audio.right[i]));
    }
    EXPECT_GT(peakL, 0.01);
    EXPECT_GT(peakR, 0.01);
    EXPECT_LT(difference, 1e-6 * peakL);
    EXPECT_TRUE(test::AllFinite(audio));
    // None of the notes reached the Single engine.
    for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) EXPECT_EQ(plug.Single().Slot(slot).note, -1);
  }
}

TEST(PerformanceMode, SelectingSingleAgainGivesTheNotesBackToTheSingleEngine) {
  auto host = test::MakeHost(48000.0, 256);
  Tarnwick& plug = host->Plug();
  Publish(plug, InitPerformance("- Initialize/Init POLY4.twp"));
  host->AddNoteOn(0, 60, 100);
  host->Render(512);
  ASSERT_EQ(PartKeysDown(plug, 0), 1);
  Publish(plug, Performance{}, false);
  host->Render(256);
  EXPECT_FALSE(plug.PerformanceModeActive());
  EXPECT_EQ(PartKeysDown(plug, 0), 0);
  host->AddNoteOn(host->Position(), 62, 100);
  host->Render(256);
  EXPECT_EQ(plug.Single().Slot(0).note, 62);
}

// A switch as the UI side makes it: a 40 ms mute ramp (1920 samples at
// 48 kHz: 480 fading out, 960 silent, 480 fading in), then the publication.
// The old notes are cut and the resampler restarts only inside the silence,
// so the output moves no faster than the music did; the new Performance
// plays once the ramp is over.
TEST(PerformanceMode, ASwitchHappensInsideTheMuteRampsSilence) {
  struct Case {
    bool fromPerformance;
    bool toPerformance;
    int block;
  };
  const Case cases[] = {{true, true, 64}, {true, true, 512}, {true, true, 4096}, {true, false, 256},
                        {false, true, 256}, {true, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromPerformance << c.toPerformance << " block " << c.block);
    auto host = test::MakeHost(48000.0, c.block);
    Tarnwick& plug = host->Plug();
    const uint64_t before =
        Publish(plug, c.fromPerformance ? InitPerformance("- Initialize/Init DUAL.twp") : Performance{},
                c.fromPerformance);
    for (int note : {48, 55, 60}) host->AddNoteOn(c.block, note, 127);
    const int64_t lead = (24000 / c.block + 1) * c.block;
    const StereoBuffer playing = host->Render(lead);
    double steadyStep = 0.0;
    for (std::size_t i = 12000; i + 1 < playing.Frames(); ++i) {
      steadyStep = std::max(steadyStep, std::fabs(playing.left[i + 1] - playing.left[i]));
    }
    ASSERT_GT(test::Peak(playing, 12000), 0.5);

    plug.RequestFadeRamp(0.04);
    const uint64_t after = Publish(plug, InitPerformance("- Initialize/Init POLY4.twp"), c.toPerformance);
    host->AddNoteOn(lead + 2400, 67, 127, 0);
    std::vector<double> left(8192 + 1, 0.0);
    std::vector<double> right(8192 + 1, 0.0);
    left[0] = playing.left.back();
    right[0] = playing.right.back();
    int64_t done = 0;
    if (c.block < 480) {
      host->RenderInto(c.block, left.data() + 1, right.data() + 1);
      done = c.block;
      EXPECT_EQ(plug.Playback().Generation(), before);  // still fading out
    }
    host->RenderInto(8192 - done, left.data() + 1 + done, right.data() + 1 + done);
    EXPECT_EQ(plug.Playback().Generation(), after);
    EXPECT_EQ(plug.PerformanceModeActive(), c.toPerformance);

    // From the last sample before the ramp to the end of its fade-in.
    double step = 0.0;
    for (std::size_t i = 0; i < 1921; ++i) {
      step = std::max({step, std::fabs(left[i + 1] - left[i]), std::fabs(right[i + 1] - right[i])});
    }
    EXPECT_LE(step, steadyStep);
    // The silent stretch holds only the DC blocker's slow decay.
    double silent = 0.0;
    for (std::size_t i = 500; i < 1400; ++i) silent = std::max({silent, std::fabs(left[i]), std::fabs(right[i])});
    EXPECT_LT(silent, 0.02);
    const StereoBuffer later{std::vector<double>(left.begin() + 2600, left.end()),
                             std::vector<double>(right.begin() + 2600, right.end())};
    EXPECT_GT(test::Peak(later), 0.1);  // the new note sounds
  }
}

// The render loop hands the engine the master tune and the soloed part at
// the start of each block.
TEST(PerformanceMode, MasterTuneRetunesSoundingNotesAndSoloMutesTheOtherParts) {
  // Key code and fraction of the part-1 slot playing a note (slots 0..7
  // are channels 0..7 of chip 0).
  auto pitchRegisters = [](const Tarnwick& plug, int note) {
    const PerformanceEngine& engine = plug.Playback().Engine();
    for (int slot = 0; slot < 2; ++slot) {
      if (engine.Slot(slot).note != note) continue;
      const auto channel = static_cast<uint8_t>(slot);
      return std::pair<int, int>(engine.Chip(0).Shadow(0x28 + channel), engine.Chip(0).Shadow(0x30 + channel) & 0xFC);
    }
    ADD_FAILURE() << "note " << note << " does not sound";
    return std::pair<int, int>(-1, -1);
  };
  auto host = test::MakeHost(48000.0, 256);
  Tarnwick& plug = host->Plug();
  Performance poly4 = InitPerformance("- Initialize/Init POLY4.twp");
  poly4.multiTimbral = true;
  Publish(plug, poly4);
  host->AddNoteOn(256, 59, 100, 0);
  host->Render(512);
  const auto semitoneBelow = pitchRegisters(plug, 59);
  host->AddNoteOff(host->Position(), 59, 0);
  host->AddNoteOn(host->Position() + 256, 60, 100, 0);
  host->AddNoteOn(host->Position() + 256, 64, 100, 1);
  host->Render(512);
  EXPECT_NE(pitchRegisters(plug, 60), semitoneBelow);
  // -64 steps are -100 cents: the sounding note 60 now sits where 59 did.
  host->AddParamChange(host->Position(), param::kMasterTune, -64.0);
  host->Render(256);
  EXPECT_EQ(pitchRegisters(plug, 60), semitoneBelow);

  const OpzChip& chip = plug.Playback().Engine().Chip(0);
  const int part2Channel = std::countr_zero(plug.Playback().Engine().Allotment().partMask[1]);
  EXPECT_GT(chip.LeftGain(0) + chip.RightGain(0), 0.0f);
  plug.PublishLinks().soloPart.store(1);
  host->Render(256);
  EXPECT_EQ(plug.Playback().Engine().SoloPart(), 1);
  EXPECT_EQ(chip.LeftGain(0) + chip.RightGain(0), 0.0f);
  EXPECT_GT(chip.LeftGain(part2Channel) + chip.RightGain(part2Channel), 0.0f);
  plug.PublishLinks().soloPart.store(-1);
  host->Render(256);
  EXPECT_GT(chip.LeftGain(0) + chip.RightGain(0), 0.0f);
}

// A budget above the voices loads silent; more voices make it play, and the
// engine keeps the Performance's part table across the change.
TEST(PerformanceMode, PolyphonyDecidesWhetherTheNoteBudgetFits) {
  auto host = test::MakeHost(48000.0, 256);
  Tarnwick& plug = host->Plug();
  Performance wide = InitPerformance("- Initialize/Init MONO8.twp");
  for (auto& part : wide.common.parts) part.maxNotes = 3;  // 24 notes
  host->AddParamChange(0, param::kPolyphony, 1.0);            // 16 voices
  host->Render(256);
  Publish(plug, wide);
  host->AddNoteOn(host->Position(), 60, 100, 2);
  host->Render(2048);
  ASSERT_TRUE(plug.PerformanceModeActive());
  EXPECT_TRUE(plug.Playback().Engine().OverCapacity());
  EXPECT_EQ(PartKeysDown(plug, 2), 0);

  struct Step {
    double polyphony;
    int chips;
    bool fits;
  };
  for (const Step& step : {Step{2.0, 3, true}, Step{3.0, 4, true}, Step{0.0, 1, false}, Step{2.0, 3, true}}) {
    SCOPED_TRACE(step.polyphony);
    host->AddParamChange(host->Position(), param::kPolyphony, step.polyphony);
    host->AddNoteOn(host->Position() + 10, 60, 100, 2);
    host->AddNoteOn(host->Position() + 10, 64, 100, 2);
    const StereoBuffer audio = host->Render(4800);
    EXPECT_EQ(plug.Playback().Engine().ChipCount(), step.chips);
    EXPECT_EQ(plug.Playback().Engine().OverCapacity(), !step.fits);
    EXPECT_EQ(PartKeysDown(plug, 2), step.fits ? 2 : 0);
    EXPECT_EQ(test::Peak(audio, 480) > 0.01, step.fits);
    EXPECT_EQ(plug.Playback().Engine().Common().parts[2].maxNotes, 3);
    host->AddControlChange(host->Position(), 123, 0, 2);
    host->Render(256);
  }
}

// The TX81Z effects run inside the engine's rendering: echoes of a held
// note start voices of their own later, a chord key plays its four notes.
TEST(PerformanceMode, EchoesAndChordsPlayThroughTheRenderLoop) {
  struct Case {
    int effectSelect;
    int keysAtOnce;    // right after the key went down
    int keysLater;     // after a second
  };
  for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 4}, Case{3, 4, 4}}) {
    SCOPED_TRACE(c.effectSelect);
    auto host = test::MakeHost(48000.0, 64);
    Tarnwick& plug = host->Plug();
    host->AddParamChange(0, param::kPolyphony, 3.0);
    host->Render(64);
    Publish(plug, test::EightPartPerformance(c.effectSelect));
    host->AddNoteOn(host->Position() + 64, 60, 100, 0);
    host->Render(128);
    EXPECT_EQ(PartKeysDown(plug, 0), c.keysAtOnce);
    host->Render(48000);
    EXPECT_EQ(PartKeysDown(plug, 0), c.keysLater);
  }
}

// --- Queued edits ---------------------------------------------------------

TEST(PerformanceMode, QueuedEditsHaveTheirFourResults) {
  auto host = test::MakeHost(48000.0, 256);
  Tarnwick& plug = host->Plug();
  Performance poly4 = InitPerformance("- Initialize/Init POLY4.twp");
  poly4.multiTimbral = true;
  const uint64_t generation = Publish(plug, poly4);
  host->Render(256);
  ASSERT_TRUE(plug.PerformanceModeActive());

  // Straight into the queue, in this order: applied, older (dropped),
  // refused (a budget of 30 + 6 notes is above 32 voices), applied, and one
  // for a Performance not yet published, which waits with what follows it.
  ASSERT_TRUE(plug.EditQueue().Push(Edit(PerformanceEditKind::Volume, 1, -1, 40, generation)));
  ASSERT_TRUE(plug.EditQueue().Push(Edit(PerformanceEditKind::Volume, 2, -1, 10, generation - 1)));
  ASSERT_TRUE(plug.EditQueue().Push(Edit(PerformanceEditKind::MaxNotes, 0, -1, 30, generation)));
  ASSERT_TRUE(plug.EditQueue().Push(Edit(PerformanceEditKind::OutputAssign, 0, -1, 1, generation)));
  ASSERT_TRUE(plug.EditQueue().Push(Edit(PerformanceEditKind::Volume, 3, -1, 20, generation + 1)));
  ASSERT_TRUE(plug.EditQueue().Push(Edit(PerformanceEditKind::Volume, 3, -1, 30, generation)));
  host->AddNoteOn(host->Position() + 300, 60, 100, 0);
  host->AddNoteOn(host->Position() + 300, 60, 100, 1);
  const StereoBuffer audio = host->Render(4800);

  const PerformanceEngine& engine = plug.Playback().Engine();
  const Performance& active = plug.Playback().Active();
  EXPECT_EQ(engine.Part(1).volume, 40);
  EXPECT_EQ(active.common.parts[1].volume, 40);
  EXPECT_EQ(engine.Part(2).volume, 99);
  EXPECT_EQ(active.common.parts[2].volume, 99);
  EXPECT_EQ(engine.Common().parts[0].maxNotes, 2);
  EXPECT_EQ(active.common.parts[0].maxNotes, 2);
  EXPECT_EQ(engine.OutputAssign(0), 1);
  EXPECT_EQ(active.common.parts[0].outputAssign, 1);
  EXPECT_EQ(engine.Part(3).volume, 99);  // behind the waiting edit
  EXPECT_EQ(PartKeysDown(plug, 0), 1);
  EXPECT_EQ(PartKeysDown(plug, 1), 1);
  ASSERT_FALSE(plug.EditQueue().Empty());
  EXPECT_EQ(plug.EditQueue().Peek()->edit.generation, generation + 1);
  EXPECT_GT(test::Peak(audio), 0.01);
}

// Pushes through the UI side's path: journaled and applied to the pending
// Performance.
void PushFromUi(Tarnwick& plug, uint64_t generation, const PerformanceEdit& edit) {
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  PerformancePublishLinks links = plug.PublishLinks();
  EXPECT_EQ(PushPerformanceEdit(plug.EditQueue(), links.journal, edit, generation, true,
                                plug.PerformanceUi().mPendingPerformance.performance, 32),
            PerformanceEditPushResult::Accepted);
}

uint64_t LastSnapshotTaken(Tarnwick& plug) {
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  plug.SyncAudioSnapshot();
  return plug.PublishLinks().journal.lastSnapshot;
}

TEST(PerformanceMode, TheSnapshotBringsBackWhatTheAudioThreadApplied) {
  auto host = test::MakeHost(48000.0, 256);
  Tarnwick& plug = host->Plug();
  host->AddParamChange(0, param::kPolyphony, 3.0);
  host->Render(256);
  Performance poly4 = InitPerformance("- Initialize/Init POLY4.twp");
  poly4.common.parts[1].maxNotes = 20;
  const uint64_t generation = Publish(plug, poly4);
  {
    // The UI side's copy believes part 2 has two notes.
    std::lock_guard<std::mutex> lock(plug.StateMutex());
    plug.PerformanceUi().mPendingPerformance.performance.common.parts[1].maxNotes = 2;
  }
  host->Render(256);
  EXPECT_EQ(LastSnapshotTaken(plug), 0u);  // nothing removed yet, nothing sent

  // Part 1's raise to ten notes fits the UI side's count (16) but not what
  // plays (10 + 20 + 2 + 2 notes are above 32 voices): refused there.
  PushFromUi(plug, generation, Edit(PerformanceEditKind::Volume, 1, -1, 40, generation));
  PushFromUi(plug, generation, Edit(PerformanceEditKind::MaxNotes, 0, -1, 10, generation));
  PushFromUi(plug, generation, Edit(PerformanceEditKind::OutputAssign, 0, -1, 1, generation));
  host->Render(256);
  EXPECT_EQ(plug.Playback().Engine().Common().parts[0].maxNotes, 2);

  EXPECT_EQ(LastSnapshotTaken(plug), 1u);
  {
    std::lock_guard<std::mutex> lock(plug.StateMutex());
    const Performance& pending = plug.PerformanceUi().mPendingPerformance.performance;
    EXPECT_EQ(pending.common.parts[0].maxNotes, 2);
    EXPECT_EQ(pending.common.parts[1].maxNotes, 20);
    EXPECT_EQ(pending.common.parts[1].volume, 40);
    EXPECT_EQ(pending.common.parts[0].outputAssign, 1);
    EXPECT_EQ(pending, plug.Playback().Active());
  }
  // No edit removed, no snapshot sent.
  host->Render(1024);
  EXPECT_EQ(LastSnapshotTaken(plug), 1u);
}

// Part 1 now sounds on output I only; the Performance as edited is what a
// host reset loads again.
TEST(PerformanceMode, AnEditedOutputAssignIsHeardAndSurvivesAHostReset) {
  auto host = test::MakeHost(48000.0, 256);
  Tarnwick& plug = host->Plug();
  const uint64_t generation = Publish(plug, InitPerformance("- Initialize/Init SINGLE.twp"));
  host->Render(256);
  ASSERT_TRUE(plug.EditQueue().Push(Edit(PerformanceEditKind::OutputAssign, 0, -1, 1, generation)));
  host->Render(256);
  host->Reset(48000.0, 256);
  EXPECT_TRUE(plug.PerformanceModeActive());
  EXPECT_EQ(plug.Playback().Engine().OutputAssign(0), 1);
  host->AddNoteOn(host->Position(), 60, 100);
  const StereoBuffer audio = host->Render(4800);
  EXPECT_GT(test::Peak(StereoBuffer{audio.left, std::vector<double>(audio.Frames(), 0.0)}), 0.01);
  EXPECT_LT(test::Peak(StereoBuffer{std::vector<double>(audio.Frames(), 0.0), audio.right}), 1e-6);
}

// Kind 12 moves output assign 3 to the pan's side.
TEST(PerformanceMode, APanEditMovesTheOutputToItsSide) {
  auto host = test::MakeHost(48000.0, 256);
  Tarnwick& plug = host->Plug();
  const uint64_t generation = Publish(plug, InitPerformance("- Initialize/Init DUAL.twp"));
  host->Render(256);
  PushFromUi(plug, generation, Edit(PerformanceEditKind::Pan, 0, -1, 0, generation));
  PushFromUi(plug, generation, Edit(PerformanceEditKind::Pan, 1, -1, 200, generation));
  host->Render(256);
  EXPECT_EQ(plug.Playback().Engine().OutputAssign(0), 1);
  EXPECT_EQ(plug.Playback().Engine().Pan(0), -100);
  EXPECT_EQ(plug.Playback().Engine().OutputAssign(1), 2);
  EXPECT_EQ(plug.Playback().Engine().Pan(1), 100);
}

// --- Controllers 123..127 ----------------------------------------------------

Performance MultiTimbralPoly4() {
  Performance performance = InitPerformance("- Initialize/Init POLY4.twp");
  performance.multiTimbral = true;
  return performance;
}

// An arpeggiator in FX 1 holding a chord; 1/16 steps at 120 bpm.
void AddArpeggiator(HeadlessHost& host) {
  host.AddParamChange(host.Position(), param::EffectValueParam(0, 2), 3.0 / 11.0);
  host.AddParamChange(host.Position(), param::EffectValueParam(0, 3), 1.0);
  host.AddParamChange(host.Position(), param::EffectTypeParam(0), 12.0);
}

int AllKeysDown(const Tarnwick& plug) {
  int count = 0;
  for (int p = 0; p < 8; ++p) count += PartKeysDown(plug, p);
  return count;
}

TEST(PerformanceMode, AllNotesOffControllersResetTheArpeggiatorAndReleaseItsNotes) {
  for (int controller = 123; controller <= 127; ++controller) {
    SCOPED_TRACE(controller);
    auto host = test::MakeHost(48000.0, 64);
    Tarnwick& plug = host->Plug();
    Publish(plug, MultiTimbralPoly4());
    host->Render(64);
    AddArpeggiator(*host);
    host->Render(64);
    // The arpeggiator's notes sound on the channel they were played on:
    // channel 2 is part 2's.
    host->AddNoteOn(host->Position(), 60, 100, 1);
    host->AddNoteOn(host->Position(), 64, 100, 1);
    host->Render(2048);
    ASSERT_EQ(PartKeysDown(plug, 1), 1);
    // Sent on channel 1, which the arpeggiator's part does not receive.
    host->AddControlChange(host->Position(), controller, 0, 0);
    host->Render(64);
    EXPECT_EQ(AllKeysDown(plug), 0);
    // The arpeggiator forgot the held chord: nothing starts again.
    host->Render(48000);
    EXPECT_EQ(AllKeysDown(plug), 0);
  }
}

TEST(PerformanceMode, ControllerAllNotesOffReleasesOnlyTheReceivingParts) {
  struct Case {
    int controller;
    bool releases;
  };
  for (const Case& c : {Case{123, true}, Case{124, false}, Case{125, false}, Case{126, false}, Case{127, false}}) {
    SCOPED_TRACE(c.controller);
    auto host = test::MakeHost(48000.0, 64);
    Tarnwick& plug = host->Plug();
    Publish(plug, MultiTimbralPoly4());
    host->AddNoteOn(64, 60, 100, 0);
    host->AddNoteOn(64, 62, 100, 1);
    host->Render(512);
    host->AddControlChange(host->Position(), c.controller, 0, 0);
    host->Render(64);
    EXPECT_EQ(PartKeysDown(plug, 0), c.releases ? 0 : 1);
    EXPECT_EQ(PartKeysDown(plug, 1), 1);
  }
}

}  // namespace
}  // namespace tarn
