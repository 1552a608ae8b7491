// The page's requests for work with the unit: what is checked and refused
// before anything leaves, what is sent at once, and what is handed to the
// hardware link.
#include <gtest/gtest.h>

#include "editor/actions/HardwareActions.h"
#include "patch/Tx81zMessages.h"
#include "patch/VoiceFile.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/actions/TransferTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

class HardwareActionsTest : public ::testing::Test, public PresetActionFixture {
 protected:
  // Registers the hardware actions against the recording stub and gives that stub a Performance
  // with parts 0 and 1 at four notes each and a different voice in part 1. A send therefore plans
  // two distinct part voices, which the log shows as x2.
  HardwareActionsTest() {
    RegisterHardwareActions(*actions, transfers);
    Performance performance;
    performance.common.parts[0].maxNotes = 4;
    performance.common.parts[1].maxNotes = 4;
    performance.partVoices[1] = ReadVoiceJson({{"op1.attack_rate", 9}});
    transfers.performance = performance;
  }
  // Stands in for the hardware link. It records direct sends, armed answers, queued jobs and
  // planned sends, and its flags (busy, sendPending, sendFails, performanceActive) drive the
  // refusals.
  RecordingTransfers transfers;
};

TEST_F(HardwareActionsTest, APerformanceSendIsCheckedAndPlannedBeforeTheUnitsBankIsRequested) {
  struct Case {
    json request;
    const char* message;
    std::function<void(RecordingTransfers&)> setup;
  };
  // Every case is refused before anything goes out. Start slot 31 is I32, one slot short of the
  // two distinct voices. Memory slot 24 is past PF24. The last five refusals come from the stub's
  // state.
  const Case refused[] = {
      {{{"startSlot", 32}}, "Invalid I bank start slot", {}},
      {{{"startSlot", -1}}, "Invalid I bank start slot", {}},
      {{{"pmemSlot", 24}}, "Invalid performance memory slot", {}},
      {{{"startSlot", 31}}, "Not enough I bank slots from I32 for the distinct part voices", {}},
      {json::object(), "No Performance is active", [](RecordingTransfers& t) { t.performanceActive = false; }},
      {json::object(), "A transfer to the TX81Z is still in progress", [](RecordingTransfers& t) { t.busy = true; }},
      {json::object(), "A transfer to the TX81Z is still in progress",
       [](RecordingTransfers& t) { t.sendPending = true; }},
      {json::object(), "Sending the dump request to the MIDI OUT port failed. Check the MIDI OUT selection.",
       [](RecordingTransfers& t) { t.sendFails = true; }},
  };
  // Each case gets its own stub and its own PresetActions, so a flag set by one setup cannot reach
  // the next case or the fixture's transfers.
  for (const Case& c : refused) {
    RecordingTransfers fresh;
    fresh.performance = transfers.performance;
    if (c.setup) c.setup(fresh);
    PresetActions own(*link);
    RegisterHardwareActions(own, fresh);
    json request = c.request;
    request["operation"] = "sendPerformanceToHardware";
    // Cleared so that the single tagged answer counted below belongs to this case alone.
    page.messages.clear();
    own.HandlePresetAction(request.dump());
    const std::vector<json> results = page.Tagged(203);
    ASSERT_EQ(results.size(), 1u) << c.message;
    EXPECT_EQ(results[0]["message"], c.message);
    // A refusal leaves nothing sent directly and no send planned.
    EXPECT_TRUE(fresh.direct.empty()) << c.message;
    EXPECT_FALSE(fresh.pendingSend) << c.message;
  }

  LogCapture log;
  // Memory slot 99 passes here because storePmem is off, and the log shows PF 0. Channel 16 is not
  // taken, so the link's channel is used instead.
  const json request = {{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}, {"storePmem", false},
                        {"pmemSlot", 99}, {"channel", 16}};
  EXPECT_TRUE(Send(request.dump()).empty()) << "the link answers when the send ends";
  ASSERT_EQ(transfers.direct.size(), 1u);
  EXPECT_EQ(transfers.direct[0], (Bytes{0xF0, 0x43, 0x22, 0x04, 0xF7}));  // the link's channel 3
  EXPECT_EQ(transfers.armed, std::vector<int>{1});
  ASSERT_TRUE(transfers.pendingSend);
  EXPECT_EQ(transfers.pendingSend->startSlot, 4);
  EXPECT_FALSE(transfers.pendingSend->storePmem);
  // Channels are held counting from zero and logged counting from one, so 2 appears as ch 3.
  EXPECT_EQ(transfers.pendingSend->channel, 2);
  EXPECT_EQ(transfers.pendingSend->waitingFor, 0);
  EXPECT_EQ(log.Lines("Performance: send"),
            std::vector<std::string>{
                "Performance: send to TX81Z (ch 3, I05.. x2, PF 0) -> reading the unit's I bank first"});

  // Dropping the recorded plan lets the second request's plan be checked on its own.
  transfers.pendingSend.reset();
  // With storePmem left out, the plan also reads the performance memory. Memory slot 23 is logged
  // as PF 24, channel 5 as ch 6, and the start slot defaults to I01.
  Send(json{{"operation", "sendPerformanceToHardware"}, {"channel", 5}, {"pmemSlot", 23}}.dump());
  ASSERT_TRUE(transfers.pendingSend);
  EXPECT_EQ(transfers.pendingSend->channel, 5);
  EXPECT_EQ(log.Lines("Performance: send").back(),
            "Performance: send to TX81Z (ch 6, I01.. x2, PF 24) -> reading the unit's I bank first, then its "
            "performance memory");
}

