// A short form of the seeded soak (bench/SoakScript.h; bench_soak runs the
// long one): whatever a session throws at the plug-in object, its output
// stays a finite signal within the soak's bound.
#include <gtest/gtest.h>

#include "bench/SoakScript.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

TEST(Soak, OutputStaysFiniteAndWithinTheBound) {
  struct Shape {
    uint64_t seed;
    double rate;
    int block;
  };
  platform::FakeMidiSystem ports;
  InstanceInfo info = test::TestInstanceInfo();
  info.midiSystem = &ports;
  for (const Shape& shape : {Shape{1, 48000.0, 64}, Shape{2, 44100.0, 32}, Shape{3, 96000.0, 256},
                             Shape{4, 48000.0, 7}}) {
    soak::Soak soak(shape.seed, shape.rate, shape.block, info);
    soak.Run(8.0, [&](HeadlessHost& host, double* left, double* right) { host.ProcessBlock(shape.block, left, right); });
    EXPECT_FALSE(soak.NotFinite()) << "seed " << shape.seed;
    EXPECT_LE(soak.Peak(), soak::kSoakPeakBound) << "seed " << shape.seed;
    // It played: notes sounded through the changing settings.
    EXPECT_GT(soak.Peak(), 0.01) << "seed " << shape.seed;
  }
}

}  // namespace
}  // namespace tarn
