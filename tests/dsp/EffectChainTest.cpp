/*
 * Tests BasicEffectChain with ProbeClassOf swapping every effect for a recording Probe, except
 * type 10, which stays a pass-through. Slots own one instance per type, process in slot order and
 * pass the signal through when Off, reserved or bypassed. Settings arrive either by direct setters
 * or via EffectChainHandover, whose ApplyPending applies queued posts to the chain.
 * PostEffectParam maps the plug-in's numbered parameters onto those posts, and a two-thread test
 * checks that no latest value is lost. A final test runs the real EffectChain and requires an idle
 * chain to be bit-transparent.
 */
#include "dsp/EffectChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/EffectChainHandover.h"
#include "dsp/EffectChainParams.h"
#include "framework/ParameterSet.h"

namespace tarn::dsp {
namespace {

// Records what the chain does to it. Process writes its type number into the
// sample (x 100 + type) so the order of the slots shows in the result.
class Probe : public EffectBase {
 public:
  void Reset() override { ++resets; }
  // Multiplying by 100 and adding the type shifts earlier slots left in decimal, so 1 through
  // types 1, 2, 3 gives 101, 10102, 1010203. The right side mirrors this with subtraction.
  void Process(double* left, double* right) override {
    *left = *left * 100.0 + type;
    *right = *right * 100.0 - type;
  }
  int type = 0;
  int resets = 0;
  int prepares = 0;
  std::vector<std::pair<int, double>> params;
  std::vector<double> tempos;

 protected:
  // Counts rate changes as prepares.
  void ApplySampleRate() override { ++prepares; }
  void ApplyParam(int index, double value) override { params.emplace_back(index, value); }
  void ApplyTempo(double bpm) override { tempos.push_back(bpm); }
};

template <EffectType Type>
class ProbeEffect final : public Probe {
 public:
  ProbeEffect() { type = static_cast<int>(Type); }
};

// Reverb's class is "not there yet": it stays a pass-through.
template <EffectType Type>
struct ProbeClassOf {
  using Class = ProbeEffect<Type>;
};
// Type 10 gets the pass-through class, so no Probe records anything for it.
template <>
struct ProbeClassOf<EffectType::kReverb> {
  using Class = PassThroughEffect;
};

using ProbeChain = BasicEffectChain<ProbeClassOf>;
using SlotValues = EffectChainHandover::SlotValues;

// Null when the type has no instance or its instance is not a Probe, e.g. type 10.
Probe* ProbeOf(ProbeChain& chain, int slot, int type) {
  return dynamic_cast<Probe*>(chain.SlotAt(slot).EffectForType(type));
}

class EffectChainTest : public ::testing::Test {
 protected:
  std::unique_ptr<ProbeChain> chain = std::make_unique<ProbeChain>();
  EffectChainHandover handover;
};

TEST_F(EffectChainTest, EachTypeHasItsOwnInstanceAndOffAndReservedHaveNone) {
  ProbeChain::Slot& slot = chain->SlotAt(0);
  // Off (0), reserved 13–16 and any other out-of-range number have no instance.
  for (int type : {0, 13, 14, 15, 16, 255, -1}) EXPECT_EQ(slot.EffectForType(type), nullptr) << type;
  std::vector<EffectBase*> seen;
  for (int type = 1; type <= 12; ++type) {
    EffectBase* effect = slot.EffectForType(type);
    ASSERT_NE(effect, nullptr) << type;
    if (type == 10) {
      EXPECT_NE(dynamic_cast<PassThroughEffect*>(effect), nullptr);
    } else {
      EXPECT_EQ(dynamic_cast<Probe*>(effect)->type, type);
    }
    // Each of types 1–12 has an instance distinct from every other type's in the slot.
    for (EffectBase* other : seen) EXPECT_NE(effect, other);
    seen.push_back(effect);
  }
  EXPECT_EQ(slot.EffectForType(12), &slot.Instance<EffectType::kArpeggiator>());
  // Another slot has instances of its own.
  EXPECT_NE(chain->SlotAt(1).EffectForType(4), slot.EffectForType(4));
}

TEST_F(EffectChainTest, SlotsProcessInOrderAndOffReservedBypassedAndMissingPassThrough) {
  struct Case {
    std::array<int, 5> types;
    std::array<bool, 5> bypass;
    double expectedLeft;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5}, {}, 10102030405.0},
      {{5, 4, 3, 2, 1}, {}, 10504030201.0},
      {{0, 13, 14, 15, 0}, {}, 1.0},
      {{7, 0, 10, 0, 8}, {}, 10708.0},                      // 10 is a pass-through class
      {{7, 6, 8, 0, 9}, {false, true, false, true, false}, 1070809.0},
  };
  for (const Case& c : cases) {
    chain = std::make_unique<ProbeChain>();
    for (int s = 0; s < 5; ++s) {
      chain->SetType(s, c.types[static_cast<std::size_t>(s)]);
      chain->SetBypass(s, c.bypass[static_cast<std::size_t>(s)]);
    }
    double left = 1.0;
    double right = -1.0;
    chain->Process(&left, &right);
    EXPECT_EQ(left, c.expectedLeft);
    EXPECT_EQ(right, -c.expectedLeft);
  }
}

