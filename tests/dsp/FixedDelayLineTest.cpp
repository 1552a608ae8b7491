#include "dsp/FixedDelayLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The reads of a run of writes taken after the run give, added up, what
// TapBetweenFull gave right after each write, bit for bit: runs that start
// anywhere in the cycle (so that some wrap round its end), whole and split
// ages, runs of odd and even length.
TEST(FixedDelayLineTest, TapsOfTheLastWritesAreThoseReadAfterEachWrite) {
  constexpr int kCycle = 256;
  auto line = std::make_unique<FixedDelayLine<1024>>();
  line->SetReach(kCycle);
  std::int64_t n = 0;
  for (; n < kCycle; ++n) line->Write(std::sin(0.37 * static_cast<double>(n)));
  ASSERT_TRUE(line->Full());
  const std::array<std::int64_t, 4> ages = {1, 17, 130, 190};
  const std::array<double, 3> fractions = {0.0, 0.25, 0.7310585786300049};
  for (int run : {1, 2, 7, 64}) {
    for (int start = 0; start < kCycle; start += 13) {
      std::array<std::array<double, 64>, 12> expected{};
      std::array<std::array<double, 64>, 12> sums{};
      for (int i = 0; i < run; ++i, ++n) {
        line->Write(std::sin(0.37 * static_cast<double>(n)) * 0.5 + 0.1);
        for (std::size_t a = 0; a < ages.size(); ++a) {
          for (std::size_t f = 0; f < fractions.size(); ++f) {
            expected[a * 3 + f][static_cast<std::size_t>(i)] = 0.125 + line->TapBetweenFull(ages[a], fractions[f]);
          }
        }
      }
      for (std::size_t a = 0; a < ages.size(); ++a) {
        for (std::size_t f = 0; f < fractions.size(); ++f) {
          std::array<double, 64>& sum = sums[a * 3 + f];
          sum.fill(0.125);
          line->AddTapsOfLastWrites(ages[a], fractions[f], sum.data(), run);
          for (int i = 0; i < run; ++i) {
            const double got = sum[static_cast<std::size_t>(i)];
            const double want = expected[a * 3 + f][static_cast<std::size_t>(i)];
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "run " << run << " age " << ages[a] << " frame " << i;
          }
        }
      }
      // The next run starts 13 writes further round the cycle.
      for (int i = 0; i < 13 - run % 13; ++i, ++n) line->Write(0.3);
    }
  }
}

// The same for a line that fills during the run, against TapBetween (which
// reads +0 for what is older than the last clear): the clear comes after
// other writes, so a read that reached the stale memory would show; runs
// start before, at and after each read's first stored sample; sums start
// at -0 as well, which adding a read of +0 turns into +0.
TEST(FixedDelayLineTest, TapsOfTheLastWritesOfALineThatFillsAreThoseReadAfterEachWrite) {
  using Into = FixedDelayLine<1024>::Into;
  const std::array<std::int64_t, 3> ages = {1, 40, 130};
  const std::array<double, 2> fractions = {0.0, 0.7310585786300049};
  const std::array<double, 2> starts = {0.125, -0.0};
  for (int run : {1, 2, 7, 64}) {
    for (int before = 0; before < 200; before += 11) {
      for (std::int64_t age : ages) {
        for (double fraction : fractions) {
          for (double start : starts) {
            for (const Into into : {Into::kAdd, Into::kSubtract, Into::kFirst}) {
              auto line = std::make_unique<FixedDelayLine<1024>>();
              line->SetReach(256);
              for (int n = 0; n < 300; ++n) line->Write(-9.0 - n);
              line->Clear();
              std::int64_t n = 0;
              for (; n < before; ++n) line->Write(Sample(n));
              std::array<double, 64> expected{};
              for (int i = 0; i < run; ++i, ++n) {
                line->Write(Sample(n));
                const double tap = line->TapBetween(age, fraction);
                double& want = expected[static_cast<std::size_t>(i)];
                want = into == Into::kAdd ? start + tap : (into == Into::kSubtract ? start - tap : tap);
              }
              std::array<double, 64> sum{};
              sum.fill(start);
              const auto written = static_cast<std::size_t>(before);
              if (into == Into::kAdd) line->AddTapsOfLastWritesSince<Into::kAdd>(age, fraction, sum.data(), run, written);
              if (into == Into::kSubtract) {
                line->AddTapsOfLastWritesSince<Into::kSubtract>(age, fraction, sum.data(), run, written);
              }
              if (into == Into::kFirst) line->AddTapsOfLastWritesSince<Into::kFirst>(age, fraction, sum.data(), run, written);
              for (int i = 0; i < run; ++i) {
                const double got = sum[static_cast<std::size_t>(i)];
                const double want = expected[static_cast<std::size_t>(i)];
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                    << "run " << run << " before " << before << " age " << age << " fraction " << fraction
                    << " frame " << i;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarn::dsp
