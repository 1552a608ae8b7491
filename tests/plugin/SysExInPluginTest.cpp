// TX81Z System Exclusive from the host, through the render loop's ring and
// the idle handler into the receiver, on a real plug-in object: what it
// changes reaches the parameters, the UI-side Performance and what plays.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "patch/Tx81zPerformancePacking.h"
#include "tests/patch/BulkMessages.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

using test::Bytes;

constexpr int kBlock = 256;

// The host delivers the message with a block; the next idle tick applies it
// and the block after that plays what it changed.
void SendFromHost(HeadlessHost& host, const Bytes& message) {
  host.AddSysEx(host.Position(), message);
  host.Render(kBlock);
  host.Plug().OnIdle();
  host.Render(kBlock);
}

// One operator's 13 VCED bytes: AR, D1R, D2R, RR, D1L, level scaling, rate
// scaling, EG bias, AM enable, velocity, output, coarse, detune.
Bytes OperatorBlock(uint8_t output, uint8_t coarse) { return {31, 12, 3, 7, 11, 0, 0, 0, 0, 0, output, coarse, 3}; }

// A voice unlike the default: algorithm 7 (four carriers) with feedback 5,
// each operator at its own level and coarse frequency, named "RECEIVED".
Bytes ReceivedVced() {
  // Bytes 52..76: algorithm, feedback, LFO speed, delay, pitch depth, amp
  // depth, sync, wave, pitch and amp sensitivity, transpose, poly/mono, bend
  // range, portamento mode and time, foot volume, sustain, portamento foot
  // switch, chorus, wheel pitch and amp, breath pitch, amp, pitch bias, EG bias.
  const Bytes common{7, 5, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 2, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 50, 0};
  const Bytes name{'R', 'E', 'C', 'E', 'I', 'V', 'E', 'D', ' ', ' '};
  const Bytes pitchEnvelope{99, 99, 99, 50, 50, 50};
  return test::Concat({OperatorBlock(60, 16), OperatorBlock(80, 8), OperatorBlock(70, 12), OperatorBlock(99, 4), common,
                       name, pitchEnvelope});
}

Bytes VcedBulk(uint8_t channel, const Bytes& vced) { return test::FixedHeadBulk(channel, 0x03, 0x00, 0x5D, vced); }

Bytes PcedBulk(const std::array<uint8_t, kPcedSize>& pced) {
  return test::UniversalBulk(0x00, "LM  8976PE", 0x00, 0x78, Bytes(pced.begin(), pced.end()));
}

// The PCED of the Performance the UI side holds.
std::array<uint8_t, kPcedSize> CurrentPced(Tarnwick& plug) {
  std::array<uint8_t, kPcedSize> pced{};
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  EXPECT_TRUE(EncodePced(plug.PerformanceUi().mPendingPerformance.performance.common, pced));
  return pced;
}

// A Performance a TX81Z can hold (at most eight notes in all), so that it
// has a PCED.
Performance Tx81zPerformance() { return test::InitPerformance("- Initialize/Init POLY4.twp"); }

void PlayNote(HeadlessHost& host, StereoBuffer& out) {
  host.AddNoteOn(host.Position(), 57, 110);
  out = host.Render(8192);
}

