// Playing and rendering a Performance must not allocate: the global
// allocation functions of this test program count calls while a counting
// scope is alive. (A program of its own, since the Single engine's test
// program replaces the same functions.)
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/PerformanceQueuedEdits.h"
#include "core/engine/VoiceFields.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using test::Edit;
using namespace tarn::voice_row;

// Each of the eight parts gets its own receive channel plus LFO, delay and portamento settings
// before the run. Configure and a first Render run before the counting scope, so only the loop's
// blocks are counted.
TEST(PerformanceAllocationTest, NotesEditsEchoesAndStrumsAllocateNothing) {
  auto perf = std::make_unique<Performance>();
  for (int p = 0; p < 8; ++p) {
    PerformancePart& part = perf->common.parts[static_cast<std::size_t>(p)];
    part.maxNotes = 4;
    part.receiveChannel = static_cast<uint8_t>(p);
    part.lfoSelect = static_cast<uint8_t>(p % 4);
    VoiceParams& voice = perf->partVoices[static_cast<std::size_t>(p)];
    voice.values[static_cast<std::size_t>(CommonParamIndex(kLfoSpeed))] = 60 + p;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kLfoPitchModDepth))] = 40;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kPitchModSensitivity))] = 4;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kLfoDelay))] = 20;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kPortamentoTime))] = 30;
  }
  perf->lfoOwn = {false, false, true, true, false, false, false, false};
  perf->common.effectSelect = 1;
  perf->effectData.delayTime = 2;
  perf->effectData.delayFeedback = 3;
  perf->effectData.chordNotes[0] = {24, 28, 31, 36};
  auto engine = std::make_unique<PerformanceEngine>();
  engine->Reset();
  engine->SetChipCount(4);
  engine->Reset();
  ASSERT_TRUE(engine->Configure(*perf));
  std::vector<float> left(64), right(64);
  engine->Render(left.data(), right.data(), 64);

  // The count is read inside the block, before the counter is destroyed, and checked after it.
  long allocations = 0;
  {
    test::CountAllocations counter;
    // Every 20 blocks all eight channels key a note and release it 10 blocks later. At block 15 of
    // each cycle they play a note on and off within the same block, and the key rises by one per
    // cycle and wraps after 24.
    for (int block = 0; block < 900; ++block) {  // about one second
      if (block % 20 == 0) {
        for (int c = 0; c < 8; ++c) engine->NoteOn(c, 48 + (block / 20) % 24 + c, 100);
      }
      if (block % 20 == 10) {
        for (int c = 0; c < 8; ++c) engine->NoteOff(c, 48 + (block / 20) % 24 + c);
      }
      if (block % 20 == 15) {  // notes as short as a drum pad's hit
        for (int c = 0; c < 8; ++c) {
          engine->NoteOn(c, 84 + c, 100);
          engine->NoteOff(c, 84 + c);
        }
      }
      // Mid-run edits arrive through the queued-edit path, followed by control change 1 on channel
      // index 1 and a pitch bend on channel index 2.
      if (block == 300) {
        ApplyQueuedEditOnAudio(Edit(PerformanceEditKind::EffectSelect, -1, -1, 3, 1), *perf, true, 1, *engine);
        ApplyQueuedEditOnAudio(Edit(PerformanceEditKind::Pan, 2, -1, 20, 1), *perf, true, 1, *engine);
        ApplyQueuedEditOnAudio(Edit(PerformanceEditKind::PartVoiceParam, 1, CommonParamIndex(kLfoWave), 3, 1), *perf,
                               true, 1, *engine);
        engine->HandleMidi(0xB1, 1, 100);
        engine->HandleMidi(0xE2, 0, 90);
      }
      // A second effect change and a max-notes change on part index 7 follow, then sustain pedal
      // on (controller 64 at 127) and all notes off (controller 123) on channel index 0.
      if (block == 600) {
        ApplyQueuedEditOnAudio(Edit(PerformanceEditKind::EffectSelect, -1, -1, 2, 1), *perf, true, 1, *engine);
        ApplyQueuedEditOnAudio(Edit(PerformanceEditKind::MaxNotes, 7, -1, 2, 1), *perf, true, 1, *engine);
        engine->HandleMidi(0xB0, 64, 127);
        engine->HandleMidi(0xB0, 123, 0);
      }
      engine->Render(left.data(), right.data(), 64);
    }
    allocations = counter.Count();
  }
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace tarn
