// The whole render loop as a host drives it: 48 kHz, blocks of 64 frames,
// through the headless host, in Single mode and in Performance mode. The
// "audio/render" counter is seconds of audio produced per second of
// rendering.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "core/plugin/ParameterTable.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceFile.h"
#include "patch/PerformancePublishing.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kBlocksPerIteration = 750;  // one second

enum class Chain { kPassThrough, kHeavy };

// 32 notes on four chips (or none), the chain empty or holding three
// reverbs (hall, plate, room), a compressor and an equaliser, warmed up for
// a second.
std::unique_ptr<tarn::HeadlessHost> MakeRenderer(int notes, Chain chain) {
  auto host = std::make_unique<tarn::HeadlessHost>();
  host->Reset(kRate, kBlock);
  host->AddParamChange(0, tarn::param::kPolyphony, 3.0);
  if (chain == Chain::kHeavy) {
    // Reverbs in hall, plate and room mode (p0), a compressor, an EQ.
    const int types[] = {10, 10, 10, 8, 7};
    const double firstValues[] = {0.0, 0.5, 1.0, 0.5, 0.5};
    for (int slot = 0; slot < 5; ++slot) {
      host->AddParamChange(0, tarn::param::EffectValueParam(slot, 0), firstValues[slot]);
      for (int k = 1; k < 8; ++k) host->AddParamChange(0, tarn::param::EffectValueParam(slot, k), 0.6);
      host->AddParamChange(0, tarn::param::EffectTypeParam(slot), types[slot]);
    }
  }
  host->AddControlChange(kBlock, 64, 127);  // sustain keeps every note sounding
  for (int i = 0; i < notes; ++i) host->AddNoteOn(kBlock + i, 36 + 2 * i, 100);
  host->Render(static_cast<int64_t>(kRate));
  return host;
}

// Called before each block with the block's number in the second.
using BlockFeed = std::function<void(tarn::Tarnwick&, int)>;

void RenderSeconds(benchmark::State& state, tarn::HeadlessHost& host, const BlockFeed& feed = {}) {
  std::vector<double> left(kBlock);
  std::vector<double> right(kBlock);
  for (auto _ : state) {
    for (int block = 0; block < kBlocksPerIteration; ++block) {
      if (feed) feed(host.Plug(), block);
      host.ProcessBlock(kBlock, left.data(), right.data());
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
    }
  }
  state.counters["audio/render"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlocksPerIteration * kBlock / kRate,
                         benchmark::Counter::kIsRate);
}

void BM_ThirtyTwoNotesFourChipsPassThroughChain(benchmark::State& state) {
  auto host = MakeRenderer(32, Chain::kPassThrough);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_ThirtyTwoNotesFourChipsPassThroughChain)->Unit(benchmark::kMillisecond);

void BM_ThirtyTwoNotesFiveHeavyEffects(benchmark::State& state) {
  auto host = MakeRenderer(32, Chain::kHeavy);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_ThirtyTwoNotesFiveHeavyEffects)->Unit(benchmark::kMillisecond);

void BM_Silence(benchmark::State& state) {
  auto host = MakeRenderer(0, Chain::kPassThrough);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_Silence)->Unit(benchmark::kMillisecond);

// --- Performance mode ---------------------------------------------------------

// Eight parts of four notes on MIDI channels 1..8 (all 32 voices, four
// chips), from Init POLY4, with the TX81Z effect chosen: 0 off, 1 delay
// echoes with feedback, 3 chords (a triad with its octave on every key).
tarn::Performance EightPartPerformance(int effectSelect) {
  tarn::Performance performance;
  const auto row = tarn::FindInitPerformance("- Initialize/Init POLY4.twp");
  const auto document =
      nlohmann::json::parse(tarn::InitPerformanceTable()[static_cast<std::size_t>(*row)].text, nullptr, false);
  tarn::ReadPerformanceJson(document, performance);
  performance.multiTimbral = true;
  for (auto& part : performance.common.parts) part.maxNotes = 4;
  performance.common.effectSelect = static_cast<uint8_t>(effectSelect);
  performance.effectData.delayTime = 12;
  performance.effectData.delayFeedback = 6;
  performance.effectData.delayPitchShift = 31;
  for (auto& key : performance.effectData.chordNotes) key = {24, 28, 31, 36};
  return performance;
}

