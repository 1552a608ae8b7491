#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tarn::fm {

// The chip's DAC is a small floating-point converter: magnitudes below 512
// keep every bit, each doubling above that drops one more low bit (up to 6).
inline int32_t DacQuantize(int32_t value)
{
    if (value < -32768)
        return -32768;
    if (value > 32767)
        return 32767;
    const uint32_t magnitudeBits = static_cast<uint32_t>(value ^ (value >> 31)) << 17;
    const int leadingZeros = std::countl_zero(magnitudeBits); // 32 for a zero word
    const int droppedBits = std::max(7 - leadingZeros, 1) - 1;
    return (value >> droppedBits) * (1 << droppedBits);
}

} // namespace tarn::fm
