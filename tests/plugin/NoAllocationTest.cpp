// Rendering allocates nothing: this program's operator new counts the
// allocations made while the flag is up, and the render loop must make none
// while it plays notes, controllers, System Exclusive, parameter changes and
// effect switches.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PluginTestSupport.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* CountedAllocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace tarn {
namespace {

class CountAllocations {
 public:
  CountAllocations() {
    gAllocations.store(0);
    gCounting.store(true);
  }
  ~CountAllocations() { gCounting.store(false); }
  long Count() const { return gAllocations.load(); }
};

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

}  // namespace
}  // namespace tarn
