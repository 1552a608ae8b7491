#include "dsp/FixedDelayLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace tarn::dsp {
namespace {

// Sample n of the test signal (never 0, so a cleared read stands out).
double Sample(std::int64_t n) { return 1.0 + static_cast<double>(n); }

TEST(FixedDelayLineTest, ReadsWhatWasWrittenAndNothingOlderThanTheLastClear) {
  struct Case {
    std::int64_t reach;  // 0: none set, the whole line
    std::int64_t writesBeforeClear;
    std::int64_t writes;
  };
  const Case cases[] = {{0, 0, 10}, {0, 5000, 300}, {0, 100, 5000}, {1000, 0, 900}, {1000, 3000, 1500}, {1024, 0, 3000}};
  for (const Case& c : cases) {
    auto line = std::make_unique<FixedDelayLine<4096>>();
    if (c.reach > 0) line->SetReach(c.reach);
    for (std::int64_t n = 0; n < c.writesBeforeClear; ++n) line->Write(-7.0);
    line->Clear();
    for (std::int64_t n = 0; n < c.writes; ++n) line->Write(Sample(n));
    const std::int64_t reach = c.reach > 0 ? c.reach : 4096;
    for (std::int64_t age = 1; age <= reach; ++age) {
      const double expected = age <= c.writes ? Sample(c.writes - age) : 0.0;
      ASSERT_EQ(line->Tap(age), expected) << "reach " << c.reach << " writes " << c.writes << " age " << age;
    }
    if (c.writes >= 2) {
      EXPECT_DOUBLE_EQ(line->TapInterpolated(1.25), Sample(c.writes - 1) * 0.75 + Sample(c.writes - 2) * 0.25);
      EXPECT_DOUBLE_EQ(line->TapBetween(1, 0.5), (Sample(c.writes - 1) + Sample(c.writes - 2)) / 2.0);
    }
  }
}

}  // namespace
}  // namespace tarn::dsp