TEST_F(EffectChainTest, SettersIgnoreSlotsAndIndexesOutOfRange) {
  // Slot 5 and slot −1 lie outside 0..4, and type 300 is not a type, so slot 0 stays Off with no
  // active effect.
  chain->SetType(5, 3);
  chain->SetType(-1, 3);
  chain->SetType(0, 300);
  EXPECT_EQ(chain->SlotAt(0).type, 0);
  EXPECT_EQ(chain->SlotAt(0).active, nullptr);
  chain->SetType(0, 3);
  // Value index 8 lies outside 0..7 and is dropped, as are index −1 and slot 5.
  chain->SetParam(0, 8, 0.5);
  chain->SetParam(0, -1, 0.5);
  chain->SetParam(5, 0, 0.5);
  chain->SetBypass(5, true);
  EXPECT_TRUE(ProbeOf(*chain, 0, 3)->params.empty());
  EXPECT_FALSE(chain->Bypassed(5));
}

TEST_F(EffectChainTest, ATypeChangeResetsTheNewEffectAndSendsTheSlotValues) {
  const SlotValues values = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  handover.PostType(2, 4, values);
  // ApplyPending returns a mask of slots whose type it applied: bit 2 for slot 2.
  EXPECT_EQ(handover.ApplyPending(*chain), 1 << 2);
  EXPECT_EQ(chain->SlotAt(2).type, 4);
  Probe* delay = ProbeOf(*chain, 2, 4);
  EXPECT_EQ(chain->SlotAt(2).active, delay);
  EXPECT_EQ(delay->resets, 1);
  std::vector<std::pair<int, double>> expected;
  // The type change sends all eight slot values in index order.
  for (int k = 0; k < 8; ++k) expected.emplace_back(k, values[static_cast<std::size_t>(k)]);
  EXPECT_EQ(delay->params, expected);
  // The same type again still resets and re-sends.
  handover.PostType(2, 4, values);
  handover.ApplyPending(*chain);
  EXPECT_EQ(delay->resets, 2);
  // Two full sends of eight values.
  EXPECT_EQ(delay->params.size(), 16u);
  // The effect that stops being active keeps its state untouched.
  handover.PostType(2, 5, values);
  handover.ApplyPending(*chain);
  EXPECT_EQ(delay->resets, 2);
  EXPECT_EQ(ProbeOf(*chain, 2, 5)->resets, 1);
}

TEST_F(EffectChainTest, ValuesForAnOffSlotWaitForTheTypeThatTakesThem) {
  handover.PostParam(1, 3, 0.9);
  // A value for an Off slot reaches no instance and is reported as no type change.
  EXPECT_EQ(handover.ApplyPending(*chain), 0);
  for (int type = 1; type <= 12; ++type) {
    if (Probe* probe = ProbeOf(*chain, 1, type)) {
      EXPECT_TRUE(probe->params.empty()) << type;
    }
  }
  // The plug-in sends the slot's stored values with the type.
  handover.PostType(1, 6, {0.0, 0.0, 0.0, 0.9, 0.0, 0.0, 0.0, 0.0});
  handover.ApplyPending(*chain);
  EXPECT_EQ(ProbeOf(*chain, 1, 6)->params[3], (std::pair<int, double>{3, 0.9}));
  // A later value goes straight to the active effect, clamped by the base.
  handover.PostParam(1, 7, 1.5);
  handover.ApplyPending(*chain);
  EXPECT_EQ(ProbeOf(*chain, 1, 6)->params.back(), (std::pair<int, double>{7, 1.0}));
}

