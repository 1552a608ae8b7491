// The render loop takes no page fault: every page the audio thread writes
// (the effects' delay lines, the engines and chips, the rings, the work
// buffers) was written before, at construction or in the host reset. The
// faults of the rendering thread are counted around each render call, from
// the second block after a reset on, through every worst-block scenario
// (effect types changing every block, reverb cores, Performance switches,
// state restores, new objects) at 44.1, 48, 96 and 192 kHz.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <functional>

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

// Runs `work` on a new thread whose stack no code has used yet (a stack of
// its own, not one the thread library keeps from an ended thread).
void RunOnFreshStack(const std::function<void()>& work) {
  constexpr std::size_t kStackBytes = 1 << 20;
  void* stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(stack, MAP_FAILED);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack, kStackBytes);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  munmap(stack, kStackBytes);
}

TEST(RenderPageFaults, NoneWhenADeeperPathComesLaterOnAThreadWithAFreshStack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory is written on first use";
#endif
  // The first block after the reset runs the plain path; reverbs (the
  // deepest path) come in the second. Their code is read in beforehand.
  auto addReverbs = [](HeadlessHost& host, int64_t frame) {
    for (int s = 0; s < 5; ++s) host.AddParamChange(frame, param::EffectTypeParam(s), 10.0);
    host.AddNoteOn(frame, 60, 100);
  };
  auto warm = test::MakeHost(48000.0, 64);
  addReverbs(*warm, 0);
  warm->Render(4800);

  auto host = test::MakeHost(48000.0, 64);
  addReverbs(*host, 64);
  long faults = -1;
  RunOnFreshStack([&] {
    std::vector<double> left(64);
    std::vector<double> right(64);
    host->ProcessBlock(64, left.data(), right.data());
    faults = 0;
    for (int b = 0; b < 100; ++b) {
      faults += scenarios::MeasureCall([&] { host->ProcessBlock(64, left.data(), right.data()); }).pageFaults;
    }
  });
  EXPECT_EQ(faults, 0);
}

}  // namespace
}  // namespace tarn
