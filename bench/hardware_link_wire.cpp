// The hardware link's two longest exchanges with a TX81Z, in the simulated
// unit's time (tests/support: its answers take their time on the wire, the
// plug-in paces what it sends by the wire, the idle handler ticks every
// 20 ms): finding the unit on its channel and bringing it into the mode the
// plug-in plays (from the port selection), and the import of its 24
// Performance memories with their part voices (from the request until the
// files are written and the unit is restored). Each runs on a clean wire
// and on one that loses 3 % and doubles 1 % of all messages both ways
// (seeded by the iteration). The reported time is the simulated time;
// "wire_ms" is the time the bytes exchanged in that run take on the MIDI
// wire (10 bits a byte at 31,250 baud, both directions one after the
// other, as requests and answers alternate), and "sim_per_wire" the one
// over the other: what pauses, waits for the unit and repeats cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/support/SimulatedTx81z.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPort = "TX81Z";
constexpr int64_t kTickMs = 20;

// A plug-in object linked to the simulated unit over fake ports, in
// simulated time.
class Rig {
 public:
  Rig(uint32_t seed, bool lossy) : mRoot(fs::temp_directory_path() / ("tarn-link-wire-" + std::to_string(::getpid()))) {
    fs::remove_all(mRoot);
    mFolders = std::make_unique<tarn::platform::FakeUserFolders>(mRoot);
    mSystem.inputs = {kPort};
    mSystem.outputs = {kPort};
    tarn::InstanceInfo info;
    info.userFolders = mFolders.get();
    info.midiSystem = &mSystem;
    info.linkClock = [this] { return now; };
    mHost = std::make_unique<tarn::HeadlessHost>(info);
    mHost->Reset(48000.0, 256);
    unit.Seed(seed);
    unit.SetPced(tarn::PerformanceCommon{});  // a Performance in its edit buffer
    if (lossy) {
      unit.lossRate = 0.03;
      unit.doublingRate = 0.01;
    }
  }
  ~Rig() {
    mHost.reset();
    std::error_code ec;
    fs::remove_all(mRoot, ec);
  }

  tarn::Tarnwick& Plug() { return mHost->Plug(); }
  void Tick() {
    now += kTickMs;
    unit.Step(now);
    Plug().OnIdle();
  }
  // Idles until done() or the limit; false at the limit.
  template <typename Done>
  bool IdleUntil(Done done, int64_t limitMs) {
    for (const int64_t end = now + limitMs; now < end;) {
      Tick();
      if (done()) return true;
    }
    return false;
  }
  bool Settled() {
    tarn::HardwareLink& link = Plug().Link();
    return link.LearnedChannel() >= 0 && link.Mode() != tarn::UnitMode::kUnknown && link.ModeSwitch() == nullptr &&
           link.QueuedCount() == 0;
  }
  // As a selection on the page does it.
  void SelectPorts() {
    Plug().MidiPorts().OpenIn(kPort);
    Plug().MidiPorts().OpenOut(kPort);
    Plug().Link().OnPortSelection();
  }
  int64_t BytesExchanged() const {
    int64_t heard = 0;
    for (const auto& message : unit.heard) heard += static_cast<int64_t>(message.size());
    return heard + unit.bytesAnswered;
  }

  int64_t now = 10000;
  tarn::test::SimulatedTx81z unit{mSystem, kPort, kPort};

 private:
  fs::path mRoot;
  std::unique_ptr<tarn::platform::FakeUserFolders> mFolders;
  tarn::platform::FakeMidiSystem mSystem;
  std::unique_ptr<tarn::HeadlessHost> mHost;
};

double WireMs(int64_t bytes) { return static_cast<double>(bytes) * 10.0 / 31250.0 * 1000.0; }

// One run: a fresh rig on the wire; the simulated milliseconds it took and
// the bytes exchanged meanwhile, or nothing when it did not end.
struct RunOutcome {
  bool ended = false;
  int64_t simMs = 0;
  int64_t bytes = 0;
};

// Runs each iteration with its own seed and sets the figures beside each other.
template <typename Body>
void Measure(benchmark::State& state, Body body) {
  const bool lossy = state.range(0) != 0;
  double simMs = 0;
  double wireMs = 0;
  int failed = 0;
  int runs = 0;
  for (auto _ : state) {
    Rig rig(static_cast<uint32_t>(++runs), lossy);
    const RunOutcome outcome = body(rig);
    failed += outcome.ended ? 0 : 1;
    state.SetIterationTime(static_cast<double>(outcome.simMs) / 1000.0);
    simMs += static_cast<double>(outcome.simMs);
    wireMs += WireMs(outcome.bytes);
  }
  state.counters["wire_ms"] = wireMs / runs;
  state.counters["sim_per_wire"] = simMs / wireMs;
  state.counters["failed"] = failed;
}

void BM_ProbeAndMode(benchmark::State& state) {
  Measure(state, [](Rig& rig) {
    const int64_t start = rig.now;
    rig.SelectPorts();
    const bool settled = rig.IdleUntil([&] { return rig.Settled(); }, 120000);
    return RunOutcome{settled, rig.now - start, rig.BytesExchanged()};
  });
}
BENCHMARK(BM_ProbeAndMode)->ArgName("loss")->Arg(0)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PerformanceMemoryImport(benchmark::State& state) {
  Measure(state, [](Rig& rig) {
    rig.SelectPorts();
    if (!rig.IdleUntil([&] { return rig.Settled(); }, 120000)) return RunOutcome{};
    const int64_t bytesBefore = rig.BytesExchanged();
    const fs::path folder = rig.Plug().Library().Folders().performances / "memories";
    const int64_t start = rig.now;
    rig.Plug().HandlePresetAction(
        nlohmann::json{{"operation", "importFromHardware"}, {"kind", "pmem"}, {"folder", folder.string()}}.dump());
    const bool done = rig.IdleUntil([&] { return !rig.Plug().Link().DumpJobActive(); }, 900000);
    int files = 0;
    for (std::error_code ec; const auto& entry : fs::directory_iterator(folder, ec)) files += entry.is_regular_file();
    return RunOutcome{done && files == 24, rig.now - start, rig.BytesExchanged() - bytesBefore};
  });
}
BENCHMARK(BM_PerformanceMemoryImport)
    ->ArgName("loss")
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
