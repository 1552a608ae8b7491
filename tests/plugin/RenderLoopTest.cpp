// The render loop through the headless host: note timing, block cutting,
// System Exclusive intake, meters and the Single-mode controllers.
#include <thread>

#include <gtest/gtest.h>

#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

using test::FirstSound;
using test::MakeHost;
using test::Peak;

// Each rate renders the same note two ways. One host renders whole 512-frame blocks; the other is
// cut by hand at 100, then 412, then renders the rest. The two outputs must match sample for
// sample.
TEST(RenderLoop, NoteStartsAtItsSampleOffsetInsideTheBlock) {
  // A note at offset 100 of a 512-frame block sounds exactly as when the
  // host cut its blocks at 100: the loop renders 0..99 and 100..511 apart.
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    auto whole = MakeHost(rate, 512);
    whole->AddNoteOn(100, 69, 100);
    const StereoBuffer a = whole->Render(2048);

    auto cut = MakeHost(rate, 512);
    cut->AddNoteOn(100, 69, 100);
    std::vector<double> left(2048);
    std::vector<double> right(2048);
    // The 100 + 412 frames fill the first 512. RenderInto then continues from frame 512 for the
    // remaining 1536.
    cut->ProcessBlock(100, left.data(), right.data());
    cut->ProcessBlock(412, left.data() + 100, right.data() + 100);
    cut->RenderInto(2048 - 512, left.data() + 512, right.data() + 512);

    ASSERT_GT(Peak(a), 0.01) << rate;
    EXPECT_EQ(a.left, left) << rate;
    EXPECT_EQ(a.right, right) << rate;
    // Silence before the note's sample; sound by the resampler's delay.
    EXPECT_EQ(Peak(a, 0, 100), 0.0) << rate;
    // Besides the latency, 8 frames of slack are allowed for the first audible output.
    EXPECT_GT(Peak(a, 100, 100 + whole->ReportedLatency() + 8), 1e-4) << rate;
  }
}

TEST(RenderLoop, NoteOneSampleLaterSoundsOneSampleLater) {
  // At the chip rate every host sample is one chip sample, so moving the
  // note by one sample moves the whole output by one sample.
  const double chipRate = ChipRateResampler::kChipRate;
  auto early = MakeHost(chipRate, 256);
  early->AddNoteOn(40, 60, 127);
  const StereoBuffer a = early->Render(1024);
  auto late = MakeHost(chipRate, 256);
  late->AddNoteOn(41, 60, 127);
  const StereoBuffer b = late->Render(1024);
  ASSERT_GT(Peak(a), 0.01);
  // The later note puts silence at frame 0. Every later frame equals the earlier render's frame
  // one before it.
  EXPECT_EQ(b.left[0], 0.0);
  for (std::size_t i = 1; i < 1024; ++i) ASSERT_EQ(b.left[i], a.left[i - 1]) << i;
}

TEST(RenderLoop, MessagesAtOneOffsetKeepTheirArrivalOrder) {
  struct Case {
    bool onFirst;
    int expectedNote;  // what slot 0 holds after the block
  };
  // Note-on then note-off at the same offset leaves slot 0 empty (-1). Off then on leaves note 60
  // held, so same-offset events are handled in the order they were added.
  for (const Case c : {Case{true, -1}, Case{false, 60}}) {
    auto host = MakeHost();
    if (c.onFirst) {
      host->AddNoteOn(200, 60, 100);
      host->AddNoteOff(200, 60);
    } else {
      host->AddNoteOff(200, 60);
      host->AddNoteOn(200, 60, 100);
    }
    host->Render(512);
    EXPECT_EQ(host->Plug().Single().Slot(0).note, c.expectedNote) << c.onFirst;
  }
}

TEST(RenderLoop, ProgramChangeIsPassedOnAndChangesNothing) {
  auto withProgram = MakeHost();
  withProgram->AddNoteOn(0, 64, 100);
  // Status 0xC0 is a program change on channel 1 to program 5.
  withProgram->AddMidi(10, 0xC0, 5, 0);
  const StereoBuffer a = withProgram->Render(1024);
  auto without = MakeHost();
  without->AddNoteOn(0, 64, 100);
  const StereoBuffer b = without->Render(1024);
  EXPECT_EQ(a.left, b.left);
  // Two messages go out. The one at index 1 is the program change, behind the message that came at
  // offset 0.
  ASSERT_EQ(withProgram->MidiOutCount(), 2);
  EXPECT_EQ(withProgram->MidiOut(1).status, 0xC0);
  EXPECT_EQ(withProgram->MidiOut(1).data1, 5);
}

