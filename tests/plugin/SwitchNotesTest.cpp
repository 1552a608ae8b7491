// Notes played while a switch between the Single voice and a Performance
// waits for its mute ramp: they are held for the engine that takes over
// and sound there, none lost to the engine the switch cuts.
#include <gtest/gtest.h>

#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

using test::InitPerformance;
using test::Publish;

constexpr int kProbeNote = 67;

bool ProbeKeyDown(const Tarnwick& plug) {
  for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) {
    const VoiceSlot& voice = plug.PerformanceModeActive() ? plug.Playback().Engine().Slot(slot) : plug.Single().Slot(slot);
    if (voice.note == kProbeNote && voice.keyDown) return true;
  }
  return false;
}

TEST(SwitchNotes, NotesAfterASwitchSoundInTheNewMode) {
  struct Direction {
    const char* name;
    bool fromPerformance;
    bool toPerformance;
  };
  const Direction directions[] = {
      {"Single to Performance", false, true},
      {"Performance to Single", true, false},
      {"Performance to Performance", true, true},
  };
  // 10 ms: the ramp of a switch (120 samples fading out at 48 kHz); 40 ms:
  // the ramp of a received voice bulk (480).
  const double ramps[] = {0.01, 0.04};
  const int blocks[] = {32, 512};
  const int offsets[] = {0, 60, 110, 130, 200};
  for (const Direction& d : directions) {
    for (double ramp : ramps) {
      for (int block : blocks) {
        for (int offset : offsets) {
          SCOPED_TRACE(testing::Message() << d.name << ", ramp " << ramp << " s, block " << block << ", note "
                                          << offset << " samples after");
          auto host = test::MakeHost(48000.0, block);
          Tarnwick& plug = host->Plug();
          Publish(plug, d.fromPerformance ? InitPerformance("- Initialize/Init DUAL.twp") : Performance{},
                  d.fromPerformance);
          host->AddNoteOn(0, 48, 100);
          const int64_t lead = 4 * 512;
          host->Render(lead);
          ASSERT_EQ(plug.PerformanceModeActive(), d.fromPerformance);

          plug.RequestFadeRamp(ramp);
          const uint64_t generation =
              Publish(plug, InitPerformance("- Initialize/Init POLY4.twp"), d.toPerformance);
          host->AddNoteOn(lead + offset, kProbeNote, 127);
          const int rampLength = static_cast<int>(ramp * 48000.0);
          const StereoBuffer after = host->Render(((rampLength + 600) / block + 1) * block);
          EXPECT_EQ(plug.Playback().Generation(), generation);
          EXPECT_EQ(plug.PerformanceModeActive(), d.toPerformance);
          EXPECT_TRUE(ProbeKeyDown(plug));
          EXPECT_GT(test::Peak(after, static_cast<std::size_t>(rampLength)), 0.05);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarn
