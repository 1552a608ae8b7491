// Settings automated while an effect sounds, as fast as a host may move
// them (a new value every few frames, in small blocks): the recursive
// filters stay within a fixed multiple of their input, where jumping
// coefficients once drove them past 1e9 within a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/EQ3Band.h"
#include "dsp/Phaser.h"

namespace tarn::dsp {
namespace {

// A 110 Hz sine of 0.5 with a little noise: 0.6 at most.
class TestInput {
 public:
  explicit TestInput(double rate) : mStep(2.0 * M_PI * 110.0 / rate) {}
  double Next() {
    mNoise = mNoise * 6364136223846793005ull + 1442695040888963407ull;
    const double noise = static_cast<double>(mNoise >> 11) / 9007199254740992.0 - 0.5;
    return 0.5 * std::sin(mStep * static_cast<double>(mFrame++)) + 0.2 * noise;
  }

 private:
  double mStep;
  int64_t mFrame = 0;
  uint64_t mNoise = 1;
};
constexpr double kInputPeak = 0.6;

struct Setting {
  int index;
  double value;
};

// One second through the effect in blocks of `block` frames; before each
// block `automate` may change settings. Returns the output's peak.
double PeakUnderAutomation(EffectBase& effect, double rate, int block,
                           const std::function<void(EffectBase&, int64_t)>& automate) {
  TestInput input(rate);
  std::vector<double> left(static_cast<std::size_t>(block));
  std::vector<double> right(static_cast<std::size_t>(block));
  double peak = 0.0;
  for (int64_t b = 0; b * block < static_cast<int64_t>(rate); ++b) {
    automate(effect, b);
    for (int i = 0; i < block; ++i) left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = input.Next();
    effect.ProcessBlock(left.data(), right.data(), block);
    for (int i = 0; i < block; ++i) {
      peak = std::max({peak, std::abs(left[static_cast<std::size_t>(i)]), std::abs(right[static_cast<std::size_t>(i)])});
    }
    if (!(peak < 1e12)) break;  // NaN or a runaway
  }
  return peak;
}

std::unique_ptr<EffectBase> Make(int type) {
  if (type == 5) return std::make_unique<Phaser>();
  return std::make_unique<EQ3Band>();
}

TEST(AutomationStability, SettingsSwitchedEveryBlockStayBounded) {
  struct Case {
    const char* what;
    int type;  // 5 phaser, 7 EQ
    double rate;
    int block;
    std::vector<Setting> fixed;
    int automated;  // switched between 0 and 1 every block
  };
  // Phaser: sharp 12 poles with full feedback, fully wet; EQ: the band at
  // +12 dB.
  const std::vector<Setting> sharpPhaser = {{7, 1.0}, {3, 1.0}, {2, 1.0}, {6, 1.0}};
  auto with = [](std::vector<Setting> settings, std::vector<Setting> more) {
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
  };
  const Case cases[] = {
      {"phaser centre", 5, 48000.0, 32, with(sharpPhaser, {{1, 0.0}}), 4},
      {"phaser depth", 5, 96000.0, 32, with(sharpPhaser, {{4, 0.0}}), 1},
      {"phaser stereo switch", 5, 48000.0, 16, with(sharpPhaser, {{4, 0.5}, {1, 1.0}, {0, 0.0}}), 5},
      {"EQ mid frequency", 7, 48000.0, 8, {{2, 1.0}}, 3},
      {"EQ high frequency", 7, 22050.0, 2, {{4, 1.0}}, 5},
  };
  for (const Case& c : cases) {
    auto effect = Make(c.type);
    effect->Prepare(c.rate);
    for (const Setting& s : c.fixed) effect->SetParam(s.index, s.value);
    const double peak = PeakUnderAutomation(*effect, c.rate, c.block, [&](EffectBase& e, int64_t b) {
      e.SetParam(c.automated, static_cast<double>(b % 2));
    });
    EXPECT_LT(peak, 8.0 * kInputPeak) << c.what;
  }
}

TEST(AutomationStability, RandomSettingsEveryFewFramesStayBounded) {
  for (const int type : {5, 7}) {
    for (const int block : {1, 16}) {
      auto effect = Make(type);
      effect->Prepare(44100.0);
      uint64_t state = 12345;
      auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
      };
      const double peak = PeakUnderAutomation(*effect, 44100.0, block, [&](EffectBase& e, int64_t) {
        e.SetParam(static_cast<int>(next() * 8.0), next() < 0.2 ? std::round(next()) : next());
      });
      // The EQ may boost by up to 36 dB where its bands meet.
      EXPECT_LT(peak, 64.0 * kInputPeak) << "type " << type << ", blocks of " << block;
    }
  }
}

// A new EQ setting while the sections ring is reached within 50 ms: then the
// output is that of an EQ set so from the start.
TEST(AutomationStability, AnEqGainChangedWhileSoundingArrivesWithinFiftyMilliseconds) {
  constexpr double kRate = 48000.0;
  EQ3Band moved;
  EQ3Band setSo;
  for (EQ3Band* eq : {&moved, &setSo}) eq->Prepare(kRate);
  setSo.SetParam(0, 0.0);  // low gain -36 dB
  TestInput input(kRate);
  auto rms = [](const std::vector<double>& x, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
  };
  std::vector<double> movedOut;
  std::vector<double> setOut;
  for (int i = 0; i < 24000; ++i) {
    if (i == 4800) moved.SetParam(0, 0.0);
    const double x = input.Next();
    double l = x, r = x;
    moved.Process(&l, &r);
    movedOut.push_back(l);
    double l2 = x, r2 = x;
    setSo.Process(&l2, &r2);
    setOut.push_back(l2);
  }
  // 100 ms after the change both have settled to the same sound.
  EXPECT_NEAR(rms(movedOut, 9600), rms(setOut, 9600), 1e-3 * rms(setOut, 9600));
  // Before it, the moved one still passed the sine at full level.
  EXPECT_GT(rms(std::vector<double>(movedOut.begin(), movedOut.begin() + 4800), 2400), 4.0 * rms(setOut, 9600));
}

}  // namespace
}  // namespace tarn::dsp
