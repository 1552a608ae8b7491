// The host state chunk on a real plug-in object: a save holds everything a
// restore needs, so that a fresh object restored from it saves the same
// bytes, holds the same values and sounds the same.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

constexpr int kBlock = 256;

void SetFromHost(Tarnwick& plug, int index, double real) {
  plug.SetParameterValueFromHost(index, plug.Params().At(index).ToNormalized(real));
}

// A state far from the defaults: voice, volume, effects, "Analog Out",
// "Polyphony" and their controllers, learned controllers, the editor's bank
// text, the emulated unit's setup and voice number, and a Performance (a
// file's path, playing or held dormant behind the Single voice).
void MakeStateToSave(Tarnwick& plug, bool performancePlaying) {
  {
    std::lock_guard<std::mutex> lock(plug.StateMutex());
    PerformanceUiState& ui = plug.PerformanceUi();
    ui.mDormantPerformance.performance = test::EightPartPerformance(1);
    ui.mDormantPerformance.held = true;
    ui.mPerformancePath = "Tests/Eight Parts.twp";
    EmulatedUnitState& unit = plug.EmulatedUnit();
    unit.mSystemSetup.receiveChannel = 5;
    unit.mSystemSetup.programChangeMode = 1;
    unit.mSelectedSingleVoiceNumber = 7;
  }
  // Either mode is entered as the editor enters it, publishing what plays
  // as a restore publishes it, so that both objects' audio paths go through
  // the same switch.
  PerformancePublishLinks links = plug.PublishLinks();
  if (performancePlaying) {
    ASSERT_TRUE(ReactivateDormantPerformance(plug.StateMutex(), plug.PerformanceUi(), links, plug.EffectParams(),
                                             plug.EffectSnapshots()));
  } else {
    SelectSingle(plug.StateMutex(), plug.PerformanceUi(), links, plug.EffectParams(), plug.EffectSnapshots());
  }
  SetFromHost(plug, 76, 4);     // Algorithm
  SetFromHost(plug, 26, 72);    // OP2 Output
  SetFromHost(plug, 104, -6);   // Master Volume
  SetFromHost(plug, 107, 4);    // FX 1 Type: Delay
  SetFromHost(plug, 108, 0.3);  // FX 1 P0
  SetFromHost(plug, 158, 0);    // Analog Out off
  SetFromHost(plug, 159, 3);    // Polyphony 32
  SetFromHost(plug, 318, 20);   // Analog Out's controller
  SetFromHost(plug, 319, 21);   // Polyphony's controller
  plug.SetBankState(R"({"bank":"Tests","slots":[3,1,4]})");

  // Learned the way the audio thread reports them.
  ASSERT_TRUE(plug.MidiLearnEvents().Push(MidiLearnRecord{20005, 22}));  // part 2 volume
  ASSERT_TRUE(plug.MidiLearnEvents().Push(MidiLearnRecord{10001, 23}));  // next preset
  ASSERT_TRUE(plug.MidiLearnEvents().Push(MidiLearnRecord{7, 24}));      // OP1 Output
  plug.OnIdle();
}

std::vector<uint8_t> Save(Tarnwick& plug) {
  std::vector<uint8_t> chunk;
  EXPECT_TRUE(plug.SerializeState(chunk));
  return chunk;
}

// The same notes on both hosts, from their current position.
StereoBuffer PlayNotes(HeadlessHost& host) {
  const int64_t at = host.Position();
  host.AddNoteOn(at, 60, 100, 0);
  host.AddNoteOn(at + 300, 64, 90, 1);
  host.AddNoteOn(at + 700, 67, 80, 0);
  host.AddNoteOff(at + 9000, 60, 0);
  return host.Render(16384);
}

class StateChunkRoundTrip : public testing::TestWithParam<bool> {};

