/*
 * Drives one emulated OPZ. Register writes pass through the address latch into the FM engine and
 * into a shadow copy, and helpers map channel numbers and TX81Z operator numbers onto register
 * addresses. Render copies the engine's own stereo output scaled by 2^-15 and writes zeros for
 * idle stretches. RenderMixed, in gain mode, instead weights each channel's captured output by
 * that channel's gains. A cached held mix covers idle stretches in gain mode; any gain change,
 * mode change, reset or rendered block marks it invalid.
 */
#include "core/fm/OpzChip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/fm/DacQuantize.h"

namespace tarn {
namespace {

constexpr float kOutputScale = 1.0f / 32768.0f;
constexpr uint8_t kLfoControlRegister = 0x1B;
// ExternalWrite type for the chip's two output lines (CT1/CT2).
constexpr uint32_t kOutputLines = 0;

// std::round of a channel mix, inline: eight outputs of at most 32,768 at
// gains up to 1 stay far below 2^31, where the value less its truncation is
// exact.
int32_t RoundHalfAway(double value)
{
    // Worked values: 2.5 truncates to 2 with fraction 0.5 and gives 3; -2.5 gives -3; -2.4 keeps
    // -2.
    const auto truncated = static_cast<int32_t>(value);
    const double fraction = value - static_cast<double>(truncated);
    return truncated + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
}

// Both sides of the mix in one register: each lane does what a scalar sum
// of its side does, the same double products added in the same order.
using SidePair = double __attribute__((vector_size(16)));

} // namespace

// mInterface is declared ahead of mEngine, so it is already constructed when the engine receives
// it.
OpzChip::OpzChip() : mEngine(mInterface)
{
    Reset();
}

void OpzChip::Reset()
{
    mEngine.Reset();
    mShadow.fill(0);
    // Matches the engine's own reset data; SetKeyFraction later keeps bit 0 from these shadow
    // values.
    for (int c = 0; c < kChannels; ++c)
        mShadow[0x30 + c] = 0x01;
    mLeftGain.fill(1.0f);
    mRightGain.fill(0.0f);
    // MixChannels reads only these pairs, so they must mirror the float gains set just above.
    mGainPairs.fill({1.0, 0.0});
    mHeldMixValid = false;
    // Gain mode survives a reset, so the freshly reset engine is told again whether to capture
    // channel outputs.
    mEngine.SetChannelCapture(mGainMode);
}

void OpzChip::WriteRegister(uint8_t reg, uint8_t value)
{
    mShadow[reg] = value;
    mAddressLatch = reg;
    mEngine.Write(mAddressLatch, value);
    // The top two bits of 0x1B go to the output lines, e.g. 0xC5 sends 3; the base interface
    // ignores them.
    if (reg == kLfoControlRegister)
        mInterface.ExternalWrite(kOutputLines, 0, static_cast<uint8_t>(value >> 6));
}

void OpzChip::WriteChannelRegister(uint8_t channelMask, uint8_t base, uint8_t value)
{
    for (int c = 0; c < kChannels; ++c) {
        if ((channelMask >> c) & 1)
            WriteRegister(static_cast<uint8_t>(base + c), value);
    }
}

void OpzChip::WriteOperatorRegister(uint8_t channelMask, int op, uint8_t base, uint8_t value)
{
    if (!ValidOperator(op))
        return;
    // Example: op 1 is slot 3, offset 24, so base 0x40 on channel 2 writes 0x5A.
    const int slotOffset = 8 * OperatorSlot(op);
    for (int c = 0; c < kChannels; ++c) {
        if ((channelMask >> c) & 1)
            WriteRegister(static_cast<uint8_t>(base + slotOffset + c), value);
    }
}

void OpzChip::SetKeyCode(int channel, uint8_t keyCode)
{
    if (ValidChannel(channel))
        WriteRegister(static_cast<uint8_t>(0x28 + channel), keyCode & 0x7F);
}

void OpzChip::SetKeyFraction(int channel, uint8_t fraction)
{
    if (!ValidChannel(channel))
        return;
    const uint8_t reg = static_cast<uint8_t>(0x30 + channel);
    // Only bit 0 of the old value survives and bit 1 is cleared; e.g. shadow 0x01 with fraction
    // 0x15 writes 0x55.
    WriteRegister(reg, static_cast<uint8_t>((mShadow[reg] & 1) | (fraction << 2)));
}

void OpzChip::SetEnvelopeShift(int channel, int op, int shift, int reverbRate)
{
    if (!ValidChannel(channel) || !ValidOperator(op))
        return;
    // Addresses 0x100 and up go straight to the engine, past the latch and the shadow; only two
    // shift bits and three rate bits are kept.
    mEngine.Write(0x120u + 8u * OperatorSlot(op) + static_cast<uint32_t>(channel),
                  static_cast<uint8_t>(((shift << 6) & 0xFF) | (reverbRate & 7)));
}

void OpzChip::SetWaveform(int channel, int op, int waveform, int fine)
{
    if (!ValidChannel(channel) || !ValidOperator(op))
        return;
    // Waveform goes in bits 4-6 and fine frequency in bits 0-3; anything else is masked off.
    mEngine.Write(0x100u + 8u * OperatorSlot(op) + static_cast<uint32_t>(channel),
                  static_cast<uint8_t>(((waveform << 4) & 0x70) | (fine & 0x0F)));
}

void OpzChip::KeyOn(int channel, bool op1, bool op2, bool op3, bool op4)
{
    if (!ValidChannel(channel))
        return;
    // OP1 is mask bit 3 and OP4 is bit 0.
    const uint32_t mask = (op1 ? 8u : 0u) | (op2 ? 4u : 0u) | (op3 ? 2u : 0u) | (op4 ? 1u : 0u);
    mEngine.KeyOnOff(static_cast<uint32_t>(channel), mask);
}

void OpzChip::KeyOff(int channel)
{
    if (ValidChannel(channel))
        mEngine.KeyOnOff(static_cast<uint32_t>(channel), 0);
}

void OpzChip::SetGainMode(bool enabled)
{
    mGainMode = enabled;
    mEngine.SetChannelCapture(enabled);
    mHeldMixValid = false;
}

void OpzChip::SetChannelGains(int channel, float left, float right)
{
    if (!ValidChannel(channel))
        return;
    // NaN counts as 0, like any other value below the range.
    mLeftGain[channel] = left >= 0.0f ? std::min(left, 1.0f) : 0.0f;
    mRightGain[channel] = right >= 0.0f ? std::min(right, 1.0f) : 0.0f;
    // The pair is rebuilt from the limited values, never from the raw arguments.
    mGainPairs[channel] = {mLeftGain[channel], mRightGain[channel]};
    mHeldMixValid = false;
}

void OpzChip::SetLfo1Override(uint8_t enable, uint8_t amPosition, uint8_t pmPosition)
{
    mEngine.SetLfoOverride(0, fm::LfoOverride{enable, amPosition, pmPosition});
}

void OpzChip::SetLfo2Override(uint8_t enable, uint8_t amPosition, uint8_t pmPosition)
{
    mEngine.SetLfoOverride(1, fm::LfoOverride{enable, amPosition, pmPosition});
}

bool OpzChip::Render(float* left, float* right, int n)
{
    constexpr int kBlock = static_cast<int>(fm::FmEngine<fm::OpzRegisters>::kMaxBlock);
    int32_t blockLeft[kBlock];
    int32_t blockRight[kBlock];
    bool silent = true;
    for (int done = 0; done < n;) {
        // A nonzero count means the engine skipped that many samples without generating them, so
        // they are written as zeros.
        if (const auto idle = static_cast<int>(mEngine.AdvanceWhileIdle(static_cast<uint32_t>(n - done)))) {
            std::fill(left + done, left + done + idle, 0.0f);
            std::fill(right + done, right + done + idle, 0.0f);
            done += idle;
            continue;
        }
        const int count = std::min(kBlock, n - done);
        // A true result marks a silent block; its buffers are not read.
        if (mEngine.GenerateBlock(static_cast<uint32_t>(count), blockLeft, blockRight)) {
            std::fill(left + done, left + done + count, 0.0f);
            std::fill(right + done, right + done + count, 0.0f);
        } else {
            silent = false;
            mHeldMixValid = false; // captured outputs may have moved
            for (int i = 0; i < count; ++i) {
                left[done + i] = static_cast<float>(blockLeft[i]) * kOutputScale;
                right[done + i] = static_cast<float>(blockRight[i]) * kOutputScale;
            }
        }
        done += count;
    }
    return silent;
}

// One sample of the channel outputs weighted by the per-channel gains.
inline void OpzChip::MixChannels(const int32_t* outputs, float& left, float& right) const
{
    SidePair mix{0.0, 0.0};
    for (int c = 0; c < kChannels; ++c) {
        SidePair gains;
        // The two adjacent doubles are copied into one vector value, so each lane takes one side's
        // gain.
        std::memcpy(&gains, mGainPairs[c].data(), sizeof gains);
        mix += gains * static_cast<double>(outputs[c]);
    }
    // Each side is rounded, passed through DacQuantize, then scaled like Render's output.
    left = static_cast<float>(fm::DacQuantize(RoundHalfAway(mix[0]))) * kOutputScale;
    right = static_cast<float>(fm::DacQuantize(RoundHalfAway(mix[1]))) * kOutputScale;
}

bool OpzChip::RenderMixed(float* left, float* right, int n)
{
    if (!mGainMode)
        return Render(left, right, n);
    constexpr int kBlock = static_cast<int>(fm::FmEngine<fm::OpzRegisters>::kMaxBlock);
    int32_t unusedLeft[kBlock];
    int32_t unusedRight[kBlock];
    bool silent = true;
    for (int done = 0; done < n;) {
        // A stretch counts as idle either when the engine skips it or when the generated block is
        // silent; the routed buffers are never read, because the mix uses the per-channel capture
        // instead.
        int count = static_cast<int>(mEngine.AdvanceWhileIdle(static_cast<uint32_t>(n - done)));
        bool idle = count > 0;
        if (!idle) {
            count = std::min(kBlock, n - done);
            idle = mEngine.GenerateBlock(static_cast<uint32_t>(count), unusedLeft, unusedRight);
        }
        if (idle) {
            // Silent channels keep their last captured outputs, so the mix
            // holds one value throughout, and until a channel renders again
            // or a gain changes.
            if (!mHeldMixValid) {
                int32_t captured[kChannels];
                for (int c = 0; c < kChannels; ++c)
                    captured[c] = mEngine.CapturedOutput(static_cast<uint32_t>(c));
                MixChannels(captured, mHeldMixLeft, mHeldMixRight);
                mHeldMixValid = true;
            }
            std::fill(left + done, left + done + count, mHeldMixLeft);
            std::fill(right + done, right + done + count, mHeldMixRight);
            // A held mix that is not zero makes the output nonzero, even though the chip is idle.
            silent = silent && mHeldMixLeft == 0.0f && mHeldMixRight == 0.0f;
        } else {
            silent = false;
            mHeldMixValid = false;
            for (int i = 0; i < count; ++i) {
                // The engine's own left/right routing is not used here.
                int32_t outputs[kChannels];
                for (int c = 0; c < kChannels; ++c)
                    outputs[c] = mEngine.CapturedBlock(static_cast<uint32_t>(c))[i];
                MixChannels(outputs, left[done + i], right[done + i]);
            }
        }
        done += count;
    }
    return silent;
}

} // namespace tarn
