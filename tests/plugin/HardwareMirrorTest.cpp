// The plug-in's edits mirrored to a TX81Z on the link's ports (a fake MIDI
// system) in simulated time: voice parameters at once as VCED or ACED
// parameter changes, Performance edits as PCED or effect parameters, the
// master tune and the micro-tuning tables once the edits have settled for
// 400 ms, and nothing sent back while the unit's own message is applied.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/plugin/ParameterTable.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using test::Edit;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

struct LinkRig {
  LinkRig() {
    system.inputs = {"TX81Z"};
    system.outputs = {"TX81Z"};
    InstanceInfo info;
    info.userFolders = &test::TestFolders();
    info.midiSystem = &system;
    info.linkClock = [this] { return now; };
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 256);
    EXPECT_TRUE(Plug().MidiPorts().OpenOut("TX81Z"));
  }
  Tarnwick& Plug() { return host->Plug(); }
  void SetReal(int index, double real) {
    Plug().SetParameterValueFromEditor(index, Plug().Params().At(index).ToNormalized(real));
  }
  std::vector<Bytes> TakeSent() {
    std::vector<Bytes> out;
    for (; seen < system.sent.size(); ++seen) out.push_back(system.sent[seen].bytes);
    return out;
  }
  // Idle ticks every 20 ms of simulated time.
  void Idle(int64_t durationMs) {
    for (const int64_t end = now + durationMs; now < end;) {
      now += 20;
      Plug().OnIdle();
    }
  }

  platform::FakeMidiSystem system;
  int64_t now = 10000;
  std::size_t seen = 0;
  std::unique_ptr<HeadlessHost> host;
};

TEST(HardwareMirror, VoiceParametersGoOutAtOnceInTheUnitsNumbering) {
  struct Case {
    const char* name;
    int index;
    double real;
    Bytes expected;
  };
  // The unit's operator slots run OP4, OP2, OP3, OP1: OP1's Coarse is VCED
  // 11 + 13 x 3, OP4's Wave Form ACED 3 + 5 x 0.
  const Case cases[] = {
      {"OP1 coarse", 4, 5.0, {0xF0, 0x43, 0x10, 0x12, 0x32, 0x05, 0xF7}},
      {"OP4 wave form", 3 * 19 + 1, 6.0, {0xF0, 0x43, 0x10, 0x13, 0x03, 0x06, 0xF7}},
      {"algorithm", 76, 4.0, {0xF0, 0x43, 0x10, 0x12, 0x34, 0x04, 0xF7}},
      {"OP1 switched off: the mask of all four", 0, 0.0, {0xF0, 0x43, 0x10, 0x12, 0x5D, 0x07, 0xF7}},
      {"OP3 switched off too", 2 * 19, 0.0, {0xF0, 0x43, 0x10, 0x12, 0x5D, 0x05, 0xF7}},
  };
  LinkRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.SetReal(c.index, c.real);
    EXPECT_EQ(rig.TakeSent(), (std::vector<Bytes>{c.expected}));
  }
  // Beyond the voice (Patch Volume and the effects): nothing for the unit.
  rig.SetReal(param::kMasterTune + 1, 3.0);
  EXPECT_TRUE(rig.TakeSent().empty());
}

TEST(HardwareMirror, TheMasterTuneGoesOutOnce400MsAfterTheLastMove) {
  struct Case {
    double tune;
    uint8_t tt;
  };
  const Case cases[] = {{-64.0, 0x00}, {63.0, 0x7F}, {-3.0, 0x3D}};
  LinkRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tune);
    rig.SetReal(param::kMasterTune, 10.0);
    rig.Idle(200);
    rig.SetReal(param::kMasterTune, c.tune);
    rig.Idle(380);
    EXPECT_TRUE(rig.TakeSent().empty());
    rig.Idle(40);
    EXPECT_EQ(rig.TakeSent(), (std::vector<Bytes>{{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x00, c.tt, 0xF7}}));
  }
}

TEST(HardwareMirror, AMessageFromTheUnitIsAppliedWithoutBeingSentBack) {
  LinkRig rig;
  ASSERT_TRUE(rig.Plug().MidiPorts().OpenIn("TX81Z"));
  rig.TakeSent();
  rig.system.Deliver("TX81Z", {0xF0, 0x43, 0x10, 0x12, 0x34, 0x06, 0xF7});  // algorithm 7
  rig.Idle(20);
  EXPECT_EQ(rig.Plug().Params().At(76).Value(), 6.0);
  EXPECT_TRUE(rig.TakeSent().empty());
}

