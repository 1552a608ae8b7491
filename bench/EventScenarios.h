#pragma once
// Scripted scenarios of events inside blocks, for the worst-block benchmark
// and for the test that the render loop allocates nothing in any of them.
// Each scenario is a cycle of blocks repeated a number of times; the caller
// renders each block (host.ProcessBlock) inside its `play` callback, so it
// can time or count around that call alone, while the UI-side work of a
// scenario (publishing a Performance) happens outside it.
//   kBursts64, kBursts32  48 kHz, 64 or 32 frames: 32 note-ons spread over
//                         one block, sustain, 32 note-offs spread over a
//                         block, sustain off, all-notes-off
//   kSwitches64           48 kHz, 64 frames: Single <-> Performance
//                         switches and polyphony changes with notes sounding
//   kResetBurst192        192 kHz, 32 frames: the first blocks after a host
//                         reset, a 32-note burst in the first

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "core/plugin/ParameterTable.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceFile.h"
#include "patch/PerformancePublishing.h"

namespace tarn::scenarios {

enum class EventScenario { kBursts64, kBursts32, kSwitches64, kResetBurst192 };

inline constexpr std::array<EventScenario, 4> kEventScenarios = {
    EventScenario::kBursts64, EventScenario::kBursts32, EventScenario::kSwitches64, EventScenario::kResetBurst192};

struct ScenarioShape {
  const char* name;
  double rate;
  int block;
  int cycleBlocks;  // blocks of one repetition
};

inline ScenarioShape ShapeOf(EventScenario scenario) {
  switch (scenario) {
    case EventScenario::kBursts64:
      return {"bursts_48k_64", 48000.0, 64, 160};
    case EventScenario::kBursts32:
      return {"bursts_48k_32", 48000.0, 32, 320};
    case EventScenario::kSwitches64:
      return {"switches_48k_64", 48000.0, 64, 240};
    case EventScenario::kResetBurst192:
      return {"reset_burst_192k_32", 192000.0, 32, 24};
  }
  return {"", 48000.0, 64, 1};
}

namespace detail {

constexpr int kBurstNotes = 32;
constexpr double kPolyphony32 = 3.0;  // the "Polyphony" choice of 32 voices
constexpr double kPolyphony16 = 1.0;

inline int BurstNote(int i) { return 36 + 2 * i; }

// 32 note-ons (or offs) spread evenly over the block that starts at `frame`.
inline void AddSpreadNotes(HeadlessHost& host, int64_t frame, int block, bool on) {
  for (int i = 0; i < kBurstNotes; ++i) {
    const int64_t at = frame + (static_cast<int64_t>(i) * block) / kBurstNotes;
    if (on) {
      host.AddNoteOn(at, BurstNote(i), 64 + i);
    } else {
      host.AddNoteOff(at, BurstNote(i));
    }
  }
}

// One of the compiled-in Init Performances.
inline Performance InitPerformanceAt(std::string_view path) {
  Performance performance;
  const auto row = FindInitPerformance(path);
  if (!row) return performance;
  const nlohmann::json document =
      nlohmann::json::parse(InitPerformanceTable()[static_cast<std::size_t>(*row)].text, nullptr, false);
  ReadPerformanceJson(document, performance);
  return performance;
}

// The UI side's own paths: Performance mode on with `performance`, or the
// Single voice.
inline void SelectPerformance(Tarnwick& plug, const Performance& performance) {
  PerformancePublishLinks links = plug.PublishLinks();
  {
    const std::lock_guard<std::mutex> lock(plug.StateMutex());
    PerformanceUiState& ui = plug.PerformanceUi();
    if (ui.mPendingPerformance.active) {
      // Performance mode stays on: the new one replaces what plays.
      ui.mPendingPerformance.performance = performance;
      ui.mPendingGeneration = PublishPerformance(ui, links, performance, true);
      return;
    }
    ui.mDormantPerformance.performance = performance;
    ui.mDormantPerformance.held = true;
  }
  ReactivateDormantPerformance(plug.StateMutex(), plug.PerformanceUi(), links, plug.EffectParams(),
                               plug.EffectSnapshots());
}

inline void SelectSingleVoice(Tarnwick& plug) {
  PerformancePublishLinks links = plug.PublishLinks();
  SelectSingle(plug.StateMutex(), plug.PerformanceUi(), links, plug.EffectParams(), plug.EffectSnapshots());
}

// Sixteen notes held by the sustain pedal, from `frame` on, on MIDI
// channels 1 and 2 (the parts of a DUAL Performance).
inline void AddHeldNotes(HeadlessHost& host, int64_t frame) {
  host.AddControlChange(frame, 64, 127, 0);
  host.AddControlChange(frame, 64, 127, 1);
  for (int i = 0; i < 16; ++i) host.AddNoteOn(frame + 3 * i, 40 + 3 * i, 90, i % 2);
}

}  // namespace detail

// Renders `cycles` repetitions of the scenario with a plug-in made with
// `info`; play(blockInCycle, host, left, right) must render one block of the
// shape's size.
template <typename Play>
void RunScenario(EventScenario scenario, int cycles, Play&& play, const InstanceInfo& info = {}) {
  const ScenarioShape shape = ShapeOf(scenario);
  const int block = shape.block;
  auto host = std::make_unique<HeadlessHost>(info);
  host->Reset(shape.rate, block);
  host->AddParamChange(0, param::kPolyphony, detail::kPolyphony32);
  std::vector<double> left(static_cast<std::size_t>(block));
  std::vector<double> right(static_cast<std::size_t>(block));
  // A warm-up block: the parameter changes above are not part of any cycle.
  host->ProcessBlock(block, left.data(), right.data());

  const Performance poly = detail::InitPerformanceAt("- Initialize/Init POLY4.twp");
  const Performance dual = detail::InitPerformanceAt("- Initialize/Init DUAL.twp");
  for (int cycle = 0; cycle < cycles; ++cycle) {
    const int64_t start = host->Position();
    auto at = [&](int blockIndex) { return start + static_cast<int64_t>(blockIndex) * block; };
    switch (scenario) {
      case EventScenario::kBursts64:
      case EventScenario::kBursts32: {
        // Blocks: 2 burst, 40 note-offs, 41 sustain off, 42 all notes off;
        // the rest lets the releases ring out.
        host->AddControlChange(at(2), 64, 127);
        detail::AddSpreadNotes(*host, at(2), block, true);
        detail::AddSpreadNotes(*host, at(40), block, false);
        host->AddControlChange(at(41), 64, 0);
        host->AddControlChange(at(42), 123, 0);
        break;
      }
      case EventScenario::kSwitches64: {
        // Blocks: 0 a Performance, 40 and 80 polyphony 16 and 32, 100
        // another Performance, 120 the Single voice, 160 and 200 polyphony
        // 16 and 32; notes held throughout, played again after each change
        // (which may cut them).
        const int changes[] = {0, 40, 80, 100, 120, 160, 200};
        for (const int b : changes) detail::AddHeldNotes(*host, at(b + 1));
        for (const int b : {40, 160}) host->AddParamChange(at(b), param::kPolyphony, detail::kPolyphony16);
        for (const int b : {80, 200}) host->AddParamChange(at(b), param::kPolyphony, detail::kPolyphony32);
        break;
      }
      case EventScenario::kResetBurst192: {
        host->Reset(shape.rate, block);
        host->AddControlChange(at(0), 64, 127);
        detail::AddSpreadNotes(*host, at(0), block, true);
        host->AddControlChange(at(20), 64, 0);
        host->AddControlChange(at(20), 123, 0);
        break;
      }
    }
    for (int b = 0; b < shape.cycleBlocks; ++b) {
      if (scenario == EventScenario::kSwitches64) {
        // The UI side's work, outside the render loop.
        if (b == 0) detail::SelectPerformance(host->Plug(), poly);
        if (b == 100) detail::SelectPerformance(host->Plug(), dual);
        if (b == 120) detail::SelectSingleVoice(host->Plug());
      }
      play(b, *host, left.data(), right.data());
    }
  }
}

}  // namespace tarn::scenarios