TEST_F(EffectChainTest, BypassResetsOnceWhenTurnedOnAndStillTakesSettings) {
  chain->SetType(0, 9);
  Probe* distortion = ProbeOf(*chain, 0, 9);
  // Only the first switch to on resets; the repeat is ignored.
  chain->SetBypass(0, true);
  chain->SetBypass(0, true);
  EXPECT_EQ(distortion->resets, 1);
  chain->SetParam(0, 1, 0.25);
  chain->SetTempo(128.0);
  // A bypassed effect still takes values and tempo, so it is current when switched back on.
  EXPECT_EQ(distortion->params.back(), (std::pair<int, double>{1, 0.25}));
  EXPECT_EQ(distortion->tempos, std::vector<double>{128.0});
  double left = 0.5;
  double right = 0.5;
  chain->Process(&left, &right);
  EXPECT_EQ(left, 0.5);
  chain->SetBypass(0, false);
  EXPECT_EQ(distortion->resets, 1);
  chain->Process(&left, &right);
  // Switching bypass off does not reset, and the effect acts again: 0.5 x 100 + 9 = 59.
  EXPECT_EQ(left, 59.0);
}

TEST_F(EffectChainTest, PrepareReachesEveryInstanceAndResetsFollowTheirScope) {
  chain->SetType(3, 2);
  chain->SetType(4, 11);
  chain->SetBypass(4, true);  // resets the pitch chorus once
  // Reaches every instance in every slot, active or not, including the pass-through.
  chain->PrepareAll(44100.0);
  for (int s = 0; s < 5; ++s) {
    for (int type = 1; type <= 12; ++type) {
      EffectBase* effect = chain->SlotAt(s).EffectForType(type);
      EXPECT_EQ(effect->SampleRate(), 44100.0);
      if (Probe* probe = dynamic_cast<Probe*>(effect)) {
        EXPECT_EQ(probe->prepares, 1);
      }
    }
  }
  EXPECT_EQ(ProbeOf(*chain, 3, 2)->resets, 1);  // Prepare clears
  // Resets the active effect of each slot, bypassed or not; inactive instances are untouched.
  chain->ResetActive();                          // bypassed slots included
  EXPECT_EQ(ProbeOf(*chain, 3, 2)->resets, 2);
  // Pitch chorus: bypass on, Prepare, then ResetActive.
  EXPECT_EQ(ProbeOf(*chain, 4, 11)->resets, 3);
  // Type 1 in slot 3 is inactive, so only Prepare has reset it.
  EXPECT_EQ(ProbeOf(*chain, 3, 1)->resets, 1);
  // Resets every instance, active or not.
  chain->ResetAll();
  EXPECT_EQ(ProbeOf(*chain, 3, 1)->resets, 2);
  EXPECT_EQ(ProbeOf(*chain, 0, 12)->resets, 2);
  // Through the hand-over: a reset request and a bypass in the same block.
  handover.PostResetActive();
  handover.PostBypass(3, true);
  handover.ApplyPending(*chain);
  EXPECT_TRUE(chain->Bypassed(3));
  // Count 5: Prepare, ResetActive and ResetAll, then the bypass switching on, then the requested
  // reset.
  EXPECT_EQ(ProbeOf(*chain, 3, 2)->resets, 5);  // bypass on, then the requested reset
}

TEST_F(EffectChainTest, OnlyTheFirstNonBypassedArpeggiatorPlays) {
  EXPECT_EQ(chain->FindArpeggiator(), nullptr);
  chain->SetType(1, 12);
  chain->SetType(3, 12);
  // The lower slot wins when two slots hold the arpeggiator.
  EXPECT_EQ(chain->FindArpeggiator(), &chain->SlotAt(1).Instance<EffectType::kArpeggiator>());
  const int resetsBefore = chain->FindArpeggiator()->resets;
  chain->SetBypass(1, true);
  // Bypassing the playing arpeggiator resets it and hands play to the next one.
  EXPECT_EQ(chain->SlotAt(1).Instance<EffectType::kArpeggiator>().resets, resetsBefore + 1);
  EXPECT_EQ(chain->FindArpeggiator(), &chain->SlotAt(3).Instance<EffectType::kArpeggiator>());
  chain->SetBypass(3, true);
  EXPECT_EQ(chain->FindArpeggiator(), nullptr);
}

