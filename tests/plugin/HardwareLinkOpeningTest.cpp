// Opening the link to a simulated TX81Z through the plug-in object: the
// master tune goes out as the probe finds the unit, the unit reacts to it by
// dropping into single mode and saying so, and the link's PLAY presses wait
// for that reaction, so that unit and link end in the same mode, the one the
// plug-in plays.
#include <gtest/gtest.h>

#include "tests/plugin/LinkedUnitRig.h"

namespace tarn {
namespace {

using Mode = test::SimulatedTx81z::Mode;

TEST(HardwareLinkOpening, TheUnitEndsInTheModeTheLinkBelieves) {
  struct Case {
    const char* name;
    Mode unitBefore;
    bool playsPerformance;
    Mode unitAfter;
    UnitMode linkAfter;
  };
  const Case cases[] = {
      {"Single played, unit in single mode", Mode::kSingle, false, Mode::kSingle, UnitMode::kSingle},
      {"Single played, unit in performance mode", Mode::kPerformance, false, Mode::kSingle, UnitMode::kSingle},
      {"Performance played, unit in single mode", Mode::kSingle, true, Mode::kPerformance, UnitMode::kPerformance},
      {"Performance played, unit in performance mode", Mode::kPerformance, true, Mode::kPerformance,
       UnitMode::kPerformance},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.unit.mode = c.unitBefore;
    if (c.playsPerformance) {
      ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init DUAL.twp"}}).at(0)["status"],
                "ok");
    }
    rig.Connect();
    rig.Idle(4000);
    EXPECT_EQ(rig.unit.mode, c.unitAfter);
    EXPECT_EQ(rig.Plug().Link().Mode(), c.linkAfter);
    EXPECT_EQ(rig.Plug().Link().ModeSwitch(), nullptr);
  }
}

}  // namespace
}  // namespace tarn
