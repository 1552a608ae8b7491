// What an effect slot keeps resident: only the lines that ran, and a
// reverb's lines no longer once the slot shows another type and the UI side
// has released them; the reverb shown again sounds as a fresh one.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/EffectChain.h"
#include "tests/dsp/ResidentMemory.h"

namespace tarn::dsp {
namespace {

using testing::ResidentBytes;

constexpr int kReverb = 10;
constexpr int kDelay = 4;

std::size_t ResidentReverb(const EffectChain& chain, int slot) {
  const EffectBase* reverb = chain.SlotAt(slot).EffectForType(kReverb);
  return ResidentBytes(reverb, sizeof(Reverb));
}

double Input(int i) { return 0.5 * std::sin(0.05 * i) + (i % 1000 == 0 ? 0.8 : 0.0); }

void Render(EffectChain& chain, std::vector<double>& left, std::vector<double>& right, int first) {
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = Input(first + static_cast<int>(i));
  chain.ProcessBlock(left.data(), right.data(), static_cast<int>(left.size()));
}

TEST(EffectMemoryTest, OnlyALineThatRanIsResidentAndAHiddenReverbGivesItsBack) {
  auto chain = std::make_unique<EffectChain>();
  chain->PrepareAll(48000.0);
  constexpr std::size_t kMegabyte = 1 << 20;
  // Eight megabytes of reverb per slot, none of it written yet.
  ASSERT_GT(sizeof(Reverb), 6 * kMegabyte);
  for (int s = 0; s < EffectChain::kSlotCount; ++s) EXPECT_LT(ResidentReverb(*chain, s), kMegabyte / 4) << s;

  chain->SetType(0, kReverb);
  chain->SetSlotParams(0, {0.0, 0.5, 0.9, 0.3, 0.8, 0.7, 0.5, 0.5});
  std::vector<double> left(48000), right(48000);
  Render(*chain, left, right, 0);
  EXPECT_GT(ResidentReverb(*chain, 0), kMegabyte);
  EXPECT_LT(ResidentReverb(*chain, 1), kMegabyte / 4);

  // Shown, it keeps its memory; hidden, the next release gives it back.
  chain->ReleaseHiddenMemory();
  EXPECT_GT(ResidentReverb(*chain, 0), kMegabyte);
  chain->SetType(0, kDelay);
  chain->ReleaseHiddenMemory();
  EXPECT_LT(ResidentReverb(*chain, 0), kMegabyte / 4);
}

TEST(EffectMemoryTest, AReverbShownAgainAfterItsReleaseSoundsAsAFreshOne) {
  auto chain = std::make_unique<EffectChain>();
  auto fresh = std::make_unique<EffectChain>();
  // The plate: its reset clears all it holds, so reset sounds as fresh.
  const std::array<double, 8> values = {0.5, 0.0, 0.8, 0.2, 0.9, 0.8, 0.6, 0.7};
  for (EffectChain* c : {chain.get(), fresh.get()}) {
    c->PrepareAll(48000.0);
    c->SetType(2, kReverb);
    c->SetSlotParams(2, values);
  }
  std::vector<double> left(24000), right(24000), expectedL(24000), expectedR(24000);
  Render(*chain, left, right, 0);
  chain->SetType(2, 0);
  chain->ReleaseHiddenMemory();
  // As the hand-over shows a type: the instance is reset.
  chain->SetType(2, kReverb);
  chain->SlotAt(2).ResetActive();
  Render(*chain, left, right, 500);
  Render(*fresh, expectedL, expectedR, 500);
  EXPECT_EQ(std::memcmp(left.data(), expectedL.data(), left.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(right.data(), expectedR.data(), right.size() * sizeof(double)), 0);
}

// The audio thread flips a slot between reverb and delay every few blocks
// while the UI side releases all the time. A slot that finds its reverb
// being released waits (audio passes unchanged) and takes it up reset; the
// reverb never runs on memory released under it: after the last flip it
// sounds exactly as a fresh one.
TEST(EffectMemoryTest, ReleasingWhileTheAudioThreadFlipsTypesNeverLosesWhatPlays) {
  auto chain = std::make_unique<EffectChain>();
  chain->PrepareAll(48000.0);
  const std::array<double, 8> values = {0.5, 0.2, 0.8, 0.2, 0.9, 0.8, 0.6, 0.7};  // plate
  std::atomic<bool> done{false};
  std::atomic<long> releases{0};
  std::thread ui([&] {
    while (!done.load(std::memory_order_acquire)) {
      chain->ReleaseHiddenMemory();
      releases.fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::vector<double> left(64), right(64);
  for (int block = 0; block < 3000; ++block) {
    if (block % 3 == 0) {
      chain->SetType(0, block % 2 == 0 ? kReverb : kDelay);
      chain->SlotAt(0).ResetActive();
      chain->SetSlotParams(0, values);
    }
    chain->TakeUpWaitingSlots();
    Render(*chain, left, right, block * 64);
    for (double x : left) ASSERT_TRUE(std::isfinite(x));
  }
  while (releases.load(std::memory_order_relaxed) < 10) std::this_thread::yield();
  // The last flip shows the reverb; once the slot has it (a release under
  // way may hold it up while the UI thread is descheduled), it must sound
  // as a fresh one.
  chain->SetType(0, kReverb);
  chain->SlotAt(0).ResetActive();
  chain->SetSlotParams(0, values);
  while (chain->SlotAt(0).Waiting()) {
    chain->TakeUpWaitingSlots();
    std::this_thread::yield();
  }
  std::vector<double> outL(6400);
  for (int start = 0; start < 6400; start += 64) {
    std::vector<double> l(64), r(64);
    Render(*chain, l, r, start);
    std::copy(l.begin(), l.end(), outL.begin() + start);
  }
  done.store(true, std::memory_order_release);
  ui.join();

  auto fresh = std::make_unique<EffectChain>();
  fresh->PrepareAll(48000.0);
  fresh->SetType(0, kReverb);
  fresh->SetSlotParams(0, values);
  std::vector<double> expectedL(6400), expectedR(6400);
  Render(*fresh, expectedL, expectedR, 0);
  EXPECT_EQ(std::memcmp(outL.data(), expectedL.data(), expectedL.size() * sizeof(double)), 0);
}

}  // namespace
}  // namespace tarn::dsp
