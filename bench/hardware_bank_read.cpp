// A 32-voice bank read from a TX81Z into voice files, over MIDI on a
// private JACK dummy server (48 kHz, 256-frame periods): the plug-in
// object's "importFromHardware" of kind "vmem" on its link ports, against
// the simulated unit (tests/support) behind a pair of JACK MIDI ports of
// its own. Measured in real time from the request until the 32 files are
// written, with the plug-in's idle handler ticking every 20 ms as a host's
// timer drives it. The MIDI wire itself carries the same bytes (the
// 5-byte request and the 4,104-byte bulk, 10 bits a byte at 31,250 baud)
// in 1,314.9 ms; "wire_ms" and "wall_per_wire" set the two side by side.
// The simulated unit begins its answer 20 ms after the request and sends
// the bulk at the wire's pace, so the wall time above the wire time is what
// the plug-in and JACK add.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/SimulatedTx81zOnJack.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kWireBitsPerByte = 10.0;
constexpr double kWireBaud = 31250.0;
constexpr double kRequestBytes = 5.0;
constexpr double kBulkBytes = 4104.0;
constexpr auto kIdlePeriod = std::chrono::milliseconds(20);

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void BM_ReadVoiceBankOverJack(benchmark::State& state) {
  tarn::test::JackDummyServer server(256);
  if (!server.Running()) {
    state.SkipWithError(server.Error().c_str());
    return;
  }
  tarn::test::SimulatedTx81zOnJack unit("Unit");
  const fs::path root = fs::temp_directory_path() / ("tarn-bank-read-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const tarn::platform::FakeUserFolders folders(root);
  const tarn::platform::FakeMidiStack stack;
  tarn::InstanceInfo info;
  info.userFolders = &folders;
  info.midiStack = &stack;  // the machine's MIDI system, a fixed stack log
  tarn::HeadlessHost host(info);
  host.Reset(48000.0, 256);
  tarn::Tarnwick& plug = host.Plug();
  if (!plug.MidiPorts().OpenIn("Unit:TX81Z out")) {
    state.SkipWithError("cannot open the unit's output port");
    return;
  }
  if (!plug.MidiPorts().OpenOut("Unit In:TX81Z in")) {
    state.SkipWithError("cannot open the unit's input port");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the connections settle

  int64_t lost = 0;
  int iteration = 0;
  double wallSeconds = 0.0;
  for (auto _ : state) {
    const fs::path folder = plug.Library().Folders().voices / ("bank " + std::to_string(iteration++));
    const fs::path lastFile = folder / "I32 SIM 32.twv";
    const auto start = Clock::now();
    auto nextIdle = start + kIdlePeriod;
    plug.HandlePresetAction(
        nlohmann::json{{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", folder.string()}}.dump());
    bool written = false;
    while (!written && Clock::now() - start < std::chrono::seconds(8)) {
      unit.Step(NowMs());
      if (Clock::now() >= nextIdle) {
        nextIdle += kIdlePeriod;
        plug.OnIdle();
        written = fs::exists(lastFile);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    wallSeconds += seconds;
    lost += written ? 0 : 1;
    // Let a late answer or a time-out pass before the next read.
    for (const auto calm = Clock::now() + (written ? std::chrono::milliseconds(100) : std::chrono::seconds(7));
         Clock::now() < calm;) {
      unit.Step(NowMs());
      plug.OnIdle();
      std::this_thread::sleep_for(kIdlePeriod);
    }
  }
  const double wireMs = (kRequestBytes + kBulkBytes) * kWireBitsPerByte / kWireBaud * 1000.0;
  state.counters["wire_ms"] = wireMs;
  state.counters["wall_per_wire"] = wallSeconds * 1000.0 / static_cast<double>(iteration) / wireMs;
  state.counters["lost"] = static_cast<double>(lost);
  plug.MidiPorts().CloseIn();
  plug.MidiPorts().CloseOut();
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_ReadVoiceBankOverJack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
