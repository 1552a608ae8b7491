// The memory of a slot's delay lines: one block shared by its twelve
// instances, sized for the rate and made resident by PrepareAll, so that
// running any type afterwards takes no page fault; and an instance shown
// again after another type wrote the shared memory sounds as a fresh one.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/EffectChain.h"
#include "tests/dsp/ResidentMemory.h"

namespace tarn::dsp {
namespace {

using testing::ResidentBytes;

constexpr int kDelay = static_cast<int>(EffectType::kDelay);
constexpr int kFlanger = static_cast<int>(EffectType::kFlanger);
constexpr int kReverb = static_cast<int>(EffectType::kReverb);
constexpr int kPitchChorus = static_cast<int>(EffectType::kPitchChorus);

// Long times everywhere (the Delay free at 2 s, the reverb's pre-delay at
// 200 ms), so that the lines are read far back. A reverb runs its plate,
// whose reset clears all it holds (the other cores' LFOs run on).
constexpr std::array<double, 8> kLongValues = {0.5, 1.0, 1.0, 0.0, 0.7, 0.8, 0.6, 0.7};

long ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

double Input(int i) { return 0.5 * std::sin(0.05 * i) + (i % 1000 == 0 ? 0.8 : 0.0); }

void Render(EffectChain& chain, std::vector<double>& left, std::vector<double>& right, int first) {
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = Input(first + static_cast<int>(i));
  chain.ProcessBlock(left.data(), right.data(), static_cast<int>(left.size()));
}

// As the chain's hand-over shows a type: switch, reset, the slot's values.
void Show(EffectChain& chain, int slot, int type, const std::array<double, 8>& values) {
  chain.SetType(slot, type);
  chain.SlotAt(slot).ResetActive();
  chain.SetSlotParams(slot, values);
}

TEST(EffectMemoryTest, EveryTypeRunsWithoutAPageFaultOncePrepared) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory is written on first use";
#endif
  for (const double rate : {48000.0, 192000.0}) {
    auto chain = std::make_unique<EffectChain>();
    chain->PrepareAll(rate);
    std::vector<double> left(64);
    std::vector<double> right(64);
    // The code of every type is read in first, in another slot: a page of
    // code read for the first time is the process's, not the slot's.
    for (int type = kFirstEffectType; type <= kLastEffectType; ++type) {
      Show(*chain, 1, type, kLongValues);
      Render(*chain, left, right, 0);
    }
    chain->SetType(1, 0);
    // Long enough for the Delay's 2.5 s line to wrap round.
    const int blocks = static_cast<int>(2.6 * rate) / 64;
    for (int type = kFirstEffectType; type <= kLastEffectType; ++type) {
      const long before = ThreadPageFaults();
      Show(*chain, 0, type, kLongValues);
      for (int b = 0; b < blocks; ++b) Render(*chain, left, right, b * 64);
      EXPECT_EQ(ThreadPageFaults() - before, 0) << "type " << type << " at " << rate;
    }
  }
}

TEST(EffectMemoryTest, ASlotHoldsTheMostOneTypeNeedsAtTheRateAllResident) {
  auto chain = std::make_unique<EffectChain>();
  // The Delay's two lines of 2.5 s are the most: 2 x 120000 samples at
  // 48 kHz, four times that at 192 kHz.
  for (const auto& [rate, samples] : {std::pair{48000.0, 240000}, std::pair{192000.0, 960000}}) {
    chain->PrepareAll(rate);
    for (int s = 0; s < EffectChain::kSlotCount; ++s) {
      const ResidentBlock& memory = chain->SlotAt(s).LineMemory();
      EXPECT_EQ(memory.Size(), samples * sizeof(double)) << rate;
      EXPECT_GE(ResidentBytes(memory.Data(), memory.Size()), memory.Size()) << rate;
    }
  }
}

TEST(EffectMemoryTest, AnInstanceShownAgainAfterAnotherTypeRanSoundsAsAFreshOne) {
  // Each pair: the first type runs, the second writes the slot's memory
  // over, the first is shown again and must sound as in a fresh chain.
  const std::pair<int, int> pairs[] = {{kReverb, kDelay}, {kDelay, kReverb}, {kPitchChorus, kFlanger}};
  for (const auto& [first, second] : pairs) {
    auto chain = std::make_unique<EffectChain>();
    auto fresh = std::make_unique<EffectChain>();
    chain->PrepareAll(48000.0);
    fresh->PrepareAll(48000.0);
    std::vector<double> left(48000), right(48000), expectedL(48000), expectedR(48000);
    Show(*chain, 2, first, kLongValues);
    Render(*chain, left, right, 0);
    Show(*chain, 2, second, kLongValues);
    Render(*chain, left, right, 700);
    Show(*chain, 2, first, kLongValues);
    Render(*chain, left, right, 500);
    Show(*fresh, 2, first, kLongValues);
    Render(*fresh, expectedL, expectedR, 500);
    EXPECT_EQ(std::memcmp(left.data(), expectedL.data(), left.size() * sizeof(double)), 0) << first;
    EXPECT_EQ(std::memcmp(right.data(), expectedR.data(), right.size() * sizeof(double)), 0) << first;
  }
}

}  // namespace
}  // namespace tarn::dsp
