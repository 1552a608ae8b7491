// The device callback against the headless host: whatever the device's
// buffer size, the same samples come out, MIDI from the inputs enters at
// the next 64-frame block, the first buffer fades in, a stop fades out, and
// the callback allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/BlockedAudioCallback.h"
#include "app/MidiIntake.h"
#include "app/StandaloneProcessor.h"
#include "core/plugin/HeadlessHost.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/support/CountingAllocator.h"

namespace tarn::app {
namespace {

// 6000 frames at 48 kHz is 125 ms, enough for both notes and for several device buffers at every
// size tried.
constexpr double kRate = 48000.0;
constexpr int kFrames = 6000;
constexpr long kLateNoteAfterFrames = 1000;  // the second note is sent once this much played

// One static folder object under the temporary directory, shared by every instance the tests make.
const platform::FakeUserFolders& Folders() {
  static const platform::FakeUserFolders folders(std::filesystem::temp_directory_path() / "tarnwick-app-tests");
  return folders;
}

// Every call shares the one static fake MIDI stack and the static folders, so the reference host
// and each run see the same environment.
InstanceInfo TestInstance() {
  static const platform::FakeMidiStack stack;
  InstanceInfo info;
  info.standalone = true;
  info.userFolders = &Folders();
  info.midiStack = &stack;
  return info;
}

// Rounds a frame up to the next multiple of 64, the block at which a queued message takes effect:
// 1000 gives (1063 / 64) * 64 = 1024, 1024 stays 1024, and 0 stays 0.
long NextBlockStart(long frame) { return (frame + 63) / 64 * 64; }

// The callback at one device buffer size: a note at once, a second one
// sent after kLateNoteAfterFrames frames have been played.
struct DeviceRun {
  // The processor is built over the host's plug-in and the intake, the callback over the
  // processor; the processor is reset to the rate before the callback is reset.
  explicit DeviceRun(int bufferFrames) : buffer(bufferFrames) {
    host = std::make_unique<HeadlessHost>(TestInstance());
    processor = std::make_unique<StandaloneProcessor>(host->Plug(), intake);
    callback = std::make_unique<BlockedAudioCallback>(*processor);
    processor->Reset(kRate);
    callback->Reset();
  }

  // Plays frames; returns left and right one after the other.
  std::vector<double> Play(long frames, long* allocations) {
    // The device buffer is split by channel: the left samples fill the first buffer entries and
    // the right samples the next buffer entries.
    std::vector<double> left(static_cast<std::size_t>(frames)), right(left.size());
    std::vector<double> device(2 * static_cast<std::size_t>(buffer));
    const uint8_t first[] = {0x90, 60, 100};
    const uint8_t second[] = {0x90, 67, 90};
    // Queued before any render, so the note enters at frame 0, as the reference's AddNoteOn(0,
    // ...) does.
    intake.OnMessage(first, 3);
    bool secondSent = false;
    long played = 0;
    // The counter starts after the vectors are allocated and is read before the final insert. Its
    // zero count covers both Render and the second OnMessage.
    test::CountThisThreadsAllocations count;
    while (played < frames) {
      // The note is sent at the first buffer boundary at or after frame 1000. With a 96-frame
      // buffer that is frame 1056, so lateNoteFrame is 1088; with 32, 64, 512 or 1000 it is 1024.
      if (!secondSent && played >= kLateNoteAfterFrames) {
        intake.OnMessage(second, 3);
        lateNoteFrame = NextBlockStart(played);
        secondSent = true;
      }
      callback->Render(device.data(), 2, buffer);
      // The last buffer can run past frames, since 6000 is not a multiple of 96 or 512; the extra
      // samples are dropped.
      for (int i = 0; i < buffer && played + i < frames; ++i) {
        left[static_cast<std::size_t>(played + i)] = device[static_cast<std::size_t>(i)];
        right[static_cast<std::size_t>(played + i)] = device[static_cast<std::size_t>(buffer + i)];
      }
      played += buffer;
    }
    if (allocations != nullptr) *allocations = count.Count();
    left.insert(left.end(), right.begin(), right.end());
    return left;
  }