TEST(SysExInPlugin, VcedBulkFromTheHostBecomesTheSingleVoiceThatPlays) {
  auto host = test::MakeHost(48000.0, kBlock);
  Tarnwick& plug = host->Plug();
  // The render loop only carries the message; the idle tick applies it.
  host->AddSysEx(host->Position(), VcedBulk(0x00, ReceivedVced()));
  host->Render(kBlock);
  EXPECT_EQ(plug.Params().At(76).Value(), 0.0);
  plug.OnIdle();
  EXPECT_EQ(plug.Params().At(76).Value(), 7.0);
  host->Render(kBlock);
  EXPECT_EQ(plug.Receiver().DropCount(), 0);

  struct Expected {
    int index;
    double value;
  };
  // Parameter index: (operator - 1) x 19 + row, or 76 + common row.
  const Expected expected[] = {
      {76, 7}, {77, 5},                                  // algorithm, feedback
      {7, 99}, {26, 80},  {45, 70},  {64, 60},           // OP1..OP4 output
      {4, 4},  {23, 8},   {42, 12},  {61, 16},           // OP1..OP4 coarse
      {9, 31}, {10, 12},  {11, 11},  {12, 3},  {13, 7},  // OP1 envelope
      {99, 2}, {100, 24}, {103, 99}, {92, 50},           // bend range, transpose, foot volume, BC pitch bias
  };
  for (const Expected& row : expected) {
    EXPECT_EQ(plug.Params().At(row.index).Value(), row.value) << "parameter " << row.index;
    EXPECT_EQ(plug.Single().Voice().values[static_cast<std::size_t>(row.index)], row.value)
        << "engine voice value " << row.index;
  }

  // The same voice set by the host as parameters sounds the same.
  auto reference = test::MakeHost(48000.0, kBlock);
  for (int index = 0; index < 104; ++index) {
    reference->Plug().SetParameterValueFromHost(index, plug.Params().At(index).Normalized());
  }
  reference->Render(2 * kBlock);
  // Let the receiver's mute ramp end before the note.
  host->Render(4096);
  reference->Render(4096);
  StereoBuffer received;
  StereoBuffer set;
  PlayNote(*host, received);
  PlayNote(*reference, set);
  ASSERT_GT(test::Peak(received), 0.01);
  EXPECT_EQ(received.left, set.left);
  EXPECT_EQ(received.right, set.right);
}

TEST(SysExInPlugin, PcedBulkInPerformanceModeEditsThePlayingPerformance) {
  auto host = test::MakeHost(48000.0, kBlock);
  Tarnwick& plug = host->Plug();
  test::Publish(plug, Tx81zPerformance());
  host->Render(kBlock);
  const Performance before = plug.Playback().Active();

  std::array<uint8_t, kPcedSize> pced = CurrentPced(plug);
  pced[8] = 45;           // part 1 volume
  pced[12 * 2 + 7] = 36;  // part 3 note shift, an octave up
  pced[98] = 3;           // effect: chord
  const std::string name = "HOST SENT ";
  for (std::size_t i = 0; i < name.size(); ++i) pced[100 + i] = static_cast<uint8_t>(name[i]);
  SendFromHost(*host, PcedBulk(pced));
  EXPECT_EQ(plug.Receiver().DropCount(), 0);

  Performance wanted = before;
  wanted.common.parts[0].volume = 45;
  wanted.common.parts[2].noteShift = 36;
  wanted.common.effectSelect = 3;
  for (std::size_t i = 0; i < name.size(); ++i) wanted.common.name[i] = name[i];
  EXPECT_TRUE(plug.PerformanceModeActive());
  EXPECT_EQ(plug.Playback().Active(), wanted);
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  EXPECT_EQ(plug.PerformanceUi().mPendingPerformance.performance, wanted);
  EXPECT_TRUE(plug.PerformanceUi().mPendingPerformance.active);
  EXPECT_TRUE(plug.PerformanceUi().mPerformanceDirty);
}

// What the receiver may change, taken whole.
struct Observed {
  std::vector<double> params;
  Performance pending;
  bool pendingActive = false;
  Performance playing;
  SystemSetup setup;

  friend bool operator==(const Observed&, const Observed&) = default;
};

Observed Observe(Tarnwick& plug) {
  Observed seen;
  for (int index = 0; index < Tarnwick::kNumParams; ++index) seen.params.push_back(plug.Params().At(index).Value());
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  seen.pending = plug.PerformanceUi().mPendingPerformance.performance;
  seen.pendingActive = plug.PerformanceUi().mPendingPerformance.active;
  seen.playing = plug.Playback().Active();
  seen.setup = plug.EmulatedUnit().mSystemSetup;
  return seen;
}

