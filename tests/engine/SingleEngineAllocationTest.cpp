// Rendering must not allocate: the global allocation functions of this test
// program count calls while a flag is set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/engine/SingleEngine.h"
#include "tests/engine/SingleEngineTestUtil.h"

namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<int> gAllocations{0};

// Kept out of line so that the compiler does not pair a free() it sees
// inlined at a call site with the new-expression there.
[[gnu::noinline]] void ReleaseBlock(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { ReleaseBlock(p); }
void operator delete(void* p, std::size_t) noexcept { ReleaseBlock(p); }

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

  gAllocations = 0;
  gCountAllocations = true;
  for (int k = 0; k < 32; ++k) engine.NoteOn(40 + k, 100);
  for (int block = 0; block < 900; ++block) {  // about one second
    if (block == 300) {
      engine.SetModWheel(0.7);
      engine.SetPitchBend(-0.5);
      engine.SetVoiceParam(OperatorParamIndex(1, kOpOutputLevel), 90);
      engine.NoteOff(45);
      engine.NoteOn(90, 64);
    }
    if (block == 600) engine.AllNotesOff();
    engine.Render(left.data(), right.data(), 64);
  }
  gCountAllocations = false;
  EXPECT_EQ(gAllocations.load(), 0);

  // The counter does count: a vector allocates.
  gCountAllocations = true;
  std::vector<int> probe(10);
  gCountAllocations = false;
  EXPECT_GE(gAllocations.load(), 1);
}

}  // namespace
}  // namespace tarn
