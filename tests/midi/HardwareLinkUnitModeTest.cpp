// The hardware link finding a simulated TX81Z's basic channel and bringing it
// into the mode the plug-in plays, in simulated time over a fake MIDI system:
// the probe's requests and answers (late, omni, none, a wrong checksum), PLAY
// presses until the unit announces the mode, and the Program Change sequence
// when there is no input to hear the unit.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "midi/HardwareLink.h"
#include "midi/MidiPortIo.h"
#include "midi/SysExFingerprint.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zFormats.h"
#include "patch/Tx81zMessages.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedTx81z.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using test::SimulatedTx81z;

class HardwareLinkUnit : public ::testing::Test {
 protected:
  HardwareLinkUnit() {
    system.inputs = {"TX81Z"};
    system.outputs = {"TX81Z"};
  }

  void OpenBoth() {
    io.OpenIn("TX81Z");
    io.OpenOut("TX81Z");
    link.OnPortSelection();
  }

  // The idle ticks of durationMs in steps of stepMs: the unit hears and
  // answers, the link reads its input and takes its steps in idle order.
  void Run(int64_t durationMs, int64_t stepMs = 10) {
    for (const int64_t end = now + durationMs; now < end;) {
      now += stepMs;
      unit.Step(now);
      for (Bytes bytes; io.PollIn(bytes);) {
        const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
        // The answer to a search's SYS setup request is the search's, as
        // the plug-in's receiver hands it over.
        if (info.checksumOk) {
          const HeardBulk heard = link.Exchanges().Heard(info.kind, SysExHash(bytes.data(), bytes.size()),
                                                         bytes.size(), now);
          if (heard.role == BulkRole::kAnswer && heard.owner == ExchangeOwner::kModeSearch) {
            link.TakeModeSearchAnswer();
            continue;
          }
        }
        if (link.IsProbeAnswer(info, true)) {
          link.TakeProbeAnswer(info.data);
        } else if (!link.OnUnitModeAnnouncement(info.kind)) {
          applied.push_back(info.kind);
        }
      }
      link.StepHardwareTransfer();
      link.StepModeSwitch();
      link.StepSendQueue();
      link.StepChannelProbe();
      link.ExpireProbeReplyWindow();
    }
  }

  std::vector<Bytes> SentSince(std::size_t from) const {
    std::vector<Bytes> out;
    for (std::size_t i = from; i < system.sent.size(); ++i) out.push_back(system.sent[i].bytes);
    return out;
  }
  int ProbeRequests() const {
    int count = 0;
    for (const auto& s : system.sent) count += s.bytes.size() == 15 && s.bytes[3] == 0x7E;
    return count;
  }

  platform::FakeMidiSystem system;
  MidiPortIo io{system};
  int64_t now = 1000;
  int setupChannel = 16;
  bool playsPerformance = false;
  std::vector<std::pair<std::string, bool>> masterTunes;
  std::vector<int64_t> sendTimes;
  std::vector<SysExKind> applied;
  HardwareLink link{io, [this] { return now; },
                    [this](const Bytes& b) {
                      sendTimes.push_back(now);
                      const bool sent = io.SendOut(b.data(), static_cast<int>(b.size()));
                      if (sent) link.NoteSent(b);
                      return sent;
                    },
                    HardwareLinkHooks{[this] { return setupChannel; }, [this] { return playsPerformance; },
                                      [this](const char* reason, bool forced) { masterTunes.emplace_back(reason, forced); }}};
  SimulatedTx81z unit{system, "TX81Z", "TX81Z"};
};

