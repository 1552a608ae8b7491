// Rendering allocates nothing: this program's operator new counts the
// allocations made while the flag is up, and the render loop must make none
// while it plays notes, controllers, System Exclusive, parameter changes and
// effect switches, nor in Performance mode with its edits, echoes, chords
// and Performance switches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "bench/EventScenarios.h"
#include "bench/SoakScript.h"
#include "core/plugin/ParameterTable.h"
#include "patch/PerformanceEdit.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using test::CountAllocations;
using test::Edit;

TEST(NoAllocation, CountingSeesAnAllocation) {
  CountAllocations counter;
  auto* probe = new int(3);
  const long seen = counter.Count();
  delete probe;
  EXPECT_EQ(seen, 1);
}

TEST(NoAllocation, RenderLoopAllocatesNothing) {
  for (int block : {1, 64, 4096}) {
    auto host = test::MakeHost(48000.0, block);
    const int64_t second = 48000;
    const int64_t half = second / 2;
    for (int i = 0; i < 40; ++i) {
      host->AddNoteOn(i * 1200, 48 + i % 36, 60 + i);
      host->AddNoteOff(i * 1200 + 5000, 48 + i % 36);
    }
    for (int i = 0; i < 64; ++i) host->AddControlChange(i * 700, i % 8 == 0 ? 5 : 1 + i % 3, i * 2);
    host->AddMidi(3000, 0xE0, 0x00, 0x50);
    host->AddMidi(3100, 0xD0, 90, 0);
    host->AddControlChange(4000, 64, 127);
    host->AddControlChange(20000, 64, 0);
    host->AddControlChange(50000, 123, 0);
    for (int i = 0; i < 80; ++i) {
      std::vector<uint8_t> sysex(static_cast<std::size_t>(1 + i * 50), 0x22);
      sysex.front() = 0xF0;
      sysex.back() = 0xF7;
      host->AddSysEx(i * 900, std::move(sysex));
    }
    host->AddParamChange(1000, 7, 80.0);
    host->AddParamChange(2000, param::kMasterVolume, -6.0);
    host->AddParamChange(2500, param::kPolyphony, 3.0);
    host->AddParamChange(6000, param::EffectTypeParam(0), 10.0);   // reverb
    host->AddParamChange(6000, param::EffectValueParam(0, 2), 0.7);
    host->AddParamChange(9000, param::EffectTypeParam(1), 4.0);    // delay
    host->AddParamChange(12000, param::EffectTypeParam(2), 12.0);  // arpeggiator
    host->AddParamChange(30000, param::BypassParam(2), 1.0);
    host->AddParamChange(31000, param::kAnalogOut, 0.0);
    host->AddParamChange(32000, param::kAnalogOut, 1.0);
    host->AddParamChange(33000, param::CcMapParam(7), 20.0);
    for (int i = 0; i < 40; ++i) host->AddNoteOn(half + 100 + i * 300, 40 + i, 90);
    // More messages in one block than the MIDI queue holds: the rest is dropped.
    for (int i = 0; i < 600; ++i) host->AddControlChange(40000, 1, i % 128);
    std::vector<double> left(static_cast<std::size_t>(second));
    std::vector<double> right(static_cast<std::size_t>(second));

    long allocations = 0;
    {
      CountAllocations counter;
      host->RenderInto(half, left.data(), right.data());
      allocations += counter.Count();
    }
    {
      // The UI side publishes a Performance; the audio thread picks it up.
      std::lock_guard<std::mutex> lock(host->Plug().StateMutex());
      PerformancePublishLinks links = host->Plug().PublishLinks();
      PublishPerformance(host->Plug().PerformanceUi(), links, Performance{}, true);
    }
    {
      CountAllocations counter;
      host->RenderInto(second - half, left.data() + half, right.data() + half);
      allocations += counter.Count();
    }
    EXPECT_EQ(allocations, 0) << "block " << block;
    EXPECT_GT(test::Peak(StereoBuffer{left, right}), 0.01) << "block " << block;
  }
}

TEST(NoAllocation, MidiFromTheUiSideReachesTheHostWithoutAllocating) {
  auto host = test::MakeHost(48000.0, 64);
  std::vector<uint8_t> bulk(4104, 0x01);
  bulk.front() = 0xF0;
  bulk.back() = 0xF7;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(host->Plug().SysExOut(bulk));
    ASSERT_TRUE(host->Plug().SysExOut({0x90, static_cast<uint8_t>(60 + i), 100}));
  }
  std::vector<double> left(64);
  std::vector<double> right(64);
  long allocations = 0;
  {
    CountAllocations counter;
    host->ProcessBlock(64, left.data(), right.data());
    allocations = counter.Count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(host->SysExOutCount(), 8);
  EXPECT_EQ(host->MidiOutCount(), 8);
}

