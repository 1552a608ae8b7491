#pragma once
// Scripted scenarios of events inside blocks, for the worst-block benchmark
// and for the tests that the render loop allocates nothing and takes no page
// fault in any of them.
//
// A scenario is a cycle of frames repeated a number of times at a shape (a
// sample rate and a block size). Its script adds the host events of a cycle
// when the cycle starts (positions in frames from the cycle's start, so one
// script serves every block size); its UI-side work (publishing a
// Performance, restoring a saved state) runs between blocks, outside the
// render call. The caller renders each block (host.ProcessBlock) inside its
// `play` callback, so it can time or count around that call alone.
//
// To add a scenario: write its script (and its UI work, if any) and add a
// row to kEventScenarios.
//   bursts           32 note-ons spread over one block, sustain, 32
//                    note-offs spread over a block, sustain off, all notes
//                    off
//   switches         Single <-> Performance switches and polyphony changes
//                    with notes sounding
//   reset_burst      the first blocks after a host reset, a 32-note burst in
//                    the first (also at 192 kHz)
//   effect_types     the effect types changed in every slot every block, the
//                    first slot through all 13 (Off included), notes
//                    sounding
//   reverb_cores     a reverb in every slot, each moving through the hall,
//                    plate and room cores in turn and chosen again, notes
//                    sounding
//   new_object_2s    the first 2 s of a new plug-in object: five effects
//                    chosen and notes played from the first block on
//   state_restore    the host restores a saved state (Single, then a
//                    Performance, each with its own effects) while notes
//                    sound
//   chords_performance
//                    Init POLY4; every 64 frames carry 64 note messages on
//                    MIDI channels 1..8, one at every frame (the last
//                    chord's 32 note-offs between the next chord's 32
//                    note-ons)
//   chords_single    the same traffic in Single mode, the measure the
//                    Performance chords are held to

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

struct Shape {
  const char* name;
  double rate;
  int block;
};

inline constexpr Shape k48k64{"48k_64", 48000.0, 64};
inline constexpr Shape k48k32{"48k_32", 48000.0, 32};
inline constexpr Shape k192k32{"192k_32", 192000.0, 32};

// What the scripts use that is made once per run, outside every render call.
struct ScenarioData {
  Performance poly;                // Init POLY4
  Performance dual;                // Init DUAL
  std::vector<uint8_t> singleState;       // a saved state in Single mode
  std::vector<uint8_t> performanceState;  // one in Performance mode
};

// One cycle as a script sees it.
struct Cycle {
  HeadlessHost& host;
  const ScenarioData& data;
  int64_t start;  // the cycle's first frame
  int block;
  int64_t At(int64_t offset) const { return start + offset; }
};

struct EventScenario {
  const char* name;
  int64_t cycleFrames;  // a multiple of 64
  // The host events of one cycle, added when it starts.
  void (*script)(const Cycle& cycle);
  // UI-side work before the block that starts `offset` frames into the
  // cycle, outside the render call; null for none.
  void (*uiWork)(const Cycle& cycle, int64_t offset) = nullptr;
  // Every cycle starts with a host reset, or with a new plug-in object
  // (made and reset outside the render calls).
  bool resetEachCycle = false;
  bool newObjectEachCycle = false;
  // Timed at 192 kHz as well as at 48 kHz.
  bool alsoAt192k = false;
};

// Where a block sits in a run.
struct BlockAt {
  int cycle;
  int block;             // in the cycle
  bool firstAfterReset;  // the first block after the plug-in's OnReset
};