// The effect parameters as the plug-in defines them: slot types (16 values),
// slot values 0..1, the chain lock and the five bypasses.
void DefineEffectParams(ParameterSet& params) {
  // Slot s has its type at 107 + 9s and its values at 108 + 9s … 115 + 9s, so slot 4's values end
  // at 151.
  for (int s = 0; s < 5; ++s) {
    params.At(107 + 9 * s).InitEnum("FX Type", 0, std::vector<std::string>(16, "type"), "Effects");
    for (int k = 0; k < 8; ++k) params.At(108 + 9 * s + k).InitNumber("FX P", 0.0, 0.0, 1.0, 0.001, "Effects");
  }
  // 152 is the chain lock; 153–157 are the bypasses of slots 0–4.
  for (int i = 152; i <= 157; ++i) params.At(i).InitEnum("switch", 0, {"Off", "On"}, "Settings");
}

TEST_F(EffectChainTest, TypesValuesAndBypassesArriveAsParameters) {
  ParameterSet params(160);
  DefineEffectParams(params);
  struct TypeCase {
    double real;
    int type;
  };
  // Truncated; anything outside 1..12 is Off.
  for (const TypeCase& c : {TypeCase{4.0, 4}, TypeCase{4.9, 4}, TypeCase{12.0, 12}, TypeCase{13.0, 0},
                            TypeCase{15.0, 0}, TypeCase{0.99, 0}, TypeCase{1.0, 1}}) {
    // 125 = 107 + 9 x 2, slot 2's type.
    params.At(125).Set(c.real);  // slot 2
    EXPECT_EQ(PostEffectParam(params, 125, handover), EffectParamChange::kType);
    EXPECT_EQ(handover.ApplyPending(*chain), 1 << 2);
    EXPECT_EQ(chain->SlotAt(2).type, c.type) << c.real;
    // For Off, the active pointer equals EffectForType(0), which is null.
    EXPECT_EQ(chain->SlotAt(2).active, chain->SlotAt(2).EffectForType(c.type));
  }
  // A value before the type: stored in the parameter, sent with the type.
  params.At(118).Set(0.75);  // slot 1, p1
  // 118 = 108 + 9 + 1: value 1 of slot 1, stored while the slot is Off.
  EXPECT_EQ(PostEffectParam(params, 118, handover), EffectParamChange::kValue);
  // 116 = 107 + 9, slot 1's type, set to 7 so that the stored value is sent with it.
  params.At(116).Set(7.0);
  PostEffectParam(params, 116, handover);
  handover.ApplyPending(*chain);
  Probe* eq = ProbeOf(*chain, 1, 7);
  ASSERT_EQ(eq->params.size(), 8u);
  EXPECT_EQ(eq->params[1], (std::pair<int, double>{1, 0.75}));
  EXPECT_EQ(eq->resets, 1);
  // Bypass: on when the integer part is not 0.
  struct BypassCase {
    double real;
    bool on;
  };
  // 0.6 has integer part 0, so it counts as off.
  for (const BypassCase& c : {BypassCase{1.0, true}, BypassCase{0.0, false}, BypassCase{0.6, false}}) {
    params.At(154).Set(c.real);  // slot 1
    EXPECT_EQ(PostEffectParam(params, 154, handover), EffectParamChange::kBypass);
    handover.ApplyPending(*chain);
    EXPECT_EQ(chain->Bypassed(1), c.on) << c.real;
  }
  // The chain lock and the indexes just below (106) and above (158) the effect block post nothing.
  EXPECT_EQ(PostEffectParam(params, 152, handover), EffectParamChange::kNone);
  EXPECT_EQ(PostEffectParam(params, 106, handover), EffectParamChange::kNone);
  EXPECT_EQ(PostEffectParam(params, 158, handover), EffectParamChange::kNone);
  EXPECT_FALSE(handover.HasPending());
}

TEST_F(EffectChainTest, HostResetPreparesEverythingAndRestoresBypassFromParameters) {
  ParameterSet params(160);
  DefineEffectParams(params);
  chain->SetType(0, 5);
  params.At(153).Set(1.0);
  handover.PostParam(0, 2, 0.5);  // still pending when the host resets
  // A pending value is still applied, the rate is taken and bypasses are read back from the
  // parameters.
  PrepareChainOnReset(*chain, handover, params, 96000.0);
  Probe* phaser = ProbeOf(*chain, 0, 5);
  EXPECT_EQ(phaser->params.back(), (std::pair<int, double>{2, 0.5}));
  EXPECT_EQ(phaser->SampleRate(), 96000.0);
  // Count 3: Prepare, ResetAll, then the bypass from parameter 153 switching on.
  EXPECT_EQ(phaser->resets, 3);  // Prepare, ResetAll, bypass turned on
  EXPECT_TRUE(chain->Bypassed(0));
  EXPECT_FALSE(chain->Bypassed(1));
}

