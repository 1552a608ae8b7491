#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/base/IdleSkipping.h"
#include "core/fm/OpzChip.h"

namespace tarn {
namespace {

// Two chips live the same random life: one renders with idle skipping, the
// other sample by sample. Notes are short and released quickly, and long
// quiet stretches follow, so the chip falls idle again and again and is
// woken by key-ons and writes of every kind (LFO settings and the noise
// wave included, whose state an idle chip must carry on exactly).
class IdleScript {
public:
    explicit IdleScript(uint32_t seed) : mRandom(seed) {}

    // Every operator audible and quick to release until the script says
    // otherwise.
    static void SetUp(OpzChip& chip)
    {
        for (uint8_t o = 0; o < 32; ++o) {
            chip.WriteRegister(static_cast<uint8_t>(0x80 + o), 0x1F);
            chip.WriteRegister(static_cast<uint8_t>(0xE0 + o), 0x0F);
        }
        for (uint8_t c = 0; c < 8; ++c)
            chip.WriteRegister(static_cast<uint8_t>(0x20 + c), static_cast<uint8_t>(0xC0 | c));
    }

    int Gap()
    {
        const uint32_t kind = Pick(10);
        if (kind < 4)
            return static_cast<int>(Pick(200));
        if (kind < 8)
            return static_cast<int>(2000 + Pick(6000));
        return static_cast<int>(20000 + Pick(40000));
    }

    int RenderLength() { return 1 + static_cast<int>(Pick(Pick(2) == 0 ? 64 : 3000)); }

