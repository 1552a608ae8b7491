// The hardware link's paced paths over a fake MIDI system in simulated time:
// the pacing formula, the send queue (one message per tick, the backlog
// trim, failures) and the numbered transfer (its prefix, its result, the
// tick it reports on).
#include "midi/HardwareLink.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/MidiPortIo.h"
#include "patch/Tx81zMessages.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;
using Failure = platform::FakeMidiSystem::Failure;

// Each expected time is the later of start plus wire time and now, plus the pause. Wire time is 10
// bits per byte at 0.32 ms a byte, rounded up. A pause of -1 means 80 ms, or 1,000 ms for a
// message over 1,000 bytes. For example, 4,104 bytes gives 1,313.28, rounded up to 1,314, plus
// 1,000, which is 2,314.
TEST(NextSendTime, WireTimeAtTenBitsPerByteThenThePause) {
  struct Case {
    int64_t start, now, bytes;
    int32_t pause;
    int64_t expected;
  };
  const Case cases[] = {
      {0, 0, 7, -1, 83},         // 3 ms on the wire + 80
      {0, 0, 1000, -1, 400},     // 320 + 80
      {0, 0, 1001, -1, 1321},    // 321 + 1,000: a long bulk gets the long pause
      {0, 500, 7, 60, 560},      // now is later than start plus wire time
      {0, 0, 4104, -1, 2314},    // a VMEM bulk: 1,314 ms on the wire + 1,000
      {100, 0, 7, 0, 103},       // an explicit pause of 0
  };
  // Streaming the fields makes a failing case name its own inputs.
  for (const Case& c : cases) {
    EXPECT_EQ(NextSendTime(c.start, c.now, c.bytes, c.pause), c.expected)
        << c.start << " " << c.now << " " << c.bytes << " " << c.pause;
  }
}

class HardwareLinkPacing : public ::testing::Test {
 protected:
  HardwareLinkPacing() {
    system.inputs = {"TX81Z"};
    system.outputs = {"TX81Z"};
    io.OpenOut("TX81Z");
  }
  // Each Switch(n) is a distinct 7-byte SysEx, so its wire time is 3 ms and the default next send
  // is 83 ms later.
  static Bytes Switch(int value) { return {0xF0, 0x43, 0x10, 0x13, 0x44, static_cast<uint8_t>(value), 0xF7}; }
  std::vector<Bytes> SentBytes() const {
    std::vector<Bytes> out;
    for (const auto& s : system.sent) out.push_back(s.bytes);
    return out;
  }
  // onFinished copies the outcome into the fixture, so a test can tell whether the transfer has
  // reported yet.
  std::unique_ptr<HardwareTransfer> Transfer(std::vector<Bytes> messages, std::string operation = "op") {
    auto transfer = std::make_unique<HardwareTransfer>();
    transfer->messages = std::move(messages);
    transfer->operation = std::move(operation);
    transfer->onFinished = [this](const HardwareTransferOutcome& o) { outcome = o; };
    return transfer;
  }

  platform::FakeMidiSystem system;
  MidiPortIo io{system};
  int64_t now = 0;
  // The link reads the fixture's simulated clock and sends through the fake port, so a test
  // controls time by setting now.
  HardwareLink link{io, [this] { return now; }, [this](const Bytes& b) {
                      return io.SendOut(b.data(), static_cast<int>(b.size()));
                    }};
  std::optional<HardwareTransferOutcome> outcome;
};

TEST_F(HardwareLinkPacing, TheQueueSendsOneMessagePerTickWhenItsTimeHasCome) {
  // Switch(2) carries its own 60 ms pause; the others take the default.
  link.QueueHardwareMessage(Switch(1), -1);
  link.QueueHardwareMessage(Switch(2), 60);
  link.QueueHardwareMessage(Switch(3), -1);
  link.StepSendQueue();
  link.StepSendQueue();  // same tick time: the first message's wire time and pause are not over
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{Switch(1)}));
  EXPECT_EQ(link.NextSendMs(), 83);
  // At 82, one ms short of the first message's 83, nothing leaves.
  now = 82;
  link.StepSendQueue();
  EXPECT_EQ(system.sent.size(), 1u);
  now = 90;
  link.StepSendQueue();
  EXPECT_EQ(link.NextSendMs(), 153);  // 90 + 3 on the wire + its own pause of 60
  now = 153;
  link.StepSendQueue();
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{Switch(1), Switch(2), Switch(3)}));
  EXPECT_EQ(link.QueuedCount(), 0u);
}

