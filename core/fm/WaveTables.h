#pragma once

#include <cstdint>

namespace tarn::fm {

// The operator's float tables: eight waveforms over a 13-bit index, and the
// attenuation-to-gain curve in steps of 1/256 of 6.02 dB.
struct WaveTables {
    static constexpr uint32_t kWaveformCount = 8;
    static constexpr uint32_t kWaveLength = 8192;
    static constexpr uint32_t kGainLength = 4096;
    // From this attenuation on (about 78 dB) the gain is exactly 0.
    static constexpr uint32_t kSilentAttenuation = 3328;
    // The largest AM offset (two LFOs at full depth and sensitivity 3). The
    // gain table runs on by this many zeros, so that an attenuation plus AM
    // needs no limit to 4,095 before the look-up: both read 0.
    static constexpr uint32_t kMaxAmOffset = 2 * 2 * ((127 * 255 << 2) >> 6);

    float wave[kWaveformCount][kWaveLength];
    float gain[kGainLength + kMaxAmOffset];
};

// The process-wide tables, built on the first call (thread-safe) and never
// freed. Every engine calls this in its constructor, so rendering never
// builds them.
const WaveTables& GetWaveTables();

} // namespace tarn::fm
