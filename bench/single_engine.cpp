// One second of the Single engine at the chip rate (55,930 samples) in blocks
// of 64, as the standalone drives it: 32 notes held on four chips, and one
// note on one chip. The "audio/render" counter is seconds of audio produced
// per second of rendering.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/engine/SingleEngine.h"
#include "core/engine/VoiceFields.h"

namespace {

constexpr int kOneSecond = 55930;
constexpr int kBlock = 64;

// A four-operator voice with its LFO moving the pitch, so that every
// operator computes and phase steps are recomputed each sample.
void LoadBusyVoice(tarn::SingleEngine& engine) {
  using namespace tarn;
  using namespace tarn::voice_row;
  const int outputs[4] = {99, 80, 99, 75};
  for (int op = 1; op <= 4; ++op) {
    engine.SetVoiceParam(OperatorParamIndex(op, kOpOutputLevel), outputs[op - 1]);
    engine.SetVoiceParam(OperatorParamIndex(op, kOpDecay1Rate), 4);
    engine.SetVoiceParam(OperatorParamIndex(op, kOpDecay1Level), 12);
  }
  engine.SetVoiceParam(CommonParamIndex(kAlgorithm), 4);
  engine.SetVoiceParam(CommonParamIndex(kFeedback), 5);
  engine.SetVoiceParam(CommonParamIndex(kLfoSpeed), 35);
  engine.SetVoiceParam(CommonParamIndex(kLfoPitchModDepth), 20);
  engine.SetVoiceParam(CommonParamIndex(kPitchModSensitivity), 3);
}

void RenderOneSecondPerIteration(benchmark::State& state, int voices, int notes) {
  tarn::SingleEngine engine;
  engine.SetVoiceCount(voices);
  LoadBusyVoice(engine);
  for (int i = 0; i < notes; ++i) engine.NoteOn(36 + i * 2, 100);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    for (int done = 0; done < kOneSecond; done += kBlock) {
      engine.Render(left.data(), right.data(), std::min(kBlock, kOneSecond - done));
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
    }
  }
  state.counters["audio/render"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SingleEngine32NotesFourChips(benchmark::State& state) { RenderOneSecondPerIteration(state, 32, 32); }
BENCHMARK(BM_SingleEngine32NotesFourChips)->Unit(benchmark::kMillisecond);

void BM_SingleEngineOneNoteOneChip(benchmark::State& state) { RenderOneSecondPerIteration(state, 8, 1); }
BENCHMARK(BM_SingleEngineOneNoteOneChip)->Unit(benchmark::kMillisecond);

}  // namespace
