// One OPZ rendering all eight channels, keyed on, for one second of chip-rate
// audio. Reports how many times faster than real time that is and the cost
// of one operator for one sample.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/fm/OpzChip.h"

namespace {

constexpr double kChipRate = 55930.390625;
constexpr int kSamplesPerSecond = 55930;
constexpr int kBlock = 256;
constexpr int kOperatorsPerChip = 32;

// A busy but ordinary patch: every algorithm once, feedback, detune, a few
// waveforms, all operators audible, and a slow LFO with PM and AM.
void ProgramChip(tarn::OpzChip& chip)
{
    chip.WriteRegister(0x18, 0xC8); // LFO 1 rate
    chip.WriteRegister(0x19, 0x20); // AM depth
    chip.WriteRegister(0x19, 0x80 | 0x10); // PM depth
    for (int c = 0; c < 8; ++c) {
        const uint8_t mask = static_cast<uint8_t>(1u << c);
        chip.WriteRegister(static_cast<uint8_t>(0x20 + c), static_cast<uint8_t>(0x80 | (c & 7) << 3 | c));
        chip.SetKeyCode(c, static_cast<uint8_t>(0x30 + (c * 5) % 15));
        chip.SetKeyFraction(c, static_cast<uint8_t>(c * 7));
        chip.WriteRegister(static_cast<uint8_t>(0x38 + c), (c % 2) != 0 ? 0x21 : 0x00); // PM/AM sensitivity
        for (int op = 1; op <= 4; ++op) {
            chip.WriteOperatorRegister(mask, op, 0x40, static_cast<uint8_t>(((op + c) % 4) << 4 | op));
            chip.WriteOperatorRegister(mask, op, 0x60, static_cast<uint8_t>(op == 1 ? 0 : 20 + 4 * op));
            chip.WriteOperatorRegister(mask, op, 0x80, 0x1C);
            chip.WriteOperatorRegister(mask, op, 0xA0, static_cast<uint8_t>(op == 2 ? 0x88 : 0x08));
            chip.WriteOperatorRegister(mask, op, 0xC0, 0x02);
            chip.WriteOperatorRegister(mask, op, 0xE0, 0x37);
            chip.SetWaveform(c, op, (op + c) % 8, 0);
        }
    }
    for (int c = 0; c < 8; ++c)
        chip.KeyOn(c, true, true, true, true);
}

void RenderOneSecond(tarn::OpzChip& chip)
{
    std::array<float, kBlock> left{};
    std::array<float, kBlock> right{};
    for (int done = 0; done < kSamplesPerSecond; done += kBlock) {
        const int n = std::min(kBlock, kSamplesPerSecond - done);
        chip.Render(left.data(), right.data(), n);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    benchmark::ClobberMemory();
}

void SetCounters(benchmark::State& state)
{
    const double seconds = kSamplesPerSecond / kChipRate;
    // realtime_x: seconds of audio rendered per second of rendering (shown
    // as a rate, "/s"); ns_per_op_sample: time for one operator and sample.
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns_per_op_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSamplesPerSecond * kOperatorsPerChip,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChipOneSecondEightChannels(benchmark::State& state)
{
    tarn::OpzChip chip;
    ProgramChip(chip);
    for (auto _ : state)
        RenderOneSecond(chip);
    SetCounters(state);
}

// The same chip after its notes have been released and have died away: what
// an idle chip costs.
void BM_ChipOneSecondReleased(benchmark::State& state)
{
    tarn::OpzChip chip;
    ProgramChip(chip);
    RenderOneSecond(chip);
    for (int c = 0; c < 8; ++c)
        chip.KeyOff(c);
    for (int second = 0; second < 10; ++second)
        RenderOneSecond(chip);
    for (auto _ : state)
        RenderOneSecond(chip);
    SetCounters(state);
}

} // namespace

BENCHMARK(BM_ChipOneSecondEightChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChipOneSecondReleased)->Unit(benchmark::kMillisecond);
