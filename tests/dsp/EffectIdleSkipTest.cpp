// An effect whose tail has ended is skipped while its input is silent, and
// the chain sounds exactly as without skipping: the same input through the
// same chain both ways gives the same samples, bit for bit. Each script
// plays a burst, lets the tails ring out, changes a setting in the silence
// (a crossfade, an LFO or a clock that must run on), plays a second burst
// and rings out again; the blocks are processed under flush-to-zero, as the
// render loop does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "core/base/IdleSkipping.h"
#include "dsp/EffectChain.h"

namespace tarn::dsp {
namespace {

constexpr double kRate = 48000.0;

// Flush-to-zero and denormals-are-zero while it lives, as in the render
// loop (the tails end in exact zeros the same way).
class DenormalsOff {
 public:
#if defined(__SSE__) || defined(__x86_64__)
  DenormalsOff() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); }
  ~DenormalsOff() { _mm_setcsr(mSaved); }

 private:
  unsigned mSaved;
#endif
};

struct SlotSetup {
  int type;
  std::array<double, 8> values;
};

struct Change {
  int slot;
  int index;
  double value;
};

struct Case {
  const char* name;
  std::vector<SlotSetup> slots;
  double ringOut;  // seconds of silence after each burst
  Change change;   // made in the first silence, once the tails have ended
};

// A loud burst: two sines and clicks, different on each side.
double Burst(int channel, int i) {
  const double t = i + 23.0 * channel;
  return 0.5 * std::sin(0.027 * t) + 0.3 * std::sin(0.41 * t + channel) + (i % 613 == 0 ? 0.8 : 0.0);
}

// A chain whose slots are set up as in the case.
std::unique_ptr<EffectChain> Chain(const Case& c) {
  auto chain = std::make_unique<EffectChain>();
  chain->PrepareAll(kRate);
  for (int s = 0; s < static_cast<int>(c.slots.size()); ++s) {
    chain->SetType(s, c.slots[static_cast<std::size_t>(s)].type);
    chain->SetSlotParams(s, c.slots[static_cast<std::size_t>(s)].values);
  }
  chain->SetTempo(120.0);
  return chain;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Rendered {
  int firstDifference = -1;        // the first frame that differs, if any
  int skippedInFirstSilence = 0;   // blocks of silent input with every tail ended
  int skippedAtTheEnd = 0;
  double lastLeft = 0.0;           // the last frame (without skipping)
  double lastRight = 0.0;
};

// The case's script through two chains side by side, one skipping idle work
// and one not (the setting is read as a chain processes a block), compared
// block by block as they go.
Rendered RenderBothWays(const Case& c, int block) {
  const std::unique_ptr<EffectChain> skipping = Chain(c);
  const std::unique_ptr<EffectChain> full = Chain(c);

  const int burst1 = static_cast<int>(0.25 * kRate);
  const int ring = static_cast<int>(c.ringOut * kRate);
  const int changeAt = burst1 + ring;
  const int burst2 = changeAt + static_cast<int>(0.3 * kRate);
  const int burst2End = burst2 + static_cast<int>(0.1 * kRate);
  const int total = burst2End + ring;

  Rendered out;
  std::vector<double> skippedLeft(static_cast<std::size_t>(block));
  std::vector<double> skippedRight(static_cast<std::size_t>(block));
  std::vector<double> fullLeft(static_cast<std::size_t>(block));
  std::vector<double> fullRight(static_cast<std::size_t>(block));
  DenormalsOff denormals;
  bool changed = false;
  for (int start = 0; start < total; start += block) {
    const int n = std::min(block, total - start);
    if (!changed && start >= changeAt) {
      skipping->SetParam(c.change.slot, c.change.index, c.change.value);
      full->SetParam(c.change.slot, c.change.index, c.change.value);
      changed = true;
    }
    bool silent = true;
    for (int i = 0; i < n; ++i) {
      const int frame = start + i;
      const bool sounding = frame < burst1 || (frame >= burst2 && frame < burst2End);
      const auto at = static_cast<std::size_t>(i);
      skippedLeft[at] = fullLeft[at] = sounding ? Burst(0, frame) : 0.0;
      skippedRight[at] = fullRight[at] = sounding ? Burst(1, frame) : 0.0;
      silent = silent && !sounding;
    }
    bool ended = silent;
    for (int s = 0; s < EffectChain::kSlotCount; ++s) {
      const EffectBase* effect = skipping->SlotAt(s).active;
      ended = ended && (effect == nullptr || effect->TailEnded());
    }
    if (ended && start < changeAt) ++out.skippedInFirstSilence;
    if (ended && start >= burst2End) ++out.skippedAtTheEnd;
    SetIdleSkipping(true);
    skipping->ProcessBlock(skippedLeft.data(), skippedRight.data(), n);
    SetIdleSkipping(false);
    full->ProcessBlock(fullLeft.data(), fullRight.data(), n);
    for (int i = 0; i < n; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (!SameBits(skippedLeft[at], fullLeft[at]) || !SameBits(skippedRight[at], fullRight[at])) {
        out.firstDifference = start + i;
        SetIdleSkipping(true);
        return out;
      }
    }
    out.lastLeft = fullLeft[static_cast<std::size_t>(n - 1)];
    out.lastRight = fullRight[static_cast<std::size_t>(n - 1)];
  }
  SetIdleSkipping(true);
  return out;
}

// Types: 1 synth chorus, 2 studio chorus, 3 digital chorus, 4 delay,
// 5 phaser, 6 flanger, 7 EQ, 8 compressor, 9 distortion, 10 reverb,
// 11 pitch chorus, 12 arpeggiator. Reverbs with a short decay, loops with
// little feedback, so that the tails end within seconds (the studio
// chorus's compander envelope takes a minute to reach exact zero).
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"synth chorus", {{1, {1.0, 0.5, 0.8, 0.7, 0, 0, 0, 0}}}, 1.0, {0, 1, 1.0}},
      {"studio chorus", {{2, {0.4, 0.7, 0, 0, 0, 0, 0, 0}}}, 75.0, {0, 0, 1.0}},
      {"digital chorus", {{3, {0.5, 0.4, 0.8, 0.1, 0.6, 0.4, 0.5, 0}}}, 3.5, {0, 5, 1.0}},
      {"delay, free, ping-pong", {{4, {1.0, 0.3, 0.3, 1.0, 0.05, 0.6, 1.2, 0.5}}}, 5.5, {0, 2, 0.2}},
      {"delay, synced", {{4, {0.0, 0.4, 0.3, 0.0, 0.0, 0.6, 1.0, 0.5}}}, 3.0, {0, 1, 0.1}},
      {"phaser", {{5, {0.5, 0.7, 0.3, 1.0, 0.4, 0.0, 0.6, 0.5}}}, 4.5, {0, 5, 1.0}},
      {"flanger", {{6, {0.4, 0.5, 0.3, 0.4, 0.0, 0.6, 1.0, 1.0}}}, 2.5, {0, 4, 1.0}},
      {"EQ", {{7, {0.8, 0.3, 0.2, 0.5, 0.9, 0.4, 0, 0}}}, 0.5, {0, 2, 1.0}},
      {"compressor, FET", {{8, {0.6, 0.6, 0.3, 0.3, 0.8, 0.67, 0.4, 0}}}, 2.0, {0, 0, 0.2}},
      {"distortion", {{9, {0.25, 0.6, 0.5, 0.7, 0, 0, 0, 0}}}, 0.2, {0, 0, 0.0}},
      {"reverb, hall to plate", {{10, {0.0, 0.2, 0.0, 0.5, 0.7, 0.6, 1.2, 0.5}}}, 8.0, {0, 0, 0.5}},
      {"reverb, plate to room", {{10, {0.5, 0.0, 0.1, 0.3, 0.9, 0.8, 0.6, 0.7}}}, 8.0, {0, 0, 1.0}},
      {"reverb, room to hall", {{10, {1.0, 0.5, 0.0, 0.6, 0.5, 0.4, 1.0, 0.4}}}, 8.0, {0, 0, 0.0}},
      {"pitch chorus", {{11, {0.6, 0.4, 0.1, 0.3, 0.5, 0.5, 0.0, 0.6}}}, 2.5, {0, 3, 0.9}},
      {"arpeggiator", {{12, {0, 0, 0, 0, 0, 0, 0, 0}}}, 0.2, {0, 0, 0.5}},
      {"five in a chain",
       {{10, {0.5, 0.1, 0.0, 0.5, 0.5, 0.5, 1.0, 0.5}},
        {8, {0.5, 0.5, 0.2, 0.3, 1.0, 0.0, 0.5, 0}},
        {4, {1.0, 0.3, 0.25, 0.0, 0.05, 0.5, 1.0, 0.4}},
        {1, {0.0, 0.0, 1.0, 0.5, 0, 0, 0, 0}},
        {7, {0.6, 0.5, 0.4, 0.5, 0.6, 0.5, 0, 0}}},
       10.5,
       {0, 0, 1.0}},
  };
  return cases;
}

