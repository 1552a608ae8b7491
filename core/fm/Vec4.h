#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarn::fm {

// Four lanes of 32 bits in GCC's portable vector types: SSE2 registers on
// x86-64, NEON on ARM, plain code elsewhere. Every lane computes exactly what
// the scalar code computes (the same single-precision operations in the same
// order, wrapping integer arithmetic), so the results are bit for bit equal.
using Vec4i = int32_t __attribute__((vector_size(16)));
using Vec4u = uint32_t __attribute__((vector_size(16)));
using Vec4f = float __attribute__((vector_size(16)));

// Loads and stores of four consecutive values, aligned or not.
template <class Vector, class T>
inline Vector Load4(const T* source)
{
    Vector v;
    std::memcpy(&v, source, sizeof v);
    return v;
}

template <class Vector, class T>
inline void Store4(T* target, Vector v)
{
    std::memcpy(target, &v, sizeof v);
}

// Four table reads: there is no gather before AVX2, and four plain loads
// are as fast as one on most machines that have it. Unsigned indexes need no
// sign extension before the loads.
inline Vec4f Gather4(const float* table, Vec4u index)
{
    return Vec4f{table[index[0]], table[index[1]], table[index[2]], table[index[3]]};
}

// RoundHalfAway of each lane: add the float just below one half with the
// sign of x, then truncate.
inline Vec4i RoundHalfAway4(Vec4f x)
{
    constexpr uint32_t kSignBit = 0x80000000u;
    constexpr uint32_t kJustBelowHalfBits = 0x3EFFFFFFu; // 0.49999997f
    const Vec4u sign = std::bit_cast<Vec4u>(x) & kSignBit;
    const Vec4f addend = std::bit_cast<Vec4f>(sign | kJustBelowHalfBits);
    return __builtin_convertvector(x + addend, Vec4i);
}

} // namespace tarn::fm
