#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/fm/EngineRig.h"

namespace tarn::fm {
namespace {

using test::EngineRig;

constexpr uint32_t kOp1 = 0x18; // OP1 of channel 0

TEST(Envelope, RatesFromRegistersAndKeyScaling)
{
    struct Case {
        const char* what;
        uint8_t keyCode;
        uint8_t reg80, regA0, regC0, regE0, reg120;
        uint8_t attack, decay, sustain, release, reverb;
    };
    // Key code 0x7F has key-scaling code 31: KS 0..3 give 3, 7, 15 and 31.
    const Case cases[] = {
        {"zero rates stay zero", 0x7F, 0xC0, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 33, 33},
        {"KS 0", 0x7F, 0x0A, 0x05, 0x03, 0x03, 0x00, 23, 13, 9, 17, 17},
        {"KS 1", 0x7F, 0x4A, 0x05, 0x03, 0x03, 0x00, 27, 17, 13, 21, 21},
        {"KS 2, release capped", 0x7F, 0x8A, 0x05, 0x03, 0x0F, 0x00, 35, 25, 21, 63, 63},
        {"KS 3, attack capped", 0x7F, 0xDF, 0x05, 0x03, 0x03, 0x00, 63, 41, 37, 45, 45},
        {"reverb below release", 0x7F, 0x0A, 0x05, 0x03, 0x03, 0x02, 23, 13, 9, 17, 13},
        {"reverb above release", 0x7F, 0x0A, 0x05, 0x03, 0x03, 0x07, 23, 13, 9, 17, 17},
    };
    for (const Case& c : cases) {
        OpzRegisters registers;
        registers.Write(0x28, c.keyCode);
        registers.Write(0x80 + kOp1, c.reg80);
        registers.Write(0xA0 + kOp1, c.regA0);
        registers.Write(0xC0 + kOp1, c.regC0);
        registers.Write(0xE0 + kOp1, c.regE0);
        registers.Write(0x120 + kOp1, c.reg120);
        OperatorCache cache;
        registers.CacheOperatorData(0, kOp1, cache);
        EXPECT_EQ(cache.rates[kEnvelopeAttack], c.attack) << c.what;
        EXPECT_EQ(cache.rates[kEnvelopeDecay], c.decay) << c.what;
        EXPECT_EQ(cache.rates[kEnvelopeSustain], c.sustain) << c.what;
        EXPECT_EQ(cache.rates[kEnvelopeRelease], c.release) << c.what;
        EXPECT_EQ(cache.rates[kEnvelopeReverb], c.reverb) << c.what;
    }
}

TEST(Envelope, SustainAndTotalLevels)
{
    struct Case {
        uint8_t sustain;
        uint32_t level;
    };
    const Case cases[] = {{0, 0}, {1, 32}, {7, 224}, {14, 448}, {15, 1023}};
    for (const Case& c : cases) {
        OpzRegisters registers;
        registers.Write(0xE0 + kOp1, static_cast<uint8_t>(c.sustain << 4));
        registers.Write(0x60 + kOp1, 0x80 | 100); // bit 7 is not part of the level
        OperatorCache cache;
        registers.CacheOperatorData(0, kOp1, cache);
        EXPECT_EQ(cache.sustainLevel, c.level) << +c.sustain;
        EXPECT_EQ(cache.totalLevel, 800u);
    }
}

TEST(Envelope, ShiftAppliesToEveryOperatorButOp1)
{
    EngineRig rig;
    for (int op = 1; op <= 4; ++op)
        rig.WriteOp(2, op, 0x120, 0xC0);
    rig.Run(1);
    EXPECT_EQ(rig.Op(2, 1).cache.envelopeShift, 0);
    EXPECT_EQ(rig.Op(2, 2).cache.envelopeShift, 3);
    EXPECT_EQ(rig.Op(2, 3).cache.envelopeShift, 3);
    EXPECT_EQ(rig.Op(2, 4).cache.envelopeShift, 3);
}

TEST(Envelope, AttackAtRate48)
{
    EngineRig rig;
    rig.WriteOp(0, 1, 0x80, 24); // attack rate 48, one step every clock
    rig.engine.KeyOnOff(0, 8);
    // A -= ceil((A + 1) / 16) from 1,023.
    const uint32_t expected[] = {959, 899, 842, 789, 739};
    std::vector<uint32_t> seen;
    uint32_t last = rig.Op(0, 1).Attenuation10();
    EXPECT_EQ(last, 1023u);
    while (seen.size() < 5) {
        rig.Run(1);
        const uint32_t now = rig.Op(0, 1).Attenuation10();
        if (now != last)
            seen.push_back(now);
        last = now;
    }
    EXPECT_EQ(seen, std::vector<uint32_t>(std::begin(expected), std::end(expected)));
    rig.Run(300);
    EXPECT_EQ(rig.Op(0, 1).Attenuation10(), 0u);
    EXPECT_NE(rig.Op(0, 1).envelopeState, kEnvelopeAttack);
}

TEST(Envelope, InstantAttackPlaysFullLevelOnTheFirstSample)
{
    for (uint8_t attackRate : {31, 30}) {
        EngineRig rig;
        rig.ProgramFullLevel(0, 0);
        rig.engine.Write(0x28, 0x7F);
        rig.WriteOp(0, 1, 0x80, static_cast<uint8_t>(0xC0 | attackRate)); // KS 3: 60 + 31 caps at 63
        rig.engine.KeyOnOff(0, 8);
        const FmSample first = rig.engine.Generate();
        EXPECT_EQ(rig.Op(0, 1).Attenuation10(), 0u) << +attackRate;
        EXPECT_GT(std::abs(first.left), 1000) << +attackRate;
    }
}

// The decay's fine attenuation (4A + F) grows by these amounts over 256
// envelope clocks (768 samples): the middle rates step more often by smaller
// amounts, so each rate adds a quarter more than the one below it.
TEST(Envelope, DecayStepsByRate)
{
    struct Case {
        uint32_t rate;
        uint32_t growth;
    };
    const Case cases[] = {{20, 8}, {21, 10}, {22, 12}, {23, 14}, {24, 16}, {48, 1024}};
    for (const Case& c : cases) {
        EngineRig rig;
        rig.engine.Write(0x28, 0x04); // key-scaling code 1
        const uint8_t keyScale = (c.rate & 1) != 0 ? 0xC0 : 0x00;
        rig.WriteOp(0, 1, 0x80, static_cast<uint8_t>(keyScale | 0x1F));
        rig.WriteOp(0, 1, 0xA0, static_cast<uint8_t>(c.rate / 2));
        rig.WriteOp(0, 1, 0xE0, 0xF0); // sustain level 15: never reached here
        rig.engine.KeyOnOff(0, 8);
        rig.Run(30);
        ASSERT_EQ(rig.Op(0, 1).cache.rates[kEnvelopeDecay], c.rate);
        ASSERT_EQ(rig.Op(0, 1).envelopeState, kEnvelopeDecay);
        const uint32_t before = rig.FineEnvelope(0, 1);
        rig.Run(768);
        EXPECT_EQ(rig.FineEnvelope(0, 1) - before, c.growth) << "rate " << c.rate;
    }
}

TEST(Envelope, DecayStopsAtTheSustainLevel)
{
    struct Case {
        uint8_t sustain;
        uint32_t attenuation;
    };
    // Sustain level 15 runs to full attenuation (1,023, not 992).
    const Case cases[] = {{14, 448}, {15, 1023}};
    for (const Case& c : cases) {
        EngineRig rig;
        rig.WriteOp(0, 1, 0x80, 0x1F);
        rig.WriteOp(0, 1, 0xA0, 0x1F); // decay rate 62: 8 per clock
        rig.WriteOp(0, 1, 0xE0, static_cast<uint8_t>(c.sustain << 4));
        rig.engine.KeyOnOff(0, 8);
        rig.Run(1000);
        EXPECT_EQ(rig.Op(0, 1).envelopeState, kEnvelopeSustain) << +c.sustain;
        EXPECT_EQ(rig.Op(0, 1).Attenuation10(), c.attenuation) << +c.sustain;
    }
}

TEST(Envelope, ReleaseTurnsToReverbAt192)
{
    struct Case {
        uint8_t reverbRate;
        uint32_t afterMore; // attenuation 72 samples (24 clocks) later
    };
    // Reverb rate 1 (6) is far slower than the release (62); 0 keeps the release rate.
    const Case cases[] = {{1, 192}, {0, 384}};
    for (const Case& c : cases) {
        EngineRig rig;
        rig.WriteOp(0, 1, 0x80, 0x1F);
        rig.WriteOp(0, 1, 0xE0, 0x0F); // sustain at 0, release rate 62
        rig.WriteOp(0, 1, 0x120, c.reverbRate);
        rig.engine.KeyOnOff(0, 8);
        rig.Run(10);
        rig.engine.KeyOnOff(0, 0);
        EXPECT_EQ(rig.Op(0, 1).envelopeState, kEnvelopeRelease);
        int guard = 0;
        while (rig.Op(0, 1).envelopeState == kEnvelopeRelease && ++guard < 1000)
            rig.Run(1);
        EXPECT_EQ(rig.Op(0, 1).envelopeState, kEnvelopeReverb);
        EXPECT_EQ(rig.Op(0, 1).Attenuation10(), 192u);
        rig.Run(72);
        EXPECT_EQ(rig.Op(0, 1).Attenuation10(), c.afterMore) << +c.reverbRate;
    }
}

// Both renderers of one script: sample by sample and in blocks.
struct RigPair {
    EngineRig bySample;
    EngineRig byBlock;
    int rendered = 0;