std::unique_ptr<tarn::HeadlessHost> MakePerformanceRenderer(int effectSelect, bool holdAllNotes) {
  auto host = std::make_unique<tarn::HeadlessHost>();
  host->Reset(kRate, kBlock);
  host->AddParamChange(0, tarn::param::kPolyphony, 3.0);
  host->Render(kBlock);
  {
    tarn::Tarnwick& plug = host->Plug();
    std::lock_guard<std::mutex> lock(plug.StateMutex());
    tarn::PerformancePublishLinks links = plug.PublishLinks();
    tarn::PublishPerformance(plug.PerformanceUi(), links, EightPartPerformance(effectSelect), true);
  }
  if (holdAllNotes) {
    for (int channel = 0; channel < 8; ++channel) {
      host->AddControlChange(2 * kBlock, 64, 127, channel);  // sustain keeps every note sounding
      for (int i = 0; i < 4; ++i) host->AddNoteOn(2 * kBlock + i, 36 + 12 * (channel % 4) + 3 * i, 100, channel);
    }
  }
  host->Render(static_cast<int64_t>(kRate));
  return host;
}

// Every eighth of a second each part's chord is released and a new one
// played, keeping echoes and strums going.
void PlayChordsOnEveryPart(tarn::Tarnwick& plug, int block) {
  constexpr int kBlocksPerChord = 94;
  if (block % kBlocksPerChord != 0) return;
  const int step = block / kBlocksPerChord;
  for (int channel = 0; channel < 8; ++channel) {
    const auto status = static_cast<uint8_t>(channel);
    for (int i = 0; i < 2; ++i) {
      const auto old = static_cast<uint8_t>(36 + channel * 5 + ((step + 7) % 8) * 2 + 7 * i);
      const auto note = static_cast<uint8_t>(36 + channel * 5 + (step % 8) * 2 + 7 * i);
      plug.ProcessMidiMsg(tarn::MidiMessage{0, static_cast<uint8_t>(0x80 | status), old, 0});
      plug.ProcessMidiMsg(tarn::MidiMessage{0, static_cast<uint8_t>(0x90 | status), note, 100});
    }
  }
}

void RenderPerformanceSeconds(benchmark::State& state, tarn::HeadlessHost& host, const BlockFeed& feed = {}) {
  if (!host.Plug().PerformanceModeActive()) {
    state.SkipWithError("the Performance was not taken");
    return;
  }
  RenderSeconds(state, host, feed);
}

void BM_PerformanceEightPartsAllNotesFourChips(benchmark::State& state) {
  auto host = MakePerformanceRenderer(0, true);
  RenderPerformanceSeconds(state, *host);
}
BENCHMARK(BM_PerformanceEightPartsAllNotesFourChips)->Unit(benchmark::kMillisecond);

void BM_PerformanceEightPartsEchoes(benchmark::State& state) {
  auto host = MakePerformanceRenderer(1, false);
  RenderPerformanceSeconds(state, *host, PlayChordsOnEveryPart);
}
BENCHMARK(BM_PerformanceEightPartsEchoes)->Unit(benchmark::kMillisecond);

void BM_PerformanceEightPartsChords(benchmark::State& state) {
  auto host = MakePerformanceRenderer(3, false);
  RenderPerformanceSeconds(state, *host, PlayChordsOnEveryPart);
}
BENCHMARK(BM_PerformanceEightPartsChords)->Unit(benchmark::kMillisecond);

}  // namespace
