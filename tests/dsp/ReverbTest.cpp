#include "dsp/Reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/dsp/SignalProbe.h"

namespace tarn::dsp {
namespace {

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// Parameter value giving a decay of `seconds` (0.3 x (100/3)^v).
double DecayParam(double seconds) { return std::log(seconds / 0.3) / std::log(100.0 / 3.0); }

struct Settings {
  double mode = 0.5;  // 0 hall, 0.5 plate, 1 room
  double preDelay = 0.0;
  double decay = 0.5;
  double damping = 0.0;
  double diffusion = 1.0;
  double tone = 1.0;
  double width = 0.5;
  double mix = 1.0;
};

// Settings are made at the construction rate of 48 kHz and the reverb is
// then prepared at `rate`, as the host does.
std::unique_ptr<Reverb> MakeReverb(const Settings& s, double rate) {
  auto reverb = std::make_unique<Reverb>();
  const double values[] = {s.mode, s.preDelay, s.decay, s.damping, s.diffusion, s.tone, s.width, s.mix};
  for (int i = 0; i < 8; ++i) reverb->SetParam(i, values[i]);
  reverb->Prepare(rate);
  return reverb;
}

struct Stereo {
  std::vector<double> left;
  std::vector<double> right;
};

Stereo RenderImpulse(Reverb& reverb, std::size_t samples) {
  Stereo out{std::vector<double>(samples), std::vector<double>(samples)};
  for (std::size_t n = 0; n < samples; ++n) {
    double l = n == 0 ? 1.0 : 0.0;
    double r = l;
    reverb.Process(&l, &r);
    out.left[n] = l;
    out.right[n] = r;
  }
  return out;
}

TEST(ReverbTest, PreDelayIsExactInSamplesAtEveryRate) {
  struct Case {
    double rate;
    double preDelay;
    long expectedSamples;
  };
  const Case cases[] = {
      {44100.0, 0.5, 4410}, {44100.0, 1.0, 8820},  {48000.0, 0.5, 4800},
      {48000.0, 1.0, 9600}, {96000.0, 0.5, 9600}, {96000.0, 1.0, 19200},
  };
  for (const double mode : {0.0, 0.5, 1.0}) {
    for (const Case& c : cases) {
      Settings s;
      s.mode = mode;
      auto plain = MakeReverb(s, c.rate);
      s.preDelay = c.preDelay;
      auto delayed = MakeReverb(s, c.rate);
      const std::size_t length = static_cast<std::size_t>(c.expectedSamples) + 4000;
      const long onset = probe::FirstAbove(RenderImpulse(*plain, length).left, 1e-9);
      const long delayedOnset = probe::FirstAbove(RenderImpulse(*delayed, length).left, 1e-9);
      ASSERT_GE(onset, 0);
      EXPECT_EQ(delayedOnset - onset, c.expectedSamples) << "mode " << mode << " rate " << c.rate;
    }
  }
}

// Energy of the impulse response after a gentle low-pass, so that the
// fit follows the body of the tail rather than the faster high end.
std::vector<double> LowBandEnergy(const Stereo& ir, double rate) {
  const double c = 1.0 - std::exp(-2.0 * std::numbers::pi * 2000.0 / rate);
  double sl1 = 0, sl2 = 0, sr1 = 0, sr2 = 0;
  std::vector<double> energy(ir.left.size());
  for (std::size_t n = 0; n < energy.size(); ++n) {
    sl1 += (ir.left[n] - sl1) * c;
    sl2 += (sl1 - sl2) * c;
    sr1 += (ir.right[n] - sr1) * c;
    sr2 += (sr1 - sr2) * c;
    energy[n] = sl2 * sl2 + sr2 * sr2;
  }
  return energy;
}

TEST(ReverbTest, DecayTimeOfEachCoreFollowsItsSetting) {
  struct Case {
    const char* core;
    double mode;
    double decaySeconds;
    double expectedT60;
  };
  // The room rings for half the decay it is given; the plate's decay gain
  // acts four times per trip round its tank (twice in each half), so it
  // also rings for about half.
  const Case cases[] = {
      {"hall", 0.0, 2.0, 2.0},
      {"hall", 0.0, 5.0, 5.0},
      {"plate", 0.5, 4.0, 2.0},
      {"room", 1.0, 2.0, 1.0},
      {"room", 1.0, 5.0, 2.5},
  };
  for (const double rate : kRates) {
    for (const Case& c : cases) {
      Settings s;
      s.mode = c.mode;
      s.decay = DecayParam(c.decaySeconds);
      auto reverb = MakeReverb(s, rate);
      const Stereo ir = RenderImpulse(*reverb, static_cast<std::size_t>(rate * c.expectedT60 * 1.2));
      const double t60 = probe::ReverberationTime(LowBandEnergy(ir, rate), rate, -5.0, -35.0);
      EXPECT_NEAR(t60, c.expectedT60, 0.15 * c.expectedT60) << c.core << " decay " << c.decaySeconds << " rate " << rate;
    }
  }
}

}  // namespace
}  // namespace tarn::dsp
