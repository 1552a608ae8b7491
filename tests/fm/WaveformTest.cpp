#include <gtest/gtest.h>

#include <algorithm>

#include "core/fm/WaveTables.h"
#include "tests/fm/EngineRig.h"

namespace tarn::fm {
namespace {

// sin((i + 0.5) x 2 pi / 8192) at the quarter points, its square, and the
// floor sin(2 pi / 8192) that the squared and half waves never go below.
constexpr double kPeak = 0.99999992647;        // cos(pi / 8192)
constexpr double kPeakSquared = 0.99999985294;
constexpr double kFloor = 0.00076699031874;
constexpr double kFirst = 0.00038349518757;    // sin(pi / 8192)

TEST(WaveTables, EightWaveforms)
{
    struct Case {
        uint32_t wave;
        uint32_t index;
        double value;
    };
    const Case cases[] = {
        {0, 0, kFirst},     {0, 2048, kPeak},   {0, 6144, -kPeak},  {0, 4095, kFirst},
        {1, 0, kFloor},     {1, 2048, kPeakSquared}, {1, 6144, -kPeakSquared}, {1, 8191, -kFloor},
        {2, 2048, kPeak},   {2, 4096, kFloor},  {2, 6144, kFloor},  {2, 8191, kFloor},
        {3, 2048, kPeakSquared}, {3, 6144, kFloor},
        {4, 1024, kPeak},   {4, 3072, -kPeak},  {4, 6000, kFloor},
        {5, 1024, kPeakSquared}, {5, 3072, -kPeakSquared}, {5, 4096, kFloor},
        {6, 1024, kPeak},   {6, 3072, kPeak},   {6, 5000, kFloor},
        {7, 1024, kPeakSquared}, {7, 3072, kPeakSquared}, {7, 8191, kFloor},
    };
    const WaveTables& tables = GetWaveTables();
    for (const Case& c : cases)
        EXPECT_NEAR(tables.wave[c.wave][c.index], c.value, 1e-7) << "wave " << c.wave << " at " << c.index;
}

TEST(WaveTables, GainFallsBy6dBEvery256Steps)
{
    struct Case {
        uint32_t attenuation;
        float gain;
    };
    const Case cases[] = {
        {0, 0.99729605f}, {255, 0.5f}, {511, 0.25f}, {3327, 0.0001220703125f}, {3328, 0.0f}, {4095, 0.0f},
    };
    const WaveTables& tables = GetWaveTables();
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(tables.gain[c.attenuation], c.gain) << c.attenuation;
}

// Played through the engine: the waveform register picks the table. Over ten
// periods of A4: the number of humps above half level, the share of time
// spent above half level (1/3 for a sine, 1/4 for a squared sine, halved
// when the wave is squeezed into half the period), and whether the wave goes
// negative; otherwise it rests at the floor, sin(2 pi / 8192) x 32,767 = 25,
// which is 6 after the channel's division by 4.
TEST(Waveform, RegisterSelectsTheShape)
{
    struct Case {
        uint8_t wave;
        int humps;
        double shareAboveHalf;
        bool negative;
    };
    const Case cases[] = {{0, 10, 1.0 / 3, true},  {1, 10, 1.0 / 4, true},  {2, 10, 1.0 / 3, false},
                          {3, 10, 1.0 / 4, false}, {4, 10, 1.0 / 6, true},  {5, 10, 1.0 / 8, true},
                          {6, 20, 1.0 / 3, false}, {7, 20, 1.0 / 4, false}};
    for (const Case& c : cases) {
        test::EngineRig rig;
        rig.engine.SetChannelCapture(true);
        rig.ProgramFullLevel(0, 0);
        rig.engine.Write(0x100 + rig.Offset(0, 1), static_cast<uint8_t>(c.wave << 4));
        rig.engine.KeyOnOff(0, 8);
        // Ten periods of the 439.94 Hz step.
        const std::vector<int32_t> out = rig.Capture(0, 1271);
        const int32_t half = *std::max_element(out.begin(), out.end()) / 2;
        int humps = 0;
        int above = 0;
        for (size_t i = 1; i < out.size(); ++i) {
            if (out[i - 1] < half && out[i] >= half)
                ++humps;
            if (out[i] > half)
                ++above;
        }
        EXPECT_NEAR(humps, c.humps, 1) << "wave " << +c.wave;
        EXPECT_NEAR(static_cast<double>(above) / static_cast<double>(out.size()), c.shareAboveHalf, 0.02)
            << "wave " << +c.wave;
        const int32_t lowest = *std::min_element(out.begin(), out.end());
        if (c.negative) {
            EXPECT_LT(lowest, -8000) << "wave " << +c.wave;
        } else {
            EXPECT_EQ(lowest, 6) << "wave " << +c.wave;
        }
    }
}

} // namespace
} // namespace tarn::fm
