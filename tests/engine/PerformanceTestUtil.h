#pragma once
// Helpers for playing the Performance engine in tests: Performances built
// from the records or read from the compiled-in Init Performances, loading,
// rendering and measuring.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/VoiceFields.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceFile.h"
#include "tests/engine/SingleEngineTestUtil.h"

namespace tarn::test {

// The default voice is a plain sine on OP1 that holds while the key is down.
inline void SetPartCommon(Performance& perf, int part, CommonRow row, int value) {
  perf.partVoices[static_cast<std::size_t>(part)].values[static_cast<std::size_t>(CommonParamIndex(row))] = value;
}
inline void SetPartOp(Performance& perf, int part, int op, OperatorRow row, int value) {
  perf.partVoices[static_cast<std::size_t>(part)].values[static_cast<std::size_t>(OperatorParamIndex(op, row))] =
      value;
}

// A Performance with the given note budgets, every part on its own channel
// (part p on channel p), full key range, outputs on both sides, no LFO.
inline Performance MakePerformance(std::initializer_list<int> maxNotes) {
  Performance perf;
  int p = 0;
  for (const int notes : maxNotes) {
    PerformancePart& part = perf.common.parts[static_cast<std::size_t>(p)];
    part.maxNotes = static_cast<uint8_t>(notes);
    part.receiveChannel = static_cast<uint8_t>(p);
    part.lfoSelect = 0;
    ++p;
  }
  for (; p < kPerformancePartCount; ++p) perf.common.parts[static_cast<std::size_t>(p)].maxNotes = 0;
  return perf;
}

inline Performance InitPerformance(int row) {
  Performance perf;
  const auto document = nlohmann::json::parse(InitPerformanceTable()[static_cast<std::size_t>(row)].text, nullptr,
                                              false);
  EXPECT_TRUE(ReadPerformanceJson(document, perf));
  return perf;
}

inline std::unique_ptr<PerformanceEngine> LoadedEngine(const Performance& perf, int chips = 1) {
  auto engine = std::make_unique<PerformanceEngine>();
  if (chips != 1) {
    engine->Reset();
    engine->SetChipCount(chips);
  }
  engine->Reset();
  EXPECT_TRUE(engine->Configure(perf));
  return engine;
}

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
};

inline Stereo RenderStereo(PerformanceEngine& engine, int n, int block = 64) {
  Stereo out{std::vector<float>(static_cast<std::size_t>(n)), std::vector<float>(static_cast<std::size_t>(n))};
  for (int done = 0; done < n; done += block) {
    engine.Render(out.left.data() + done, out.right.data() + done, std::min(block, n - done));
  }
  return out;
}

inline std::vector<float> RenderMono(PerformanceEngine& engine, int n, int block = 64) {
  Stereo s = RenderStereo(engine, n, block);
  for (std::size_t i = 0; i < s.left.size(); ++i) s.left[i] += s.right[i];
  return s.left;
}

// The frequency of what the engine plays, measured after a settling time.
inline double PlayedFrequency(PerformanceEngine& engine, int samples = 16384) {
  RenderMono(engine, 1024);
  return MeasureFrequency(RenderMono(engine, samples));
}

inline double Rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline int StartedSlots(const PerformanceEngine& engine) {
  int count = 0;
  for (int s = 0; s < PerformanceEngine::kSlotCount; ++s) count += engine.Slot(s).keyDown ? 1 : 0;
  return count;
}

// The first slot of chip 0 where part holds a key (note, or any with -1); -1 none.
inline int KeyedSlotOfPart(const PerformanceEngine& engine, int part, int note = -1) {
  for (int s = 0; s < 8; ++s) {
    const bool owned = (engine.Allotment().partMask[static_cast<std::size_t>(part)] & (1u << s)) != 0;
    if (owned && engine.Slot(s).keyDown && (note < 0 || engine.Slot(s).note == note)) return s;
  }
  return -1;
}

inline int PerfTotalLevel(const PerformanceEngine& engine, int slot, int op) {
  constexpr uint8_t base[4] = {0x78, 0x68, 0x70, 0x60};
  return engine.Chip(slot / 8).Shadow(static_cast<uint8_t>(base[op - 1] + slot % 8));
}

}  // namespace tarn::test