TEST_F(HardwareLinkUnit, TheProbeFindsTheChannelThenPlayBringsTheUnitIntoPerformanceMode) {
  unit.basicChannel = 5;
  unit.masterTune = -3;
  unit.memoryProtect = true;
  unit.mode = SimulatedTx81z::Mode::kSingle;
  playsPerformance = true;
  test::LogCapture log;
  OpenBoth();
  // The first request, on the system setup's channel (omni: 1), leaves once
  // the ports have had half a second to connect.
  EXPECT_TRUE(system.sent.empty());
  Run(490);
  EXPECT_TRUE(system.sent.empty());
  Run(10);
  ASSERT_EQ(system.sent.size(), 1u);
  EXPECT_EQ(system.sent[0].bytes,
            (Bytes{0xF0, 0x43, 0x20, 0x7E, 0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x53, 0x30, 0xF7}));
  // The switch ends once the unit has stayed in the mode it announced for 400 ms.
  Run(8500);
  EXPECT_EQ(link.LearnedChannel(), 5);
  EXPECT_EQ(ProbeRequests(), 6);  // channels 1 to 6, 1,500 ms apart
  EXPECT_EQ(link.UnitMemoryProtect(), 1);
  EXPECT_EQ(link.UnitMasterTune(), -3);
  EXPECT_EQ(masterTunes, (std::vector<std::pair<std::string, bool>>{{"link opened", true}}));
  EXPECT_EQ(link.Mode(), UnitMode::kPerformance);
  EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
  EXPECT_EQ(link.ModeSwitch(), nullptr);
  EXPECT_TRUE(applied.empty());  // the announcement was the switch's, not applied
  const Bytes playPress{0xF0, 0x43, 0x15, 0x13, 0x44, 0x7F, 0xF7};
  const Bytes playRelease{0xF0, 0x43, 0x15, 0x13, 0x44, 0x00, 0xF7};
  // The unit announced before the release was due: the switch ended there,
  // releasing the key at once (one left held would not take the next press).
  EXPECT_EQ(SentSince(6), (std::vector<Bytes>{playPress, playRelease}));
  EXPECT_EQ(log.Lines("HardwareLink:"),
            (Lines{"HardwareLink: ports open, probing the TX81Z's basic receive channel with a SYS setup request",
                   "HardwareLink: the TX81Z answers on basic receive channel 6 (learned from the unit's SYS setup)",
                   "HardwareLink: link opened -> the TX81Z is in unknown mode, pressing PLAY until it is in "
                   "performance mode",
                   "HardwareLink: the unit's Memory Protect is on, MASTER TUNE -3",
                   "HardwareLink: the TX81Z announced performance mode (press 1)",
                   "HardwareLink: link opened -> the TX81Z announced performance mode; sending the edit buffer"}));
  EXPECT_TRUE(link.TakePerformanceStatePush());
}

TEST_F(HardwareLinkUnit, AnOmniUnitIsAddressedOnChannelOne) {
  unit.basicChannel = 16;
  unit.memoryProtect = false;
  unit.masterTune = 12;
  setupChannel = 3;
  test::LogCapture log;
  OpenBoth();
  Run(1000);
  EXPECT_EQ(system.sent[0].bytes[2], 0x23);  // the system setup's channel 4 first
  EXPECT_EQ(link.LearnedChannel(), 0);
  EXPECT_EQ(link.LinkBasicChannel(), 0);
  const Lines lines = log.Lines("HardwareLink: the");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "HardwareLink: the TX81Z answers on basic receive channel 1 (learned from the unit's SYS setup (omni))");
  EXPECT_EQ(log.Lines("HardwareLink: the unit's"),
            (Lines{"HardwareLink: the unit's Memory Protect is off, MASTER TUNE +12"}));
}

