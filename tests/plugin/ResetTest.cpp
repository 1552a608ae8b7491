// The host reset at the usual rates and block sizes, and the rates and
// blocks a host should not send but might.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

using test::AllFinite;
using test::MakeHost;
using test::Peak;

double MaxDifference(const StereoBuffer& a, const StereoBuffer& b) {
  double largest = a.Frames() == b.Frames() ? 0.0 : 1.0;
  for (std::size_t i = 0; i < std::min(a.Frames(), b.Frames()); ++i) {
    largest = std::max({largest, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])});
  }
  return largest;
}

StereoBuffer RenderPhrase(double rate, int block, int64_t frames = 8192) {
  auto host = MakeHost(rate, block);
  host->AddNoteOn(0, 60, 110);
  host->AddNoteOn(700, 67, 90);
  host->AddControlChange(2000, 1, 100);
  host->AddNoteOff(3000, 60);
  host->AddNoteOff(3000, 67);
  return host->Render(frames);
}

TEST(Reset, LatencyIsTheResamplerDelayInHostSamples) {
  struct Case {
    double rate;
    int latency;  // 48 chip samples: 48 x rate / 55930.390625, rounded
  };
  for (const Case c : {Case{44100.0, 38}, Case{48000.0, 41}, Case{96000.0, 82}}) {
    auto host = MakeHost(c.rate, 512);
    EXPECT_EQ(host->ReportedLatency(), c.latency) << c.rate;
    EXPECT_EQ(host->Plug().Latency(), c.latency) << c.rate;
  }
}

TEST(Reset, OutputDoesNotDependOnTheBlockSize) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    const StereoBuffer reference = RenderPhrase(rate, 64);
    ASSERT_GT(Peak(reference), 0.05) << rate;
    ASSERT_TRUE(AllFinite(reference)) << rate;
    for (int block : {1, 511, 4096}) {
      // The resampler's read position is kept relative to what it holds, so
      // other block cuts round it differently: equal to float precision.
      const StereoBuffer audio = RenderPhrase(rate, block);
      EXPECT_LT(MaxDifference(audio, reference), 1e-6) << rate << " block " << block;
    }
  }
}

TEST(Reset, RateThatIsNoPositiveNumberRunsEverythingAt48k) {
  const StereoBuffer reference = RenderPhrase(48000.0, 256);
  for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()}) {
    auto host = MakeHost(rate, 256);
    EXPECT_EQ(host->ReportedLatency(), 41) << rate;
    EXPECT_EQ(host->Plug().PreparedSampleRate(), 48000.0) << rate;
    const StereoBuffer audio = RenderPhrase(rate, 256);
    ASSERT_TRUE(AllFinite(audio)) << rate;
    EXPECT_EQ(audio.left, reference.left) << rate;
    // The effect chain's ramp length comes from the same rate.
    host->AddParamChange(host->Position(), param::EffectTypeParam(0), 1.0);
    host->Render(1);
    EXPECT_EQ(host->Plug().Output().FadeLength(), 480) << rate;
  }
}

TEST(Reset, BlockSizeOfZeroIsTakenAs512) {
  auto host = MakeHost(48000.0, 0);
  EXPECT_EQ(host->Plug().PreparedBlockSize(), 512);
}

TEST(Reset, BlockLongerThanPreparedIsRenderedInPreparedPieces) {
  // The host promised 64 frames and sends 1000: the result is what blocks
  // of 64 give, the note inside the long block at its own sample.
  auto promised = MakeHost(48000.0, 64);
  promised->AddNoteOn(500, 64, 100);
  const StereoBuffer expected = promised->Render(2000);

  auto host = MakeHost(48000.0, 64);
  host->AddNoteOn(500, 64, 100);
  std::vector<double> left(2000);
  std::vector<double> right(2000);
  host->ProcessBlock(1000, left.data(), right.data());
  host->ProcessBlock(1000, left.data() + 1000, right.data() + 1000);
  ASSERT_GT(Peak(expected), 0.05);
  EXPECT_EQ(left, expected.left);
  EXPECT_EQ(right, expected.right);
}

TEST(Reset, BlockBeforeTheFirstResetIsSilent) {
  HeadlessHost host(InstanceInfo{false, &test::TestFolders()});
  std::vector<double> left(4096, 1.0);
  std::vector<double> right(4096, 1.0);
  host.AddNoteOn(10, 60, 100);
  host.ProcessBlock(4096, left.data(), right.data());
  EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0);
  EXPECT_EQ(*std::min_element(right.begin(), right.end()), 0.0);
  EXPECT_FALSE(host.Plug().IsPrepared());
}

TEST(Reset, ResetClearsMetersAndQueuedMidi) {
  auto host = MakeHost(48000.0, 256);
  host->AddNoteOn(0, 60, 127);
  host->Render(1024);
  ASSERT_GT(host->Plug().MeterPeakL(), 0.0f);
  MidiMessage late;
  late.offset = 5000;  // beyond the block: stays queued
  late.status = 0x90;
  late.data1 = 72;
  late.data2 = 100;
  host->Plug().ProcessMidiMsg(late);
  host->Reset(48000.0, 256);
  EXPECT_EQ(host->Plug().MeterPeakL(), 0.0f);
  EXPECT_EQ(host->Plug().MeterPeakR(), 0.0f);
  host->Render(8192);
  for (int slot = 0; slot < 32; ++slot) EXPECT_NE(host->Plug().Single().Slot(slot).note, 72) << slot;
}

}  // namespace
}  // namespace tarn
