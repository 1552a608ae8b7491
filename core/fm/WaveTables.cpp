/*
 * Builds the operator's float tables once per process and hands out a reference to them. Waveform
 * 0 is a sine sampled at half-step offsets and waveform 1 is its signed square. Waveforms 2 to 7
 * fill only the first half of the period: the positive half sine, a double-speed sine and the
 * positive half played twice, each plain and squared. The rest of the period holds a small
 * positive floor. The gain table maps attenuation steps of 1/256 octave to linear gain.
 */
#include "core/fm/WaveTables.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace tarn::fm {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sine sampled at the middle of each of the 8192 steps, so no entry is 0.
double SineAt(uint32_t index)
{
    return std::sin((index + 0.5) * kTwoPi / WaveTables::kWaveLength);
}

// The smallest magnitude the squared waves reach: they never fall to 0.
double Floor()
{
    // Equals sin(2π/8192), about 7.7e-4, which is above SineAt(0)² (about 1.5e-7), so squares near
    // a zero crossing clamp to this value.
    return std::sin(kTwoPi / WaveTables::kWaveLength);
}

double SignedSquare(double value)
{
    // The result keeps the sign of the unsquared value, so waveform 1 stays negative in the second
    // half of the period.
    return std::copysign(std::max(Floor(), value * value), value);
}

void BuildTables(WaveTables& tables)
{
    constexpr uint32_t kHalf = WaveTables::kWaveLength / 2;
    const double floorValue = Floor();
    for (uint32_t i = 0; i < WaveTables::kWaveLength; ++i) {
        const double sine = SineAt(i);
        tables.wave[0][i] = static_cast<float>(sine);
        tables.wave[1][i] = static_cast<float>(SignedSquare(sine));
        if (i < kHalf) {
            const double doubleSpeed = SineAt(2 * i);
            // 2i runs 0 to 8190, and the modulo folds it into 0 to 4095 twice, so both repeats
            // read only the positive half of the sine.
            const double doubleSpeedPositive = SineAt((2 * i) % kHalf);
            tables.wave[2][i] = static_cast<float>(sine);
            tables.wave[3][i] = static_cast<float>(SignedSquare(sine));
            tables.wave[4][i] = static_cast<float>(doubleSpeed);
            tables.wave[5][i] = static_cast<float>(SignedSquare(doubleSpeed));
            tables.wave[6][i] = static_cast<float>(doubleSpeedPositive);
            tables.wave[7][i] = static_cast<float>(SignedSquare(doubleSpeedPositive));
        } else {
            // The second half gets the positive floor rather than 0, so these waves never output
            // exactly zero either.
            for (uint32_t w = 2; w < WaveTables::kWaveformCount; ++w)
                tables.wave[w][i] = static_cast<float>(floorValue);
        }
    }
    for (uint32_t j = 0; j < WaveTables::kGainLength + WaveTables::kMaxAmOffset; ++j) {
        // Entry j is 2^(-(j+1)/256): j = 0 gives about 0.9973 and j = 255 gives 0.5. From 3328 on,
        // including the kMaxAmOffset tail, every entry is 0.
        tables.gain[j] = j < WaveTables::kSilentAttenuation
                             ? static_cast<float>(std::exp2(-(j + 1.0) / 256.0))
                             : 0.0f;
    }
}

} // namespace

const WaveTables& GetWaveTables()
{
    // A function-local static runs the builder once, and C++ guarantees concurrent first calls
    // wait for it. The tables live on the heap because the waveforms alone take 256 KB.
    static const std::unique_ptr<WaveTables> tables = [] {
        auto built = std::make_unique<WaveTables>();
        BuildTables(*built);
        return built;
    }();
    return *tables;
}

} // namespace tarn::fm