TEST_P(StateChunkRoundTrip, FreshObjectRestoresTheWholeStateAndSoundsTheSame) {
  const bool performancePlaying = GetParam();
  auto original = test::MakeHost(48000.0, kBlock);
  MakeStateToSave(original->Plug(), performancePlaying);
  const std::vector<uint8_t> saved = Save(original->Plug());

  auto restored = test::MakeHost(48000.0, kBlock);
  Tarnwick& plug = restored->Plug();
  EXPECT_EQ(plug.UnserializeState(saved, 0), static_cast<int>(saved.size()));

  // A second save holds the same bytes.
  EXPECT_EQ(Save(plug), saved);

  for (int index = 0; index < Tarnwick::kNumParams; ++index) {
    EXPECT_EQ(plug.Params().At(index).Value(), original->Plug().Params().At(index).Value()) << "parameter " << index;
  }
  EXPECT_EQ(plug.Params().At(167).Value(), 24.0);  // learned: the controller number is the value
  EXPECT_EQ(plug.BankState(), R"({"bank":"Tests","slots":[3,1,4]})");
  {
    std::lock_guard<std::mutex> lock(plug.StateMutex());
    const PerformanceUiState& ui = plug.PerformanceUi();
    EXPECT_EQ(ui.mPendingPerformance.active, performancePlaying);
    EXPECT_EQ(ui.mUiPerformanceActive.load(), performancePlaying);
    EXPECT_EQ(ui.mDormantPerformance.held, !performancePlaying);
    const Performance& stored =
        performancePlaying ? ui.mPendingPerformance.performance : ui.mDormantPerformance.performance;
    EXPECT_EQ(stored, test::EightPartPerformance(1));
    EXPECT_EQ(ui.mPerformancePath, "Tests/Eight Parts.twp");
    // Playing, the Performance's effects were edited after it was loaded.
    EXPECT_EQ(ui.mPerformanceDirty, performancePlaying);
    EXPECT_EQ(plug.EffectSnapshots().mLiveSnapshotIsPerformance, performancePlaying);
    EXPECT_EQ(plug.EmulatedUnit().mSystemSetup.receiveChannel, 5);
    EXPECT_EQ(plug.EmulatedUnit().mSystemSetup.programChangeMode, 1);
    EXPECT_EQ(plug.EmulatedUnit().mSelectedSingleVoiceNumber, 7);
  }

  const StereoBuffer expected = PlayNotes(*original);
  const StereoBuffer heard = PlayNotes(*restored);
  EXPECT_EQ(plug.PerformanceModeActive(), performancePlaying);
  EXPECT_EQ(plug.PolyphonyApplied(), 32);
  EXPECT_FALSE(plug.AnalogOutOn());
  EXPECT_EQ(plug.Controllers().partFieldCc[5].controller, 22);
  EXPECT_EQ(plug.Controllers().presetNavController[1], 23);
  EXPECT_EQ(plug.Controllers().ccMap[7].controller, 24);
  EXPECT_EQ(plug.Controllers().ccMap[158].controller, 20);
  EXPECT_EQ(plug.Controllers().ccMap[159].controller, 21);

  ASSERT_GT(test::Peak(expected), 0.01);
  ASSERT_EQ(heard.Frames(), expected.Frames());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < expected.Frames(); ++i) {
    differing += heard.left[i] != expected.left[i] || heard.right[i] != expected.right[i];
  }
  EXPECT_EQ(differing, 0u);
}

// A host that offers a broken state while the instrument plays: the state
// load fails, and the notes sound on as if nothing had been offered.
TEST_P(StateChunkRoundTrip, ARefusedStateLoadChangesNothingAudibleOrSaved) {
  const bool performancePlaying = GetParam();
  auto offered = test::MakeHost(48000.0, kBlock);
  auto untouched = test::MakeHost(48000.0, kBlock);
  for (HeadlessHost* host : {offered.get(), untouched.get()}) {
    MakeStateToSave(host->Plug(), performancePlaying);
    host->AddNoteOn(0, 60, 100, 0);
    host->AddNoteOn(0, 64, 100, 1);
    host->Render(4096);
  }
  const std::vector<uint8_t> before = Save(offered->Plug());
  std::vector<uint8_t> broken = before;
  broken.resize(315 * 8);

  EXPECT_EQ(offered->Plug().RestoreState(broken, 0), -1);
  offered->Plug().OnIdle();
  untouched->Plug().OnIdle();
  const StereoBuffer heard = offered->Render(8192);
  const StereoBuffer expected = untouched->Render(8192);
  ASSERT_GT(test::Peak(expected), 0.01);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < expected.Frames(); ++i) {
    differing += heard.left[i] != expected.left[i] || heard.right[i] != expected.right[i];
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(Save(offered->Plug()), before);
}

INSTANTIATE_TEST_SUITE_P(PerformancePlayingOrDormant, StateChunkRoundTrip, testing::Bool());

