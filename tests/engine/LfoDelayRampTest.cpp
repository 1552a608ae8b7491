#include "core/engine/LfoDelayRamp.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

constexpr int kTick = 584;

// Ticks of the delay until the depth first leaves 0 and until it is full.
struct RampTiming {
  int firstNonzeroTick = -1;
  int fullTick = -1;
};

RampTiming MeasureRamp(int setting) {
  LfoDelayRamp ramp;
  ramp.SetDelay(setting);
  ramp.Restart();
  RampTiming t;
  for (int tick = 1; tick <= 5000 && t.fullTick < 0; ++tick) {
    ramp.Advance(kTick);
    if (t.firstNonzeroTick < 0 && ramp.DepthScale() > 0) t.firstNonzeroTick = tick;
    if (ramp.DepthScale() == 255) t.fullTick = tick;
  }
  return t;
}

TEST(LfoDelayRampTest, StepPerSetting) {
  EXPECT_EQ(LfoDelayRamp::StepForSetting(99), 16);
  EXPECT_EQ(LfoDelayRamp::StepForSetting(1), 1152);
  EXPECT_EQ(LfoDelayRamp::StepForSetting(83), 32);  // 16 | 0 << 1
}

TEST(LfoDelayRampTest, LongestDelayHoldsForTenSecondsThenRises) {
  // Setting 99: the countdown of 16,384 takes 1,024 ticks (10.7 s); the ramp
  // climbs 16,320 in 1,020 more. The depth follows on every second tick.
  const RampTiming t = MeasureRamp(99);
  // The depth (ramp >> 6) first shows at tick 1,028: ramp 64, depth 1.
  EXPECT_EQ(t.firstNonzeroTick, 1028);
  EXPECT_EQ(t.fullTick, 2044);
}

TEST(LfoDelayRampTest, ShapeOfTheRamp) {
  LfoDelayRamp ramp;
  ramp.SetDelay(1);  // step 1,152
  ramp.Restart();
  EXPECT_EQ(ramp.DepthScale(), 0);
  // The countdown lasts ceil(16384 / 1152) = 15 ticks.
  int tick = 0;
  while (ramp.Countdown() > 0) {
    ramp.Advance(kTick);
    ++tick;
    EXPECT_EQ(ramp.DepthScale(), 0);
    EXPECT_EQ(ramp.Ramp(), 0);
  }
  EXPECT_EQ(tick, 15);
  // Then the ramp climbs by 1,152 a tick; the depth is updated on every
  // second tick (the even ticks, counting from the first after a reset).
  const int expectedDepth[] = {18, 18, 54, 54, 90, 90};
  for (int depth : expectedDepth) {
    ramp.Advance(kTick);
    EXPECT_EQ(ramp.DepthScale(), depth);
  }
}

TEST(LfoDelayRampTest, TicksOnlyEvery584Samples) {
  LfoDelayRamp ramp;
  ramp.SetDelay(1);
  ramp.Restart();
  EXPECT_EQ(ramp.SamplesToTick(), 584);
  EXPECT_FALSE(ramp.Advance(583));
  EXPECT_EQ(ramp.Countdown(), 16384);
  EXPECT_EQ(ramp.SamplesToTick(), 1);
  ramp.Advance(1);
  EXPECT_EQ(ramp.Countdown(), 16384 - 1152);
  EXPECT_EQ(ramp.SamplesToTick(), 584);
}

TEST(LfoDelayRampTest, SettingZeroIsTheOffState) {
  LfoDelayRamp ramp;
  EXPECT_EQ(ramp.DepthScale(), 255);
  ramp.SetDelay(40);
  ramp.Restart();
  EXPECT_EQ(ramp.DepthScale(), 0);
  ramp.SetDelay(0);
  EXPECT_EQ(ramp.DepthScale(), 255);
  EXPECT_EQ(ramp.Countdown(), 0);
  EXPECT_EQ(ramp.Ramp(), LfoDelayRamp::kRampMax);
  for (int i = 0; i < 10; ++i) ramp.Advance(kTick);
  EXPECT_EQ(ramp.DepthScale(), 255);
  ramp.SetDelay(150);
  EXPECT_EQ(ramp.DelaySetting(), 99);
}

}  // namespace
}  // namespace tarn
