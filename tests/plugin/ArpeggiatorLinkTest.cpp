// The render loop and the chain's arpeggiator: notes go to it, its events
// play at their samples, and every note it started is released when it goes
// away or is reset.
#include <gtest/gtest.h>

#include "core/plugin/ParameterTable.h"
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

}  // namespace
}  // namespace tarn
