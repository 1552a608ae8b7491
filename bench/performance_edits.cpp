// The audio thread's share of Performance edits: taking a block's worth of
// queued edits and applying each to its copy of the Performance.
#include <benchmark/benchmark.h>

#include <memory>

#include "patch/PerformanceEditQueue.h"

namespace {

using namespace tarn;

PerformanceEdit VoiceEdit(int i) {
  PerformanceEdit edit;
  // Generation 1 is the same generation that CheckQueuedEdit and the journal reset below are
  // given.
  edit.generation = 1;
  edit.kind = static_cast<int32_t>(PerformanceEditKind::PartVoiceParam);
  // The part cycles through all parts and the value through 0..99, e.g. i = 123 gives value 23.
  edit.part = i % kPerformancePartCount;
  edit.index = 7;
  edit.value = i % 100;
  return edit;
}

void BM_DrainAndApplyFullBlock(benchmark::State& state) {
  auto queue = std::make_unique<PerformanceEditQueue>();
  auto active = std::make_unique<Performance>();
  for (auto _ : state) {
    // Filling the queue is not timed; only the drain and apply are measured.
    state.PauseTiming();
    for (int i = 0; i < kMaxEditsPerBlock; ++i) queue->Push(VoiceEdit(i));
    state.ResumeTiming();
    // Up to kMaxEditsPerBlock edits are taken; only those that CheckQueuedEdit reports as Applied
    // change the Performance, and each result is handed back to the drain.
    const EditDrainReport report = DrainPerformanceEdits(*queue, kMaxEditsPerBlock, [&](const PerformanceEdit& edit) {
      const QueuedEditResult result = CheckQueuedEdit(edit, 1, true);
      if (result == QueuedEditResult::Applied) ApplyPerformanceEdit(edit, *active);
      return result;
    });
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations() * kMaxEditsPerBlock);
}
BENCHMARK(BM_DrainAndApplyFullBlock);

void BM_PushWithJournal(benchmark::State& state) {
  auto queue = std::make_unique<PerformanceEditQueue>();
  auto journal = std::make_unique<PerformanceEditJournal>();
  auto pending = std::make_unique<Performance>();
  for (auto _ : state) {
    // Emptying the queue and resetting the journal untimed makes each iteration push a full block
    // into an empty queue.
    state.PauseTiming();
    while (!queue->Empty()) queue->Drop();
    ResetPerformanceEditJournal(*journal, 1, queue->SequenceCounter());
    state.ResumeTiming();
    for (int i = 0; i < kMaxEditsPerBlock; ++i) {
      benchmark::DoNotOptimize(PushPerformanceEdit(*queue, *journal, VoiceEdit(i), 1, true, *pending, 32));
    }
  }
  state.SetItemsProcessed(state.iterations() * kMaxEditsPerBlock);
}
BENCHMARK(BM_PushWithJournal);

}  // namespace