TEST(RenderLoop, NoteOnWithVelocityZeroIsANoteOff) {
  auto host = MakeHost();
  host->AddNoteOn(0, 60, 100);
  // A 0x90 status with velocity 0 at frame 256 must release note 60 just as a note-off would.
  host->AddMidi(256, 0x90, 60, 0);
  host->Render(512);
  EXPECT_EQ(host->Plug().Single().Slot(0).note, -1);
  EXPECT_FALSE(host->Plug().Single().Slot(0).keyDown);
}

TEST(RenderLoop, HostSysExReachesItsRingWithItsOffset) {
  struct Case {
    int size;
    bool kept;
  };
  // Messages of up to 4104 bytes are kept; 4105 or more are dropped.
  const Case cases[] = {{1, true}, {2, true}, {4104, true}, {4105, false}, {10000, false}};
  for (const Case& c : cases) {
    auto host = MakeHost(48000.0, 512);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(c.size), 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    // Frame 589 falls in the second 512-frame block, so the record's offset is 589 - 512 = 77
    // within that block.
    host->AddSysEx(512 + 77, bytes);
    host->Render(1024);
    HostSysExRecord record;
    ASSERT_EQ(host->Plug().HostSysExRecords().PopInto(record), c.kept) << c.size;
    if (!c.kept) continue;
    EXPECT_EQ(record.offset, 77);
    EXPECT_EQ(record.size, c.size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), record.data.begin())) << c.size;
  }
}

TEST(RenderLoop, EmptySysExAndAFullRingAreDropped) {
  auto host = MakeHost();
  SysExMessage empty;
  empty.size = 0;
  const uint8_t byte = 0xF0;
  empty.data = &byte;
  // A message of size 0 is dropped, and so is one of size 3 with no data pointer; neither leaves a
  // record.
  host->Plug().ProcessSysEx(empty);
  SysExMessage noData;
  noData.size = 3;
  host->Plug().ProcessSysEx(noData);
  EXPECT_TRUE(host->Plug().HostSysExRecords().Empty());

  const uint8_t message[] = {0xF0, 0x43, 0x10, 0xF7};
  // Seventy messages go in but the ring keeps only the first 64, in order. The last six are
  // dropped, so each popped offset equals its pop count.
  for (int i = 0; i < 70; ++i) {
    SysExMessage sysex;
    sysex.offset = i;
    sysex.size = 4;
    sysex.data = message;
    host->Plug().ProcessSysEx(sysex);
  }
  int count = 0;
  HostSysExRecord record;
  while (host->Plug().HostSysExRecords().PopInto(record)) {
    EXPECT_EQ(record.offset, count);
    ++count;
  }
  EXPECT_EQ(count, 64);  // a ring of 65 holds 64
}

TEST(RenderLoop, MetersRiseToTheBlockPeakAndNeverFallUntilTaken) {
  auto host = MakeHost(48000.0, 256);
  host->AddNoteOn(0, 60, 127);
  // The note ends at frame 2048, after 8 of the 40 blocks. The meter must still hold the highest
  // left-channel peak after the sound decays.
  host->AddNoteOff(2048, 60);
  std::vector<double> left(256);
  std::vector<double> right(256);
  float highest = 0.0f;
  for (int block = 0; block < 40; ++block) {
    host->ProcessBlock(256, left.data(), right.data());
    float blockPeak = 0.0f;
    for (int i = 0; i < 256; ++i) blockPeak = std::max(blockPeak, std::fabs(static_cast<float>(left[i])));
    highest = std::max(highest, blockPeak);
    EXPECT_EQ(host->Plug().MeterPeakL(), highest) << block;
  }
  EXPECT_GT(highest, 0.01f);
  // Taking the peak returns it and resets the meter to 0.
  EXPECT_EQ(host->Plug().TakeMeterPeakL(), highest);
  EXPECT_EQ(host->Plug().MeterPeakL(), 0.0f);
}