    void WriteOp(int op, uint32_t base, uint8_t value)
    {
        bySample.WriteOp(0, op, base, value);
        byBlock.WriteOp(0, op, base, value);
    }
    void Key(uint32_t mask)
    {
        bySample.engine.KeyOnOff(0, mask);
        byBlock.engine.KeyOnOff(0, mask);
    }
    void RunTo(int samples)
    {
        bySample.Run(samples - rendered);
        byBlock.RunBlocks(samples - rendered, 7);
        rendered = samples;
    }
    void ExpectOp1(uint32_t fine, uint32_t state, const char* what) const
    {
        for (const EngineRig* rig : {&bySample, &byBlock}) {
            const char* path = rig == &bySample ? "by sample" : "by block";
            EXPECT_EQ(rig->FineEnvelope(0, 1), fine) << what << ", " << path << ", sample " << rendered;
            EXPECT_EQ(rig->Op(0, 1).envelopeState, state) << what << ", " << path << ", sample " << rendered;
        }
    }
};

// OP1 of channel 0 at key code 0 (no rate scaling): instant attack, decay 1
// at rate 62 (8 attenuation steps at every envelope clock), no decay 2. The
// envelope is clocked at samples 3, 6, 9, ... (clock t at sample 3t).
void ProgramFastDecay(RigPair& rigs, uint8_t sustainLevel, uint8_t releaseRate)
{
    rigs.WriteOp(1, 0x80, 0x1F);
    rigs.WriteOp(1, 0xA0, 0x1F);
    rigs.WriteOp(1, 0xC0, 0x00);
    rigs.WriteOp(1, 0xE0, static_cast<uint8_t>((sustainLevel << 4) | releaseRate));
}

// Attack -> decay -> sustain happen at the envelope clock, before its rate
// test: a sustain level that moves between two clocks counts only as it
// stands at the clock.
TEST(Envelope, StateTransitionsHappenAtTheClock)
{
    struct Write {
        int after; // samples rendered
        uint8_t sustainLevel;
    };
    struct Case {
        const char* what;
        uint8_t sustainLevel; // at key on
        std::vector<Write> writes;
        uint32_t attenuation; // after 30 samples (clock 10)
        uint32_t state;
    };
    const Case cases[] = {
        // Attenuation 16 after clock 2; level 0 at sample 7 only, 15 again
        // before clock 3: the decay goes on, 8 per clock, to 80 at clock 10.
        {"level dips below the attenuation and back between clocks", 15, {{6, 0}, {7, 15}}, 80, kEnvelopeDecay},
        // The attack reaches 0 at key on; clock 1 finds level 15 already.
        {"level raised before the attack's first clock", 0, {{1, 15}}, 80, kEnvelopeDecay},
        // Level 1 (32) reached at clock 4; raised before clock 5.
        {"level reached, then raised before the next clock", 1, {{13, 15}}, 80, kEnvelopeDecay},
        {"level reached turns to sustain at the next clock", 1, {}, 32, kEnvelopeSustain},
    };
    for (const Case& c : cases) {
        RigPair rigs;
        ProgramFastDecay(rigs, c.sustainLevel, 0x0F);
        rigs.Key(8);
        for (const Write& write : c.writes) {
            rigs.RunTo(write.after);
            rigs.WriteOp(1, 0xE0, static_cast<uint8_t>((write.sustainLevel << 4) | 0x0F));
        }
        rigs.RunTo(30);
        rigs.ExpectOp1(4 * c.attenuation, c.state, c.what);
    }
}

// The block renderer runs only the clocks at which some envelope can step;
// a state change due at the next clock makes it count. Attack rate 40 steps
// at every fourth clock (t = 2 mod 4), so the attack reaches 0 at a clock
// followed by one the attack never uses; the decay at rate 62 steps there.
TEST(Envelope, BlockRendererClocksAStateChangeThatNoRateAsksFor)
{
    RigPair rigs;
    ProgramFastDecay(rigs, 15, 0x0F);
    rigs.WriteOp(1, 0x80, 20);
    rigs.Key(8);
    bool decayed = false;
    for (int samples = 7; samples < 3000; samples += 7) {
        rigs.RunTo(samples);
        ASSERT_EQ(rigs.byBlock.FineEnvelope(0, 1), rigs.bySample.FineEnvelope(0, 1)) << samples;
        ASSERT_EQ(rigs.byBlock.Op(0, 1).envelopeState, rigs.bySample.Op(0, 1).envelopeState) << samples;
        decayed = decayed || rigs.bySample.Op(0, 1).envelopeState == kEnvelopeDecay;
    }
    EXPECT_TRUE(decayed);
}

// The release checks for reverb at every clock that passes its rate test,
// also where the increment table gives 0 and the attenuation stays.
TEST(Envelope, ReleaseAtTheReverbThresholdTurnsToReverbWithoutAStep)
{
    struct Case {
        const char* what;
        uint8_t releaseRate;
        int keyOffAfter;
        int firstAt;        // the first release clock that passes the rate test
        uint32_t fineFirst; // 4A + F there
    };
    // Sustain level 6: attenuation 192 from clock 24 on. Reverb rate 1
    // gives rate 6: clocks at multiples of 1,024, t = 1,024 steps by 4.
    const Case cases[] = {
        // Release rate 2 gives rate 10: table rate 18, clocks at multiples
        // of 128, t = 512 picks increment 0.
        {"rate 10, increment 0 at clock 512", 2, 1200, 1536, 768},
        // Release rate 9 gives rate 38: table rate 46, every clock, t = 400
        // picks increment 0.
        {"rate 38, increment 0 at clock 400", 9, 1198, 1200, 768},
        // t = 401 picks increment 1: one step, then reverb.
        {"rate 38, increment 1 at clock 401", 9, 1200, 1203, 769},
    };
    for (const Case& c : cases) {
        RigPair rigs;
        ProgramFastDecay(rigs, 6, c.releaseRate);
        rigs.WriteOp(1, 0x120, 0x01);
        rigs.Key(8);
        rigs.RunTo(c.keyOffAfter);
        rigs.ExpectOp1(768, kEnvelopeSustain, c.what);
        rigs.Key(0);
        rigs.RunTo(c.firstAt - 1);
        rigs.ExpectOp1(768, kEnvelopeRelease, c.what);
        rigs.RunTo(c.firstAt);
        rigs.ExpectOp1(c.fineFirst, kEnvelopeReverb, c.what);
        rigs.RunTo(3072); // clock 1,024
        rigs.ExpectOp1(c.fineFirst + 4, kEnvelopeReverb, c.what);
    }
}

TEST(Envelope, FinishedChannelLeavesTheActiveSet)
{
    EngineRig rig;
    rig.ProgramFullLevel(0, 7);
    rig.engine.KeyOnOff(0, 0x0F);
    rig.Run(10);
    EXPECT_EQ(rig.engine.ActiveChannels() & 1, 1u);
    rig.engine.KeyOnOff(0, 0);
    rig.Run(500); // 1,023 / 8 clocks at rate 62
    rig.engine.Write(0x08, 0); // any write prepares again
    rig.Run(1);
    EXPECT_EQ(rig.engine.ActiveChannels() & 1, 0u);
}

// An operator in release at the floor gives 0 and turns into a finished
// reverb at its next step (which at release rate 2 comes up to 6,144 samples
// later): its channel is silent from the start, unless the envelope shift
// lifts the floor into hearing.
TEST(Envelope, ReleaseAtTheFloorIsSilentAtOnce)
{
    struct Case {
        const char* what;
        void (*setUp)(EngineRig& rig);
        bool active;
    };
    const Case cases[] = {
        {"never keyed since the reset", [](EngineRig& rig) { rig.engine.Write(0x28, 0x4A); }, false},
        {"keyed off before the attack left the floor",
         [](EngineRig& rig) {
             rig.ProgramFullLevel(0, 7);
             for (int op = 1; op <= 4; ++op)
                 rig.WriteOp(0, op, 0x80, 0); // attack rate 0: no step
             rig.engine.KeyOnOff(0, 0x0F);
             rig.Run(10);
             EXPECT_EQ(rig.engine.ActiveChannels() & 1, 1u);
             rig.engine.KeyOnOff(0, 0);
         },
         false},
        {"never keyed, envelope shift 48 dB on OP2",
         [](EngineRig& rig) { rig.WriteOp(0, 2, 0x120, 0x40); }, true},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        c.setUp(rig);
        rig.Run(3);
        EXPECT_EQ(rig.engine.ActiveChannels() & 1, c.active ? 1u : 0u) << c.what;
    }
}

} // namespace
} // namespace tarn::fm