// A batch queued behind 48 waiting messages is added to them, giving 50. Behind 49 it replaces
// them, leaving only its own 2, and an empty queue simply takes the batch.
TEST_F(HardwareLinkPacing, ABatchBehindMoreThan48WaitingMessagesReplacesThem) {
  struct Case {
    int waiting;
    std::size_t expected;
  };
  for (const Case c : {Case{48, 50}, Case{49, 2}, Case{0, 2}}) {
    HardwareLink fresh{io, [this] { return now; }, [](const Bytes&) { return true; }};
    for (int i = 0; i < c.waiting; ++i) fresh.QueueHardwareMessage(Switch(0), -1);
    fresh.QueueHardwareBatch({Switch(1), Switch(2)});
    EXPECT_EQ(fresh.QueuedCount(), c.expected) << c.waiting;
  }
}

// Switch(1) fails to send; its two followers are dropped, which is the count in the log line, and
// the send clock is reset to 0.
TEST_F(HardwareLinkPacing, AFailedSendDropsTheBacklogAndAClosedOutputEmptiesTheQueueSilently) {
  link.QueueHardwareBatch({Switch(1), Switch(2), Switch(3)});
  system.failures.send = Failure::kError;
  {
    test::LogCapture log;
    link.StepSendQueue();
    EXPECT_EQ(log.Lines("HardwareLink:"),
              (std::vector<std::string>{"HardwareLink: sending to the MIDI OUT port failed, dropping 2 queued message(s)"}));
  }
  EXPECT_EQ(link.QueuedCount(), 0u);
  EXPECT_EQ(link.NextSendMs(), 0);

  system.failures.send = Failure::kNone;
  link.QueueHardwareBatch({Switch(1), Switch(2)});
  // With the output closed, the queue empties without a log line and without a send.
  io.CloseOut();
  test::LogCapture log;
  link.StepSendQueue();
  EXPECT_EQ(link.QueuedCount(), 0u);
  EXPECT_TRUE(log.Lines("HardwareLink:").empty());
  EXPECT_TRUE(system.sent.empty());
}

// Starting the transfer moves the three waiting messages ahead of its own as a prefix, so
// QueuedCount drops to 0.
TEST_F(HardwareLinkPacing, ATransferSendsWhatWaitedFirstAndReportsOnlyItsOwnMessages) {
  link.QueueHardwareBatch({Switch(1), Switch(2), Switch(3)});
  link.StartHardwareTransfer(Transfer({Switch(4), Switch(5)}));
  EXPECT_EQ(link.QueuedCount(), 0u);
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{Switch(1)}));  // the first leaves in the same call
  // Switch(9) is queued after the transfer has started, so it leaves only once the transfer has
  // finished.
  link.QueueHardwareMessage(Switch(9), -1);
  for (int i = 1; i < 5; ++i) {
    now += 83;
    link.StepSendQueue();  // waits behind the transfer
    link.StepHardwareTransfer();
  }
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{Switch(1), Switch(2), Switch(3), Switch(4), Switch(5)}));
  EXPECT_FALSE(outcome.has_value());  // the last send's pause is not over yet
  // The outcome waits for the last send's 3 ms wire time and 80 ms pause: it does not come at 82
  // ms and comes at 83 ms.
  now += 82;
  link.StepHardwareTransfer();
  EXPECT_FALSE(outcome.has_value());
  now += 1;
  test::LogCapture log;
  link.StepHardwareTransfer();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->ok);
  // Only the transfer's own two messages are counted, not the three-message prefix.
  EXPECT_EQ(outcome->sysexMessages, 2u);
  EXPECT_EQ(log.Lines("SysEx:"), (std::vector<std::string>{"SysEx: TX81Z transfer complete (2 messages)"}));
  EXPECT_FALSE(link.TransferActive());
  link.StepSendQueue();
  EXPECT_EQ(system.sent.back().bytes, Switch(9));
}