// Receive channel 3 (2 on the wire): set by a system parameter change,
// which an omni setup takes on any channel.
void ReceiveOnChannelThree(HeadlessHost& host) {
  SendFromHost(host, {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x01, 0x02, 0xF7});
  std::lock_guard<std::mutex> lock(host.Plug().StateMutex());
  ASSERT_EQ(host.Plug().EmulatedUnit().mSystemSetup.receiveChannel, 2);
}

struct RefusedCase {
  const char* name;
  bool performanceMode;
  Bytes message;
};

TEST(SysExInPlugin, MessagesForAnotherChannelOrWithABadChecksumChangeNothing) {
  const RefusedCase cases[] = {
      {"VCED parameter change on channel 6", false, {0xF0, 0x43, 0x15, 0x12, 0x34, 0x05, 0xF7}},
      {"ACED parameter change on channel 1", false, {0xF0, 0x43, 0x10, 0x13, 0x03, 0x04, 0xF7}},
      {"VCED bulk with a bad checksum", false, test::WithBadChecksum(VcedBulk(0x02, ReceivedVced()))},
      {"PCED parameter change on channel 6", true, {0xF0, 0x43, 0x15, 0x10, 0x08, 0x20, 0xF7}},
      {"PCED bulk with a bad checksum", true, {}},
  };
  for (const RefusedCase& row : cases) {
    SCOPED_TRACE(row.name);
    auto host = test::MakeHost(48000.0, kBlock);
    Tarnwick& plug = host->Plug();
    ReceiveOnChannelThree(*host);
    if (row.performanceMode) {
      test::Publish(plug, Tx81zPerformance());
      host->Render(kBlock);
    }
    Bytes message = row.message;
    if (message.empty()) {
      std::array<uint8_t, kPcedSize> pced = CurrentPced(plug);
      pced[8] = 45;
      message = test::WithBadChecksum(PcedBulk(pced));
    }
    const Observed before = Observe(plug);
    const int drops = plug.Receiver().DropCount();
    SendFromHost(*host, message);
    EXPECT_EQ(plug.Receiver().DropCount(), drops + 1);  // it reached the receiver and was refused
    EXPECT_TRUE(Observe(plug) == before);
  }
}

TEST(SysExInPlugin, ParameterChangesOnTheReceiveChannelApply) {
  auto host = test::MakeHost(48000.0, kBlock);
  Tarnwick& plug = host->Plug();
  ReceiveOnChannelThree(*host);
  SendFromHost(*host, {0xF0, 0x43, 0x12, 0x12, 0x34, 0x05, 0xF7});  // VCED 52: algorithm 5
  SendFromHost(*host, {0xF0, 0x43, 0x12, 0x12, 0x5D, 0x05, 0xF7});  // operator mask 0101
  EXPECT_EQ(plug.Params().At(76).Value(), 5.0);
  EXPECT_EQ(plug.Single().Voice().values[76], 5);
  // OP1 and OP3 off, OP2 and OP4 on ("operator_enable" is operator row 0).
  const double enabled[] = {plug.Params().At(0).Value(), plug.Params().At(19).Value(), plug.Params().At(38).Value(),
                            plug.Params().At(57).Value()};
  EXPECT_EQ(enabled[0], 0.0);
  EXPECT_EQ(enabled[1], 1.0);
  EXPECT_EQ(enabled[2], 0.0);
  EXPECT_EQ(enabled[3], 1.0);

  test::Publish(plug, test::EightPartPerformance(0));
  host->Render(kBlock);
  SendFromHost(*host, {0xF0, 0x43, 0x12, 0x10, 0x08, 0x20, 0xF7});  // PCED 8: part 1 volume 32
  EXPECT_EQ(plug.Playback().Active().common.parts[0].volume, 32);
  EXPECT_EQ(plug.Receiver().DropCount(), 0);
}

}  // namespace
}  // namespace tarn