TEST(RenderLoop, PortamentoTimeControllerSetsTheParameterAndTellsTheEditor) {
  struct Case {
    int value;
    double portaTime;
  };
  // Controller 5 sets parameter 96 on a 0 to 99 scale. 127 gives 99, and 64 gives 50 (64 × 99 /
  // 127 is about 49.9). The change goes to the editor normalized by 99.
  for (const Case c : {Case{127, 99.0}, Case{64, 50.0}, Case{0, 0.0}}) {
    auto host = MakeHost();
    host->AddControlChange(10, 5, c.value);
    host->Render(512);
    EXPECT_EQ(host->Plug().Params().At(96).Value(), c.portaTime) << c.value;
    EXPECT_EQ(host->Plug().Single().Voice().values[96], static_cast<int>(c.portaTime)) << c.value;
    ParamChangeRecord record;
    ASSERT_TRUE(host->Plug().ParamChangesOut().PopInto(record));
    EXPECT_EQ(record.index, 96);
    EXPECT_DOUBLE_EQ(record.normalized, c.portaTime / 99.0);
  }
}

TEST(RenderLoop, PitchBendCentreIsZero) {
  auto host = MakeHost();
  // Bend data comes LSB first. 0x00, 0x40 is 8192, the centre, which reads as 0. 0x7F, 0x7F is
  // 16383, which reads as (16383 - 8192) / 8192 = 8191/8192.
  host->AddMidi(0, 0xE0, 0x00, 0x40);  // 0x2000
  host->Render(64);
  EXPECT_EQ(host->Plug().PitchBendValue(), 0.0);
  auto up = MakeHost();
  up->AddMidi(0, 0xE0, 0x7F, 0x7F);
  up->Render(64);
  EXPECT_DOUBLE_EQ(up->Plug().PitchBendValue(), 8191.0 / 8192.0);
}

TEST(RenderLoop, LearnedVolumeControllerLeavesTheEngineVolumeAlone) {
  // Only frames from 2048 on are measured. With controller 7 learned onto CcMapParam(104), a
  // volume-0 message leaves the sound audible. Without the mapping it silences the note.
  auto render = [](bool learnSeven) {
    auto host = MakeHost();
    if (learnSeven) host->AddParamChange(0, param::CcMapParam(104), 7);
    host->AddNoteOn(0, 60, 127);
    host->AddControlChange(0, 7, 0);
    return Peak(host->Render(4096), 2048);
  };
  EXPECT_GT(render(true), 0.05);
  EXPECT_LT(render(false), 1e-6);
}

TEST(RenderLoop, AllNotesOffControllersSilenceEveryNote) {
  // Each of controllers 123 to 127 must clear both held notes from all 32 slots.
  for (int controller = 123; controller <= 127; ++controller) {
    auto host = MakeHost();
    host->AddNoteOn(0, 60, 100);
    host->AddNoteOn(0, 64, 100);
    host->AddControlChange(256, controller, 0);
    host->Render(512);
    for (int slot = 0; slot < 32; ++slot) {
      EXPECT_EQ(host->Plug().Single().Slot(slot).note, -1) << controller << " slot " << slot;
    }
  }
}

TEST(RenderLoop, AllNotesOffAskedOnAnotherThreadIsServedByTheNextBlock) {
  auto host = MakeHost();
  host->AddNoteOn(0, 60, 100);
  host->Render(512);
  ASSERT_EQ(host->Plug().Single().Slot(0).note, 60);
  // The request from another thread only records that notes-off is wanted. The next rendered block
  // is what clears the slot.
  std::thread ui([&] { host->Plug().RequestAllNotesOff(); });
  ui.join();
  EXPECT_EQ(host->Plug().Single().Slot(0).note, 60);  // the engine is not touched from the UI thread
  host->Render(64);
  EXPECT_EQ(host->Plug().Single().Slot(0).note, -1);
}

TEST(RenderLoop, PolyphonyChoiceSetsTheChipCountAtTheNextBlock) {
  struct Case {
    double value;
    int voices;
    int chips;
  };
  // Choices 0 to 3 give 8, 16, 24 and 32 voices, one chip per 8 voices. 3.4 lands on the same
  // choice as 3.0. Requested and applied polyphony must agree after a single block.
  for (const Case c : {Case{0.0, 8, 1}, Case{1.0, 16, 2}, Case{2.0, 24, 3}, Case{3.0, 32, 4}, Case{3.4, 32, 4}}) {
    auto host = MakeHost();
    host->AddParamChange(0, param::kPolyphony, c.value);
    host->Render(64);
    EXPECT_EQ(host->Plug().PolyphonyRequested(), c.voices) << c.value;
    EXPECT_EQ(host->Plug().PolyphonyApplied(), c.voices) << c.value;
    EXPECT_EQ(host->Plug().Single().ChipCount(), c.chips) << c.value;
  }
}

}  // namespace
}  // namespace tarn
