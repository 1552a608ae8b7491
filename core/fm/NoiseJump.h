#pragma once

#include <cstdint>

namespace tarn::fm {

// The noise shift register moved on by many steps at once. One step shifts
// the register left and sets bit 0 to 1 XOR bit 13 XOR bit 16; so the k
// newest bits after k steps (k up to 14) all come from bits the register
// already holds: k steps are one shift and one XOR. The register is kept 64
// bits wide (its low 32 bits are the chip's), so the value bit b had a few
// steps ago can still be read.
class NoiseJump {
public:
    explicit NoiseJump(uint32_t lfsr) : mHistory(lfsr) {}

    void Advance(uint32_t steps)
    {
        for (; steps >= kMaxJump; steps -= kMaxJump)
            Jump(kMaxJump);
        if (steps > 0)
            Jump(steps);
    }

    uint32_t Register() const { return static_cast<uint32_t>(mHistory); }

    // Bit `bit` of the register as it was `stepsAgo` steps before now
    // (bit + stepsAgo below 64; bits from before the first step are those
    // of the starting register).
    uint32_t BitAfterStep(uint32_t bit, uint32_t stepsAgo) const
    {
        return static_cast<uint32_t>(mHistory >> (bit + stepsAgo)) & 1;
    }

private:
    static constexpr uint32_t kMaxJump = 14;

    void Jump(uint32_t k)
    {
        const uint64_t fresh = ~((mHistory >> (kMaxJump - k)) ^ (mHistory >> (17 - k))) & ((uint64_t{1} << k) - 1);
        mHistory = (mHistory << k) | fresh;
    }

    uint64_t mHistory;
};

// The runs of samples 1..n during which an LFO counter, advanced by a fixed
// increment each sample, stays on one position (bits 22-29), in order.
class LfoRuns {
public:
    LfoRuns(uint32_t counter, uint32_t increment, uint32_t n)
        : mBase(counter), mIncrement(increment), mCount(n)
    {
        Find(1);
    }

    bool Done() const { return mStart > mCount; }
    // The last sample of the current run and the position it is on.
    uint32_t RunEnd() const { return mEnd; }
    uint32_t Position() const { return mPosition; }
    void NextRun() { Find(mEnd + 1); }

private:
    void Find(uint64_t start)
    {
        mStart = start;
        if (Done())
            return;
        const uint64_t value = mBase + start * mIncrement;
        mPosition = static_cast<uint32_t>(value >> 22) & 0xFF;
        // The first counter value on the next position, and the last sample
        // before the counter reaches it.
        const uint64_t next = (value | 0x3FFFFF) + 1;
        const uint64_t end = (next - 1 - mBase) / mIncrement;
        mEnd = static_cast<uint32_t>(end < mCount ? end : mCount);
    }

    uint64_t mBase;
    uint64_t mIncrement;
    uint64_t mCount;
    uint64_t mStart = 1;
    uint32_t mEnd = 0;
    uint32_t mPosition = 0;
};

} // namespace tarn::fm
