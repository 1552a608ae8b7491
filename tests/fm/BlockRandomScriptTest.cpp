#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>

#include "core/base/AvxForms.h"
#include "tests/fm/EngineRig.h"

namespace tarn::fm {
namespace {

// A long random life of a chip, applied to two engines alike: register
// writes anywhere (the marked extended forms included), key changes by
// random masks, LFO overrides and the capture flag switching. Writes come in
// bursts and quiet stretches, so that envelopes run through release into
// silence and channels fall idle and come back.
class RandomChipScript {
public:
    // Without feedback, no write sets a channel's feedback level, so the
    // block renderer takes its path for channels without feedback.
    RandomChipScript(uint32_t seed, bool feedback) : mRandom(seed), mFeedback(feedback) {}

    // Samples to render before the next event.
    uint32_t Gap()
    {
        const uint32_t kind = Pick(10);
        if (kind < 5)
            return Pick(8);
        if (kind < 8)
            return Pick(600);
        return 2000 + Pick(12000);
    }

    void Apply(FmEngine<OpzRegisters>& a, FmEngine<OpzRegisters>& b)
    {
        const uint32_t kind = Pick(100);
        if (kind < 55) {
            const uint32_t index = RegisterIndex();
            uint8_t data = static_cast<uint8_t>(Pick(256));
            if (!mFeedback && index >= 0x20 && index < 0x28)
                data &= 0xC7;
            a.Write(index, data);
            b.Write(index, data);
        } else if (kind < 85) {
            const uint32_t channel = Pick(9); // 8 is ignored
            const uint32_t mask = Pick(3) == 0 ? 0 : Pick(16);
            a.KeyOnOff(channel, mask);
            b.KeyOnOff(channel, mask);
        } else if (kind < 95) {
            const uint32_t lfo = Pick(2);
            const LfoOverride value{static_cast<uint8_t>(Pick(2)), static_cast<uint8_t>(Pick(256)),
                                    static_cast<uint8_t>(Pick(256))};
            a.SetLfoOverride(lfo, value);
            b.SetLfoOverride(lfo, value);
        } else {
            const bool capture = Pick(2) == 0;
            a.SetChannelCapture(capture);
            b.SetChannelCapture(capture);
        }
    }

    uint32_t BlockSize() { return 1 + Pick(FmEngine<OpzRegisters>::kMaxBlock); }

private:
    uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(mRandom); }

    // Mostly the registers that shape the sound, with fast envelopes often
    // enough that notes end within the script.
    uint32_t RegisterIndex()
    {
        const uint32_t kind = Pick(10);
        if (kind == 0)
            return Pick(0x20); // LFOs, noise, mode, timers
        if (kind == 1)
            return 0x100 + Pick(0x90); // extended registers by their own index
        return 0x20 + Pick(0xE0);
    }

    std::mt19937 mRandom;
    bool mFeedback;
};

void ExpectSameState(const FmEngine<OpzRegisters>& byBlock, const FmEngine<OpzRegisters>& bySample)
{
    for (uint32_t o = 0; o < 32; ++o) {
        EXPECT_EQ(byBlock.Operator(o).phase, bySample.Operator(o).phase) << o;
        EXPECT_EQ(byBlock.Operator(o).envelope, bySample.Operator(o).envelope) << o;
        EXPECT_EQ(byBlock.Operator(o).envelopeState, bySample.Operator(o).envelopeState) << o;
    }
    for (uint32_t c = 0; c < 8; ++c) {
        EXPECT_EQ(byBlock.Channel(c).feedback, bySample.Channel(c).feedback) << c;
        EXPECT_EQ(byBlock.Channel(c).feedbackInput, bySample.Channel(c).feedbackInput) << c;
        EXPECT_EQ(byBlock.CapturedOutput(c), bySample.CapturedOutput(c)) << c;
    }
    EXPECT_EQ(byBlock.GetRegisters().NoiseRegister(), bySample.GetRegisters().NoiseRegister());
}

// Where the processor has AVX, the operator passes run their AVX form (and
// Generate its AVX2 form where it has AVX2); the plain forms are checked
// too, with the AVX forms turned off, and against the AVX forms.
struct AvxFormsAllowed {
    explicit AvxFormsAllowed(bool allowed) { SetAvxFormsAllowed(allowed); }
    ~AvxFormsAllowed() { SetAvxFormsAllowed(true); }
};

TEST(BlockRendering, MatchesSampleBySampleRenderingOverRandomScripts)
{
    constexpr uint32_t kSamplesPerScript = 400000;
    struct Variant {
        uint32_t seed;
        bool feedback;
        bool avxAllowed;      // for the block renderer
        bool sampleAvxAllowed; // for the sample-by-sample one
    };
    for (const Variant variant :
         {Variant{1, true, true, true}, Variant{2, true, true, true}, Variant{3, true, true, true},
          Variant{4, false, true, true}, Variant{5, false, true, true}, Variant{1, true, false, false},
          Variant{4, false, false, false}, Variant{2, true, false, true}, Variant{5, false, true, false}}) {
        const uint32_t seed = variant.seed;
        RandomChipScript script(seed, variant.feedback);
        std::optional<AvxFormsAllowed> forms(std::in_place, variant.sampleAvxAllowed);
        test::EngineRig bySample;
        forms.emplace(variant.avxAllowed);
        test::EngineRig byBlock;
        uint32_t sample = 0;
        uint64_t audible = 0;
        while (sample < kSamplesPerScript) {
            uint32_t remaining = script.Gap();
            while (remaining > 0) {
                const uint32_t n = std::min(remaining, script.BlockSize());
                int32_t left[FmEngine<OpzRegisters>::kMaxBlock];
                int32_t right[FmEngine<OpzRegisters>::kMaxBlock];
                byBlock.engine.GenerateBlock(n, left, right);
                const bool capture = byBlock.engine.GetRegisters().ChannelCapture();
                for (uint32_t i = 0; i < n; ++i, ++sample) {
                    const FmSample expected = bySample.engine.Generate();
                    ASSERT_EQ(left[i], expected.left)
                        << "seed " << seed << " sample " << sample << " AVX allowed " << variant.avxAllowed;
                    ASSERT_EQ(right[i], expected.right)
                        << "seed " << seed << " sample " << sample << " AVX allowed " << variant.avxAllowed;
                    audible += (expected.left != 0 || expected.right != 0) ? 1 : 0;
                    for (uint32_t c = 0; c < 8 && capture; ++c)
                        ASSERT_EQ(byBlock.engine.CapturedBlock(c)[i], bySample.engine.CapturedOutput(c))
                            << "seed " << seed << " sample " << sample << " channel " << c;
                }
                remaining -= n;
            }
            script.Apply(bySample.engine, byBlock.engine);
        }
        ExpectSameState(byBlock.engine, bySample.engine);
        // The script must actually make sound for the comparison to mean much.
        EXPECT_GT(audible, kSamplesPerScript / 4) << "seed " << seed;
    }
}

} // namespace
} // namespace tarn::fm