TEST_F(HardwareActionsTest, ADumpRequestSendsTheRequestOfItsKindAndWaitsForTheAnswer) {
  struct Case {
    const char* kind;
    Bytes request;
    int armed;
  };
  // Channel 7 is built into each expected request. Only vced arms two answers.
  const Case cases[] = {
      {"vmem", {0xF0, 0x43, 0x27, 0x04, 0xF7}, 1},
      {"pmem", BuildUniversalRequest(7, "LM  8976PM"), 1},
      {"vced", BuildUniversalRequest(7, "LM  8976AE"), 2},
      {"microTuneOctave", BuildUniversalRequest(7, "LM  MCRTE0"), 1},
      {"microTuneFull", BuildUniversalRequest(7, "LM  MCRTE1"), 1},
      {"programTable", BuildUniversalRequest(7, "LM  8976S1"), 1},
      {"effect", BuildUniversalRequest(7, "LM  8976S2"), 1},
  };
  // The records are cleared for each kind, so each case sees only its own request.
  for (const Case& c : cases) {
    transfers.direct.clear();
    transfers.armed.clear();
    const json result = SendOne(json{{"operation", "requestHardwareDump"}, {"kind", c.kind}, {"channel", 7}}.dump());
    EXPECT_EQ(result, json({{"operation", "requestHardwareDump"}, {"status", "ok"}, {"kind", c.kind},
                            {"transport", "port"}, {"portName", "TX81Z OUT"}, {"inPort", "TX81Z IN"}}));
    ASSERT_EQ(transfers.direct.size(), 1u) << c.kind;
    EXPECT_EQ(transfers.direct[0], c.request) << c.kind;
    EXPECT_EQ(transfers.armed, std::vector<int>{c.armed}) << c.kind;
  }
  // Kinds are matched exactly, so the upper-case name is unknown.
  EXPECT_EQ(SendOne(json{{"operation", "requestHardwareDump"}, {"kind", "VMEM"}}.dump())["message"],
            "Unknown dump kind");
  transfers.direct.clear();
  // Channel 16 falls back to the link's channel and gives the same bytes as the Performance send's
  // request.
  SendOne(json{{"operation", "requestHardwareDump"}, {"kind", "vmem"}, {"channel", 16}}.dump());
  EXPECT_EQ(transfers.direct[0], (Bytes{0xF0, 0x43, 0x22, 0x04, 0xF7}));
  // A pced request answers nothing at once. It becomes a queued job on the link's channel, with no
  // folder.
  EXPECT_TRUE(Send(json{{"operation", "requestHardwareDump"}, {"kind", "pced"}}.dump()).empty());
  ASSERT_EQ(transfers.jobs.size(), 1u);
  EXPECT_EQ(transfers.jobs[0].channel, 2);
  EXPECT_TRUE(transfers.jobs[0].folder.empty());
}

