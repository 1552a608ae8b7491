#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/fm/Vec4.h"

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

// DacQuantize of four values. The bits to drop come from the float
// exponent of the magnitude (exact, it is below 2^24): max(bit length - 9,
// 0), which is the count above. Clearing them equals (v >> e) << e. Values
// beyond the limits give the limits themselves, unquantized.
inline Vec4i DacQuantize4(Vec4i v)
{
    const Vec4i low = Vec4i{} - 32768;
    const Vec4i high = Vec4i{} + 32767;
    const Vec4i below = v < low;
    const Vec4i above = v > high;
    const Vec4f magnitude = __builtin_convertvector(v ^ (v >> 31), Vec4f);
    const Vec4i log2 = (std::bit_cast<Vec4i>(magnitude) >> 23) - 127; // -127 for 0
    Vec4i dropped = log2 - 8;
    dropped = dropped < 0 ? Vec4i{} : dropped;
    const Vec4i powerOfTwo = __builtin_convertvector(std::bit_cast<Vec4f>((dropped + 127) << 23), Vec4i);
    const Vec4i quantized = v & -powerOfTwo;
    return below ? low : (above ? high : quantized);
}

} // namespace tarn::fm
