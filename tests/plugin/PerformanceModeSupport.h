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

// Eight parts of four notes each on MIDI channels 1..8 (32 voices), with
// the TX81Z effect chosen: 0 off, 1 delay echoes, 3 chords (a major triad
// with its octave on every key).
inline Performance EightPartPerformance(int effectSelect) {
  Performance performance = InitPerformance("- Initialize/Init POLY4.twp");
  performance.multiTimbral = true;
  for (auto& part : performance.common.parts) part.maxNotes = 4;
  performance.common.effectSelect = static_cast<uint8_t>(effectSelect);
  performance.effectData.delayTime = 12;
  performance.effectData.delayFeedback = 6;
  performance.effectData.delayPitchShift = 31;
  for (auto& key : performance.effectData.chordNotes) key = {24, 28, 31, 36};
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