TEST(StateChunkPlugin, RestoreReplacesALivePerformanceAndWhatTheOlderChunkLacks) {
  // A chunk of the oldest layout, the 316 doubles alone: the Performance
  // that was playing gives way to the Single voice, the bank text and the
  // learned controllers are cleared, Init SINGLE is held dormant.
  auto donor = test::MakeHost(48000.0, kBlock);
  std::vector<uint8_t> oldest = Save(donor->Plug());
  oldest.resize(316 * 8);

  auto host = test::MakeHost(48000.0, kBlock);
  Tarnwick& plug = host->Plug();
  MakeStateToSave(plug, true);
  host->Render(kBlock);
  ASSERT_TRUE(plug.PerformanceModeActive());

  EXPECT_EQ(plug.UnserializeState(oldest, 0), 316 * 8);
  host->Render(kBlock);
  EXPECT_FALSE(plug.PerformanceModeActive());
  EXPECT_EQ(plug.BankState(), "");
  EXPECT_EQ(plug.Params().At(76).Value(), 0.0);
  EXPECT_EQ(plug.Params().At(159).Value(), 1.0);  // the default, 16 voices
  EXPECT_EQ(plug.PolyphonyApplied(), 16);
  EXPECT_EQ(plug.Controllers().partFieldCc[5].controller, -1);
  EXPECT_EQ(plug.Controllers().presetNavController[1], -1);
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  EXPECT_FALSE(plug.PerformanceUi().mPendingPerformance.active);
  EXPECT_TRUE(plug.PerformanceUi().mDormantPerformance.held);
  EXPECT_EQ(plug.PerformanceUi().mPerformancePath, "- Initialize/Init SINGLE.twp");
  EXPECT_EQ(plug.EmulatedUnit().mSystemSetup.receiveChannel, 16);
  EXPECT_EQ(plug.EmulatedUnit().mSelectedSingleVoiceNumber, -1);
}

TEST(StateChunkPlugin, TruncatedDoublesKeepTheRestOfTheState) {
  auto host = test::MakeHost(48000.0, kBlock);
  Tarnwick& plug = host->Plug();
  MakeStateToSave(plug, true);
  std::vector<uint8_t> chunk = Save(plug);
  chunk.resize(315 * 8);
  plug.SetBankState("kept");

  EXPECT_EQ(plug.UnserializeState(chunk, 0), -1);
  host->Render(kBlock);
  EXPECT_EQ(plug.BankState(), "kept");
  EXPECT_TRUE(plug.PerformanceModeActive());
  EXPECT_EQ(plug.Controllers().partFieldCc[5].controller, 22);
}

TEST(StateChunkPlugin, SavesAndRestoresWhileTheAudioThreadRendersEndInTheRestoredState) {
  // The host's save and restore thread, with the idle ticks between, against
  // a render loop that never stops: no lock is shared with the audio thread
  // (run it under ThreadSanitizer), and each save right after a restore holds
  // the bytes restored.
  std::vector<uint8_t> chunks[2];
  for (int playing = 0; playing < 2; ++playing) {
    auto donor = test::MakeHost(48000.0, 64);
    MakeStateToSave(donor->Plug(), playing == 1);
    chunks[playing] = Save(donor->Plug());
  }
  auto host = test::MakeHost(48000.0, 64);
  Tarnwick& plug = host->Plug();
  for (int i = 0; i < 4; ++i) host->AddNoteOn(i * 300, 60 + i, 100, i);
  std::atomic<bool> done{false};
  int mismatches = 0;
  std::thread hostThread([&] {
    for (int round = 0; round < 40; ++round) {
      const std::vector<uint8_t>& chunk = chunks[round % 2];
      if (plug.UnserializeState(chunk, 0) != static_cast<int>(chunk.size())) ++mismatches;
      plug.OnIdle();
      if (Save(plug) != chunk) ++mismatches;
    }
    done.store(true);
  });
  std::vector<double> left(64);
  std::vector<double> right(64);
  while (!done.load()) host->ProcessBlock(64, left.data(), right.data());
  hostThread.join();
  // The last restore may have come after the audio thread's last block: a
  // Performance switch is picked up once its fade-out is silent, so give it
  // the blocks a ramp takes, however the two threads were scheduled.
  for (int block = 0; block < 40; ++block) host->ProcessBlock(64, left.data(), right.data());
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(plug.PerformanceModeActive());  // the last chunk restored plays its Performance
  EXPECT_EQ(plug.PolyphonyApplied(), 32);
  EXPECT_TRUE(test::AllFinite(StereoBuffer{left, right}));
}

}  // namespace
}  // namespace tarn
