// Rendering must not allocate: the global allocation functions of this test
// program count calls while a counting scope is alive.
#include <gtest/gtest.h>

#include <vector>

#include "core/engine/SingleEngine.h"
#include "tests/engine/SingleEngineTestUtil.h"
#include "tests/support/CountingAllocator.h"

namespace tarn {
namespace {

using namespace tarn::test;

TEST(SingleEngineAllocationTest, RenderingHeldNotesAndPlayingDoesNotAllocate) {
  SingleEngine engine;
  engine.SetVoiceCount(32);
  SetCommon(engine, kLfoWave, kLfoWaveSampleAndHold);
  SetCommon(engine, kLfoSpeed, 60);
  SetCommon(engine, kLfoDelay, 30);
  SetCommon(engine, kLfoPitchModDepth, 50);
  SetCommon(engine, kPitchModSensitivity, 3);
  SetCommon(engine, kPortamentoTime, 20);
  std::vector<float> left(64), right(64);
  engine.Render(left.data(), right.data(), 64);  // process-wide tables are built on first use

  long allocations = 0;
  {
    CountAllocations counter;
    for (int k = 0; k < 32; ++k) engine.NoteOn(40 + k, 100);
    for (int block = 0; block < 900; ++block) {  // about one second
      if (block == 300) {
        engine.SetModWheel(0.7);
        engine.SetPitchBend(-0.5);
        engine.SetVoiceParam(OperatorParamIndex(1, kOpOutputLevel), 90);
        engine.NoteOff(45);
        engine.NoteOn(90, 64);
        // A key struck twice under the pedal, and a note as short as a
        // drum pad's hit.
        engine.SetSustain(true);
        for (int strike = 0; strike < 2; ++strike) {
          engine.NoteOn(72, 100);
          engine.NoteOff(72);
        }
        engine.SetSustain(false);
        engine.NoteOn(84, 100);
        engine.NoteOff(84);
      }
      if (block == 600) engine.AllNotesOff();
      engine.Render(left.data(), right.data(), 64);
    }
    allocations = counter.Count();
  }
  EXPECT_EQ(allocations, 0);

  // The counter does count: a vector allocates.
  long probeAllocations = 0;
  {
    CountAllocations counter;
    std::vector<int> probe(10);
    probeAllocations = counter.Count();
  }
  EXPECT_GE(probeAllocations, 1);
}

}  // namespace
}  // namespace tarn