// Each case at each block size is a test of its own, which the test runner
// runs beside the others: the studio chorus alone rings out for two and a
// half minutes of audio, rendered both ways.
class EffectIdleSkip : public ::testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(EffectIdleSkip, ChainSoundsTheSameWithAndWithoutSkipping) {
  const Case& c = Cases()[std::get<0>(GetParam())];
  const int block = std::get<1>(GetParam());
  const Rendered rendered = RenderBothWays(c, block);
  EXPECT_EQ(rendered.firstDifference, -1) << c.name << ", block " << block << ": the first frame that differs";
  if (rendered.firstDifference >= 0) return;
  // The skipping way was taken in both silences, and the second silence
  // ends in exact zeros.
  EXPECT_GT(rendered.skippedInFirstSilence, 0) << c.name << ", block " << block;
  EXPECT_GT(rendered.skippedAtTheEnd, 0) << c.name << ", block " << block;
  EXPECT_EQ(rendered.lastLeft, 0.0) << c.name;
  EXPECT_EQ(rendered.lastRight, 0.0) << c.name;
}

// "StudioChorusInBlocksOf64": the case's words, each begun with a capital.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<std::size_t, int>>& info) {
  std::string name;
  bool wordStart = true;
  for (const char ch : std::string(Cases()[std::get<0>(info.param)].name)) {
    if (std::isalnum(static_cast<unsigned char>(ch)) == 0) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
    wordStart = false;
  }
  return name + "InBlocksOf" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectIdleSkip,
                         ::testing::Combine(::testing::Range<std::size_t>(0, Cases().size()),
                                            ::testing::Values(64, 37)),
                         CaseName);

}  // namespace
}  // namespace tarn::dsp