// An empty name stays empty. The voice goes out through the transfer path as three messages, not
// as direct sends.
TEST_F(HardwareActionsTest, TheSingleVoiceGoesToTheEditBufferAsOneTransfer) {
  EXPECT_TRUE(Send(json{{"operation", "dumpVoiceToHardware"}, {"name", ""}, {"channel", 16}}.dump()).empty());
  EXPECT_EQ(host->Plug().CurrentVoiceName(), "");
  ASSERT_EQ(transfers.sent.size(), 3u);
  EXPECT_EQ(transfers.sent[0].size(), 41u);  // ACED on channel 3
  EXPECT_EQ(transfers.sent[0][2], 0x02);
  ASSERT_EQ(transfers.sent[1].size(), 101u);
  // The empty name is sent as ten blanks inside the second message.
  EXPECT_EQ(std::string(transfers.sent[1].begin() + 6 + 77, transfers.sent[1].begin() + 6 + 87), "          ");
  EXPECT_EQ(transfers.sent[2], (Bytes{0xF0, 0x43, 0x12, 0x12, 0x5D, 0x0F, 0xF7}));
  // The answer is the one the transfer reports, and it gives the link's channel 2.
  EXPECT_EQ(transfers.result, json({{"operation", "dumpVoiceToHardware"}, {"status", "ok"}, {"transport", "port"},
                                    {"portName", "TX81Z OUT"}, {"channel", 2}}));
  // While the stub is busy the request is refused, and no second transfer starts.
  transfers.busy = true;
  EXPECT_EQ(SendOne(json{{"operation", "dumpVoiceToHardware"}}.dump())["message"],
            "A transfer to the TX81Z is still in progress");
  EXPECT_EQ(transfers.transfers, 1);
}

TEST_F(HardwareActionsTest, AnImportFromTheUnitAsksForItsFolderAndWaitsForTheBank) {
  // An unknown kind is refused first. A vmem import without a folder opens the folder dialog; with
  // no answer queued it comes back cancelled, and nothing is sent.
  EXPECT_EQ(SendOne(json{{"operation", "importFromHardware"}, {"kind", "bank"}}.dump())["message"],
            "Unknown import kind");
  EXPECT_EQ(SendOne(json{{"operation", "importFromHardware"}, {"kind", "vmem"}}.dump())["status"], "cancelled");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].request.title, "Choose the folder for the TX81Z voices I01-I32");
  EXPECT_TRUE(transfers.direct.empty());

  // A folder given in the request skips the dialog. The folder is created and the vmem request
  // goes out at once on the link's channel.
  const fs::path folder = Voices() / "From the unit";
  const json result =
      SendOne(json{{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", PathToUtf8(folder)}}.dump());
  EXPECT_EQ(result["status"], "ok") << result.dump();
  EXPECT_EQ(result["inPort"], "TX81Z IN");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(transfers.direct, std::vector<Bytes>{BuildVmemRequest(2)});
  EXPECT_EQ(transfers.importFolder, folder);

  // While an import is waiting, both kinds are refused.
  transfers.importPending = true;
  for (const char* kind : {"vmem", "pmem"}) {
    EXPECT_EQ(SendOne(json{{"operation", "importFromHardware"}, {"kind", kind}}.dump())["message"],
              "An import from the TX81Z is still waiting")
        << kind;
  }
  transfers.importPending = false;
  // The queued answer is the folder the pmem dialog returns. The request then answers nothing at
  // once and leaves a job with its own channel 9 and that folder.
  dialogs.answers.push_back(temp.Path() / "Performances from the unit");
  EXPECT_TRUE(Send(json{{"operation", "importFromHardware"}, {"kind", "pmem"}, {"channel", 9}}.dump()).empty());
  EXPECT_EQ(dialogs.shown.back().request.title, "Choose the folder for the TX81Z Performances PF01-PF24");
  ASSERT_EQ(transfers.jobs.size(), 1u);
  EXPECT_EQ(transfers.jobs[0].channel, 9);
  EXPECT_EQ(transfers.jobs[0].folder, temp.Path() / "Performances from the unit");
}

}  // namespace
}  // namespace tarn::test
