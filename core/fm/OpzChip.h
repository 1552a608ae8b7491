#pragma once

#include <array>
#include <cstdint>

#include "core/fm/FmEngine.h"
#include "core/fm/FmInterface.h"
#include "core/fm/OpzRegisters.h"

namespace tarn {

// One emulated OPZ as the tone generators use it: the FM engine behind the
// chip's address/data register interface, a shadow of the 256 directly
// addressable registers, operator helpers in TX81Z numbering (OP1..OP4), key
// on/off, plain or per-channel-gain rendering and the two LFO overrides.
// Not thread-safe: the owner serialises register writes with rendering.
class OpzChip {
public:
    static constexpr int kChannels = 8;

    OpzChip();
    OpzChip(const OpzChip&) = delete;
    OpzChip& operator=(const OpzChip&) = delete;

    // Power-on registers; left gains 1, right gains 0; gain mode kept.
    void Reset();

    // Register 0x00..0xFF through the address latch; kept in the shadow.
    void WriteRegister(uint8_t reg, uint8_t value);
    // base + c for each set bit c of the channel mask, in ascending order.
    void WriteChannelRegister(uint8_t channelMask, uint8_t base, uint8_t value);
    // base + 8 x slot(op) + c for each set bit c of the channel mask.
    void WriteOperatorRegister(uint8_t channelMask, int op, uint8_t base, uint8_t value);

    void SetKeyCode(int channel, uint8_t keyCode);
    // Keeps the channel's left output enable (from the shadow).
    void SetKeyFraction(int channel, uint8_t fraction);
    // Extended registers (no shadow): envelope shift 0..3 with reverb rate
    // 0..7, and waveform 0..7 with fine frequency 0..15.
    void SetEnvelopeShift(int channel, int op, int shift, int reverbRate);
    void SetWaveform(int channel, int op, int waveform, int fine);

    // Keys the channel's operators on or off by flag; all flags clear is a
    // key off. A key on restarts the LFOs selected in register 0x1B.
    void KeyOn(int channel, bool op1, bool op2, bool op3, bool op4);
    void KeyOff(int channel);

    // Gain mode: RenderMixed mixes the channels by the per-channel gains.
    void SetGainMode(bool enabled);
    // Each gain limited to 0..1; channels outside 0..7 are ignored.
    void SetChannelGains(int channel, float left, float right);

    void SetLfo1Override(uint8_t enable, uint8_t amPosition, uint8_t pmPosition);
    void SetLfo2Override(uint8_t enable, uint8_t amPosition, uint8_t pmPosition);

    // n samples at the chip rate, scaled by 2^-15, routed by the channels'
    // own output enables. Overwrites left[0..n) and right[0..n). Returns
    // true when every sample written is 0 (an idle chip costs little).
    bool Render(float* left, float* right, int n);
    // As Render without gain mode; with it, left and right are the channel
    // outputs weighted by the per-channel gains.
    bool RenderMixed(float* left, float* right, int n);
    // Where rendering n samples would give zeros and only count them in an
    // idle engine (FmEngine::CountIdleSamples), counts them and returns
    // true: the caller takes them as rendered zeros. Otherwise false, and
    // nothing changed.
    bool OweSilence(int n)
    {
        const bool heldSilent = !mGainMode || (mHeldMixValid && mHeldMixLeft == 0.0f && mHeldMixRight == 0.0f);
        return heldSilent && mEngine.CountIdleSamples(static_cast<uint32_t>(n));
    }

    // The last value written to a register 0x00..0xFF (0x30+c is 0x01 after reset).
    uint8_t Shadow(uint8_t reg) const { return mShadow[reg]; }
    bool RewriteMatters() const { return mEngine.RewriteMatters(); }
    bool Holds(uint8_t reg, uint8_t value) const { return mEngine.Holds(reg, value); }
    bool GainMode() const { return mGainMode; }
    float LeftGain(int channel) const { return mLeftGain[channel & 7]; }
    float RightGain(int channel) const { return mRightGain[channel & 7]; }
    const fm::FmEngine<fm::OpzRegisters>& Engine() const { return mEngine; }

    // Register slot of TX81Z operator 1..4: 3, 1, 2, 0.
    static constexpr uint8_t OperatorSlot(int op) { return kOperatorSlots[(op - 1) & 3]; }

private:
    static constexpr uint8_t kOperatorSlots[4] = {3, 1, 2, 0};

    static bool ValidChannel(int channel) { return channel >= 0 && channel < kChannels; }
    void MixChannels(const int32_t* outputs, float& left, float& right) const;
    static bool ValidOperator(int op) { return op >= 1 && op <= 4; }

    fm::FmInterface mInterface;
    uint8_t mAddressLatch = 0;
    fm::FmEngine<fm::OpzRegisters> mEngine;
    std::array<uint8_t, 256> mShadow{};
    bool mGainMode = false;
    std::array<float, kChannels> mLeftGain{};
    std::array<float, kChannels> mRightGain{};
    // The gains as doubles, left and right side by side, for the mix.
    std::array<std::array<double, 2>, kChannels> mGainPairs{};
    // The mix of the captured outputs an idle chip holds, while valid.
    bool mHeldMixValid = false;
    float mHeldMixLeft = 0.0f;
    float mHeldMixRight = 0.0f;
};

} // namespace tarn