// Queues edits of many kinds straight into the edit queue (UI side, outside
// the counted stretch).
void QueueEdits(Tarnwick& plug, uint64_t generation, int round) {
  const int part = round % 8;
  const PerformanceEdit edits[] = {
      Edit(PerformanceEditKind::Volume, part, -1, 60 + round % 40, generation),
      Edit(PerformanceEditKind::NoteShift, part, -1, 24 + round % 5, generation),
      Edit(PerformanceEditKind::Detune, part, -1, round % 15, generation),
      Edit(PerformanceEditKind::Pan, part, -1, 40 + round * 7 % 120, generation),
      Edit(PerformanceEditKind::PartVoiceParam, part, 3, round % 99, generation),
      Edit(PerformanceEditKind::LfoSelect, part, -1, round % 4, generation),
      Edit(PerformanceEditKind::OwnLfo, part, -1, round % 2, generation),
      Edit(PerformanceEditKind::MaxNotes, part, -1, 2 + round % 3, generation),
      Edit(PerformanceEditKind::EffectByte, -1, 0, round % 100, generation),
      Edit(PerformanceEditKind::EffectSelect, -1, -1, round % 4, generation),
      Edit(PerformanceEditKind::AssignMode, -1, -1, round % 2, generation),
      Edit(PerformanceEditKind::MultiTimbral, -1, -1, 1, generation),
      Edit(PerformanceEditKind::ReceiveChannel, part, -1, part, generation),
      Edit(PerformanceEditKind::Mute, part, -1, 0, generation),
      Edit(PerformanceEditKind::Volume, part, -1, 50, generation + 1),  // waits at the head
  };
  for (const PerformanceEdit& edit : edits) plug.EditQueue().Push(edit);
}

TEST(NoAllocation, PerformanceModeAllocatesNothing) {
  for (int block : {1, 64, 4096}) {
    auto host = test::MakeHost(48000.0, block);
    Tarnwick& plug = host->Plug();
    const int64_t stretch = 9600;
    std::vector<double> left(static_cast<std::size_t>(stretch * 8));
    std::vector<double> right(static_cast<std::size_t>(stretch * 8));
    host->AddParamChange(0, param::kPolyphony, 3.0);
    host->RenderInto(block, left.data(), right.data());
    host->Reset(48000.0, block);  // the counted stretches start at position 0 again

    // Notes on all eight channels, controllers, bend and pressure; an
    // arpeggiator comes and goes; the polyphony and master tune change.
    for (int i = 0; i < 160; ++i) {
      const int channel = i % 8;
      host->AddNoteOn(i * 400, 36 + i % 48, 40 + i % 80, channel);
      host->AddNoteOff(i * 400 + 3000, 36 + i % 48, channel);
    }
    for (int i = 0; i < 80; ++i) {
      static constexpr int kControllers[] = {1, 2, 4, 7, 10, 64, 65, 5};
      host->AddControlChange(i * 900 + 50, kControllers[i % 8], (i * 37) % 128, i % 8);
    }
    host->AddMidi(7000, 0xE3, 0x00, 0x60);
    host->AddMidi(7100, 0xD1, 90, 0);
    host->AddControlChange(30000, 123, 0, 2);
    host->AddParamChange(12000, param::kMasterTune, 20.0);
    host->AddParamChange(20000, param::kPolyphony, 1.0);
    host->AddParamChange(26000, param::kPolyphony, 3.0);
    host->AddParamChange(40000, param::EffectTypeParam(1), 12.0);  // arpeggiator
    host->AddParamChange(52000, param::BypassParam(1), 1.0);

    long allocations = 0;
    uint64_t generation = test::Publish(plug, test::EightPartPerformance(1));
    for (int round = 0; round < 8; ++round) {
      if (round == 3) {
        // A switch as the UI side makes it: the mute ramp, then the publication.
        plug.RequestFadeRamp(0.04);
        generation = test::Publish(plug, test::EightPartPerformance(3));
      }
      if (round == 5) plug.PublishLinks().soloPart.store(2);
      if (round == 6) plug.PublishLinks().soloPart.store(-1);
      QueueEdits(plug, generation, round);
      CountAllocations counter;
      host->RenderInto(stretch, left.data() + round * stretch, right.data() + round * stretch);
      allocations += counter.Count();
    }
    EXPECT_TRUE(plug.PerformanceModeActive()) << "block " << block;
    EXPECT_EQ(allocations, 0) << "block " << block;
    EXPECT_GT(test::Peak(StereoBuffer{left, right}), 0.01) << "block " << block;
  }
}