TEST_F(HardwareLinkUnit, ProbeOutcomesWhenTheUnitIsSlowSilentOrGarbled) {
  struct Case {
    const char* name;
    bool silent;
    bool wrongChecksum;
    int64_t delayMs;
    int learned;
    int ordinary;  // SYS setup bulks not taken as the answer
  };
  // Channel 16 is asked last in each round (the 16th request, at 23,000 ms,
  // the 32nd at 47,000 ms); an answer is taken while the probe still asks
  // and up to 6,000 ms after its last request. After two rounds the unit
  // counts as not found and the probe asks every 5 s, every other time on
  // the channel it started with.
  const Case cases[] = {
      {"late, within the reply window", false, false, 5000, 15, 0},
      {"later than the next request", false, false, 6500, 15, 0},
      {"silent", true, false, 20, -1, 0},
      {"wrong checksum", false, true, 20, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeMidiSystem sys;
    sys.inputs = sys.outputs = {"TX81Z"};
    MidiPortIo ports(sys);
    int64_t t = 0;
    std::vector<std::pair<std::string, bool>> tunes;
    HardwareLink probe(ports, [&t] { return t; },
                       [&ports](const Bytes& b) { return ports.SendOut(b.data(), static_cast<int>(b.size())); },
                       HardwareLinkHooks{[] { return 0; }, [] { return false; },
                                         [&tunes](const char* r, bool f) { tunes.emplace_back(r, f); }});
    SimulatedTx81z tx(sys, "TX81Z", "TX81Z");
    tx.basicChannel = 15;
    tx.answersNothing = c.silent;
    tx.wrongChecksum = c.wrongChecksum;
    tx.answerDelayMs = c.delayMs;
    ports.OpenIn("TX81Z");
    ports.OpenOut("TX81Z");
    test::LogCapture log;
    probe.OnPortSelection();
    int ordinary = 0;
    std::vector<int> askedAfterTwoRounds;
    for (; t < 68000; t += 10) {
      const std::size_t sent = sys.sent.size();
      tx.Step(t);
      for (Bytes bytes; ports.PollIn(bytes);) {
        const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
        if (probe.IsProbeAnswer(info, true)) {
          probe.TakeProbeAnswer(info.data);
        } else if (info.kind == SysExKind::kSystemSetupBulk) {
          ++ordinary;
        }
      }
      probe.StepChannelProbe();
      probe.ExpireProbeReplyWindow();
      if (t > 48000 && sys.sent.size() > sent) askedAfterTwoRounds.push_back(sys.sent.back().bytes[2] & 0x0F);
    }
    EXPECT_EQ(probe.LearnedChannel(), c.learned);
    EXPECT_EQ(ordinary, c.ordinary);
    EXPECT_EQ(probe.UnitNotFound(), c.learned < 0);
    if (c.learned < 0) {
      EXPECT_EQ(log.Lines("HardwareLink: no SYS setup"),
                (Lines{"HardwareLink: no SYS setup came back on any channel; asking every channel once more",
                       "HardwareLink: no SYS setup came back on any channel; parameter changes go out on the "
                       "plugin's basic channel; asking again every 5 s"}));
      EXPECT_EQ(tunes, (std::vector<std::pair<std::string, bool>>{{"link opened (channel unknown)", true}}));
      EXPECT_EQ(askedAfterTwoRounds, (std::vector<int>{0, 1, 0, 2}));
      EXPECT_TRUE(probe.ProbeReplyPending());
      EXPECT_TRUE(probe.TakeUnitSearchNews());
    } else {
      EXPECT_TRUE(askedAfterTwoRounds.empty());
      EXPECT_FALSE(probe.UnitNotFound());
      EXPECT_FALSE(probe.TakeUnitSearchNews());
    }
  }
}

TEST_F(HardwareLinkUnit, WithoutAnInputTheModeIsSwitchedByProgramChangeAtItsPace) {
  io.OpenOut("TX81Z");
  test::LogCapture log;
  link.OnPortSelection();
  EXPECT_EQ(masterTunes, (std::vector<std::pair<std::string, bool>>{{"MIDI OUT opened", false}}));
  const std::size_t first = system.sent.size();
  const Bytes edit{0xF0, 0x43, 0x10, 0x10, 0x7C, 0x00, 0x01, 0xF7};
  link.EnsureUnitMode(UnitMode::kPerformance, {edit}, "edit");
  EXPECT_EQ(link.Mode(), UnitMode::kPerformance);  // taken for granted at once
  link.EnsureUnitMode(UnitMode::kPerformance, {}, "edit");  // already there: no second sequence
  sendTimes.clear();
  const int64_t start = now;
  Run(2000, 1);
  EXPECT_EQ(SentSince(first), (std::vector<Bytes>{
                                  {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x03, 0x01, 0xF7},
                                  {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x7F, 0x01, 0x20, 0xF7},
                                  {0xF0, 0x43, 0x10, 0x13, 0x43, 0x7F, 0xF7},
                                  {0xF0, 0x43, 0x10, 0x13, 0x43, 0x00, 0xF7},
                                  {0xF0, 0x43, 0x10, 0x13, 0x44, 0x7F, 0xF7},
                                  {0xF0, 0x43, 0x10, 0x13, 0x44, 0x00, 0xF7},
                                  {0xC0, 0x7F},
                                  edit,
                              }));
  std::vector<int64_t> offsets;
  for (int64_t t : sendTimes) offsets.push_back(t - start);
  EXPECT_EQ(offsets, (std::vector<int64_t>{1, 154, 307, 370, 673, 736, 1239, 1740}));
  EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
  EXPECT_EQ(log.Lines("HardwareLink:"),
            (Lines{"HardwareLink: no MIDI IN port: the unit's mode is switched with Program Change 128 (PGM CHANGE "
                   "SW -> com, table entry 128 -> PF1 / I01)",
                   "HardwareLink: edit -> Program Change 128 puts the TX81Z into performance mode"}));
}

// The musician's switch on a unit that has stopped answering (it still
// hears): one PLAY press, the SYS setup asked three times, one press more to
// take the unit back, then the Program Change sequence. The time from the
// first press to the sequence is printed beside its aim: no later than six
// blind press cycles (5.5 s).
TEST_F(HardwareLinkUnit, TheMusiciansSwitchOnAUnitThatDoesNotAnswerFallsBackToProgramChange) {
  unit.basicChannel = 0;
  OpenBoth();
  Run(3000);
  ASSERT_EQ(link.Mode(), UnitMode::kSingle);
  ASSERT_EQ(link.ModeSwitch(), nullptr);
  unit.answersNothing = true;
  const std::size_t from = system.sent.size();
  const std::size_t timesFrom = sendTimes.size();
  link.EnsureUnitMode(UnitMode::kPerformance, {}, "Performance selected");
  Run(10000);
  const Bytes press{0xF0, 0x43, 0x10, 0x13, 0x44, 0x7F, 0xF7};
  const Bytes ask = BuildUniversalRequest(0, kSystemSetupHeader);
  const Bytes programChangeSwitchCom{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x03, 0x01, 0xF7};
  const std::vector<Bytes> sent = SentSince(from);
  ASSERT_EQ(sent.size(), sendTimes.size() - timesFrom);
  int64_t firstPressMs = -1;
  int64_t fallbackMs = -1;
  int pressesBefore = 0;
  int asksBefore = 0;
  for (std::size_t i = 0; i < sent.size() && fallbackMs < 0; ++i) {
    const int64_t at = sendTimes[timesFrom + i];
    if (sent[i] == press && ++pressesBefore == 1) firstPressMs = at;
    if (sent[i] == ask) ++asksBefore;
    if (sent[i] == programChangeSwitchCom) fallbackMs = at;
  }
  ASSERT_GE(firstPressMs, 0);
  ASSERT_GE(fallbackMs, 0) << "no fallback to Program Change";
  EXPECT_EQ(pressesBefore, 2);
  EXPECT_EQ(asksBefore, 3);
  EXPECT_EQ(link.Mode(), UnitMode::kPerformance);
  EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
  std::printf("[ figures  ] the musician's switch on a unit that does not answer: Program Change %.2f s after the "
              "first PLAY press (aim: within 5.5 s, six blind press cycles)\n",
              static_cast<double>(fallbackMs - firstPressMs) / 1000.0);
}

TEST_F(HardwareLinkUnit, ASecondRequestReplacesTheWaitingBatchAndKeepsThePresses) {
  unit.basicChannel = 0;
  unit.mode = SimulatedTx81z::Mode::kSingle;
  OpenBoth();
  // Learned; the mode was unknown, so PLAY is pressed until the unit says
  // single (the first press flips it to performance, the second back).
  Run(3000);
  ASSERT_EQ(link.LearnedChannel(), 0);
  ASSERT_EQ(link.ModeSwitch(), nullptr);
  ASSERT_EQ(link.Mode(), UnitMode::kSingle);
  const Bytes edit{0xF0, 0x43, 0x10, 0x10, 0x00, 0x01, 0xF7};
  unit.answerDelayMs = 100;  // announcements arrive after the release
  link.EnsureUnitMode(UnitMode::kPerformance, {edit}, "a");
  ASSERT_NE(link.ModeSwitch(), nullptr);
  EXPECT_EQ(link.ModeSwitch()->search->Presses(), 1);  // pressed within the call
  link.EnsureUnitMode(UnitMode::kPerformance, {edit, edit}, "b");  // replaces the batch, keeps the count
  EXPECT_EQ(link.ModeSwitch()->search->Presses(), 1);
  EXPECT_EQ(link.ModeSwitch()->messages.size(), 2u);
  Run(1000);
  EXPECT_EQ(link.Mode(), UnitMode::kPerformance);
  EXPECT_EQ(link.ModeSwitch(), nullptr);
  std::size_t edits = 0;
  for (const auto& s : system.sent) edits += s.bytes == edit;
  EXPECT_EQ(edits, 2u);
}

TEST_F(HardwareLinkUnit, OnlyTheLinksOwnInputAnswersTheProbeWhileItIsOpen) {
  unit.answersNothing = true;
  OpenBoth();
  Run(500);
  ASSERT_TRUE(link.ProbeReplyPending());
  std::array<uint8_t, kSystemSetupSize> data{};
  data[1] = 7;
  const Bytes setup = BuildUniversalBulk(0, kSystemSetupHeader, data);
  const SysExMessageInfo info = ClassifySysEx(setup.data(), setup.size());
  Bytes garbled = setup;
  garbled[garbled.size() - 2] ^= 0x01;
  const SysExMessageInfo bad = ClassifySysEx(garbled.data(), garbled.size());
  EXPECT_FALSE(link.IsProbeAnswer(info, false));  // from the host, the link's input open
  EXPECT_FALSE(link.IsProbeAnswer(bad, true));
  EXPECT_TRUE(link.IsProbeAnswer(info, true));
  // Once the answer was taken, a late or doubled copy of it from the unit
  // is still an answer (the unit sends its setup only when asked), not a
  // setup to apply; after the reply window it is one.
  link.TakeProbeAnswer(info.data);
  EXPECT_FALSE(link.ProbeReplyPending());
  EXPECT_TRUE(link.IsProbeAnswer(info, true));
  EXPECT_FALSE(link.IsProbeAnswer(info, false));
  now += 6000;
  EXPECT_FALSE(link.IsProbeAnswer(info, true));
  link.OnPortSelection();
  Run(500);
  ASSERT_TRUE(link.ProbeReplyPending());
  io.CloseIn();
  EXPECT_TRUE(link.IsProbeAnswer(info, false));  // no input of its own: the host's is taken in the window
  now += 6000;
  EXPECT_FALSE(link.IsProbeAnswer(info, false));
}

TEST_F(HardwareLinkUnit, AVoiceBulkAfterOurSysChangeIsTheUnitsReactionAndPlayTakesItBack) {
  unit.basicChannel = 2;
  unit.mode = SimulatedTx81z::Mode::kPerformance;
  playsPerformance = true;
  OpenBoth();
  Run(6000);
  ASSERT_EQ(link.LearnedChannel(), 2);
  ASSERT_EQ(link.Mode(), UnitMode::kPerformance);
  ASSERT_EQ(link.ModeSwitch(), nullptr);
  // SYS TUNE out; the unit drops to single and says so with ACED + VCED,
  // which are swallowed while PLAY takes it back.
  const Bytes sysTune = BuildSystemParamChange(2, 0, 64);
  link.QueueHardwareMessage(sysTune, -1);
  test::LogCapture log;
  Run(2000);
  EXPECT_EQ(link.Mode(), UnitMode::kPerformance);
  EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(unit.masterTune, 0);
  EXPECT_EQ(log.Lines("HardwareLink:"),
            (Lines{"HardwareLink: our SYS / tuning change moved the TX81Z to single mode; pressing PLAY to get back "
                   "to performance mode",
                   "HardwareLink: our SYS change moved the unit -> the TX81Z is in single mode, pressing PLAY until "
                   "it is in performance mode",
                   // The VCED of the same reaction, heard before the first press.
                   "HardwareLink: the TX81Z announced single mode (press 0)",
                   "HardwareLink: the TX81Z announced performance mode (press 1)",
                   "HardwareLink: our SYS change moved the unit -> the TX81Z announced performance mode; sending the "
                   "edit buffer"}));
}

// A switch asked for (here the musician's Performance) while the link
// learns the unit's mode for waiting work ends the search: the switch takes
// over with its press count, a key the search left down is let go first,
// the unit goes into the switch's mode with its batch, and the search ends
// without the mode found or a refusal of its own (the work waits no more:
// the link is busy).
TEST_F(HardwareLinkUnit, ASwitchAskedForDuringASearchTakesItOver) {
  struct Case {
    const char* name;
    bool keyDown;  // asked while the search's first press is held; else while it asks the unit
  };
  for (const Case c : {Case{"while the search asks", false}, Case{"with the search's key down", true}}) {
    SCOPED_TRACE(c.name);
    unit.answerDelayMs = 20;
    OpenBoth();
    Run(3000);
    ASSERT_EQ(link.Mode(), UnitMode::kSingle);
    unit.answerDelayMs = 100;
    link.LearnUnitMode(UnitMode::kUnknown, "Performance read");
    ASSERT_NE(link.ModeSwitch(), nullptr);
    if (c.keyDown) {
      for (int step = 0; step < 100 && link.ModeSwitch()->search->Presses() == 0; ++step) Run(10);
      ASSERT_EQ(link.ModeSwitch()->search->Presses(), 1);
    } else {
      Run(50);
      ASSERT_EQ(link.ModeSwitch()->search->Presses(), 0);
    }
    const std::size_t heardBefore = unit.heard.size();
    const Bytes edit{0xF0, 0x43, 0x10, 0x10, 0x7C, 0x00, 0x01, 0xF7};
    link.EnsureUnitMode(UnitMode::kPerformance, {edit}, "Performance selected");
    Run(4000);
    EXPECT_EQ(link.ModeSwitch(), nullptr);
    EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
    EXPECT_EQ(link.Mode(), UnitMode::kPerformance);
    EXPECT_FALSE(link.UnitModeFound());
    EXPECT_EQ(link.ModeSearchRefusal(), "");
    // Every press of PLAY is let go before the next, the batch goes out once.
    std::vector<bool> playKeys;
    int edits = 0;
    for (std::size_t h = heardBefore; h < unit.heard.size(); ++h) {
      const SysExMessageInfo info = ClassifySysEx(unit.heard[h].data(), unit.heard[h].size());
      if (info.kind == SysExKind::kRemoteSwitch && info.address == 0x44) playKeys.push_back(info.value != 0);
      edits += unit.heard[h] == edit;
    }
    ASSERT_FALSE(playKeys.empty());
    for (std::size_t k = 0; k < playKeys.size(); ++k) EXPECT_EQ(playKeys[k], k % 2 == 0) << k;
    EXPECT_EQ(edits, 1);
    io.CloseIn();
    io.CloseOut();
  }
}

TEST_F(HardwareLinkUnit, OurVoiceRequestsAnswerIsAppliedAndOnlyItsVcedEndsTheWait) {
  OpenBoth();
  link.ArmReplyWindow(HardwareLink::kExpectVoice);
  now += 100;
  EXPECT_FALSE(link.OnUnitModeAnnouncement(SysExKind::kAcedBulk));
  EXPECT_FALSE(link.OnUnitModeAnnouncement(SysExKind::kVcedBulk));
  // Now a voice bulk is the unit's own announcement again (still quiet after the port change: swallowed).
  EXPECT_TRUE(link.OnUnitModeAnnouncement(SysExKind::kVcedBulk));
  EXPECT_FALSE(link.OnUnitModeAnnouncement(SysExKind::kRemoteSwitch));  // not an announcement at all
}

}  // namespace
}  // namespace tarn
