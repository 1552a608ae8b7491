#include "dsp/Reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <memory>
#include <vector>

#include "tests/dsp/ModulationTestSupport.h"
#include "tests/dsp/SignalProbe.h"

namespace tarn::dsp {
namespace {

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

using testing::Stereo;

Stereo RenderImpulse(Reverb& reverb, std::size_t samples) {
  return testing::RenderMono(reverb, testing::Impulse(samples));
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
      {"room", 1.0, 3.0, 1.5},
  };
  for (const double rate : testing::kTestRates) {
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


// The tone low-pass sits after the cores, so two renders that differ only
// in tone differ by the ratio of two one-pole responses at every frequency.
TEST(ReverbTest, ToneIsAOnePoleLowPassAtItsCutoff) {
  for (const double rate : testing::kTestRates) {
    Settings s;
    s.mode = 0.0;
    s.decay = DecayParam(0.5);
    auto open = MakeReverb(s, rate);
    s.tone = 0.5;  // 1000 x 16^0.5 = 4000 Hz
    auto toned = MakeReverb(s, rate);
    const std::size_t length = static_cast<std::size_t>(rate * 1.2);
    const Stereo a = RenderImpulse(*open, length);
    const Stereo b = RenderImpulse(*toned, length);
    const auto onePole = [rate](double cutoff, double hz) {
      const double c = 1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / rate);
      return c / std::abs(1.0 - (1.0 - c) * std::polar(1.0, -2.0 * std::numbers::pi * hz / rate));
    };
    for (const double hz : {500.0, 4000.0, 12000.0}) {
      const double measured = std::abs(probe::Dtft(b.left, hz, rate)) / std::abs(probe::Dtft(a.left, hz, rate));
      const double expected = onePole(4000.0, hz) / onePole(16000.0, hz);
      EXPECT_NEAR(probe::Db(measured), probe::Db(expected), 0.05) << hz << " Hz at " << rate;
    }
  }
}

TEST(ReverbTest, DampingShortensTheHighFrequencyDecay) {
  // Hall at damping 0.5: each line's low-pass sits at 200 x 80^0.5 Hz
  // times its own spread; at 3 kHz the tail loses, on top of the 60 dB over
  // the decay time, the mean of the lines' losses over the mean line length.
  const double spread[] = {-1.0 / 4, 1.0 / 8, 1.0 / 4, -1.0 / 8, -1.0 / 6, 1.0 / 24, 1.0 / 6, -1.0 / 24};
  const double meanLineSeconds = 0.113875;
  const double probeHz = 3000.0;
  for (const double rate : testing::kTestRates) {
    double lossDb = 0.0;
    for (const double e : spread) {
      const double c = 1.0 - std::exp(-2.0 * std::numbers::pi * 200.0 * std::sqrt(80.0) * std::exp2(e) / rate);
      lossDb -= probe::Db(c / std::abs(1.0 - (1.0 - c) * std::polar(1.0, -2.0 * std::numbers::pi * probeHz / rate)));
    }
    const double expectedRate = 60.0 / 2.0 + lossDb / 8.0 / meanLineSeconds;
    Settings s;
    s.mode = 0.0;
    s.decay = DecayParam(2.0);
    s.damping = 0.5;
    auto hall = MakeReverb(s, rate);
    const Stereo ir = RenderImpulse(*hall, static_cast<std::size_t>(rate * 1.2));
    EXPECT_NEAR(probe::DecayRateAt(ir.left, probeHz, rate, 0.15, 0.9), expectedRate, 0.15 * expectedRate) << rate;
  }

  // Every core: full damping makes the high end die clearly faster, and the
  // same setting gives the same decay at every rate.
  for (const double mode : {0.0, 0.5, 1.0}) {
    std::vector<double> dampedRates;
    for (const double rate : testing::kTestRates) {
      Settings s;
      s.mode = mode;
      s.decay = DecayParam(4.0);
      auto bright = MakeReverb(s, rate);
      s.damping = 1.0;
      auto dark = MakeReverb(s, rate);
      const std::size_t length = static_cast<std::size_t>(rate * 1.2);
      const double brightRate = probe::DecayRateAt(RenderImpulse(*bright, length).left, probeHz, rate, 0.15, 0.9);
      const double darkRate = probe::DecayRateAt(RenderImpulse(*dark, length).left, probeHz, rate, 0.15, 0.9);
      EXPECT_GT(darkRate, 2.0 * brightRate) << "mode " << mode << " rate " << rate;
      dampedRates.push_back(darkRate);
    }
    EXPECT_NEAR(dampedRates[0], dampedRates[2], 0.1 * dampedRates[0]) << "mode " << mode;
  }
}

TEST(ReverbTest, CrossfadeBetweenCoresHasNoClick) {
  // A low sine makes small steps between samples; a core switched in or
  // out abruptly would make a step as large as the signal.
  constexpr double kRate = 48000.0;
  for (const auto& [from, to] : {std::pair{0.0, 0.5}, std::pair{0.5, 1.0}, std::pair{1.0, 0.0}}) {
    Settings s;
    s.mode = from;
    s.decay = DecayParam(2.0);
    s.damping = 0.3;
    auto reverb = MakeReverb(s, kRate);
    const int switchAt = 48000;
    const int crossfade = 2400;
    double previous = 0.0;
    double steadyStep = 0.0;
    double fadeStep = 0.0;
    double peak = 0.0;
    for (int n = 0; n < switchAt + 3 * crossfade; ++n) {
      if (n == switchAt) reverb->SetParam(0, to);
      double l = 0.5 * std::sin(2.0 * std::numbers::pi * 110.0 * n / kRate);
      double r = l;
      reverb->Process(&l, &r);
      const double step = std::fabs(l - previous);
      previous = l;
      if (n > switchAt / 2 && n < switchAt) steadyStep = std::max(steadyStep, step);
      if (n >= switchAt && n < switchAt + crossfade) fadeStep = std::max(fadeStep, step);
      if (n > switchAt / 2) peak = std::max(peak, std::fabs(l));
    }
    EXPECT_DOUBLE_EQ(reverb->CoreWeight(to == 0.0 ? 0 : to == 0.5 ? 1 : 2), 1.0);
    EXPECT_LT(fadeStep, 0.1 * peak) << from << " -> " << to;
    EXPECT_LT(fadeStep, 2.0 * steadyStep + 1e-3) << from << " -> " << to;
  }
}

TEST(ReverbTest, CrossfadeTakesFiftyMilliseconds) {
  for (const auto& [rate, samples] : {std::pair{44100.0, 2205}, std::pair{48000.0, 2400}, std::pair{96000.0, 4800}}) {
    auto reverb = MakeReverb(Settings{}, rate);
    reverb->SetParam(0, 0.0);
    int n = 0;
    while (reverb->CoreWeight(Reverb::kHall) < 1.0 && n < 100000) {
      double l = 0.0, r = 0.0;
      reverb->Process(&l, &r);
      ++n;
    }
    EXPECT_EQ(n, samples) << rate;
    EXPECT_EQ(reverb->CoreWeight(Reverb::kPlate), 0.0);
  }
}

TEST(ReverbTest, SwitchingBackWithinTheFadeKeepsTheTail) {
  // Hall tail built up, input stopped; plate chosen and, 1000 samples into
  // the fade, hall again. The hall turns round from where its weight was
  // and keeps ringing; had it been cleared, only the silent plate would be
  // left.
  constexpr double kRate = 48000.0;
  Settings s;
  s.mode = 0.0;
  s.decay = DecayParam(3.0);
  auto switched = MakeReverb(s, kRate);
  auto steady = MakeReverb(s, kRate);
  auto feed = [](Reverb& reverb, int n) {
    double l = n < 24000 ? std::sin(n * 0.05) : 0.0;
    double r = l;
    reverb.Process(&l, &r);
    return l;
  };
  int n = 0;
  for (; n < 30000; ++n) {
    feed(*switched, n);
    feed(*steady, n);
  }
  switched->SetParam(0, 0.5);
  for (int i = 0; i < 1000; ++i, ++n) {
    feed(*switched, n);
    feed(*steady, n);
  }
  const double turned = switched->CoreWeight(Reverb::kHall);
  EXPECT_NEAR(turned, 1.0 - 1000.0 / 2400.0, 1e-9);
  switched->SetParam(0, 0.0);
  double switchedEnergy = 0.0;
  double steadyEnergy = 0.0;
  for (int i = 0; i < 1000; ++i, ++n) {
    const double a = feed(*switched, n);
    const double b = feed(*steady, n);
    switchedEnergy += a * a;
    steadyEnergy += b * b;
  }
  EXPECT_NEAR(switched->CoreWeight(Reverb::kHall), turned + 1000.0 / 2400.0, 1e-9);
  EXPECT_GT(switchedEnergy, 0.25 * steadyEnergy);
  EXPECT_LT(switchedEnergy, steadyEnergy);
}

TEST(ReverbTest, TailEndsInExactSilenceWithoutSubnormals) {
  constexpr double kRate = 48000.0;
  for (const double mode : {0.0, 0.5, 1.0}) {
    Settings s;
    s.mode = mode;
    s.decay = 0.0;
    s.damping = 0.5;
    s.tone = 0.5;
    auto reverb = MakeReverb(s, kRate);
    int subnormals = 0;
    int lastNonZero = -1;
    const int length = static_cast<int>(kRate * 12);
    for (int n = 0; n < length; ++n) {
      double l = n < 64 ? 0.9 : 0.0;
      double r = -l;
      reverb->Process(&l, &r);
      if (std::fpclassify(l) == FP_SUBNORMAL || std::fpclassify(r) == FP_SUBNORMAL) ++subnormals;
      if (l != 0.0 || r != 0.0) lastNonZero = n;
    }
    EXPECT_EQ(subnormals, 0) << mode;
    EXPECT_LT(lastNonZero, length - static_cast<int>(kRate)) << "mode " << mode << " still sounding";
  }
}

TEST(ReverbTest, ResetSilencesTheTailAtOnce) {
  for (const double mode : {0.0, 0.5, 1.0}) {
    Settings s;
    s.mode = mode;
    s.decay = 1.0;
    s.preDelay = 0.3;
    auto reverb = MakeReverb(s, 48000.0);
    for (int n = 0; n < 30000; ++n) {
      double l = std::sin(n * 0.37), r = std::cos(n * 0.91);
      reverb->Process(&l, &r);
    }
    reverb->Reset();
    double loudest = 0.0;
    for (int n = 0; n < 96000; ++n) {
      double l = 0.0, r = 0.0;
      reverb->Process(&l, &r);
      loudest = std::max({loudest, std::fabs(l), std::fabs(r)});
    }
    EXPECT_EQ(loudest, 0.0) << mode;
  }
}

TEST(ReverbTest, ModeMixAndWidthMappings) {
  struct ModeCase {
    double value;
    int core;
  };
  for (const ModeCase c : {ModeCase{0.0, 0}, ModeCase{0.24, 0}, ModeCase{0.25, 1}, ModeCase{0.74, 1},
                           ModeCase{0.75, 2}, ModeCase{1.0, 2}, ModeCase{-3.0, 0}, ModeCase{7.0, 2}}) {
    Reverb reverb;
    reverb.SetParam(0, c.value);
    EXPECT_EQ(reverb.Mode(), c.core) << c.value;
  }

  // Mix 0 passes the input untouched; mix 1 leaves only the reverb, which
  // is silent for an input shorter than its onset.
  Settings s;
  s.mix = 0.0;
  auto dry = MakeReverb(s, 48000.0);
  s.mix = 1.0;
  auto wet = MakeReverb(s, 48000.0);
  for (int n = 0; n < 200; ++n) {
    const double inL = std::sin(n * 0.1) * 0.7;
    const double inR = std::cos(n * 0.2) * 0.3;
    double l = inL, r = inR, wl = inL, wr = inR;
    dry->Process(&l, &r);
    wet->Process(&wl, &wr);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    EXPECT_NEAR(wl, 0.0, 1e-15);
    EXPECT_NEAR(wr, 0.0, 1e-15);
  }

  // Width 0 folds the reverb to mono.
  s.width = 0.0;
  auto mono = MakeReverb(s, 48000.0);
  const Stereo ir = RenderImpulse(*mono, 20000);
  for (std::size_t n = 0; n < ir.left.size(); ++n) ASSERT_EQ(ir.left[n], ir.right[n]) << n;
}

TEST(ReverbTest, CoreLengthsAndGainsMatchTheirDesign) {
  HallCore hall;
  RoomCore room;
  PlateCore plate;
  hall.Prepare(48000.0);
  room.Prepare(48000.0);
  plate.Prepare(48000.0);
  const std::int64_t hallLines[] = {3120, 3744, 4416, 5136, 5808, 6432, 7152, 7920};
  const std::int64_t roomLines[] = {912, 1056, 1200, 1344, 1488, 1632, 1776, 1968};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(hall.LineLength(k), hallLines[k]) << k;
    EXPECT_EQ(room.LineLength(k), roomLines[k]) << k;
  }
  const std::int64_t hallAllpasses[] = {226, 470, 840, 1507};
  const std::int64_t roomAllpasses[] = {34, 425, 1042};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(hall.AllpassLength(k), hallAllpasses[k]) << k;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(room.AllpassLength(k), roomAllpasses[k]) << k;
  EXPECT_EQ(plate.LeftDelay1Length(), 7182);
  plate.Prepare(PlateCore::kDesignRate);
  EXPECT_EQ(plate.LeftDelay1Length(), 4453);

  struct GainCase {
    double decay;
    double hall, room, plate;
  };
  for (const GainCase c : {GainCase{10.0, 0.9243, 0.9599, 0.7784}, GainCase{0.3, 0.3, 0.2556, 0.05}}) {
    hall.SetDecay(c.decay);
    room.SetDecay(c.decay);
    plate.SetDecay(c.decay);
    EXPECT_NEAR(hall.FeedbackGain(), c.hall, 1e-4) << c.decay;
    EXPECT_NEAR(room.FeedbackGain(), c.room, 1e-4) << c.decay;
    EXPECT_NEAR(plate.DecayGain(), c.plate, 1e-4) << c.decay;
  }
}

}  // namespace
}  // namespace tarn::dsp