namespace detail {

constexpr int kBurstNotes = 32;
constexpr double kPolyphony32 = 3.0;  // the "Polyphony" choice of 32 voices
constexpr double kPolyphony16 = 1.0;
constexpr int kEffectTypeCount = 13;  // Off and the twelve effects
constexpr int kReverbType = 10;

inline int BurstNote(int i) { return 36 + 2 * i; }

// 32 note-ons (or offs) spread evenly over `frames` frames from `frame` on.
inline void AddSpreadNotes(HeadlessHost& host, int64_t frame, int frames, bool on) {
  for (int i = 0; i < kBurstNotes; ++i) {
    const int64_t at = frame + (static_cast<int64_t>(i) * frames) / kBurstNotes;
    if (on) {
      host.AddNoteOn(at, BurstNote(i), 64 + i);
    } else {
      host.AddNoteOff(at, BurstNote(i));
    }
  }
}

// A chord of eight notes at `frame` (on, or off), over four octaves: what a
// player's two hands strike at once. The 32-note bursts are a scenario of
// their own; the others play chords while their own events happen.
inline void AddChord(HeadlessHost& host, int64_t frame, int root, bool on) {
  for (int i = 0; i < 8; ++i) {
    const int note = root + 7 * i - (i % 2) * 3;
    if (on) {
      host.AddNoteOn(frame, note, 100 - 4 * i);
    } else {
      host.AddNoteOff(frame, note);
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

// An effect of `type` in `slot`: its eight values (p0 = first, the others
// 0.6, so that every effect is heard), then the type.
inline void AddEffect(HeadlessHost& host, int64_t frame, int slot, int type, double first) {
  host.AddParamChange(frame, param::EffectValueParam(slot, 0), first);
  for (int k = 1; k < 8; ++k) host.AddParamChange(frame, param::EffectValueParam(slot, k), 0.6);
  host.AddParamChange(frame, param::EffectTypeParam(slot), type);
}

// The reverb's p0 for core 0 (hall), 1 (plate) or 2 (room).
inline double ReverbCoreValue(int core) { return 0.5 * core; }

// A plug-in object's saved state after `setUp` ran on it.
template <typename SetUp>
std::vector<uint8_t> SavedState(const InstanceInfo& info, SetUp&& setUp) {
  auto host = std::make_unique<HeadlessHost>(info);
  host->Reset(48000.0, 64);
  setUp(*host);
  std::vector<double> left(64);
  std::vector<double> right(64);
  host->ProcessBlock(64, left.data(), right.data());
  std::vector<uint8_t> chunk;
  host->Plug().SerializeState(chunk);
  return chunk;
}

inline ScenarioData MakeData(const InstanceInfo& info) {
  ScenarioData data;
  data.poly = InitPerformanceAt("- Initialize/Init POLY4.twp");
  data.dual = InitPerformanceAt("- Initialize/Init DUAL.twp");
  data.singleState = SavedState(info, [](HeadlessHost& host) {
    const int types[] = {10, 4, 6, 10, 11};  // reverb (hall), delay, flanger, reverb (room), pitch chorus
    const double firsts[] = {ReverbCoreValue(0), 0.5, 0.5, ReverbCoreValue(2), 0.5};
    for (int s = 0; s < 5; ++s) AddEffect(host, 0, s, types[s], firsts[s]);
    host.AddParamChange(0, 80, 5.0);  // another algorithm
  });
  data.performanceState = SavedState(info, [&data](HeadlessHost& host) {
    const int types[] = {10, 2, 8, 7, 3};  // reverb (plate), studio chorus, compressor, EQ, digital chorus
    const double firsts[] = {ReverbCoreValue(1), 0.5, 0.5, 0.5, 0.5};
    for (int s = 0; s < 5; ++s) AddEffect(host, 0, s, types[s], firsts[s]);
    SelectPerformance(host.Plug(), data.dual);
  });
  return data;
}

inline void Bursts(const Cycle& c) {
  // Sustain and a burst in the third block of 64, note-offs 40 such blocks
  // later, sustain off, all notes off; the rest lets the releases ring out.
  c.host.AddControlChange(c.At(128), 64, 127);
  AddSpreadNotes(c.host, c.At(128), c.block, true);
  AddSpreadNotes(c.host, c.At(40 * 64), c.block, false);
  c.host.AddControlChange(c.At(41 * 64), 64, 0);
  c.host.AddControlChange(c.At(42 * 64), 123, 0);
}

inline void Switches(const Cycle& c) {
  // At blocks (of 64) 0 a Performance, 40 and 80 polyphony 16 and 32, 100
  // another Performance, 120 the Single voice, 160 and 200 polyphony 16 and
  // 32; notes held throughout, played again after each change (which may
  // cut them).
  for (const int b : {0, 40, 80, 100, 120, 160, 200}) AddHeldNotes(c.host, c.At(b * 64 + c.block));
  for (const int b : {40, 160}) c.host.AddParamChange(c.At(b * 64), param::kPolyphony, kPolyphony16);
  for (const int b : {80, 200}) c.host.AddParamChange(c.At(b * 64), param::kPolyphony, kPolyphony32);
}

inline void SwitchesUiWork(const Cycle& c, int64_t offset) {
  if (offset == 0) SelectPerformance(c.host.Plug(), c.data.poly);
  if (offset == 100 * 64) SelectPerformance(c.host.Plug(), c.data.dual);
  if (offset == 120 * 64) SelectSingleVoice(c.host.Plug());
}

inline void ResetBurst(const Cycle& c) {
  c.host.AddControlChange(c.At(0), 64, 127);
  AddSpreadNotes(c.host, c.At(0), c.block, true);
  c.host.AddControlChange(c.At(640), 64, 0);
  c.host.AddControlChange(c.At(640), 123, 0);
}

inline void EffectTypes(const Cycle& c) {
  for (int s = 0; s < 5; ++s) {
    for (int k = 0; k < 8; ++k) c.host.AddParamChange(c.At(0), param::EffectValueParam(s, k), k == 0 ? 0.5 : 0.6);
  }
  // Every block a new type in every slot: the first slot steps through all
  // 13, the others through the twelve before the arpeggiator (whose coming
  // and going ends the notes), each from another place in the cycle, so
  // that the heavy ones meet. The notes start again whenever the
  // arpeggiator has gone.
  int step = 0;
  for (int64_t offset = 0; offset < 52 * 64; offset += c.block, ++step) {
    c.host.AddParamChange(c.At(offset), param::EffectTypeParam(0), step % kEffectTypeCount);
    for (int s = 1; s < 5; ++s) {
      c.host.AddParamChange(c.At(offset), param::EffectTypeParam(s), (step + 3 * s) % (kEffectTypeCount - 1));
    }
    if (step % kEffectTypeCount == 0) AddHeldNotes(c.host, c.At(offset));
  }
}

inline void ReverbCores(const Cycle& c) {
  // A reverb chosen in every slot, each on another core; every 40 blocks
  // (of 64) each slot moves to its next core, and 20 blocks after a move
  // one slot's reverb is chosen again (reset).
  for (int s = 0; s < 5; ++s) AddEffect(c.host, c.At(0), s, kReverbType, ReverbCoreValue(s % 3));
  AddHeldNotes(c.host, c.At(c.block));
  for (int step = 1; step < 3; ++step) {
    for (int s = 0; s < 5; ++s) {
      c.host.AddParamChange(c.At(step * 40 * 64), param::EffectValueParam(s, 0), ReverbCoreValue((s + step) % 3));
    }
  }
  for (int step = 0; step < 3; ++step) {
    c.host.AddParamChange(c.At((20 + step * 40) * 64), param::EffectTypeParam(step), kReverbType);
  }
  AddChord(c.host, c.At(60 * 64), 38, true);
  AddChord(c.host, c.At(100 * 64), 38, false);
}

inline void NewObject(const Cycle& c) {
  c.host.AddParamChange(c.At(0), param::kPolyphony, kPolyphony32);
  const int types[] = {10, 10, 10, 4, 11};  // three reverbs (hall, plate, room), delay, pitch chorus
  const double firsts[] = {ReverbCoreValue(0), ReverbCoreValue(1), ReverbCoreValue(2), 0.5, 0.5};
  for (int s = 0; s < 5; ++s) AddEffect(c.host, c.At(0), s, types[s], firsts[s]);
  AddHeldNotes(c.host, c.At(0));
  for (int i = 1; i < 4; ++i) {
    AddChord(c.host, c.At(i * 24000), 36 + i, true);
    AddChord(c.host, c.At(i * 24000 + 12000), 36 + i, false);
  }
}

inline void StateRestore(const Cycle& c) {
  // Notes held from the start and played again after each restore.
  AddHeldNotes(c.host, c.At(0));
  AddHeldNotes(c.host, c.At(100 * 64 + c.block));
  AddChord(c.host, c.At(150 * 64), 41, true);
}

inline void StateRestoreUiWork(const Cycle& c, int64_t offset) {
  const std::vector<uint8_t>* chunk = nullptr;
  if (offset == 20 * 64) chunk = &c.data.singleState;
  if (offset == 100 * 64) chunk = &c.data.performanceState;
  if (chunk != nullptr) c.host.Plug().UnserializeState(*chunk, 0);
}

// The notes of chord k, one for each of 32 messages; they repeat every 60
// chords.
inline int ChordNote(int k, int i) { return 36 + ((5 * i + 7 * k) % 60 + 60) % 60; }

inline void Chords(const Cycle& c) {
  // 60 chords, one every 64 frames: the even frames release the previous
  // chord's notes, the odd ones play this chord's, channel by channel.
  for (int k = 0; k < 60; ++k) {
    for (int i = 0; i < 32; ++i) {
      const int channel = i % 8;
      c.host.AddNoteOff(c.At(64 * k + 2 * i), ChordNote(k - 1, i), channel);
      c.host.AddNoteOn(c.At(64 * k + 2 * i + 1), ChordNote(k, i), 100, channel);
    }
  }
}

inline void ChordsPerformanceUiWork(const Cycle& c, int64_t offset) {
  if (offset != 0) return;
  {
    const std::lock_guard<std::mutex> lock(c.host.Plug().StateMutex());
    if (c.host.Plug().PerformanceUi().mPendingPerformance.active) return;  // chosen in an earlier cycle
  }
  SelectPerformance(c.host.Plug(), c.data.poly);
}

}  // namespace detail

inline constexpr std::array<EventScenario, 9> kEventScenarios = {{
    {"bursts", 160 * 64, detail::Bursts},
    {"switches", 240 * 64, detail::Switches, detail::SwitchesUiWork},
    {"reset_burst", 24 * 32, detail::ResetBurst, nullptr, true, false, true},
    {"effect_types", 52 * 64, detail::EffectTypes},
    {"reverb_cores", 120 * 64, detail::ReverbCores},
    {"new_object_2s", 96000, detail::NewObject, nullptr, false, true},
    {"state_restore", 200 * 64, detail::StateRestore, detail::StateRestoreUiWork},
    {"chords_performance", 60 * 64, detail::Chords, detail::ChordsPerformanceUiWork},
    {"chords_single", 60 * 64, detail::Chords},
}};

// The shapes a scenario is timed at.
inline std::vector<Shape> ShapesOf(const EventScenario& scenario) {
  std::vector<Shape> shapes = {k48k64, k48k32};
  if (scenario.alsoAt192k) shapes.push_back(k192k32);
  return shapes;
}

inline int CycleBlocks(const EventScenario& scenario, const Shape& shape) {
  return static_cast<int>(scenario.cycleFrames / shape.block);
}

// Renders `cycles` repetitions of the scenario at `shape` with a plug-in
// made with `info` (a new one for every cycle where the scenario asks);
// play(BlockAt, host, left, right) must render one block of the shape's
// size. The plug-in's idle handler runs between blocks every 20 ms of
// audio, as a host's timer would run it.
template <typename Play>
void RunScenario(const EventScenario& scenario, const Shape& shape, int cycles, Play&& play,
                 const InstanceInfo& info = {}) {
  const int block = shape.block;
  const ScenarioData data = detail::MakeData(info);
  std::vector<double> left(static_cast<std::size_t>(block));
  std::vector<double> right(static_cast<std::size_t>(block));
  std::unique_ptr<HeadlessHost> host;
  bool reset = false;
  const auto idleFrames = static_cast<int64_t>(shape.rate * 0.02);
  int64_t nextIdle = 0;
  auto newObject = [&] {
    host.reset();
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(shape.rate, block);
    reset = true;
    nextIdle = 0;
  };
  if (!scenario.newObjectEachCycle) {
    newObject();
    host->AddParamChange(0, param::kPolyphony, detail::kPolyphony32);
    // A warm-up block, the first after the reset: the parameter change
    // above is not part of any cycle.
    host->ProcessBlock(block, left.data(), right.data());
    reset = false;
  }
  for (int cycle = 0; cycle < cycles; ++cycle) {
    if (scenario.newObjectEachCycle) newObject();
    if (scenario.resetEachCycle) {
      host->Reset(shape.rate, block);
      reset = true;
    }
    const Cycle c{*host, data, host->Position(), block};
    scenario.script(c);
    for (int b = 0; b < CycleBlocks(scenario, shape); ++b) {
      if (scenario.uiWork != nullptr) scenario.uiWork(c, static_cast<int64_t>(b) * block);
      if (host->Position() >= nextIdle) {
        host->Plug().OnIdle();
        nextIdle = host->Position() + idleFrames;
      }
      play(BlockAt{cycle, b, reset}, *host, left.data(), right.data());
      reset = false;
    }
  }
}

}  // namespace tarn::scenarios
