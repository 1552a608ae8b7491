// How a controller takes its target over in each knob mode: sequences of
// controller values against a target that keeps whatever the mapping gave
// it, unless the case moves it by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "midi/ControllerMapTakeover.h"

namespace tarn {
namespace {

constexpr double kNone = -1.0;  // the step leaves the target alone

struct Step {
  int value;
  double expected;  // the target's value after the step, or kNone: not applied
};

struct TakeoverCase {
  const char* name;
  int mode;
  double start;
  std::vector<Step> steps;
};

// The target takes what the mapping applies and the mapping remembers it,
// as the plug-in does after setting a parameter.
void RunCase(const TakeoverCase& c) {
  TakeoverState state;
  double target = c.start;
  for (const Step& step : c.steps) {
    const TakeoverResult result = ApplyTakeover(state, c.mode, step.value, target);
    if (step.expected == kNone) {
      EXPECT_FALSE(result.apply) << c.name << ", value " << step.value;
      continue;
    }
    ASSERT_TRUE(result.apply) << c.name << ", value " << step.value;
    EXPECT_NEAR(result.x, step.expected, 1e-9) << c.name << ", value " << step.value;
    target = result.x;
    state.lastSetValue = target;
  }
}

TEST(ControllerMapTakeover, SequencesInEachMode) {
  const TakeoverCase cases[] = {
      {"jump sets the knob's position whatever the target", 0, 0.9, {{64, 64.0 / 127}, {0, 0.0}, {127, 1.0}}},
      // 0.8 is 101.6 on the knob's scale: 101 is 0.6 away, 102 is close enough.
      {"pick-up waits for the knob to reach the target", 1, 0.8,
       {{10, kNone}, {50, kNone}, {90, kNone}, {101, kNone}, {102, 102.0 / 127}, {40, 40.0 / 127}}},
      {"pick-up catches a knob that crosses the target", 1, 0.8, {{90, kNone}, {110, 110.0 / 127}}},
      {"pick-up catches a knob coming down across the target", 1, 0.8, {{120, kNone}, {100, 100.0 / 127}}},
      {"scaling records the first position, then scales the travel left", 2, 0.5,
       {{64, kNone}, {95, 0.5 + 31.0 / 63 * 0.5}, {0, 0.0}}},
      {"scaling reaches the top at 127", 2, 0.2, {{30, kNone}, {127, 1.0}}},
      {"scaling ignores a repeated value", 2, 0.5, {{64, kNone}, {64, kNone}, {65, 0.5 + 1.0 / 63 * 0.5}}},
      {"an unknown mode never applies", 3, 0.5, {{0, kNone}, {127, kNone}}},
  };
  for (const TakeoverCase& c : cases) RunCase(c);
}

TEST(ControllerMapTakeover, PickUpMustCatchAgainAfterTheTargetMovedOnItsOwn) {
  TakeoverState state;
  ASSERT_TRUE(ApplyTakeover(state, 1, 64, 64.0 / 127).apply);
  state.lastSetValue = 64.0 / 127;
  // Someone else puts the target at 0.2 (25.4): the knob no longer drives it.
  EXPECT_FALSE(ApplyTakeover(state, 1, 70, 0.2).apply);
  EXPECT_EQ(state.lastSetValue, -1.0);
  EXPECT_FALSE(ApplyTakeover(state, 1, 60, 0.2).apply);
  const TakeoverResult caught = ApplyTakeover(state, 1, 20, 0.2);  // crosses 25.4 on the way down
  EXPECT_TRUE(caught.apply);
  EXPECT_NEAR(caught.x, 20.0 / 127, 1e-12);
}

TEST(ControllerMapTakeover, ScalingRestartsFromWhereTheTargetWasMoved) {
  TakeoverState state;
  EXPECT_FALSE(ApplyTakeover(state, 2, 64, 0.5).apply);
  const TakeoverResult first = ApplyTakeover(state, 2, 95, 0.5);
  ASSERT_TRUE(first.apply);
  state.lastSetValue = first.x;
  // The target was set to 0.1 by hand: the next move scales from 0.1.
  const TakeoverResult second = ApplyTakeover(state, 2, 127, 0.1);
  ASSERT_TRUE(second.apply);
  EXPECT_NEAR(second.x, 1.0, 1e-12);
  TakeoverState down;
  down.lastControllerValue = 100;
  down.lastSetValue = 0.4;
  down.anchor = 0.4;
  const TakeoverResult lower = ApplyTakeover(down, 2, 50, 0.4);
  ASSERT_TRUE(lower.apply);
  EXPECT_NEAR(lower.x, 0.4 - 50.0 / 100 * 0.4, 1e-12);
}

}  // namespace
}  // namespace tarn
