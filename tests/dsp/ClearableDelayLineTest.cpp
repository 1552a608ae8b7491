// A cleared line sounds as a fresh one whatever it held: silence where
// nothing was written since, and the same samples, bit for bit, as a line
// that never held anything; and a reset of the effects built on such lines
// touches none of their memory, so it costs the same whatever their length.
#include "dsp/ClearableDelayLine.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dsp/Delay.h"
#include "dsp/DigitalChorus.h"
#include "dsp/Flanger.h"
#include "dsp/PitchChorus.h"
#include "dsp/Reverb.h"
#include "dsp/StudioChorus.h"
#include "dsp/SynthChorus.h"
#include "tests/dsp/ResidentMemory.h"

namespace tarn::dsp {
namespace {

using testing::ResidentBytes;

constexpr int kLength = 4096;

double Sample(int n) { return 0.25 + 0.001 * n; }

// Reads at a spread of delays, fractional ones included, both readers.
template <typename Line>
std::vector<double> ReadAll(const Line& line) {
  std::vector<double> out;
  for (double delay = 0.0; delay < kLength + 3.0; delay += 7.375) {
    out.push_back(line.ReadLinear(delay));
    out.push_back(line.ReadCatmullRom(delay));
  }
  return out;
}

template <typename Line>
void CheckClearedLineSoundsFresh(Line& used, Line& fresh, const char* name) {
  const int before[] = {0, 5, kLength - 1, kLength + 700, 3 * kLength};
  const int after[] = {0, 1, 3, 100, kLength - 2, kLength + 5};
  for (const int b : before) {
    for (const int a : after) {
      SCOPED_TRACE(::testing::Message() << name << ": " << b << " writes before the clear, " << a << " after");
      for (int n = 0; n < b; ++n) {
        used.Write(-9.0 - n);
        used.Advance();
      }
      used.Clear();
      fresh.Clear();
      if (a == 0) {
        for (const double read : ReadAll(used)) ASSERT_EQ(read, 0.0);
      }
      for (int n = 0; n < a; ++n) {
        used.Write(Sample(n));
        fresh.Write(Sample(n));
        used.Advance();
        fresh.Advance();
      }
      ASSERT_EQ(used.WriteIndex(), fresh.WriteIndex());
      ASSERT_EQ(ReadAll(used), ReadAll(fresh));
      // Exact values: the newest sample one delay back, and zeros beyond
      // what was written.
      if (a >= 1) {
        EXPECT_EQ(used.ReadLinear(1.0), Sample(a - 1));
      }
      if (a < kLength) {
        EXPECT_EQ(used.ReadLinear(a + 1.0), 0.0);
      }
    }
  }
}

TEST(ClearableDelayLineTest, AClearedLineReadsAsAFreshOne) {
  ClearableDelayLine used;
  ClearableDelayLine fresh;
  used.Resize(kLength);
  fresh.Resize(kLength);
  CheckClearedLineSoundsFresh(used, fresh, "sized");
  auto fixedUsed = std::make_unique<FixedClearableDelayLine<kLength>>();
  auto fixedFresh = std::make_unique<FixedClearableDelayLine<kLength>>();
  CheckClearedLineSoundsFresh(*fixedUsed, *fixedFresh, "fixed");
}

struct LineTouch {
  std::size_t bytes;     // of the effect's lines
  std::size_t resident;  // of those, after the resets
};

// The effect's lines placed in fresh pages, so that what is resident is
// what the resets touched.
template <typename Effect>
LineTouch LinesTouchedByResets() {
  auto effect = std::make_unique<Effect>();
  effect->Prepare(96000.0);
  LinePlacer counter;
  effect->PlaceLines(counter);
  const std::size_t bytes = counter.Taken() * sizeof(double);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return {bytes, bytes};
  LinePlacer placer(static_cast<double*>(memory));
  effect->PlaceLines(placer);
  for (int i = 0; i < 3; ++i) effect->Reset();
  const std::size_t resident = ResidentBytes(memory, bytes);
  effect.reset();
  munmap(memory, bytes);
  return {bytes, resident};
}

TEST(ClearableDelayLineTest, ResetsOfTheEffectsTouchNoneOfTheirLines) {
  // A cleared line is never zeroed: resetting an effect leaves its lines
  // out of resident memory.
  const std::pair<const char*, LineTouch> cases[] = {
      {"Flanger", LinesTouchedByResets<Flanger>()},
      {"DigitalChorus", LinesTouchedByResets<DigitalChorus>()},
      {"StudioChorus", LinesTouchedByResets<StudioChorus>()},
      {"SynthChorus", LinesTouchedByResets<SynthChorus>()},
      {"Delay", LinesTouchedByResets<Delay>()},
      {"PitchChorus", LinesTouchedByResets<PitchChorus>()},
      {"Reverb", LinesTouchedByResets<Reverb>()},
  };
  for (const auto& [name, touch] : cases) {
    EXPECT_GE(touch.bytes, 64u * 1024u) << name;
    EXPECT_EQ(touch.resident, 0u) << name << " of " << touch.bytes << " bytes";
  }
}

}  // namespace
}  // namespace tarn::dsp
