#pragma once
// Helpers for tests that play Performances through the plug-in object.

#include <bit>
#include <mutex>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/plugin/Tarnwick.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceFile.h"

namespace tarn::test {

// One of the compiled-in Init Performances, read as a file would be.
inline Performance InitPerformance(std::string_view path) {
  Performance performance;
  const auto row = FindInitPerformance(path);
  EXPECT_TRUE(row.has_value()) << path;
  if (!row) return performance;
  const nlohmann::json document =
      nlohmann::json::parse(InitPerformanceTable()[static_cast<std::size_t>(*row)].text, nullptr, false);
  EXPECT_TRUE(ReadPerformanceJson(document, performance)) << path;
  return performance;
}

// Publishes as the UI side does, under the state mutex; the audio thread
// picks it up at its next block.
inline uint64_t Publish(Tarnwick& plug, const Performance& performance, bool enabled = true) {
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  PerformancePublishLinks links = plug.PublishLinks();
  PerformanceUiState& ui = plug.PerformanceUi();
  ui.mPendingPerformance.performance = performance;
  ui.mPendingPerformance.active = enabled;
  ui.mUiPerformanceActive = enabled;
  ui.mPendingGeneration = PublishPerformance(ui, links, performance, enabled);
  return ui.mPendingGeneration;
}

// The voice slots of a part whose key is down.
inline int PartKeysDown(const Tarnwick& plug, int part) {
  const PerformanceEngine& engine = plug.Playback().Engine();
  int count = 0;
  for (int slot = 0; slot < PerformanceEngine::kSlotCount; ++slot) {
    if (engine.Allotment().slotOwner[static_cast<std::size_t>(slot)] == part && engine.Slot(slot).keyDown) ++count;
  }
  return count;
}

}  // namespace tarn::test
