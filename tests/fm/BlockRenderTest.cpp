/*
 * Checks that the block renderer produces exactly the samples of sample-by-sample rendering over
 * one fixed script, run once with channel capture off and once with it on. Two rigs get the same
 * events; before each event the block rig renders the gap in cycling block sizes while the sample
 * rig renders one sample at a time, and every sample pair is compared. When capture is on, each
 * channel's captured output is compared per sample too. After the script, every operator's phase,
 * envelope and envelope state must also agree.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/fm/EngineRig.h"

namespace tarn::fm {
namespace {

// A busy chip: every algorithm, feedback, both LFOs with AM and PM, noise,
// fixed-frequency operators, AM-enabled operators, channels routed left,
// right, both and nowhere, and envelopes that move through every state.
void ProgramBusyChip(FmEngine<OpzRegisters>& engine)
{
    engine.Write(0x18, 0xC8);        // LFO 1 rate
    engine.Write(0x16, 0xB3);        // LFO 2 rate
    engine.Write(0x19, 0x40);        // LFO 1 AM depth
    engine.Write(0x19, 0x80 | 0x60); // LFO 1 PM depth
    engine.Write(0x17, 0x30);        // LFO 2 AM depth
    engine.Write(0x17, 0x80 | 0x50); // LFO 2 PM depth
    engine.Write(0x1B, 0x18);        // LFO 2 triangle; LFO 1 restarts at key on
    engine.Write(0x0F, 0x85);        // noise on channel 7
    for (uint32_t c = 0; c < 8; ++c) {
        // Channel 3 gets 0x00 and channel 4 gets 0x80; the rest alternate, so even channels get
        // 0x80 and odd ones 0x00 (channel 2 gives 0x80).
        const uint8_t routing = (c == 3) ? 0x00 : (c == 4) ? 0x80 : (c % 2 == 0 ? 0x80 : 0x00);
        // The low three bits are the channel number, so channels 0..7 take algorithms 0..7;
        // feedback is (c * 3) % 8, so channel 5 gives 7 << 3 | 5 = 0x3D with its routing bit
        // added.
        engine.Write(0x20 + c, static_cast<uint8_t>(routing | ((c * 3) % 8) << 3 | c));
        engine.Write(0x28 + c, static_cast<uint8_t>(0x20 + c * 9));
        engine.Write(0x30 + c, static_cast<uint8_t>((c * 5) << 2 | (c == 3 || c == 4 ? 0 : 1)));
        engine.Write(0x38 + c, static_cast<uint8_t>(((c % 4) << 4) | (c % 4)));
        // Register 0x38 is written twice, first with bit 7 clear and then with it set, as are 0x40
        // and 0xC0 below with their second bits.
        engine.Write(0x38 + c, static_cast<uint8_t>(0x80 | (((c + 2) % 8) << 4) | ((c + 1) % 4)));
        for (uint32_t slot = 0; slot < 4; ++slot) {
            // Operator numbers run slot-major, so slot 2 of channel 3 is operator 19 and all 32
            // operators are programmed.
            const uint32_t o = slot * 8 + c;
            engine.Write(0x40 + o, static_cast<uint8_t>(((o * 3) % 8) << 4 | (1 + o % 5)));
            engine.Write(0x40 + o, static_cast<uint8_t>(0x80 | ((o % 8) << 4) | (o % 3)));
            engine.Write(0x60 + o, static_cast<uint8_t>(slot == 3 ? 4 : 20 + o % 17));
            // Only operators 0x05 and 0x0A get bit 0x20 in their 0x80 register.
            const uint8_t fixed = (o == 0x0A || o == 0x05) ? 0x20 : 0x00;
            engine.Write(0x80 + o, static_cast<uint8_t>(((o % 4) << 6) | fixed | (14 + o % 18)));
            engine.Write(0xA0 + o, static_cast<uint8_t>((o % 3 == 0 ? 0x80 : 0) | (6 + o % 20)));
            engine.Write(0xC0 + o, static_cast<uint8_t>(((o % 4) << 6) | (o % 9)));
            engine.Write(0xC0 + o, static_cast<uint8_t>(0x20 | ((o % 4) << 6) | (o % 8)));
            engine.Write(0xE0 + o, static_cast<uint8_t>(((o * 7) % 16) << 4 | (3 + o % 12)));
        }
    }
}

// Renders samplesBefore samples on both engines, then runs apply on each.
struct Event {
    uint32_t samplesBefore;
    std::function<void(FmEngine<OpzRegisters>&)> apply;
};

// The two opening events have zero gaps, so programming and keying on happen before any sample;
// the closing no-op event lets 6,000 samples render after the last key-off before states are
// compared.
std::vector<Event> Script()
{
    return {
        {0, [](auto& e) { ProgramBusyChip(e); }},
        {0, [](auto& e) { for (uint32_t c = 0; c < 8; ++c) e.KeyOnOff(c, 0x0F); }},
        {37, [](auto& e) { e.KeyOnOff(2, 0); }},
        {1, [](auto& e) { e.KeyOnOff(5, 0x05); }},
        {500, [](auto& e) { e.Write(0x62, 0x10); }},
        {4100, [](auto& e) { for (uint32_t c = 0; c < 8; c += 2) e.KeyOnOff(c, 0); }},
        {65, [](auto& e) { e.SetLfoOverride(0, {1, 40, 200}); }},
        {3000, [](auto& e) { e.Write(0x21, 0x80 | (6 << 3) | 5); e.KeyOnOff(1, 0x0B); }},
        {64, [](auto& e) { e.SetLfoOverride(1, {1, 250, 3}); e.Write(0x1B, 0x1F); }},
        {9000, [](auto& e) { for (uint32_t c = 0; c < 8; ++c) e.KeyOnOff(c, 0); }},
        {6000, [](auto&) {}},
    };
}

TEST(BlockRendering, MatchesSampleBySampleRendering)
{
    for (bool capture : {false, true}) {
        test::EngineRig bySample;
        test::EngineRig byBlock;
        bySample.engine.SetChannelCapture(capture);
        byBlock.engine.SetChannelCapture(capture);
        // Both 1 and 64 are present, and 64 is the size of the output arrays, so no block overruns
        // them.
        const uint32_t blockSizes[] = {1, 7, 64, 13, 64, 64, 2, 50};
        uint32_t blockIndex = 0;
        uint32_t sample = 0;
        for (const Event& event : Script()) {
            uint32_t remaining = event.samplesBefore;
            while (remaining > 0) {
                // blockIndex keeps running across events, so the pattern does not restart at each
                // one: the 37-sample gap takes sizes 1, 7 and then min(29, 64) = 29.
                const uint32_t n = std::min(remaining, blockSizes[blockIndex++ % 8]);
                int32_t left[64];
                int32_t right[64];
                byBlock.engine.GenerateBlock(n, left, right);
                for (uint32_t i = 0; i < n; ++i, ++sample) {
                    // Generating one sample per block index keeps the two engines on the same
                    // sample count at each comparison.
                    const FmSample expected = bySample.engine.Generate();
                    ASSERT_EQ(left[i], expected.left) << "sample " << sample;
                    ASSERT_EQ(right[i], expected.right) << "sample " << sample;
                    // CapturedBlock(c)[i] is the block's value for sample i, compared with the
                    // single value the sample engine captured for that same sample.
                    for (uint32_t c = 0; c < 8 && capture; ++c)
                        ASSERT_EQ(byBlock.engine.CapturedBlock(c)[i], bySample.engine.CapturedOutput(c))
                            << "sample " << sample << " channel " << c;
                }
                remaining -= n;
            }
            // Both engines receive each event after the same number of rendered samples.
            event.apply(bySample.engine);
            event.apply(byBlock.engine);
        }
        // Internal state is compared as well, so a divergence that has not yet reached the output
        // still fails.
        for (uint32_t o = 0; o < 32; ++o) {
            EXPECT_EQ(byBlock.engine.Operator(o).phase, bySample.engine.Operator(o).phase) << o;
            EXPECT_EQ(byBlock.engine.Operator(o).envelope, bySample.engine.Operator(o).envelope) << o;
            EXPECT_EQ(byBlock.engine.Operator(o).envelopeState, bySample.engine.Operator(o).envelopeState) << o;
        }
    }
}

} // namespace
} // namespace tarn::fm
