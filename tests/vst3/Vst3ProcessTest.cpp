// Processing through the VST3 bundle: the wrapper adds nothing to the sound
// (its output equals the plug-in object's in our headless host, sample for
// sample, at every rate and block size), turns the host's events,
// controller parameters and System Exclusive into the instrument's MIDI,
// passes MIDI on to its output, and allocates nothing while processing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "core/plugin/HeadlessHost.h"
#include "tests/patch/BulkMessages.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/LoadedMachine.h"
#include "tests/vst3/Vst3TestSupport.h"
#include "tests/vst3/editor/HostFrame.h"

namespace tarn::test {
namespace {

using namespace Steinberg;

// The headless host's plug-in reads the same per-user folders as the
// bundle's (both by the process's environment).
std::unique_ptr<HeadlessHost> MakeReference(double rate, int block) {
  Vst3TestFolder();
  auto host = std::make_unique<HeadlessHost>(InstanceInfo{});
  host->Reset(rate, block);
  return host;
}

// A short phrase: two notes, a chord note on another channel, a host
// automation of the master volume, and the releases.
struct Note {
  int64_t on;
  int64_t off;
  int pitch;
  int velocity;
  int channel;
};
const Note kPhrase[] = {{10, 9000, 69, 100, 0}, {2500, 12000, 76, 127, 0}, {4100, 7000, 60, 64, 1}};
constexpr int64_t kVolumeFrame = 6000;
constexpr double kVolumeDb = -6.0;  // "Master Volume", -30..12 dB
constexpr int64_t kPhraseFrames = 14000;

void ScriptPhrase(vst3host::Vst3Instance& vst3, HeadlessHost& reference) {
  for (const Note& note : kPhrase) {
    vst3.AddNoteOn(note.on, note.pitch, static_cast<float>(note.velocity) / 127.0f, note.channel);
    vst3.AddNoteOff(note.off, note.pitch, note.channel);
    reference.AddNoteOn(note.on, note.pitch, note.velocity, note.channel);
    reference.AddNoteOff(note.off, note.pitch, note.channel);
  }
  vst3.AddParam(kVolumeFrame, 104, (kVolumeDb + 30.0) / 42.0);
  reference.AddParamChange(kVolumeFrame, 104, kVolumeDb);
}

double Peak(const std::vector<double>& samples) {
  double peak = 0.0;
  for (double s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

struct Case {
  double rate;
  int block;
  int32 sampleSize;
};

class Vst3Render : public ::testing::TestWithParam<Case> {};

TEST_P(Vst3Render, EqualsThePlugInObjectInTheHeadlessHost) {
  const Case c = GetParam();
  Vst3Fixture f;
  ASSERT_TRUE(f->Setup(c.rate, c.block, c.sampleSize));
  auto reference = MakeReference(c.rate, c.block);
  ScriptPhrase(*f, *reference);

  std::vector<double> left(kPhraseFrames), right(kPhraseFrames);
  f->Render(kPhraseFrames, c.block, left.data(), right.data());
  const StereoBuffer expected = reference->Render(kPhraseFrames);

  ASSERT_GT(Peak(expected.left), 0.05);
  for (int64_t i = 0; i < kPhraseFrames; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (c.sampleSize == Vst::kSample64) {
      ASSERT_EQ(left[k], expected.left[k]) << "frame " << i;
      ASSERT_EQ(right[k], expected.right[k]) << "frame " << i;
    } else {
      ASSERT_EQ(left[k], static_cast<double>(static_cast<float>(expected.left[k]))) << "frame " << i;
      ASSERT_EQ(right[k], static_cast<double>(static_cast<float>(expected.right[k]))) << "frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, Vst3Render,
                         ::testing::Values(Case{44100.0, 1, Vst::kSample64}, Case{48000.0, 64, Vst::kSample32},
                                           Case{48000.0, 333, Vst::kSample64}, Case{96000.0, 4096, Vst::kSample32}),
                         [](const ::testing::TestParamInfo<Case>& test) {
                           return std::to_string(static_cast<int>(test.param.rate)) + "Hz_block" +
                                  std::to_string(test.param.block) +
                                  (test.param.sampleSize == Vst::kSample64 ? "_64bit" : "_32bit");
                         });

// A host whose blocks vary below the promised size gives the same sound.
TEST(Vst3Process, BlocksOfVaryingSizeRenderTheSame) {
  constexpr int kMaxBlock = 512;
  Vst3Fixture f;
  ASSERT_TRUE(f->Setup(48000.0, kMaxBlock));
  auto reference = MakeReference(48000.0, kMaxBlock);
  ScriptPhrase(*f, *reference);
  std::mt19937 random(7);
  std::vector<int> sizes;
  for (int64_t done = 0; done < kPhraseFrames;) {
    const int n = std::min<int>(1 + static_cast<int>(random() % kMaxBlock), static_cast<int>(kPhraseFrames - done));
    sizes.push_back(n);
    done += n;
  }
  std::vector<double> left(kPhraseFrames), right(kPhraseFrames);
  std::size_t next = 0;
  f->RenderVaried(kPhraseFrames, [&] { return sizes[next++]; }, left.data(), right.data());
  std::vector<double> refLeft(kPhraseFrames), refRight(kPhraseFrames);
  int64_t done = 0;
  for (int n : sizes) {
    reference->ProcessBlock(n, refLeft.data() + done, refRight.data() + done);
    done += n;
  }
  EXPECT_EQ(left, refLeft);
  EXPECT_EQ(right, refRight);
}

// The pitch of a held note: the default voice is one sine carrier.
TEST(Vst3Process, NotesSoundAtTheirPitch) {
  constexpr double kRate = 48000.0;
  Vst3Fixture f;
  ASSERT_TRUE(f->Setup(kRate, 256));
  struct Row {
    int pitch;
    double hz;
  };
  for (const Row& row : {Row{69, 440.0}, Row{60, 261.6256}}) {
    SCOPED_TRACE(row.pitch);
    const int64_t start = f->Position();
    f->AddNoteOn(start, row.pitch, 1.0f);
    f->AddNoteOff(start + 24000, row.pitch);
    std::vector<double> left(36000), right(36000);
    f->Render(36000, 256, left.data(), right.data());
    // Rising zero crossings over one second of the held note, after the attack.
    int crossings = 0;
    double first = -1.0;
    double last = -1.0;
    for (std::size_t i = 4000; i + 1 < 20000; ++i) {
      if (left[i] <= 0.0 && left[i + 1] > 0.0) {
        const double at = static_cast<double>(i) + left[i] / (left[i] - left[i + 1]);
        if (first < 0.0) first = at;
        last = at;
        ++crossings;
      }
    }
    ASSERT_GT(crossings, 10);
    // The chip's frequency steps leave A4 0.2 cents flat; a wrong rate or
    // block hand-off would be off by far more than 1.7 cents.
    EXPECT_NEAR((crossings - 1) * kRate / (last - first) / row.hz, 1.0, 0.001);
    EXPECT_GT(Peak(left), 0.05);
    EXPECT_LT(Peak(left), 1.0);
    EXPECT_LT(Peak(std::vector<double>(left.begin() + 34000, left.end())), 1e-3);  // released
  }
}

// Notes in pass to the MIDI output; the controller parameters become the
// messages they stand for, at their offsets.
TEST(Vst3Process, ControllerParametersBecomeMidiOnChannelOne) {
  Vst3Fixture f;
  ASSERT_TRUE(f->Setup(48000.0, 128));
  struct Row {
    uint32 id;
    double value;
    int controlNumber;  // the legacy event's controller number
    int value1;
    int value2;
  };
  const Row rows[] = {
      {0x10003, 0.0, 1, 0, 0},             // modulation wheel
      {0x10003, 1.0, 1, 127, 0},
      {0x10003, 0.5, 1, 63, 0},            // (int)(0.5 x 127)
      {0x10042, 1.0, 64, 127, 0},          // sustain
      {0x10082, 0.3, Vst::kAfterTouch, 38, 0},
      {0x10083, 0.5, Vst::kPitchBend, 0, 64},     // 8192
      {0x10083, 1.0, Vst::kPitchBend, 127, 127},  // 16384 clamped to 16383
      {0x10083, 0.0, Vst::kPitchBend, 0, 0},
      {0x10083, 0.75, Vst::kPitchBend, 0, 96},    // 12288
  };
  int64_t frame = 3;
  for (const Row& row : rows) f->AddParam(frame++, row.id, row.value);
  f->AddNoteOn(5, 64, 0.5f, 2);
  std::vector<double> left(128), right(128);
  f->Render(128, 128, left.data(), right.data());

  std::vector<vst3host::Vst3Instance::OutputEvent> controllers;
  int notes = 0;
  for (const auto& out : f->OutputEvents()) {
    if (out.event.type == Vst::Event::kLegacyMIDICCOutEvent) controllers.push_back(out);
    if (out.event.type == Vst::Event::kNoteOnEvent) {
      ++notes;
      EXPECT_EQ(out.frame, 5);
      EXPECT_EQ(out.event.noteOn.pitch, 64);
      EXPECT_EQ(out.event.noteOn.channel, 2);
      EXPECT_FLOAT_EQ(out.event.noteOn.velocity, 64.0f / 127.0f);
    }
  }
  EXPECT_EQ(notes, 1);
  ASSERT_EQ(controllers.size(), std::size(rows));
  for (std::size_t i = 0; i < controllers.size(); ++i) {
    SCOPED_TRACE(i);
    const Vst::LegacyMIDICCOutEvent& cc = controllers[i].event.midiCCOut;
    EXPECT_EQ(controllers[i].frame, static_cast<int64_t>(3 + i));
    EXPECT_EQ(cc.channel, 0);
    EXPECT_EQ(cc.controlNumber, rows[i].controlNumber);
    EXPECT_EQ(cc.value, rows[i].value1);
    EXPECT_EQ(cc.value2, rows[i].value2);
  }
}

// System Exclusive from the host reaches the TX81Z receiver through the
// idle handler, which the plug-in runs by itself when the host gives it no
// run loop.
TEST(Vst3Process, SystemExclusiveFromTheHostIsApplied) {
  Vst3Fixture f;
  ASSERT_TRUE(f->Setup(48000.0, 256));
  // A VCED bulk of a voice with algorithm 7 and feedback 5.
  Bytes vced(93, 0);
  vced[52] = 7;
  vced[53] = 5;
  vced[62] = 24;
  for (int op = 0; op < 4; ++op) vced[static_cast<std::size_t>(op * 13 + 10)] = 90;
  f->AddSysEx(0, FixedHeadBulk(0x00, 0x03, 0x00, 0x5D, vced));
  std::vector<double> left(256), right(256);
  f->Render(256, 256, left.data(), right.data());
  const auto deadline = std::chrono::steady_clock::now() + test::kGiveUp;
  while (f->Controller()->getParamNormalized(76) != 1.0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_DOUBLE_EQ(f->Controller()->getParamNormalized(76), 1.0);       // algorithm 7 of 0..7
  EXPECT_DOUBLE_EQ(f->Controller()->getParamNormalized(77), 5.0 / 7.0);  // feedback
  // The host is told of the change as of an edit of its own.
  bool told = false;
  for (const auto& edit : f.handler.Edits()) told = told || (edit.kind == 'p' && edit.id == 76 && edit.value == 1.0);
  EXPECT_TRUE(told);
}

class CountingObserver final : public vst3host::ProcessObserver {
 public:
  void BeforeProcess() override { mScope.emplace(); }
  void AfterProcess() override {
    allocations += mScope->Count();
    mScope.reset();
  }
  long allocations = 0;

 private:
  // The audio thread's allocations: the plug-in's idle thread runs meanwhile.
  std::optional<CountThisThreadsAllocations> mScope;
};

// A host may ask for the latency (the resampler's 48 chip samples) at any
// time: before setting up processing it gets the figure at 48 kHz, after
// setupProcessing the one at that rate, also before it activates; a figure
// it has read that then changes is announced with kLatencyChanged from the
// next idle tick, one it never read is not.
TEST(Vst3Process, LatencyIsKnownBeforeActivationAndAChangeIsAnnounced) {
  Vst3Fixture vst3;
  Vst::IAudioProcessor& processor = *vst3->Processor();
  Vst::IComponent& component = *vst3->Component();
  const auto setUp = [&](double rate) {
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 512, rate};
    ASSERT_EQ(processor.setupProcessing(setup), kResultOk);
  };
  const auto latencyRestarts = [&] {
    int count = 0;
    for (int32 flags : vst3.handler.Restarts()) count += (flags & Vst::kLatencyChanged) != 0 ? 1 : 0;
    return count;
  };

  EXPECT_EQ(processor.getLatencySamples(), 41u);
  setUp(44100.0);
  EXPECT_EQ(processor.getLatencySamples(), 38u) << "read in time, before activating";
  ASSERT_EQ(component.setActive(true), kResultOk);
  EXPECT_EQ(processor.getLatencySamples(), 38u);
  ASSERT_EQ(component.setActive(false), kResultOk);
  setUp(88200.0);  // 75.7; never read
  setUp(96000.0);
  ASSERT_EQ(component.setActive(true), kResultOk);

  const auto deadline = std::chrono::steady_clock::now() + test::kGiveUp;
  while (latencyRestarts() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(latencyRestarts(), 1) << "only the figure read at 44.1 kHz was announced as changed";
  EXPECT_EQ(processor.getLatencySamples(), 82u);
  ASSERT_EQ(component.setActive(false), kResultOk);
}

TEST(Vst3Process, ProcessAllocatesNothing) {
  Vst3Fixture f;
  ASSERT_TRUE(f->Setup(48000.0, 256, Vst::kSample32));
  std::vector<double> left(48000), right(48000);
  f->Render(4096, 256, left.data(), right.data());  // first blocks set up their buffers
  for (int i = 0; i < 8; ++i) {
    const int64_t at = f->Position() + 100 + 2000 * i;
    f->AddNoteOn(at, 50 + 3 * i, 0.8f, i % 2);
    f->AddNoteOff(at + 1500, 50 + 3 * i, i % 2);
    f->AddParam(at + 10, 104, 0.5 + 0.01 * i);
    f->AddParam(at + 20, 0x10003, 0.1 * i);
    f->AddParam(at + 30, 0x10083, 0.05 * i);
  }
  f->AddSysEx(f->Position() + 700, Bytes{0xF0, 0x43, 0x10, 0x12, 52, 3, 0xF7});
  CountingObserver counter;
  f->SetObserver(&counter);
  f->Render(20000, 256, left.data(), right.data());
  f->SetObserver(nullptr);
  EXPECT_EQ(counter.allocations, 0);
  EXPECT_GT(Peak(left), 0.01);
  // The count does see what the module allocates (saving the state does).
  CountThisThreadsAllocations saving;
  EXPECT_FALSE(f->GetState().empty());
  EXPECT_GT(saving.Count(), 0);
}

// Whatever throws inside process() (here the host's own event list, read
// half way through a block) must not reach the host, which would end: that
// block is silence, the next one plays, the audio thread allocates and logs
// nothing for it, and the idle handler logs the first such block once.
TEST(Vst3Process, ABlockWhoseWorkThrowsIsSilenceAndIsLoggedOnceOffTheAudioThread) {
  // The host's run loop: the idle handler ticks only while the test serves it.
  vst3host::HostFrame loop([](int, int) { return false; });
  vst3host::HostApplication host;
  host.services = static_cast<Linux::IRunLoop*>(&loop);
  vst3host::ComponentHandler handler;
  vst3host::Vst3Instance vst3(Vst3Bundle(), host, handler);
  ASSERT_TRUE(vst3.Created());
  ASSERT_EQ(loop.Timers(), 1);
  const std::uintmax_t logStart = BundleLogSize();
  CountingObserver counter;
  for (const int32 sampleSize : {Vst::kSample64, Vst::kSample32}) {
    ASSERT_TRUE(vst3.Setup(48000.0, 256, sampleSize));
    vst3.AddNoteOn(vst3.Position(), 69, 0.8f);
    std::vector<double> left(256), right(256);
    vst3.Render(256, 256, left.data(), right.data());
    ASSERT_GT(Peak(left), 0.01);

    // Failing blocks on a thread of their own, as the host's audio thread;
    // the host's buffers hold the previous block's samples.
    for (int failing = 0; failing < 2; ++failing) {
      vst3.AddNoteOn(vst3.Position() + 10, 72 + failing, 0.8f);  // an event to read
      vst3.InputEvents().failReads = true;
      vst3.SetObserver(&counter);
      std::thread audio([&] { vst3.Render(256, 256, left.data(), right.data()); });
      audio.join();
      vst3.SetObserver(nullptr);
      vst3.InputEvents().failReads = false;
      EXPECT_EQ(Peak(left), 0.0);
      EXPECT_EQ(Peak(right), 0.0);
      // The next block plays: the note held from before sounds on.
      vst3.Render(256, 256, left.data(), right.data());
      EXPECT_GT(Peak(left), 0.01);
    }
    vst3.Stop();
  }
  EXPECT_EQ(counter.allocations, 0);
  EXPECT_TRUE(BundleLogLines(logStart, "Vst3: process").empty()) << "the audio thread wrote to the log";

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (BundleLogLines(logStart, "Vst3: process").empty() && std::chrono::steady_clock::now() < deadline) {
    loop.Pump(20);
  }
  loop.Pump(200);  // more ticks: a failure that repeats is logged once
  EXPECT_EQ(BundleLogLines(logStart, "Vst3: process"),
            std::vector<std::string>{"Vst3: process: the host's event list failed (the block was silenced)"});
}

}  // namespace
}  // namespace tarn::test
