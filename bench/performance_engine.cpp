// One second of the Performance engine at the chip rate (55,930 samples) in
// blocks of 64, as the standalone drives it. "audio/render" is seconds of
// audio produced per second of rendering.
//   EightPartsAllNotes: a POLY4-style setup grown to eight parts of four notes
//     on four chips, every one of the 32 voices sounding; parts on the chip
//     LFOs, own LFOs and vibratos.
//   EightPartsEchoes / EightPartsChords: the same parts replaying a phrase
//     four times a second with the delay effect (up to nine echoes a note)
//     or the chord effect (four strummed notes per key).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/VoiceFields.h"

namespace {

using namespace tarn;
using namespace tarn::voice_row;

constexpr int kOneSecond = 55930;
constexpr int kBlock = 64;

std::unique_ptr<Performance> EightParts(int effectSelect) {
  auto perf = std::make_unique<Performance>();
  const int outputs[4] = {99, 80, 99, 75};
  for (int p = 0; p < 8; ++p) {
    PerformancePart& part = perf->common.parts[static_cast<std::size_t>(p)];
    part.maxNotes = 4;
    part.receiveChannel = static_cast<uint8_t>(p);
    part.lfoSelect = static_cast<uint8_t>(1 + p % 3);
    part.outputAssign = static_cast<uint8_t>(1 + p % 3);
    VoiceParams& voice = perf->partVoices[static_cast<std::size_t>(p)];
    for (int op = 1; op <= 4; ++op) {
      voice.values[static_cast<std::size_t>(OperatorParamIndex(op, kOpOutputLevel))] = outputs[op - 1];
      voice.values[static_cast<std::size_t>(OperatorParamIndex(op, kOpDecay1Rate))] = 4;
      voice.values[static_cast<std::size_t>(OperatorParamIndex(op, kOpDecay1Level))] = 12;
    }
    voice.values[static_cast<std::size_t>(CommonParamIndex(kAlgorithm))] = p % 8;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kFeedback))] = 5;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kLfoSpeed))] = 30 + 5 * p;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kLfoPitchModDepth))] = 20;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kPitchModSensitivity))] = 3;
    voice.values[static_cast<std::size_t>(CommonParamIndex(kPortamentoTime))] = 20;
  }
  perf->lfoOwn = {false, false, false, false, true, true, false, false};
  perf->common.effectSelect = static_cast<uint8_t>(effectSelect);
  perf->effectData.delayTime = 6;
  perf->effectData.delayFeedback = 7;
  for (auto& key : perf->effectData.chordNotes) key = {24, 28, 31, 36};
  return perf;
}

void RenderOneSecondPerIteration(benchmark::State& state, int effectSelect, bool replay) {
  auto perf = EightParts(effectSelect);
  auto engine = std::make_unique<PerformanceEngine>();
  engine->Reset();
  engine->SetChipCount(4);
  engine->Reset();
  if (!engine->Configure(*perf)) {
    state.SkipWithError("the Performance was refused");
    return;
  }
  // Chords take one key per part (four notes each); other setups four keys.
  const int keysPerPart = effectSelect == 3 ? 1 : 4;
  auto play = [&](bool on) {
    for (int p = 0; p < 8; ++p) {
      for (int k = 0; k < keysPerPart; ++k) {
        const int note = 40 + 3 * p + 5 * k;
        if (on) {
          engine->NoteOn(p, note, 100);
        } else {
          engine->NoteOff(p, note);
        }
      }
    }
  };
  play(true);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    for (int done = 0, block = 0; done < kOneSecond; done += kBlock, ++block) {
      if (replay && block % 218 == 109) play(false);
      if (replay && block % 218 == 0 && block > 0) play(true);
      engine->Render(left.data(), right.data(), std::min(kBlock, kOneSecond - done));
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
    }
  }
  state.counters["audio/render"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PerformanceEightPartsAllNotes(benchmark::State& state) { RenderOneSecondPerIteration(state, 0, false); }
BENCHMARK(BM_PerformanceEightPartsAllNotes)->Unit(benchmark::kMillisecond);

void BM_PerformanceEightPartsEchoes(benchmark::State& state) { RenderOneSecondPerIteration(state, 1, true); }
BENCHMARK(BM_PerformanceEightPartsEchoes)->Unit(benchmark::kMillisecond);

void BM_PerformanceEightPartsChords(benchmark::State& state) { RenderOneSecondPerIteration(state, 3, true); }
BENCHMARK(BM_PerformanceEightPartsChords)->Unit(benchmark::kMillisecond);

}  // namespace