// Three messages leave, at the start and after two 83 ms steps; the fourth fails. That gives "3 of
// 5", counting the prefix with the transfer's own messages.
TEST_F(HardwareLinkPacing, AFailedTransferSendCountsThePrefixInItsMessage) {
  link.QueueHardwareBatch({Switch(1), Switch(2), Switch(3)});
  link.StartHardwareTransfer(Transfer({Switch(4), Switch(5)}, "requestHardwareDump"));
  now += 83;
  link.StepHardwareTransfer();
  now += 83;
  link.StepHardwareTransfer();
  system.failures.send = Failure::kError;
  now += 83;
  test::LogCapture log;
  link.StepHardwareTransfer();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->ok);
  EXPECT_EQ(outcome->operation, "requestHardwareDump");
  EXPECT_EQ(outcome->errorMessage,
            "Sending to the MIDI OUT port failed after 3 of 5 messages. Check the MIDI OUT selection.");
  // With the operation requestHardwareDump, the abort is logged under the Performance: tag.
  EXPECT_EQ(log.Lines("Performance:"),
            (std::vector<std::string>{"Performance: TX81Z transfer aborted (Sending to the MIDI OUT port failed "
                                      "after 3 of 5 messages. Check the MIDI OUT selection.)"}));
  EXPECT_FALSE(link.TransferActive());
}

// Once the dump job ends, the queued Switch(1) is the first to leave, ahead of the transfer's
// message, one send per step.
TEST_F(HardwareLinkPacing, DuringADumpJobNeitherPathSends) {
  link.SetDumpJobActive(true);
  link.QueueHardwareMessage(Switch(1), -1);
  link.StartHardwareTransfer(Transfer({Switch(2)}));
  now = 10000;
  link.StepSendQueue();
  link.StepHardwareTransfer();
  EXPECT_TRUE(system.sent.empty());
  link.SetDumpJobActive(false);
  link.StepHardwareTransfer();
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{Switch(1)}));
}

TEST_F(HardwareLinkPacing, APerformanceSendRemembersItsPcedBulkForTheUnitsEcho) {
  std::array<uint8_t, kPcedSize> pced{};
  // The i % 100 pattern gives distinct data bytes that all stay below 0x80.
  for (std::size_t i = 0; i < pced.size(); ++i) pced[i] = static_cast<uint8_t>(i % 100);
  Bytes bulk = BuildPcedBulk(0, pced);
  // A PCED bulk sent as part of the prefix sets no echo deadline, neither when the transfer starts
  // nor when it ends.
  link.QueueHardwareMessage(bulk, -1);  // a PCED bulk in the prefix is not the transfer's own
  now = 1000;
  link.StartHardwareTransfer(Transfer({Switch(1)}, "sendPerformanceToHardware"));
  EXPECT_EQ(link.PcedEchoDeadlineMs(), 0);
  pced[0] = 7;
  now = 2000;
  link.StepHardwareTransfer();
  EXPECT_EQ(link.PcedEchoDeadlineMs(), 0);
  // A PCED bulk among the transfer's own messages is remembered, and its echo is awaited until now
  // plus 6,000 ms.
  link.StartHardwareTransfer(Transfer({BuildPcedBulk(0, pced)}, "sendPerformanceToHardware"));
  EXPECT_EQ(link.LastSentPced(), Bytes(pced.begin(), pced.end()));
  EXPECT_EQ(link.PcedEchoDeadlineMs(), 2000 + 6000);
}

}  // namespace
}  // namespace tarn
