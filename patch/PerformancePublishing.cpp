/*
 * Publishes whole Performances to the render loop and switches between Single and Performance
 * mode. PublishPerformance fills the triple buffer's write slot with the Performance, a new
 * generation and the edit queue's current sequence, publishes it, and resets the journal to that
 * pair so later edits replay onto this snapshot. SelectSingle and ReactivateDormantPerformance
 * move a Performance between the pending and dormant holders under the state mutex, publish the
 * result, and switch effect snapshots only after unlocking. Init SINGLE is parsed once per process
 * and copied in when no dormant Performance is held.
 */
#include "patch/PerformancePublishing.h"

#include <optional>

#include "core/base/Log.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceFile.h"
#include "patch/Tx81zNames.h"

namespace tarn {

namespace {

constexpr size_t kHardwareNameLength = 10;

// The embedded Init SINGLE never changes, so it is read once per process;
// every new plug-in object and every restored state without a Performance
// starts from it.
const std::optional<Performance>& InitSinglePerformance() {
  // As a function-local static, this is initialized once by the language's thread-safe rule. A
  // failed parse or read is cached as nullopt and never retried.
  static const std::optional<Performance> cached = []() -> std::optional<Performance> {
    // Passing false disables exceptions, so malformed text yields a discarded value instead of
    // throwing.
    const nlohmann::json document = nlohmann::json::parse(InitPerformanceTable()[kInitSingleRow].text, nullptr, false);
    Performance performance;
    if (document.is_discarded() || !ReadPerformanceJson(document, performance)) return std::nullopt;
    return performance;
  }();
  return cached;
}

}  // namespace

uint64_t PublishPerformance(PerformanceUiState& state, PerformancePublishLinks& links, const Performance& performance,
                            bool enabled) {
  // The solo is cleared on every publish. The program-change mirror is replaced only for an
  // enabled Performance, so publishing the Single mode leaves the mirror as it was.
  links.soloPart.store(-1, std::memory_order_relaxed);
  if (enabled) {
    links.programChangeTable.values = performance.programTable;
    links.programChangeTable.set.fill(true);
  }
  // Read before publishing, so every edit pushed afterwards carries a larger sequence than the one
  // stored in this snapshot.
  const uint64_t sequence = links.editQueue.SequenceCounter();
  // fetch_add returns the old value, so the first publish gets 0 + 1 = 1 and the next gets 2.
  // Generation 0 is never handed out.
  const uint64_t generation = state.mPublishGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;

  // Filled in place: the record is too large for the stack of every caller.
  PublishedPerformance& slot = links.handoff.WriteSlot();
  slot.performance = performance;
  slot.enabled = enabled;
  slot.generation = generation;
  slot.sequence = sequence;
  links.handoff.PublishWriteSlot();

  // Edits made for an older generation can no longer be replayed.
  ResetPerformanceEditJournal(links.journal, generation, sequence);
  Log("Performance: published generation=%llu enabled=%d sequence=%llu", static_cast<unsigned long long>(generation),
      enabled ? 1 : 0, static_cast<unsigned long long>(sequence));
  return generation;
}

void SelectSingle(std::mutex& stateMutex, PerformanceUiState& state, PerformancePublishLinks& links,
                  EffectParamAccess& effectParams, EffectSnapshotState& effects, nlohmann::json* record) {
  {
    const std::lock_guard<std::mutex> lock(stateMutex);
    // Only a Performance that was active becomes dormant. When none was active, an earlier dormant
    // one stays held.
    if (state.mPendingPerformance.active) {
      state.mDormantPerformance.performance = state.mPendingPerformance.performance;
      state.mDormantPerformance.held = true;
    }
    state.mPendingPerformance.active = false;
    links.pushPerformanceState.store(true, std::memory_order_release);
    state.mPendingPerformance.performance = Performance();
    // Publishing a default, disabled Performance gives the render loop the Single mode. Its
    // generation becomes the pending one, so edits queued for the old Performance count as older.
    state.mPendingGeneration = PublishPerformance(state, links, state.mPendingPerformance.performance, false);
    state.mUiPerformanceActive = false;
    Log("Performance: single selected from UI, generation=%llu",
        static_cast<unsigned long long>(state.mPendingGeneration));
  }
  // Setting parameters reaches code that may take the state mutex itself.
  SwitchEffectSnapshot(effectParams, effects, false, record);
}

bool ReactivateDormantPerformance(std::mutex& stateMutex, PerformanceUiState& state, PerformancePublishLinks& links,
                                  EffectParamAccess& effectParams, EffectSnapshotState& effects,
                                  nlohmann::json* record) {
  {
    const std::lock_guard<std::mutex> lock(stateMutex);
    if (state.mPendingPerformance.active) return false;
    // When nothing is held, Init SINGLE is loaded into the dormant holder first. A failed load
    // returns false before any pending state changes.
    if (!state.mDormantPerformance.held && !LoadInitSinglePerformance(state, effectParams, effects)) return false;
    state.mPendingPerformance.performance = state.mDormantPerformance.performance;
    state.mPendingPerformance.active = true;
    // held is cleared because the Performance now lives in the pending holder, and SelectSingle
    // moves it back.
    state.mDormantPerformance.held = false;
    links.pushPerformanceState.store(true, std::memory_order_release);
    state.mPendingGeneration = PublishPerformance(state, links, state.mPendingPerformance.performance, true);
    state.mUiPerformanceActive = true;
    Log("Performance: re-activated the dormant Performance, generation=%llu",
        static_cast<unsigned long long>(state.mPendingGeneration));
  }
  SwitchEffectSnapshot(effectParams, effects, true, record);
  return true;
}

bool LoadInitSinglePerformance(PerformanceUiState& state, const EffectParamAccess& effectParams,
                               EffectSnapshotState& effects) {
  const std::optional<Performance>& performance = InitSinglePerformance();
  if (!performance) {
    Log("Performance: %s", "Embedded Init.twp is not a valid Performance");
    return false;
  }
  state.mDormantPerformance.performance = *performance;
  state.mDormantPerformance.held = true;
  // The path and the dirty flag are reset together with the Performance, so the state reads as the
  // Init file freshly loaded.
  state.mPerformancePath = InitPerformanceTable()[kInitSingleRow].path;
  state.mPerformanceDirty = false;
  effects.mDormantEffects = StoredEffectSettings{DefaultEffectSnapshot(effectParams), effectParams.PatchVolumeDefaultDb()};
  return true;
}

std::array<std::string, kPerformancePartCount> PartHardwareNames(const Performance& performance) {
  std::array<std::string, kPerformancePartCount> names;
  for (int part = 0; part < kPerformancePartCount; ++part) {
    const PartSource& source = performance.sources[part];
    const std::string_view path = PartSourcePath(source);
    std::string base;
    // The name comes from the first source that applies: the built-in Init voice path gives Init,
    // any other path gives its file stem, and an empty path gives the stored hardware name.
    if (path == kBuiltinInitVoicePath) {
      base = "Init";
    } else if (!path.empty()) {
      base = PresetStem(path);
    } else {
      base = std::string(PartSourceHardwareName(source));
    }
    std::string name = PrintableAscii(base);
    // Only when filtering leaves nothing is the 1-based part number used, so index 2 gives INST 3.
    if (name.empty()) name = "INST " + std::to_string(part + 1);
    // resize both truncates longer names and pads shorter ones with blanks, so INST 3 becomes
    // those six characters plus four blanks.
    name.resize(kHardwareNameLength, ' ');
    names[part] = std::move(name);
  }
  return names;
}

}  // namespace tarn
