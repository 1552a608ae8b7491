// The render loop with idle work skipped sounds exactly as without: the same
// scripts rendered both ways give the same samples, bit for bit. Each
// script leaves long silences between its notes, so that the chips fall
// idle, the resampler and the output stage run dry, and are woken again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string_view>

#include "core/base/IdleSkipping.h"
#include "core/plugin/ParameterTable.h"
#include "patch/VoiceParamDescriptors.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

constexpr double kRate = 48000.0;

int CommonParam(std::string_view key) {
  for (int row = 0; row < kCommonParamRows; ++row) {
    if (CommonParamTable[static_cast<std::size_t>(row)].key == key) return kOperatorParamRows * 4 + row;
  }
  ADD_FAILURE() << key;
  return 0;
}

int OperatorParam(int op, std::string_view key) {
  for (int row = 0; row < kOperatorParamRows; ++row) {
    if (OperatorParamTable[static_cast<std::size_t>(row)].key == key) return (op - 1) * kOperatorParamRows + row;
  }
  ADD_FAILURE() << key;
  return 0;
}

using Script = std::function<void(HeadlessHost&)>;

// Short notes, each followed by seconds of silence, at several polyphonies.
void NotesAndSilences(HeadlessHost& host) {
  int64_t frame = 0;
  for (int i = 0; i < 6; ++i) {
    host.AddParamChange(frame, param::kPolyphony, static_cast<double>(i % 4));
    for (int k = 0; k < 1 + i * 3; ++k) host.AddNoteOn(frame + 100 + 7 * k, 40 + 5 * k + i, 90);
    for (int k = 0; k < 1 + i * 3; ++k) host.AddNoteOff(frame + 9000 + 11 * k, 40 + 5 * k + i);
    frame += static_cast<int64_t>(kRate * (1.5 + 0.5 * i));
  }
}

// A voice with a software LFO (amplitude, noise wave; with pitch too when
// asked, which keeps silent chips moving their phases sample by sample) and
// slow releases; "Analog Out" switched off and on in the silences.
void LfoVoiceAndAnalogOut(HeadlessHost& host, bool pitch) {
  host.AddParamChange(0, CommonParam("lfo_wave"), 3);
  host.AddParamChange(0, CommonParam("lfo_speed"), 70);
  host.AddParamChange(0, CommonParam("lfo_pitch_mod_depth"), pitch ? 40 : 0);
  host.AddParamChange(0, CommonParam("pitch_mod_sensitivity"), pitch ? 3 : 0);
  host.AddParamChange(0, CommonParam("lfo_amp_mod_depth"), 60);
  host.AddParamChange(0, CommonParam("amp_mod_sensitivity"), 2);
  host.AddParamChange(0, OperatorParam(1, "amplitude_mod_enable"), 1);
  host.AddParamChange(0, OperatorParam(1, "release_rate"), 8);
  int64_t frame = 0;
  for (int i = 0; i < 5; ++i) {
    host.AddParamChange(frame, param::kAnalogOut, i % 2);
    host.AddNoteOn(frame + 300, 60 + i, 100);
    host.AddNoteOn(frame + 350, 67 + i, 80);
    host.AddNoteOff(frame + 20000, 60 + i);
    host.AddNoteOff(frame + 20000, 67 + i);
    frame += static_cast<int64_t>(kRate * 3);
  }
}

// Eight parts in Performance mode (chips in gain mode), chords with
// silences between them.
void PerformanceChords(HeadlessHost& host) {
  host.AddParamChange(0, param::kPolyphony, 3.0);
  host.Render(512);
  test::Publish(host.Plug(), test::EightPartPerformance(0));
  int64_t frame = host.Position() + 512;
  for (int i = 0; i < 4; ++i) {
    for (int channel = 0; channel < 8; ++channel) {
      host.AddNoteOn(frame + channel * 13, 48 + channel * 3 + i, 100, channel);
      host.AddNoteOff(frame + 15000 + channel * 13, 48 + channel * 3 + i, channel);
    }
    frame += static_cast<int64_t>(kRate * 2);
  }
}

// One note, then silence long enough for the DC blockers' tail to end in
// exact zeros, then another note.
void NoteAndLongSilence(HeadlessHost& host) {
  host.AddNoteOn(100, 57, 100);
  host.AddNoteOff(5000, 57);
  host.AddNoteOn(static_cast<int64_t>(kRate * 34), 64, 100);
}

