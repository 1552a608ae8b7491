// Opening the link to a simulated TX81Z through the plug-in object: the
// master tune goes out as the probe finds the unit, the unit reacts to it by
// dropping into single mode and saying so, and the link's PLAY presses wait
// for that reaction, so that unit and link end in the same mode, the one the
// plug-in plays. The first request waits for the ports to connect, a lost
// request or answer is asked again, and a unit that does not answer is
// reported on the page and still found when it answers later.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/plugin/LinkedUnitRig.h"

namespace tarn {
namespace {

using Mode = test::SimulatedTx81z::Mode;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// The SYS setup request on channel n.
Bytes SetupRequest(int n) {
  return {0xF0, 0x43, static_cast<uint8_t>(0x20 | n), 0x7E, 'L', 'M', ' ', ' ', '8', '9', '7', '6', 'S', '0', 0xF7};
}

std::size_t Count(const std::vector<Bytes>& heard, const Bytes& message) {
  return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), message));
}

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

TEST(HardwareLinkOpening, TheFirstRequestWaitsForThePortsAndALostAnswerIsAskedForAgain) {
  test::LinkedUnitRig rig;
  rig.unit.answersNothing = true;  // the wire loses the first answer
  const int64_t selected = rig.now;
  rig.SelectPort("in", test::LinkedUnitRig::kPort);
  rig.SelectPort("out", test::LinkedUnitRig::kPort);
  while (rig.unit.heard.empty() && rig.now < selected + 2000) rig.Tick();
  // Asked on the plug-in's channel (omni: 1) half a second after the ports opened.
  ASSERT_EQ(rig.unit.heard, std::vector<Bytes>{SetupRequest(0)});
  EXPECT_GE(rig.now - selected, 500);
  EXPECT_LE(rig.now - selected, 540);
  rig.unit.answersNothing = false;
  // The other channels follow, then channel 1 again in the second round.
  rig.Idle(16 * 1500 + 100);
  EXPECT_EQ(rig.Plug().Link().LearnedChannel(), 0);
  EXPECT_EQ(Count(rig.unit.heard, SetupRequest(0)), 2u);
  EXPECT_EQ(Count(rig.unit.heard, SetupRequest(15)), 1u);
  rig.Idle(4000);
  EXPECT_EQ(rig.Plug().Link().Mode(), UnitMode::kSingle);
  for (const json& list : rig.PortLists()) EXPECT_FALSE(list.contains("unitNotFound")) << list.dump();
}

TEST(HardwareLinkOpening, AUnitThatDoesNotAnswerIsReportedOnThePageAndFoundWhenItAnswersLater) {
  test::LinkedUnitRig rig;
  rig.unit.answersNothing = true;
  rig.SelectPort("in", test::LinkedUnitRig::kPort);
  rig.SelectPort("out", test::LinkedUnitRig::kPort);
  rig.PortLists();
  // Two rounds over the 16 channels, 1.5 s apart.
  rig.Idle(500 + 31 * 1500);
  EXPECT_TRUE(rig.PortLists().empty());
  rig.Idle(1500);
  const std::vector<json> lists = rig.PortLists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].value("unitNotFound", false), true);
  EXPECT_EQ(lists[0]["selectedIn"], test::LinkedUnitRig::kPort);
  EXPECT_EQ(Count(rig.unit.heard, SetupRequest(0)), 2u);
  // A refresh from the page still says so.
  rig.view.PostFromPage(R"({"msg":"SAMFUI","msgTag":210,"ctrlTag":-1,"data":""})");
  ASSERT_EQ(rig.PortLists().size(), 1u);
  // Reading from the unit is refused with the reason.
  EXPECT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}),
            (std::vector<json>{{{"operation", "requestHardwareDump"},
                                {"status", "error"},
                                {"message", "No TX81Z answered on the selected MIDI ports. Check that it is on, "
                                            "connected both ways and that Exclusive is on in its SYS setup, then "
                                            "select the ports again."}}}));

  // Switched on later: the probe, asking every 5 s (its first channel every
  // other time), finds it, and the page hears that it is there.
  rig.unit.answersNothing = false;
  rig.Idle(10000);
  EXPECT_EQ(rig.Plug().Link().LearnedChannel(), 0);
  const std::vector<json> after = rig.PortLists();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(after[0].contains("unitNotFound"));
  rig.Idle(4000);
  EXPECT_EQ(rig.Plug().Link().Mode(), UnitMode::kSingle);
}

}  // namespace
}  // namespace tarn
