// The render loop takes no page fault: every page the audio thread writes
// (the effects' delay lines, the engines and chips, the rings, the work
// buffers) was written before, at construction or in the host reset. The
// faults of the rendering thread are counted around each render call, from
// the second block after a reset on, through every worst-block scenario
// (effect types changing every block, reverb cores, Performance switches,
// state restores, new objects) at 44.1, 48, 96 and 192 kHz.
#include <gtest/gtest.h>

#include "bench/EventScenarios.h"
#include "bench/RenderCallCost.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

long RenderFaults(const scenarios::EventScenario& scenario, double rate, int cycles) {
  const scenarios::Shape shape{"", rate, 64};
  long faults = 0;
  scenarios::RunScenario(scenario, shape, cycles, [&](const scenarios::BlockAt& at, HeadlessHost& host, double* left,
                                                      double* right) {
    const scenarios::CallCost cost = scenarios::MeasureCall([&] { host.ProcessBlock(shape.block, left, right); });
    if (!at.firstAfterReset) faults += cost.pageFaults;
  }, test::TestInstanceInfo());
  return faults;
}

TEST(RenderPageFaults, NoneAfterTheFirstBlockInAnyScenarioAtAnyRate) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory is written on first use";
#endif
  // The code of every path is read in once per process first: a page of
  // code read for the first time is the process's, not the object's.
  for (const scenarios::EventScenario& scenario : scenarios::kEventScenarios) RenderFaults(scenario, 48000.0, 1);
  for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    for (const scenarios::EventScenario& scenario : scenarios::kEventScenarios) {
      EXPECT_EQ(RenderFaults(scenario, rate, 2), 0) << scenario.name << " at " << rate << " Hz";
    }
  }
}

}  // namespace
}  // namespace tarn
