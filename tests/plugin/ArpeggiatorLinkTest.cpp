// The render loop and the chain's arpeggiator: notes go to it, its events
// play at their samples, and every note it started is released when it goes
// away or is reset.
#include <gtest/gtest.h>

#include "core/engine/VoiceFields.h"
#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

static_assert(PlayableArpeggiator<dsp::EffectChain::Arpeggiator>,
              "the chain's arpeggiator must offer the calls the render loop makes");

int KeysDown(const Tarnwick& plug) {
  int count = 0;
  for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) count += plug.Single().Slot(slot).keyDown ? 1 : 0;
  return count;
}

// An arpeggiator in FX 1 and a held chord; 1/16 steps (p2 = 3/11) at 120 bpm
// are 6000 samples at 48 kHz, a gate of 0.525 (p3 = 0.5) about half of that.
std::unique_ptr<HeadlessHost> ArpeggiatedChord() {
  auto host = test::MakeHost(48000.0, 64);
  host->AddParamChange(0, param::EffectValueParam(0, 2), 3.0 / 11.0);
  host->AddParamChange(0, param::EffectValueParam(0, 3), 0.5);
  host->AddParamChange(0, param::EffectTypeParam(0), 12.0);
  host->AddNoteOn(64, 60, 100);
  host->AddNoteOn(64, 64, 100);
  host->AddNoteOn(64, 67, 100);
  return host;
}

TEST(ArpeggiatorLink, HeldChordIsPlayedOneStepAtATime) {
  auto host = ArpeggiatedChord();
  // The block after the chord arrived starts the first step.
  host->Render(256);
  EXPECT_EQ(KeysDown(host->Plug()), 1);  // one note, not the chord
  int notesSeen = 0;
  int lastNote = -1;
  for (int block = 0; block < 300; ++block) {
    host->Render(64);
    for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) {
      const VoiceSlot& voice = host->Plug().Single().Slot(slot);
      if (voice.keyDown && voice.note != lastNote) {
        lastNote = voice.note;
        ++notesSeen;
      }
    }
    EXPECT_LE(KeysDown(host->Plug()), 1) << block;
  }
  EXPECT_GE(notesSeen, 3);
}

TEST(ArpeggiatorLink, SwitchingItOffReleasesEveryNoteItStarted) {
  auto host = ArpeggiatedChord();
  host->Render(1024);
  ASSERT_EQ(KeysDown(host->Plug()), 1);
  host->AddParamChange(host->Position(), param::EffectTypeParam(0), 0.0);
  host->Render(64);
  EXPECT_EQ(KeysDown(host->Plug()), 0);
}

TEST(ArpeggiatorLink, BypassingItReleasesItsNotesAndNotesGoStraightToTheEngine) {
  auto host = ArpeggiatedChord();
  host->Render(1024);
  ASSERT_EQ(KeysDown(host->Plug()), 1);
  host->AddParamChange(host->Position(), param::BypassParam(0), 1.0);
  host->Render(64);
  EXPECT_EQ(KeysDown(host->Plug()), 0);
  host->AddNoteOn(host->Position(), 72, 100);
  host->AddNoteOn(host->Position(), 76, 100);
  host->Render(64);
  EXPECT_EQ(KeysDown(host->Plug()), 2);
}

TEST(ArpeggiatorLink, AllNotesOffControllerResetsIt) {
  auto host = ArpeggiatedChord();
  host->Render(1024);
  ASSERT_EQ(KeysDown(host->Plug()), 1);
  host->AddControlChange(host->Position() + 10, 123, 0);
  host->Render(64 * 400);  // many steps later: the reset arpeggiator holds nothing
  EXPECT_EQ(KeysDown(host->Plug()), 0);
}

// One key held with the sustain pedal down while the arpeggiator restrikes
// it every step; key up, then pedal up: nothing stays down or held, and the
// sound dies within the voice's release, in Single mode poly and mono and in
// a Performance's poly and mono part.
TEST(ArpeggiatorLink, ItsRestrikesUnderThePedalEndOnceKeyAndPedalAreUp) {
  struct Case {
    const char* what;
    bool performance;
    bool mono;
  };
  const Case cases[] = {
      {"Single poly", false, false},
      {"Single mono", false, true},
      {"Performance poly part", true, false},
      {"Performance mono part", true, true},
  };
  constexpr int kStep = 6000;  // 1/16 at 120 bpm, 48 kHz
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = test::MakeHost(48000.0, 64);
    if (c.performance) {
      Performance single = test::InitPerformance("- Initialize/Init SINGLE.twp");
      single.partVoices[0].values[static_cast<std::size_t>(CommonParamIndex(voice_row::kPolyMono))] = c.mono ? 1 : 0;
      test::Publish(host->Plug(), single);
    } else {
      host->AddParamChange(0, CommonParamIndex(voice_row::kPolyMono), c.mono ? 1.0 : 0.0);
    }
    host->AddParamChange(0, param::EffectValueParam(0, 2), 3.0 / 11.0);
    host->AddParamChange(0, param::EffectValueParam(0, 3), 0.5);
    host->AddParamChange(0, param::EffectTypeParam(0), 12.0);
    host->AddControlChange(64, 64, 127);
    host->AddNoteOn(128, 72, 100);
    host->AddNoteOff(128 + 8 * kStep, 72);
    host->AddControlChange(128 + 8 * kStep + kStep / 2, 64, 0);
    const StereoBuffer played = host->Render(128 + 8 * kStep + kStep / 2);
    ASSERT_EQ(host->Plug().PerformanceModeActive(), c.performance);
    EXPECT_GT(test::Peak(played, played.Frames() - kStep), 0.05) << "the pedal holds the last strikes";

    const StereoBuffer after = host->Render(2 * 48000);
    for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) {
      const VoiceSlot& voice =
          c.performance ? host->Plug().Playback().Engine().Slot(slot) : host->Plug().Single().Slot(slot);
      EXPECT_FALSE(voice.keyDown || voice.sustained) << "slot " << slot;
    }
    EXPECT_LT(test::Peak(after, 48000), 1e-3) << "silent once the release is over";
  }
}

}  // namespace
}  // namespace tarn
