/*
 * Steps the current voice or Performance to its neighbour in the library's entry lists and loads
 * it through the page's own preset action. StepPreset copies the Performance state under the
 * patch-state mutex and treats an active pending Performance as Performance mode. It then finds
 * the current path: StoredPatchPath for voices, or the Init table row or the library-relative path
 * for Performances. FindNeighbourPreset picks the entry `steps` away, and the result goes to
 * HandlePresetAction as a loadVoice or loadPerformance request.
 */
#include "editor/actions/PresetStepping.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "editor/library/LibraryPaths.h"
#include "editor/library/PresetNeighbours.h"
#include "patch/InitPerformances.h"

namespace tarn {

std::string StoredPatchPath(PresetActions& actions) {
  // A path remembered by the last voice action wins; only without one is the page's bank-state
  // JSON parsed.
  if (!actions.CurrentVoicePath().empty()) return actions.CurrentVoicePath();
  const std::string text = actions.Plug().BankStateText();
  const nlohmann::json state = ParseJsonText(text);
  if (!state.is_object()) return {};
  const auto patch = state.find("patch");
  if (patch == state.end() || !patch->is_object()) return {};
  const std::string path = GetJsonString(*patch, "path", "");
  // The page's record starts as the Init voice without a path.
  if (path.empty() && GetJsonString(*patch, "name", "") == "Init") return kBuiltinInitVoicePath;
  return path;
}

void StepPreset(PresetActions& actions, PresetLibrary& library, int steps) {
  bool performanceMode = false;
  std::string performancePath;
  {
    UiPatchState state = actions.Plug().PatchState();
    // Both values are copied while the lock is held, so the lookup and the load below run without
    // it.
    std::lock_guard<std::mutex> lock(state.stateMutex);
    performanceMode = state.performance.mPendingPerformance.active;
    performancePath = state.performance.mPerformancePath;
  }
  if (library.VoiceEntries().empty() || library.PerformanceEntries().empty()) library.RefreshEntries();

  nlohmann::json request;
  if (!performanceMode) {
    const std::string next = FindNeighbourPreset(library.VoiceEntries(), StoredPatchPath(actions), steps);
    if (next.empty()) return;
    request = {{"operation", "loadVoice"}, {"path", next}};
  } else {
    if (performancePath.empty()) return;
    std::string current;
    // A built-in Init Performance is found by its table row and stepped from that row's path; any
    // other file is turned into a path relative to the performances folder.
    if (const std::optional<int> row = FindInitPerformance(performancePath)) {
      current = InitPerformanceTable()[static_cast<std::size_t>(*row)].path;
    } else {
      current = LibraryPathFor(Utf8ToPath(performancePath), library.Folders().performances);
    }
    const std::string next = FindNeighbourPreset(library.PerformanceEntries(), current, steps);
    if (next.empty()) return;
    request = {{"operation", "loadPerformance"}, {"path", next}};
  }
  // The replace error handler puts a replacement character in place of invalid UTF-8 in a path
  // instead of throwing while serialising.
  actions.HandlePresetAction(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tarn