// The plug-in's chain with its real effect classes: with every slot Off,
// reserved or bypassed, the signal comes out bit for bit as it went in.
TEST(EffectChainPassThroughTest, AnIdleChainLeavesTheSignalBitIdentical) {
  auto chain = std::make_unique<EffectChain>();
  chain->PrepareAll(48000.0);
  // 13 and 15 are reserved types.
  chain->SetType(1, 13);
  chain->SetType(2, 15);
  chain->SetType(3, static_cast<int>(EffectType::kDelay));
  // A fully set value on a bypassed delay must still not reach the output.
  chain->SetParam(3, 7, 1.0);
  chain->SetBypass(3, true);
  chain->SetType(4, static_cast<int>(EffectType::kFlanger));
  chain->SetBypass(4, true);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> sample(-1.5, 1.5);
  std::vector<double> in;
  for (int i = 0; i < 4096; ++i) in.push_back(sample(random));
  // Signed zero, the smallest subnormal and a huge value must also pass bit for bit.
  in.push_back(-0.0);
  in.push_back(4.9e-324);
  in.push_back(1e300);
  for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
    double left = in[i];
    double right = in[i + 1];
    chain->Process(&left, &right);
    ASSERT_EQ(std::memcmp(&left, &in[i], sizeof left), 0) << i;
    ASSERT_EQ(std::memcmp(&right, &in[i + 1], sizeof right), 0) << i;
  }
}

// A poster thread changes values, types and bypasses while the audio thread
// applies; after both stop and one last apply, the chain holds the last
// posted value of every setting (replayed here on one thread as the model).
TEST(EffectChainHandoverTest, TwoThreadsLoseNoLatestValue) {
  auto chain = std::make_unique<ProbeChain>();
  EffectChainHandover handover;
  // Slot s holds type 1 + s, so ProbeOf(…, s, 1 + s) finds its active Probe.
  for (int s = 0; s < 5; ++s) chain->SetType(s, 1 + s);
  constexpr int kRounds = 20000;
  // −1 marks a value never posted.
  double lastValue[5][8];
  bool lastBypass[5] = {};
  for (auto& slot : lastValue) {
    for (double& value : slot) value = -1.0;
  }
  // Posts to the handover when toChain is set; either way it updates the model of the last posted
  // values.
  auto post = [&](bool toChain, int round) {
    const int s = round % 5;
    // round / kRounds is distinct for every round, so a stale value cannot match by chance.
    if (toChain) handover.PostParam(s, round % 8, round / double{kRounds});
    lastValue[s][round % 8] = round / double{kRounds};
    if (round % 97 == 0) {
      if (toChain) handover.PostBypass(s, (round / 97) % 2 == 0);
      lastBypass[s] = (round / 97) % 2 == 0;
    }
    // Every 1001st round re-posts the same type with zero values, so the model zeroes that slot.
    if (round % 1001 == 0) {
      if (toChain) handover.PostType(s, 1 + s, {0, 0, 0, 0, 0, 0, 0, 0});
      for (double& value : lastValue[s]) value = 0.0;
    }
  };
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (int round = 1; round <= kRounds; ++round) post(true, round);
    done.store(true);
  });
  double left = 0.0;
  double right = 0.0;
  // The audio side keeps applying and processing while posts arrive.
  while (!done.load()) {
    handover.ApplyPending(*chain);
    chain->Process(&left, &right);
    left = right = 0.0;
  }
  poster.join();
  // Replays every round on one thread to build the expected final state.
  for (int round = 1; round <= kRounds; ++round) post(false, round);
  handover.ApplyPending(*chain);
  EXPECT_FALSE(handover.HasPending());
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(chain->Bypassed(s), lastBypass[s]) << s;
    const std::vector<std::pair<int, double>>& params = ProbeOf(*chain, s, 1 + s)->params;
    for (int k = 0; k < 8; ++k) {
      double seen = -1.0;
      // Keeps the last value recorded for index k, which must equal the last one posted.
      for (const auto& [index, value] : params) {
        if (index == k) seen = value;
      }
      EXPECT_EQ(seen, lastValue[s][k]) << "slot " << s << " value " << k;
    }
  }
}

}  // namespace
}  // namespace tarn::dsp