  int buffer;
  MidiIntake intake;
  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<StandaloneProcessor> processor;
  std::unique_ptr<BlockedAudioCallback> callback;
  long lateNoteFrame = 0;
};

TEST(AudioCallback, AnyDeviceBufferSizeGivesTheHeadlessHostsSamples) {
  for (const int buffer : {32, 64, 96, 512, 1000}) {
    DeviceRun run(buffer);
    long allocations = -1;
    const std::vector<double> played = run.Play(kFrames, &allocations);
    EXPECT_EQ(allocations, 0) << buffer;

    // The reference renders in 64-frame blocks with both notes at the frames the run recorded; the
    // run must match it sample for sample.
    HeadlessHost reference(TestInstance());
    reference.Reset(kRate, 64);
    reference.AddNoteOn(0, 60, 100);
    reference.AddNoteOn(run.lateNoteFrame, 67, 90);
    const StereoBuffer expected = reference.Render(kFrames);

    double peak = 0.0;
    int mismatches = 0;
    for (int i = 0; i < kFrames; ++i) {
      // The stream's first buffer rises from 0.
      const double gain = i < buffer ? static_cast<double>(i) / buffer : 1.0;
      const double left = expected.left[static_cast<std::size_t>(i)] * gain;
      const double right = expected.right[static_cast<std::size_t>(i)] * gain;
      if (played[static_cast<std::size_t>(i)] != left || played[static_cast<std::size_t>(kFrames + i)] != right) {
        // Only the first differing frame adds a failure; the total is checked after the loop.
        if (mismatches++ == 0) ADD_FAILURE() << "buffer " << buffer << ": first difference at frame " << i;
      }
      peak = std::max(peak, std::fabs(left));
    }
    EXPECT_EQ(mismatches, 0) << buffer;
    EXPECT_GT(peak, 0.01) << "the notes sound";
  }
}

TEST(AudioCallback, AStopFadesTheNextBufferOutThenPlaysSilence) {
  DeviceRun run(96);
  run.Play(2000, nullptr);  // notes playing
  // Filled with 1.0 so that any sample the stopping render leaves unwritten would show.
  std::vector<double> device(2 * 96, 1.0);
  run.callback->RequestStop();
  EXPECT_FALSE(run.callback->Stopped());
  // What the same buffer would hold unfaded, from an identical run.
  DeviceRun twin(96);
  twin.Play(2000, nullptr);
  std::vector<double> unfaded(2 * 96);
  twin.callback->Render(unfaded.data(), 2, 96);

  run.callback->Render(device.data(), 2, 96);
  EXPECT_TRUE(run.callback->Stopped());
  for (int i = 0; i < 96; ++i) {
    // The fade runs from 95/96 at frame 0 down to 0 at frame 95. Only the left channel, the first
    // 96 entries, is checked here.
    const double gain = static_cast<double>(96 - 1 - i) / 96;
    EXPECT_EQ(device[static_cast<std::size_t>(i)], unfaded[static_cast<std::size_t>(i)] * gain) << i;
  }
  EXPECT_EQ(device[95], 0.0);
  std::fill(device.begin(), device.end(), 1.0);
  // After the fade-out buffer, every sample of both channels is zero.
  run.callback->Render(device.data(), 2, 96);
  for (double sample : device) ASSERT_EQ(sample, 0.0);
}

TEST(MidiIntake, SizeClassesAndFullRings) {
  struct Case {
    const char* what;
    std::size_t size;
    int shorts;
    int sysEx;
  };
  // The size alone picks the class, although every non-empty message starts with F0: 1 to 3 bytes
  // is short, 4 to 512 is System Exclusive, and 0 or 513 is dropped.
  const Case cases[] = {
      {"empty: dropped", 0, 0, 0},           {"1 byte: short", 1, 1, 0},
      {"3 bytes: short", 3, 1, 0},           {"4 bytes: System Exclusive", 4, 0, 1},
      {"512 bytes: System Exclusive", 512, 0, 1}, {"513 bytes: dropped", 513, 0, 0},
  };
  for (const Case& c : cases) {
    MidiIntake intake;
    std::vector<uint8_t> bytes(c.size, 0x11);
    if (!bytes.empty()) bytes[0] = 0xF0;
    intake.OnMessage(bytes.data(), bytes.size());
    int shorts = 0;
    MidiMessage message;
    while (intake.PopShort(message)) ++shorts;
    int sysEx = 0;
    while (const MidiIntake::SysExRecord* record = intake.PeekSysEx()) {
      EXPECT_EQ(record->size, static_cast<int32_t>(c.size));
      intake.DropSysEx();
      ++sysEx;
    }
    EXPECT_EQ(shorts, c.shorts) << c.what;
    EXPECT_EQ(sysEx, c.sysEx) << c.what;
  }

  MidiIntake intake;
  const uint8_t note[] = {0x90, 60, 1};
  const uint8_t sysEx[] = {0xF0, 0x43, 0x10, 0xF7};
  // 40 two-byte notes and 9 System Exclusive messages are offered, but only 32 short messages and
  // 4 records come out, so the rest do not fit.
  for (int i = 0; i < 40; ++i) intake.OnMessage(note, 2);
  for (int i = 0; i < 9; ++i) intake.OnMessage(sysEx, 4);
  int shorts = 0;
  MidiMessage message;
  while (intake.PopShort(message)) {
    EXPECT_EQ(message.data2, 0) << "a 2-byte message has no second data byte";
    ++shorts;
  }
  int records = 0;
  for (; intake.PeekSysEx() != nullptr; intake.DropSysEx()) ++records;
  EXPECT_EQ(shorts, 32);
  EXPECT_EQ(records, 4);

  // Once BeginShutdown is called, OnMessage stores nothing more.
  intake.BeginShutdown();
  intake.OnMessage(note, 3);
  EXPECT_FALSE(intake.PopShort(message)) << "nothing is taken once shutdown began";
}

}  // namespace
}  // namespace tarn::app
