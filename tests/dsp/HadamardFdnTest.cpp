// The network's two ways of reading its lines, checked against each other:
// reads that know the lines are full give the values of the checked reads,
// bit for bit, through a clear and the first cycle after it.
#include "dsp/HadamardFdn.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

constexpr HadamardFdnDesign kDesign = {
    {0.0031, 0.0037, 0.0041, 0.0043, 0.0047, 0.0053, 0.0059, 0.0061}, 4000, {0.7, 0.9, 1.1, 1.3, 1.5, 1.7, 1.9, 2.1}, 4.0};

TEST(HadamardFdnTest, FullLineReadsMatchTheCheckedOnes) {
  auto checked = std::make_unique<HadamardFdn<512>>(kDesign);
  auto fast = std::make_unique<HadamardFdn<512>>(kDesign);
  for (auto* network : {checked.get(), fast.get()}) {
    network->Prepare(48000.0);
    network->SetFeedbackGain(0.9);
    network->SetDampingFrequency(3000.0, 48000.0);
  }
  const auto input = testing::Noise(4000, 0.5);
  int fullSamples = 0;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t n = 0; n < input.size(); ++n) {
      checked->Step<false>(input[n]);
      fast->Process(input[n]);  // takes the full path once the lines are
      if (fast->Full()) ++fullSamples;
      for (int k = 0; k < HadamardFdn<512>::kLines; ++k) {
        ASSERT_EQ(fast->Damped(k), checked->Damped(k)) << "round " << round << " sample " << n << " line " << k;
        if (fast->Full()) {
          ASSERT_EQ(fast->TapOf<true>(k, 100, 0.25), checked->TapOf<false>(k, 100, 0.25)) << "sample " << n;
        }
      }
    }
    checked->Clear();
    fast->Clear();
    EXPECT_FALSE(fast->Full());
  }
  // Most of each round runs on full lines (each cycles through 512 samples).
  EXPECT_GE(fullSamples, 2 * (4000 - 512));
}

}  // namespace
}  // namespace tarn::dsp