TEST(HardwareMirror, PerformanceEditsBecomePcedAndEffectParameters) {
  struct Case {
    const char* name;
    PerformanceEdit edit;
    Bytes expected;  // empty: nothing at once
  };
  const Case cases[] = {
      {"part 4 volume", Edit(2, 3, -1, 80), {0xF0, 0x43, 0x10, 0x10, 3 * 12 + 8, 80, 0xF7}},
      {"part 1 receive channel", Edit(7, 0, -1, 16), {0xF0, 0x43, 0x10, 0x10, 3, 16, 0xF7}},
      {"pan hard left: output I", Edit(12, 1, -1, 0), {0xF0, 0x43, 0x10, 0x10, 12 + 9, 1, 0xF7}},
      {"pan centre: both", Edit(12, 1, -1, 100), {0xF0, 0x43, 0x10, 0x10, 12 + 9, 3, 0xF7}},
      {"pan hard right: output II", Edit(12, 1, -1, 200), {0xF0, 0x43, 0x10, 0x10, 12 + 9, 2, 0xF7}},
      {"mute: output off", Edit(13, 1, -1, 1), {0xF0, 0x43, 0x10, 0x10, 12 + 9, 0, 0xF7}},
      {"unmute: the part's pan again", Edit(13, 1, -1, 0), {0xF0, 0x43, 0x10, 0x10, 12 + 9, 2, 0xF7}},
      {"micro-tune key", Edit(20, -1, -1, 5), {0xF0, 0x43, 0x10, 0x10, 99, 5, 0xF7}},
      {"effect byte 4 keeps its number", Edit(21, -1, 4, 1), {0xF0, 0x43, 0x10, 0x10, 0x7C, 4, 1, 0xF7}},
      {"effect byte 5 keeps its number", Edit(21, -1, 5, 1), {0xF0, 0x43, 0x10, 0x10, 0x7C, 5, 1, 0xF7}},
      {"name character 3", Edit(22, -1, 2, 'Q'), {0xF0, 0x43, 0x10, 0x10, 102, 'Q', 0xF7}},
      {"multi-timbral: nothing", Edit(23, -1, -1, 0), {}},
      {"max notes 2, within the unit's eight", Edit(10, 0, -1, 2), {0xF0, 0x43, 0x10, 0x10, 0, 2, 0xF7}},
  };
  LinkRig rig;
  Performance performance = test::EightPartPerformance(0);
  for (std::size_t part = 0; part < performance.common.parts.size(); ++part) {
    performance.common.parts[part].maxNotes = part < 4 ? 1 : 0;
  }
  test::Publish(rig.Plug(), performance);
  rig.host->Render(256);
  rig.Plug().OnIdle();
  rig.TakeSent();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(rig.Plug().QueuePerformanceEdit(c.edit, ""), PerformanceEditPushResult::Accepted);
    const std::vector<Bytes> sent = rig.TakeSent();
    EXPECT_EQ(sent, c.expected.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.expected});
  }
}

// The edit's effect byte counts in the unit's order (pan select before pan
// direction), so its number is the unit's effect parameter as it is.
TEST(HardwareMirror, APanSelectEditChangesTheUnitsPanSelect) {
  LinkRig rig;
  test::Publish(rig.Plug(), test::EightPartPerformance(0));
  rig.host->Render(256);
  rig.Plug().OnIdle();
  rig.TakeSent();
  ASSERT_EQ(rig.Plug().QueuePerformanceEdit(Edit(21, -1, 4, 2), ""), PerformanceEditPushResult::Accepted);
  ASSERT_EQ(rig.Plug().QueuePerformanceEdit(Edit(21, -1, 5, 1), ""), PerformanceEditPushResult::Accepted);
  {
    std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
    const EffectData& effect = rig.Plug().PerformanceUi().mPendingPerformance.performance.effectData;
    EXPECT_EQ(effect.panSelect, 2);
    EXPECT_EQ(effect.panDirection, 1);
  }
  // The unit's effect parameters 4 (pan select) and 5 (pan direction).
  EXPECT_EQ(rig.TakeSent(), (std::vector<Bytes>{{0xF0, 0x43, 0x10, 0x10, 0x7C, 4, 2, 0xF7},
                                                {0xF0, 0x43, 0x10, 0x10, 0x7C, 5, 1, 0xF7}}));
}

// Memory Protect goes off for the bulk unless the unit said it is off, and
// on again after it only when the unit said it was on.
TEST(HardwareMirror, TuningEditsSendOneTableWithMemoryProtectLiftedAroundIt) {
  for (const int protect : {-1, 0, 1}) {
    SCOPED_TRACE(protect);
    const bool protectKnownOff = protect == 0;
    LinkRig rig;
    test::Publish(rig.Plug(), test::EightPartPerformance(0));
    rig.host->Render(256);
    rig.Plug().OnIdle();
    if (protect >= 0) rig.Plug().Link().SetUnitSetup(protect == 1, 0);
    rig.TakeSent();
    const test::LogCapture log;
    for (int key = 0; key < 3; ++key) {
      ASSERT_EQ(rig.Plug().QueuePerformanceEdit(Edit(24, -1, key, 1000 + key), ""),
                PerformanceEditPushResult::Accepted);
      rig.Idle(100);
    }
    EXPECT_TRUE(rig.TakeSent().empty());
    rig.Idle(1500);
    const std::vector<Bytes> sent = rig.TakeSent();
    const Bytes protectOff{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x08, 0x00, 0xF7};
    const Bytes protectOn{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x08, 0x01, 0xF7};
    ASSERT_EQ(sent.size(), protect == 0 ? 1u : protect == 1 ? 3u : 2u);
    const Bytes& bulk = sent[protectKnownOff ? 0 : 1];
    EXPECT_EQ(std::string(bulk.begin() + 6, bulk.begin() + 16), "LM  MCRTE0");
    EXPECT_EQ(bulk.size(), 24u + 18u);
    if (!protectKnownOff) {
      EXPECT_EQ(sent[0], protectOff);
    }
    if (protect == 1) {
      EXPECT_EQ(sent[2], protectOn);
      EXPECT_EQ(log.Lines("HardwareLink:"),
                (Lines{"HardwareLink: tuning edited -> the octave table goes to the TX81Z (memory protect off first, "
                       "on again after)"}));
    }
    if (protect == -1) {
      EXPECT_EQ(log.Lines("HardwareLink:"),
                (Lines{"HardwareLink: tuning edited -> the octave table goes to the TX81Z (memory protect off first; "
                       "its setting was not known)"}));
    }
  }
}

}  // namespace
}  // namespace tarn