// Notes through five effects (a hall with a short decay, a compressor, a
// short echo, a chorus and an EQ), whose tails ring out to exact zeros in
// the silences; the delay's time changes in the first silence.
void NotesThroughEffects(HeadlessHost& host) {
  constexpr int kTypes[] = {10, 8, 4, 1, 7};
  constexpr double kValues[5][8] = {{0.0, 0.1, 0.0, 0.5, 0.6, 0.6, 1.0, 0.5},
                                    {0.5, 0.5, 0.2, 0.3, 1.0, 0.0, 0.5, 0.0},
                                    {1.0, 0.3, 0.3, 0.0, 0.05, 0.5, 1.0, 0.4},
                                    {0.0, 0.0, 1.0, 0.5, 0.0, 0.0, 0.0, 0.0},
                                    {0.6, 0.5, 0.4, 0.5, 0.6, 0.5, 0.0, 0.0}};
  for (int slot = 0; slot < 5; ++slot) {
    for (int k = 0; k < 8; ++k) host.AddParamChange(0, param::EffectValueParam(slot, k), kValues[slot][k]);
    host.AddParamChange(0, param::EffectTypeParam(slot), kTypes[slot]);
  }
  host.AddNoteOn(100, 60, 100);
  host.AddNoteOn(130, 64, 90);
  host.AddNoteOff(20000, 60);
  host.AddNoteOff(20000, 64);
  host.AddParamChange(static_cast<int64_t>(kRate * 12), param::EffectValueParam(2, 2), 0.2);
  host.AddNoteOn(static_cast<int64_t>(kRate * 14), 67, 100);
  host.AddNoteOff(static_cast<int64_t>(kRate * 14) + 20000, 67);
}

struct Rendered {
  StereoBuffer audio;
  bool resamplerRanDry = false;  // at the end
  bool effectTailsEnded = false;  // every effect's, at the end
};

Rendered RenderScript(const Script& script, int block, double seconds, bool skipping) {
  SetIdleSkipping(skipping);
  auto host = test::MakeHost(kRate, block);
  script(*host);
  Rendered rendered;
  rendered.audio = host->Render(static_cast<int64_t>(kRate * seconds));
  rendered.resamplerRanDry = host->Plug().Resampler().HistorySilent();
  rendered.effectTailsEnded = true;
  for (int slot = 0; slot < dsp::EffectChain::kSlotCount; ++slot) {
    const dsp::EffectBase* effect = host->Plug().Effects().SlotAt(slot).active;
    if (effect != nullptr && !effect->TailEnded()) rendered.effectTailsEnded = false;
  }
  SetIdleSkipping(true);
  return rendered;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(IdleSkipRender, ScriptsSoundTheSameWithAndWithoutSkipping) {
  struct Case {
    const char* name;
    Script script;
    int block;
    double seconds;
    bool fallsIdle = true;
  };
  const Case cases[] = {
      {"notes and silences", NotesAndSilences, 64, 16.0},
      {"notes and silences, uneven blocks", NotesAndSilences, 437, 16.0},
      {"LFO voice and Analog Out", [](HeadlessHost& host) { LfoVoiceAndAnalogOut(host, false); }, 64, 16.0},
      {"LFO voice with pitch", [](HeadlessHost& host) { LfoVoiceAndAnalogOut(host, true); }, 64, 16.0, false},
      {"Performance chords", PerformanceChords, 128, 12.0},
      {"note and a long silence", NoteAndLongSilence, 64, 35.0, false},
      {"notes through five effects", NotesThroughEffects, 64, 28.0},
  };
  for (const Case& c : cases) {
    const Rendered skipped = RenderScript(c.script, c.block, c.seconds, true);
    const Rendered full = RenderScript(c.script, c.block, c.seconds, false);
    ASSERT_EQ(skipped.audio.Frames(), full.audio.Frames()) << c.name;
    std::size_t silent = 0;
    for (std::size_t i = 0; i < full.audio.Frames(); ++i) {
      ASSERT_TRUE(SameBits(skipped.audio.left[i], full.audio.left[i])) << c.name << " frame " << i;
      ASSERT_TRUE(SameBits(skipped.audio.right[i], full.audio.right[i])) << c.name << " frame " << i;
      silent += full.audio.left[i] == 0.0 && full.audio.right[i] == 0.0 ? 1 : 0;
    }
    // The material sounds, and the skipping way was taken: the chips fell
    // idle and fed the resampler silence until its history ran dry (unless
    // the script ends on a note), the effects' tails ended, and after a
    // long silence the output was exactly 0.
    EXPECT_GT(test::Peak(full.audio), 0.01) << c.name;
    EXPECT_EQ(skipped.resamplerRanDry, c.fallsIdle) << c.name;
    EXPECT_TRUE(skipped.effectTailsEnded) << c.name;
    if (c.seconds > 30.0) {
      EXPECT_GT(silent, full.audio.Frames() / 10) << c.name;
    }
  }
}

}  // namespace
}  // namespace tarn
