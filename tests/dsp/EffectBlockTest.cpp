// A block of frames through ProcessBlock gives, bit for bit, what the same
// frames give through Process one by one, for every effect type, whatever
// the block lengths and with settings changed between blocks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/base/AvxForms.h"
#include "dsp/EffectChain.h"

namespace tarn::dsp {
namespace {

template <int Type>
std::unique_ptr<EffectBase> MakeOfType() {
  return std::make_unique<typename EffectClassOf<static_cast<EffectType>(Type)>::Class>();
}

std::unique_ptr<EffectBase> MakeEffect(int type) {
  using Maker = std::unique_ptr<EffectBase> (*)();
  static constexpr std::array<Maker, 12> kMakers = {MakeOfType<1>, MakeOfType<2>,  MakeOfType<3>,  MakeOfType<4>,
                                                    MakeOfType<5>, MakeOfType<6>,  MakeOfType<7>,  MakeOfType<8>,
                                                    MakeOfType<9>, MakeOfType<10>, MakeOfType<11>, MakeOfType<12>};
  return kMakers[static_cast<std::size_t>(type - 1)]();
}

// Two instances of one type with the same settings and the same state.
struct Pair {
  std::unique_ptr<EffectBase> frameByFrame;
  std::unique_ptr<EffectBase> inBlocks;
  EffectBase* Frame() const { return frameByFrame.get(); }
  EffectBase* Block() const { return inBlocks.get(); }
};

Pair MakePair(int type, const std::array<double, 8>& values, double rate) {
  Pair pair{MakeEffect(type), MakeEffect(type)};
  for (EffectBase* effect : {pair.Frame(), pair.Block()}) {
    effect->Prepare(rate);
    for (int k = 0; k < 8; ++k) effect->SetParam(k, values[static_cast<std::size_t>(k)]);
    effect->SetTempo(123.0);
  }
  return pair;
}

// A loud, busy signal with a silent stretch in it, so that tails and
// detectors run through both loud and quiet passages.
double Input(int channel, int i) {
  if (i >= 3000 && i < 5000) return 0.0;
  const double t = i + 17.0 * channel;
  return 0.6 * std::sin(0.031 * t) + 0.3 * std::sin(0.37 * t + channel) + (i % 997 == 0 ? 0.9 : 0.0);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(EffectBlockTest, BlocksMatchFrameByFrameForEveryType) {
  constexpr int kFrames = 9000;
  // Block lengths in turn: one frame, odd lengths, the reverb's pass length
  // and more than it.
  const int lengths[] = {1, 7, 64, 65, 200, 333, 4096};
  struct Case {
    int type;
    std::array<double, 8> values;
    int paramAt;  // a value changed at the first block boundary after this
    int param;
    double value;
  };
  const Case cases[] = {
      {1, {0.3, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 0, 0.9},
      {2, {0.3, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 1, 0.1},
      {3, {0.3, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 2, 0.9},
      {4, {0.3, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 0, 0.05},
      {5, {0.3, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 3, 0.2},
      {6, {0.3, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 1, 0.8},
      {7, {0.8, 0.2, 0.6, 0.3, 0.5, 0.7, 0.5, 0.5}, 4000, 0, 0.1},
      {8, {0.5, 0.6, 0.1, 0.3, 0.8, 0.0, 0.5, 0.5}, 4000, 5, 0.34},   // clean, then opto
      {8, {0.7, 0.9, 0.0, 0.1, 1.0, 0.67, 0.0, 0.5}, 4000, 5, 1.0},   // FET, then vari-mu
      {9, {0.7, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 0, 0.2},
      {10, {0.0, 0.1, 0.5, 0.4, 0.7, 0.8, 0.6, 0.5}, 4000, 0, 0.5},   // hall, crossfade to plate
      {10, {1.0, 0.0, 0.2, 0.0, 0.3, 0.5, 1.0, 0.7}, 4030, 0, 0.0},   // room, crossfade to hall
      {10, {0.0, 0.1, 0.5, 0.4, 0.7, 0.8, 0.6, 0.5}, 8500, 1, 0.3},   // hall long enough to fill its lines
      {11, {0.3, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 0, 0.8},
      {12, {0.3, 0.6, 0.5, 0.4, 0.7, 0.5, 0.5, 0.5}, 4000, 0, 0.8},
  };
  // Where the processor has AVX, some block loops run their AVX form; the
  // plain forms are checked too, with the AVX forms turned off.
  for (const bool avxAllowed : {true, false}) {
    for (const Case& c : cases) {
      for (double rate : {44100.0, 96000.0}) {
        SetAvxFormsAllowed(avxAllowed);
        Pair pair = MakePair(c.type, c.values, rate);
        SetAvxFormsAllowed(true);
        std::vector<double> expectedL(kFrames), expectedR(kFrames), actualL(kFrames), actualR(kFrames);
        for (int i = 0; i < kFrames; ++i) {
          expectedL[i] = actualL[i] = Input(0, i);
          expectedR[i] = actualR[i] = Input(1, i);
        }
        bool changed = false;
        int start = 0;
        for (int b = 0; start < kFrames; ++b) {
          if (!changed && start >= c.paramAt) {
            pair.Frame()->SetParam(c.param, c.value);
            pair.Block()->SetParam(c.param, c.value);
            changed = true;
          }
          const int n = std::min(lengths[b % std::size(lengths)], kFrames - start);
          for (int i = start; i < start + n; ++i) pair.Frame()->Process(&expectedL[i], &expectedR[i]);
          pair.Block()->ProcessBlock(actualL.data() + start, actualR.data() + start, n);
          start += n;
        }
        int mismatches = 0;
        for (int i = 0; i < kFrames; ++i) {
          if (!SameBits(expectedL[i], actualL[i]) || !SameBits(expectedR[i], actualR[i])) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "type " << c.type << " p" << c.param << " at " << rate << ", AVX allowed "
                                 << avxAllowed;
      }
    }
  }
}

// The chain's block runs the whole block through each slot in turn, with
// the same result as every frame through all five slots.
TEST(EffectBlockTest, ChainBlockMatchesChainFrameByFrame) {
  auto frameByFrame = std::make_unique<EffectChain>();
  auto inBlocks = std::make_unique<EffectChain>();
  const int types[] = {10, 4, 8, 12, 7};
  for (EffectChain* chain : {frameByFrame.get(), inBlocks.get()}) {
    for (int s = 0; s < EffectChain::kSlotCount; ++s) chain->SetType(s, types[s]);
    chain->PrepareAll(48000.0);
    for (int s = 0; s < EffectChain::kSlotCount; ++s) chain->SetSlotParams(s, {0.5, 0.3, 0.6, 0.4, 0.5, 0.5, 0.5, 0.6});
    chain->SetBypass(4, true);
  }
  constexpr int kFrames = 6000;
  std::vector<double> expectedL(kFrames), expectedR(kFrames), actualL(kFrames), actualR(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    expectedL[i] = actualL[i] = Input(0, i);
    expectedR[i] = actualR[i] = Input(1, i);
  }
  for (int i = 0; i < kFrames; ++i) frameByFrame->Process(&expectedL[i], &expectedR[i]);
  for (int start = 0; start < kFrames; start += 96) {
    inBlocks->ProcessBlock(actualL.data() + start, actualR.data() + start, std::min(96, kFrames - start));
  }
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(SameBits(expectedL[i], actualL[i]) && SameBits(expectedR[i], actualR[i])) << "frame " << i;
  }
  EXPECT_NE(actualL[5000], Input(0, 5000));  // the effects did act
}

}  // namespace
}  // namespace tarn::dsp