    void Apply(OpzChip& a, OpzChip& b)
    {
        const uint32_t kind = Pick(100);
        if (kind < 35) {
            const auto [reg, value] = Write();
            a.WriteRegister(reg, value);
            b.WriteRegister(reg, value);
        } else if (kind < 45) {
            // Everything released, and no envelope shift left to keep a
            // released note audible for ever.
            for (int channel = 0; channel < 8; ++channel) {
                for (OpzChip* chip : {&a, &b}) {
                    chip->KeyOff(channel);
                    for (int op = 1; op <= 4; ++op)
                        chip->SetEnvelopeShift(channel, op, 0, 0);
                }
            }
        } else if (kind < 75) {
            const int channel = static_cast<int>(Pick(8));
            const uint32_t mask = Pick(3) == 0 ? 0 : Pick(16);
            for (OpzChip* chip : {&a, &b})
                chip->KeyOn(channel, (mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
        } else if (kind < 82) {
            const int channel = static_cast<int>(Pick(8));
            const int op = 1 + static_cast<int>(Pick(4));
            const int shift = static_cast<int>(Pick(4) == 0 ? Pick(4) : 0);
            const int reverb = static_cast<int>(Pick(8));
            a.SetEnvelopeShift(channel, op, shift, reverb);
            b.SetEnvelopeShift(channel, op, shift, reverb);
        } else if (kind < 88) {
            const int channel = static_cast<int>(Pick(8));
            const int op = 1 + static_cast<int>(Pick(4));
            const int wave = static_cast<int>(Pick(8));
            const int fine = static_cast<int>(Pick(16));
            a.SetWaveform(channel, op, wave, fine);
            b.SetWaveform(channel, op, wave, fine);
        } else if (kind < 94) {
            const auto enable = static_cast<uint8_t>(Pick(2));
            const auto am = static_cast<uint8_t>(Pick(256));
            const auto pm = static_cast<uint8_t>(Pick(256));
            if (Pick(2) == 0) {
                a.SetLfo1Override(enable, am, pm);
                b.SetLfo1Override(enable, am, pm);
            } else {
                a.SetLfo2Override(enable, am, pm);
                b.SetLfo2Override(enable, am, pm);
            }
        } else {
            const bool gains = Pick(2) == 0;
            const int channel = static_cast<int>(Pick(8));
            const float left = static_cast<float>(Pick(5)) / 4.0f;
            const float right = static_cast<float>(Pick(5)) / 4.0f;
            for (OpzChip* chip : {&a, &b}) {
                chip->SetGainMode(gains);
                chip->SetChannelGains(channel, left, right);
            }
        }
    }

private:
    uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(mRandom); }

    // Sound-shaping registers, with fast release and no PM sensitivity most
    // of the time, so that notes end and the chip can fall idle.
    std::pair<uint8_t, uint8_t> Write()
    {
        const uint32_t kind = Pick(12);
        auto value = static_cast<uint8_t>(Pick(256));
        if (kind == 0) {
            const uint8_t lfoRegisters[] = {0x0F, 0x16, 0x17, 0x18, 0x19, 0x1B};
            return {lfoRegisters[Pick(6)], value};
        }
        auto reg = static_cast<uint8_t>(0x20 + Pick(0xE0));
        if (reg >= 0xE0)
            value = static_cast<uint8_t>((value & 0xF0) | (8 + Pick(8))); // release rate 8..15
        if (reg >= 0x38 && reg < 0x40 && Pick(4) != 0)
            value &= 0x8F; // PM sensitivity off
        if (reg >= 0x80 && reg < 0xA0 && Pick(4) != 0)
            value &= 0xDF; // fixed frequency off
        return {reg, value};
    }

    std::mt19937 mRandom;
};

void ExpectSameEngines(const OpzChip& skipped, const OpzChip& full, uint32_t seed)
{
    const auto& a = skipped.Engine();
    const auto& b = full.Engine();
    for (uint32_t o = 0; o < 32; ++o) {
        EXPECT_EQ(a.Operator(o).phase, b.Operator(o).phase) << seed << " op " << o;
        EXPECT_EQ(a.Operator(o).envelope, b.Operator(o).envelope) << seed << " op " << o;
    }
    for (uint32_t c = 0; c < 8; ++c)
        EXPECT_EQ(a.Channel(c).feedback, b.Channel(c).feedback) << seed << " channel " << c;
    EXPECT_EQ(a.EnvelopeCounter(), b.EnvelopeCounter()) << seed;
    EXPECT_EQ(a.GetRegisters().NoiseRegister(), b.GetRegisters().NoiseRegister()) << seed;
    EXPECT_EQ(a.GetRegisters().NoiseState(), b.GetRegisters().NoiseState()) << seed;
    for (uint32_t lfo = 0; lfo < 2; ++lfo)
        EXPECT_EQ(a.GetRegisters().LfoCounter(lfo), b.GetRegisters().LfoCounter(lfo)) << seed;
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(a.GetRegisters().LfoTableEntry(fm::OpzRegisters::kLfoNoise, i),
                  b.GetRegisters().LfoTableEntry(fm::OpzRegisters::kLfoNoise, i))
            << seed << " entry " << i;
}

TEST(IdleSkipping, ChipSoundsTheSameAsRenderedSampleBySample)
{
    constexpr int64_t kSamplesPerScript = 3000000;
    for (uint32_t seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        IdleScript script(seed);
        auto skipped = std::make_unique<OpzChip>();
        auto full = std::make_unique<OpzChip>();
        IdleScript::SetUp(*skipped);
        IdleScript::SetUp(*full);
        std::vector<float> skippedLeft(3000), skippedRight(3000), fullLeft(3000), fullRight(3000);
        int64_t sample = 0;
        int64_t silentRendered = 0;
        int64_t audible = 0;
        while (sample < kSamplesPerScript) {
            for (int remaining = script.Gap(); remaining > 0;) {
                const int n = std::min(remaining, script.RenderLength());
                const bool mixed = skipped->GainMode();
                SetIdleSkipping(true);
                // Half the renders go the way a chip array mixes its extra
                // chips: samples an idle chip only counts are taken as zeros.
                bool silent = n % 2 == 0 && skipped->OweSilence(n);
                if (silent) {
                    std::fill(skippedLeft.begin(), skippedLeft.begin() + n, 0.0f);
                    std::fill(skippedRight.begin(), skippedRight.begin() + n, 0.0f);
                } else {
                    silent = mixed ? skipped->RenderMixed(skippedLeft.data(), skippedRight.data(), n)
                                   : skipped->Render(skippedLeft.data(), skippedRight.data(), n);
                }
                SetIdleSkipping(false);
                if (mixed)
                    full->RenderMixed(fullLeft.data(), fullRight.data(), n);
                else
                    full->Render(fullLeft.data(), fullRight.data(), n);
                SetIdleSkipping(true);
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(skippedLeft[i], fullLeft[i]) << "seed " << seed << " sample " << sample + i;
                    ASSERT_EQ(skippedRight[i], fullRight[i]) << "seed " << seed << " sample " << sample + i;
                    ASSERT_FALSE(silent && (fullLeft[i] != 0.0f || fullRight[i] != 0.0f));
                    audible += fullLeft[i] != 0.0f || fullRight[i] != 0.0f ? 1 : 0;
                }
                silentRendered += silent ? n : 0;
                sample += n;
                remaining -= n;
            }
            script.Apply(*skipped, *full);
        }
        ExpectSameEngines(*skipped, *full, seed);
        // Both sound and silence must be common for the comparison to mean much.
        EXPECT_GT(audible, kSamplesPerScript / 20) << "seed " << seed << " silent " << silentRendered;
        EXPECT_GT(silentRendered, kSamplesPerScript / 10) << "seed " << seed << " audible " << audible;
    }
}

// A reset leaves every operator in release at full attenuation; its first
// step (up to 6,144 samples later at the slowest release) only moves the
// fraction and turns it to reverb. A chip skipped idle across that step
// must have made it when a key wakes it, as one rendered sample by sample.
TEST(IdleSkipping, ResetChipKeyedAfterIdleMatchesSampleBySample)
{
    struct Case {
        uint8_t release; // low nibble of the release registers
        int idle;        // samples before the key
        int chunk;       // render size
    };
    const Case cases[] = {
        {0x00, 100, 64}, {0x00, 6100, 64}, {0x00, 6200, 64}, {0x00, 6200, 1},  {0x00, 6200, 37},
        {0x00, 13000, 3000}, {0x01, 3000, 64}, {0x0F, 50, 64}, {0x0F, 7000, 256},
    };
    for (const Case& c : cases) {
        auto skipped = std::make_unique<OpzChip>();
        auto full = std::make_unique<OpzChip>();
        for (OpzChip* chip : {skipped.get(), full.get()}) {
            chip->Reset();
            for (uint8_t o = 0; o < 32; ++o) {
                chip->WriteRegister(static_cast<uint8_t>(0x80 + o), 0x1F);
                chip->WriteRegister(static_cast<uint8_t>(0xE0 + o), c.release);
            }
            for (uint8_t ch = 0; ch < 8; ++ch)
                chip->WriteRegister(static_cast<uint8_t>(0x20 + ch), static_cast<uint8_t>(0xC0 | ch));
        }
        std::vector<float> skippedLeft(3000), skippedRight(3000), fullLeft(3000), fullRight(3000);
        auto render = [&](int samples) {
            for (int done = 0; done < samples;) {
                const int n = std::min(c.chunk, samples - done);
                SetIdleSkipping(true);
                skipped->Render(skippedLeft.data(), skippedRight.data(), n);
                SetIdleSkipping(false);
                full->Render(fullLeft.data(), fullRight.data(), n);
                SetIdleSkipping(true);
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(skippedLeft[i], fullLeft[i]) << c.idle << " sample " << done + i;
                    ASSERT_EQ(skippedRight[i], fullRight[i]) << c.idle << " sample " << done + i;
                }
                done += n;
            }
        };
        render(c.idle);
        skipped->KeyOn(0, true, true, true, true);
        full->KeyOn(0, true, true, true, true);
        render(2000);
        ExpectSameEngines(*skipped, *full, static_cast<uint32_t>(c.idle));
        for (uint32_t o = 0; o < 32; ++o)
            EXPECT_EQ(skipped->Engine().Operator(o).envelopeState, full->Engine().Operator(o).envelopeState)
                << c.idle << " op " << o;
    }
}

} // namespace
} // namespace tarn
