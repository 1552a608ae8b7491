#pragma once

#include <cmath>
#include <cstdint>

namespace tarn::fm {

// Rounds to the nearest integer, halves away from zero, for |x| < 2^22.
// Adding the float just below 0.5 (not 0.5 itself) and truncating is exact
// there: 0.49999997 + 0.5 would round up to 1 in float, while with the
// smaller addend no sum crosses an integer it should not (checked over
// every float of that range).
inline int32_t RoundHalfAway(float x)
{
    constexpr float kJustBelowHalf = 0.49999997f;
    return static_cast<int32_t>(x + std::copysign(kJustBelowHalf, x));
}

} // namespace tarn::fm