TEST(NoAllocation, NoneInAnyOfTheWorstBlockScenarios) {
  // The scripts the worst-block benchmark times: bursts of notes inside
  // blocks, mode switches and polyphony changes, the blocks after a reset,
  // effect types and reverb cores changing, a new object, state restores.
  for (const scenarios::EventScenario& scenario : scenarios::kEventScenarios) {
    long allocations = 0;
    double peak = 0.0;
    int performanceBlocks = 0;
    const scenarios::Shape shape = scenarios::k48k64;
    scenarios::RunScenario(scenario, shape, 2, [&](const scenarios::BlockAt&, HeadlessHost& host, double* left,
                                                   double* right) {
      {
        CountAllocations counter;
        host.ProcessBlock(shape.block, left, right);
        allocations += counter.Count();
      }
      for (int i = 0; i < shape.block; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
      if (host.Plug().PerformanceModeActive()) ++performanceBlocks;
    }, test::TestInstanceInfo());
    EXPECT_EQ(allocations, 0) << scenario.name;
    // The switches play a Performance for 120 blocks of each 240; the
    // Performance chords play one from the second block on (the first
    // block's switch waits for the mute ramp).
    if (std::string_view(scenario.name) == "switches") {
      EXPECT_EQ(performanceBlocks, 240) << scenario.name;
    }
    if (std::string_view(scenario.name) == "chords_performance") {
      EXPECT_EQ(performanceBlocks, 2 * scenarios::CycleBlocks(scenario, shape) - 1) << scenario.name;
    }
    EXPECT_GT(peak, 0.01) << scenario.name;
  }
}

TEST(NoAllocation, NoneInTheSeededSoak) {
  // Automation every block, notes and controllers, System Exclusive bulks,
  // mode switches, preset steps, state restores (bench/SoakScript.h).
  platform::FakeMidiSystem ports;
  InstanceInfo info = test::TestInstanceInfo();
  info.midiSystem = &ports;
  soak::Soak soak(5, 48000.0, 64, info);
  long allocations = 0;
  soak.Run(5.0, [&](HeadlessHost& host, double* left, double* right) {
    CountAllocations counter;
    host.ProcessBlock(64, left, right);
    allocations += counter.Count();
  });
  EXPECT_EQ(allocations, 0);
}

TEST(NoAllocation, LearnedControllersAllocateNothing) {
  // Every kind of learned target, in Performance mode, then MIDI learn
  // capturing: the rings fill past their size and drop the rest.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarn-no-allocation-" + std::to_string(::getpid()));
  const test::FakeUserFolders folders(folder);
  const platform::FakeMidiStack stack;
  const std::pair<const char*, KnobMode> modes[] = {
      {"jump", KnobMode::kJump}, {"pickup", KnobMode::kPickup}, {"scaling", KnobMode::kScaling}};
  for (const auto& [mode, knobMode] : modes) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "preferences.json") << R"({"knobMode":")" << mode << R"("})";
    InstanceInfo info;
    info.userFolders = &folders;
    info.midiStack = &stack;
    auto host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 64);
    Tarnwick& plug = host->Plug();
    ASSERT_EQ(plug.GetKnobMode(), knobMode);
    for (int index : {param::kMasterVolume, param::kPatchVolume, param::EffectValueParam(0, 2), 3}) {
      plug.SetParamCc(index, 21);
    }
    for (int slot = 0; slot < 32; ++slot) plug.SetPartFieldCc(slot, 21);
    plug.SetPresetNavCc(0, 21);
    plug.SetPresetNavCc(1, 22);
    test::Publish(plug, test::EightPartPerformance(0));
    host->Render(48000);
    ASSERT_TRUE(plug.PerformanceModeActive());
    for (int i = 0; i < 400; ++i) {
      host->AddControlChange(i * 60, 21, (i * 37) % 128);
      host->AddControlChange(i * 60 + 30, 22, (i % 2) * 127);
    }
    std::vector<double> left(24000);
    std::vector<double> right(24000);
    long allocations = 0;
    {
      CountAllocations counter;
      host->RenderInto(24000, left.data(), right.data());
      allocations += counter.Count();
    }
    EXPECT_FALSE(plug.CcActions().Empty()) << mode;  // the mapping ran
    plug.HandleMidiLearnRequest(R"({"op":"setActive","active":true})");
    plug.HandleMidiLearnRequest(R"({"op":"selectTarget","paramIdx":20003})");
    for (int i = 0; i < 100; ++i) host->AddControlChange(i * 60, i % 120, 64);
    {
      CountAllocations counter;
      host->RenderInto(24000, left.data(), right.data());
      allocations += counter.Count();
    }
    EXPECT_FALSE(plug.MidiLearnEvents().Empty()) << mode;
    EXPECT_EQ(allocations, 0) << mode;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarn
