// MIDI between a TX81Z and the plug-in object.
//
// Latency: from a JACK MIDI port (a unit's interface, on a private JACK
// dummy server at 48 kHz) to the moment the hardware link's input has the
// message (MidiPortIo::PollIn, polled every 50 us): a note, and a 4,104-byte
// voice bulk sent in three chunks, for two server periods. The idle handler
// that polls the input in the plug-in ticks every 20 ms, which adds 0..20 ms
// (10 ms on average) on top. Measured in real time per message.
//
// Cost: routing one 4,104-byte bulk, without the receiver's own work:
// joining it from four chunks with its fingerprint (the unit's way in),
// the echo test and classification (the host's way in), and the queue to
// the host's MIDI output (SysExOut without the link); and for comparison
// one idle tick that routes and applies a bulk from the unit.
#include <benchmark/benchmark.h>

#include <RtMidi.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/plugin/HeadlessHost.h"
#include "framework/UiMidiQueues.h"
#include "midi/HardwareSysExAssembler.h"
#include "midi/MidiPortIo.h"
#include "midi/SysExFingerprint.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zMessages.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "tests/support/JackDummyServer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes VoiceBulk() {
  std::array<uint8_t, tarn::kVmemImageSize> image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 100);
  return tarn::BuildVmemBulk(0, image);
}

std::vector<Bytes> Chunks(const Bytes& message, std::initializer_list<std::size_t> cuts) {
  std::vector<Bytes> chunks;
  std::size_t from = 0;
  for (std::size_t to : cuts) {
    chunks.emplace_back(message.begin() + static_cast<std::ptrdiff_t>(from), message.begin() + static_cast<std::ptrdiff_t>(to));
    from = to;
  }
  chunks.emplace_back(message.begin() + static_cast<std::ptrdiff_t>(from), message.end());
  return chunks;
}

void BM_JackPortToLinkInput(benchmark::State& state) {
  tarn::test::JackDummyServer server(static_cast<int>(state.range(0)));
  if (!server.Running()) {
    state.SkipWithError(server.Error().c_str());
    return;
  }
  const bool bulk = state.range(1) != 0;
  RtMidiOut unit(RtMidi::UNIX_JACK, "Interface");
  unit.openVirtualPort("TX81Z 1");
  tarn::MidiPortIo io(tarn::platform::SystemMidi());
  if (!io.OpenIn("Interface:TX81Z 1")) {
    state.SkipWithError("cannot open the unit's port");
    return;
  }
  const Bytes note{0x90, 60, 100};
  const std::vector<Bytes> chunks = bulk ? Chunks(VoiceBulk(), {1000, 3000}) : std::vector<Bytes>{note};
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the connection settles
  Bytes received;
  int lost = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const Bytes& chunk : chunks) unit.sendMessage(&chunk);
    bool arrived = false;
    while (Clock::now() - start < std::chrono::seconds(1)) {
      if (io.PollIn(received)) {
        arrived = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    lost += arrived ? 0 : 1;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    while (io.PollIn(received)) {
    }
    // Leave the next period free, so that each message starts at a random
    // place in the period.
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + (state.iterations() * 577) % 5000));
  }
  state.counters["lost"] = lost;
}
BENCHMARK(BM_JackPortToLinkInput)
    ->ArgsProduct({{64, 256}, {0, 1}})
    ->ArgNames({"period", "bulk"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BM_JoinBulkFromUnit(benchmark::State& state) {
  const std::vector<Bytes> chunks = Chunks(VoiceBulk(), {6, 1030, 2054, 3078});
  tarn::HardwareSysExAssembler input;
  tarn::SysExFingerprint fingerprint;
  for (auto _ : state) {
    for (const Bytes& chunk : chunks) {
      if (input.Add(chunk, 0)) {
        fingerprint.Remember(input.Message().data(), static_cast<int>(input.Message().size()), 0);
        input.Clear();
      }
    }
    benchmark::DoNotOptimize(fingerprint.hash);
  }
  state.SetBytesProcessed(state.iterations() * 4104);
}
BENCHMARK(BM_JoinBulkFromUnit);

void BM_HostBulkEchoTestAndClassify(benchmark::State& state) {
  const Bytes bulk = VoiceBulk();
  tarn::SysExFingerprint fingerprint;
  fingerprint.Remember(bulk.data(), static_cast<int>(bulk.size()), 0);
  for (auto _ : state) {
    const bool echo = fingerprint.Matches(bulk.data(), static_cast<int>(bulk.size()), 10);
    const tarn::SysExKind kind = tarn::ClassifySysEx(bulk.data(), bulk.size()).kind;
    benchmark::DoNotOptimize(echo);
    benchmark::DoNotOptimize(kind);
  }
  state.SetBytesProcessed(state.iterations() * 4104);
}
BENCHMARK(BM_HostBulkEchoTestAndClassify);

void BM_BulkToHostMidiOutput(benchmark::State& state) {
  const Bytes bulk = VoiceBulk();
  tarn::SysExOutQueue queue;
  for (auto _ : state) {
    queue.Push(bulk.data(), static_cast<int>(bulk.size()));
    int size = 0;
    benchmark::DoNotOptimize(queue.Peek(size));
    queue.Drop();
  }
  state.SetBytesProcessed(state.iterations() * 4104);
}
BENCHMARK(BM_BulkToHostMidiOutput);

void BM_IdleTickAppliesBulkFromUnit(benchmark::State& state) {
  tarn::platform::FakeMidiSystem system;
  system.inputs = {"TX81Z"};
  const tarn::platform::FakeMidiStack stack;
  tarn::InstanceInfo info;
  info.midiSystem = &system;
  info.midiStack = &stack;
  tarn::HeadlessHost host(info);
  host.Reset(48000.0, 64);
  host.Plug().MidiPorts().OpenIn("TX81Z");
  const std::vector<Bytes> chunks = Chunks(VoiceBulk(), {6, 1030, 2054, 3078});
  for (auto _ : state) {
    for (const Bytes& chunk : chunks) system.Deliver("TX81Z", chunk);
    host.Plug().OnIdle();
  }
}
BENCHMARK(BM_IdleTickAppliesBulkFromUnit)->Unit(benchmark::kMicrosecond);

}  // namespace
