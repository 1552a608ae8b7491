// The receiver's short messages, one row each: what the message changes, or
// the line with which it is dropped; and how it serves the hardware link
// (dump jobs, mode announcements, the channel probe, the applying flag).
#include "patch/SysExReceiver.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/patch/SysExReceiverTestSupport.h"

namespace tarn {
namespace {

using test::Bytes;
using test::LogCapture;
using test::ReceiverRig;
using Lines = std::vector<std::string>;

// Table-driven tests send SysEx messages to a SysExReceiver in a fresh ReceiverRig, then compare
// its "SysExIn:" log lines and the state it changed. Each MessageCase row runs prepare on the rig,
// sends message while a LogCapture records, matches the captured lines, and then runs check. Every
// row must also leave the link's applying flag false. Separate tests cover the applying flag
// around voice writes, the once-only acceptance line, the cap on logged drops, unit messages
// routed to a running dump job, and mode announcements that the link claims.
struct MessageCase {
  const char* name;
  // Runs before the LogCapture is created, so lines logged while preparing (such as activating a
  // Performance) are not part of the comparison.
  std::function<void(ReceiverRig&)> prepare;
  Bytes message;
  Lines lines;  // the receiver's own lines ("SysExIn:")
  // Runs after the log comparison and reads the rig's state directly.
  std::function<void(ReceiverRig&)> check;
};

// No-op used as prepare or check for rows that need neither.
void Nothing(ReceiverRig&) {}

// The low nibble of the message's third byte must equal this value: with ReceiveOn(rig, 4), 0x14
// is accepted and logged as ch=5, while 0x15 is dropped.
void ReceiveOn(ReceiverRig& rig, int channel) { rig.Setup().receiveChannel = channel; }

// Activating a one-part Performance gives the session a pending Performance, which PCED, effect,
// program-table and micro-tuning changes need before they are accepted.
void ActivateWithPart0Voice(ReceiverRig& rig, int voiceNumber) {
  Performance performance = test::OnePartPerformance();
  performance.common.parts[0].voiceNumber = static_cast<uint8_t>(voiceNumber);
  rig.session->Activate(performance);
}

// sets counts every SetVoiceParamRaw call, so zero also rules out a write of an unchanged value.
void ExpectVoiceUntouched(ReceiverRig& rig) { EXPECT_EQ(rig.voice.sets, 0); }

// An empty edit queue shows that no Performance edit was posted.
void ExpectNoEditQueued(ReceiverRig& rig) { EXPECT_TRUE(rig.session->editQueue.Empty()); }

// Shared reason text, joined into several expected lines.
const std::string kNoPerformance = "no Performance, queue full or invalid value";

TEST(SysExReceiver, ShortMessagesChangeTheirTargetOrAreDroppedWithTheirReason) {
  // Each row lists a name, prepare, the full F0..F7 message, the expected lines and check. An
  // empty line list means the message was handled without any "SysExIn:" line, as in the
  // system-parameter and remote-switch rows.
  const MessageCase cases[] = {
      {"another maker", Nothing, {0xF0, 0x41, 0x10, 0x12, 0x00, 0x01, 0xF7},
       {"SysExIn: dropped (not a TX81Z message, 7 bytes, hdr=41 10 12)"}, ExpectVoiceUntouched},
      {"dump request",
       Nothing,
       {0xF0, 0x43, 0x20, 0x7E, 'L', 'M', ' ', ' ', '8', '9', '7', '6', 'P', 'E', 0xF7},
       {"SysExIn: dropped (unsupported TX81Z format (VMEM/PMEM/PCED/Setup/request or malformed), 15 bytes, "
        "hdr=43 20 7E)"},
       ExpectVoiceUntouched},
      // Operator switches: bit 3 OP1 .. bit 0 OP4; 0101 sounds OP2 and OP4.
      {"operator on/off mask", Nothing, {0xF0, 0x43, 0x10, 0x12, 0x5D, 0x05, 0xF7},
       {"SysExIn: first message accepted (VCED param change, ch=1)"},
       [](ReceiverRig& rig) {
         // Operator blocks are 19 values apart, with OP1 at index 0. Mask 0x05 is 0101, so bit 3
         // (OP1) is 0, bit 2 (OP2) is 1, bit 1 (OP3) is 0 and bit 0 (OP4) is 1.
         EXPECT_EQ(rig.voice.voice[0], 0);   // OP1
         EXPECT_EQ(rig.voice.voice[19], 1);  // OP2
         EXPECT_EQ(rig.voice.voice[38], 0);  // OP3
         EXPECT_EQ(rig.voice.voice[57], 1);  // OP4
       }},
      {"VCED name byte", Nothing, {0xF0, 0x43, 0x10, 0x12, 0x50, 0x41, 0xF7},
       {"SysExIn: first message accepted (VCED param change, ch=1)"}, ExpectVoiceUntouched},
      {"VCED algorithm", Nothing, {0xF0, 0x43, 0x10, 0x12, 0x34, 0x05, 0xF7},
       {"SysExIn: first message accepted (VCED param change, ch=1)"},
       [](ReceiverRig& rig) { EXPECT_EQ(rig.voice.voice[76], 5); }},
      // Address 10 is the first operator block's output level: OP4's.
      {"VCED OP4 output level", Nothing, {0xF0, 0x43, 0x10, 0x12, 0x0A, 0x32, 0xF7},
       {"SysExIn: first message accepted (VCED param change, ch=1)"},
       [](ReceiverRig& rig) {
         // 0x32 is 50. It lands at 57 + 7 = 64, the output level in OP4's block, while index 7
         // keeps OP1's default of 99.
         EXPECT_EQ(rig.voice.voice[64], 50);
         EXPECT_EQ(rig.voice.voice[7], 99);  // OP1's stays
       }},
      // Address 18 = 3 + 5 x 3: the fourth ACED block (OP1), its waveform.
      {"ACED OP1 waveform", Nothing, {0xF0, 0x43, 0x10, 0x13, 0x12, 0x05, 0xF7},
       {"SysExIn: first message accepted (ACED param change, ch=1)"},
       [](ReceiverRig& rig) { EXPECT_EQ(rig.voice.voice[1], 5); }},
      {"ACED reverb rate", Nothing, {0xF0, 0x43, 0x10, 0x13, 0x14, 0x03, 0xF7},
       {"SysExIn: first message accepted (ACED param change, ch=1)"},
       [](ReceiverRig& rig) { EXPECT_EQ(rig.voice.voice[101], 3); }},
      {"VCED on the receive channel", [](ReceiverRig& rig) { ReceiveOn(rig, 4); },
       {0xF0, 0x43, 0x14, 0x12, 0x34, 0x05, 0xF7}, {"SysExIn: first message accepted (VCED param change, ch=5)"},
       [](ReceiverRig& rig) { EXPECT_EQ(rig.voice.voice[76], 5); }},
      {"VCED off the receive channel", [](ReceiverRig& rig) { ReceiveOn(rig, 4); },
       {0xF0, 0x43, 0x15, 0x12, 0x34, 0x05, 0xF7},
       {"SysExIn: dropped (parameter change off the basic channel, 7 bytes, hdr=43 15 12)"}, ExpectVoiceUntouched},
      {"ACED off the receive channel", [](ReceiverRig& rig) { ReceiveOn(rig, 4); },
       {0xF0, 0x43, 0x15, 0x13, 0x14, 0x03, 0xF7},
       {"SysExIn: dropped (parameter change off the basic channel, 7 bytes, hdr=43 15 13)"}, ExpectVoiceUntouched},
      {"exclusive off refuses turning it on", [](ReceiverRig& rig) { rig.Setup().exclusive = false; },
       {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x07, 0x01, 0xF7},
       {"SysExIn: dropped (Exclusive is off, 8 bytes, hdr=43 10 10)"},
       [](ReceiverRig& rig) { EXPECT_FALSE(rig.Setup().exclusive); }},
      {"exclusive off, another maker", [](ReceiverRig& rig) { rig.Setup().exclusive = false; },
       {0xF0, 0x41, 0x10, 0x12, 0x00, 0x01, 0xF7},
       {"SysExIn: dropped (not a TX81Z message, 7 bytes, hdr=41 10 12)"}, ExpectVoiceUntouched},
      // PCED address 44 = 12 x 3 + 8: the fourth part's volume.
      {"PCED part volume", [](ReceiverRig& rig) { ActivateWithPart0Voice(rig, 0); },
       {0xF0, 0x43, 0x10, 0x10, 0x2C, 0x32, 0xF7}, {"SysExIn: first message accepted (PCED parameter change, ch=1)"},
       [](ReceiverRig& rig) {
         // Address 0x2C = 44 and value 0x32 = 50 reach part 3's volume in the pending Performance,
         // and an edit of kind 2 is queued. The dirty flag stays false.
         EXPECT_EQ(rig.Pending().performance.common.parts[3].volume, 50);
         ASSERT_NE(rig.session->editQueue.Peek(), nullptr);
         EXPECT_EQ(rig.session->editQueue.Peek()->edit.kind, 2);
         EXPECT_FALSE(rig.session->performance.mPerformanceDirty);
       }},
      {"PCED change without a Performance", Nothing, {0xF0, 0x43, 0x10, 0x10, 0x28, 0x05, 0xF7},
       {"SysExIn: dropped (PCED parameter change rejected (" + kNoPerformance + "), 7 bytes, hdr=43 10 10)"},
       ExpectNoEditQueued},
      {"PCED change off the basic channel", [](ReceiverRig& rig) { ReceiveOn(rig, 2); },
       {0xF0, 0x43, 0x10, 0x10, 0x2C, 0x32, 0xF7},
       {"SysExIn: dropped (PCED parameter change off the basic channel, 7 bytes, hdr=43 10 10)"}, ExpectNoEditQueued},
      {"PCED voice number high byte out of range", [](ReceiverRig& rig) { ActivateWithPart0Voice(rig, 40); },
       {0xF0, 0x43, 0x10, 0x10, 0x01, 0x01, 0xF7},
       {"SysExIn: dropped (PCED voice number out of range, 7 bytes, hdr=43 10 10)"}, ExpectNoEditQueued},
      // 128 + 10 = 138 is a preset voice, which the internal bank cannot give.
      {"PCED voice number low byte beyond the internal bank", [](ReceiverRig& rig) { ActivateWithPart0Voice(rig, 140); },
       {0xF0, 0x43, 0x10, 0x10, 0x02, 0x0A, 0xF7},
       {"SysExIn: dropped (PCED parameter change rejected (" + kNoPerformance + "), 7 bytes, hdr=43 10 10)"},
       ExpectNoEditQueued},
      {"PCED voice number from the internal bank",
       [](ReceiverRig& rig) {
         // Voice 5 of the present internal bank gets 6 at index 76, the value the algorithm row
         // writes, so the check can see that this voice was copied.
         ActivateWithPart0Voice(rig, 0);
         rig.session->unit.mVmemBank.present = true;
         rig.session->unit.mVmemBank.voices[5].values[76] = 6;
       },
       {0xF0, 0x43, 0x10, 0x10, 0x02, 0x05, 0xF7}, {"SysExIn: first message accepted (PCED parameter change, ch=1)"},
       [](ReceiverRig& rig) {
         // Low byte 0x05 selects internal voice 5. Its values, including the 6 at index 76, are
         // copied into part 0's voice.
         EXPECT_EQ(rig.Pending().performance.common.parts[0].voiceNumber, 5);
         EXPECT_EQ(rig.Pending().performance.partVoices[0].values[76], 6);
       }},
      {"PCED voice number without a Performance", Nothing, {0xF0, 0x43, 0x10, 0x10, 0x02, 0x05, 0xF7},
       {"SysExIn: dropped (PCED parameter change without a Performance, 7 bytes, hdr=43 10 10)"}, ExpectNoEditQueued},
      // Index 4 of the effect bulk is the pan select.
      {"effect parameter pan select", [](ReceiverRig& rig) { ActivateWithPart0Voice(rig, 0); },
       {0xF0, 0x43, 0x10, 0x10, 0x7C, 0x04, 0x02, 0xF7},
       {"SysExIn: first message accepted (effect parameter change, ch=1)"},
       [](ReceiverRig& rig) {
         // Data byte 2 goes to effect index 4 only; panDirection keeping 0 shows that its
         // neighbour was not written.
         EXPECT_EQ(rig.Pending().performance.effectData.panSelect, 2);
         EXPECT_EQ(rig.Pending().performance.effectData.panDirection, 0);
       }},
      {"effect parameter without a Performance", Nothing, {0xF0, 0x43, 0x10, 0x10, 0x7C, 0x04, 0x02, 0xF7},
       {"SysExIn: dropped (effect parameter change rejected (" + kNoPerformance + "), 8 bytes, hdr=43 10 10)"},
       ExpectNoEditQueued},
      {"effect parameter off the basic channel", [](ReceiverRig& rig) { ReceiveOn(rig, 3); },
       {0xF0, 0x43, 0x10, 0x10, 0x7C, 0x04, 0x02, 0xF7},
       {"SysExIn: dropped (effect parameter change off the basic channel, 8 bytes, hdr=43 10 10)"},
       ExpectNoEditQueued},
      {"system parameter receive channel", Nothing, {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x01, 0x03, 0xF7}, {},
       [](ReceiverRig& rig) { EXPECT_EQ(rig.Setup().receiveChannel, 3); }},
      {"system parameter on another channel", [](ReceiverRig& rig) { ReceiveOn(rig, 5); },
       {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x01, 0x03, 0xF7}, {},
       [](ReceiverRig& rig) { EXPECT_EQ(rig.Setup().receiveChannel, 5); }},
      {"system parameter memory protect", Nothing, {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x08, 0x01, 0xF7}, {},
       [](ReceiverRig& rig) { EXPECT_TRUE(rig.Setup().memoryProtect); }},
      // Entry 5 := 1 x 128 + 0.
      {"program change entry without a Performance",
       [](ReceiverRig& rig) { rig.session->performance.mDormantPerformance.held = true; },
       {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x05, 0x01, 0x00, 0xF7},
       {"SysExIn: first message accepted (Program Change table entry, ch=1)"},
       [](ReceiverRig& rig) {
         // The two data bytes give 1 x 128 + 0 = 128 for entry 5. Only entry 5 is marked set, the
         // held dormant Performance's table gets the same value, and with no active Performance no
         // edit is queued.
         EXPECT_EQ(rig.session->programChangeTable.values[5], 128);
         EXPECT_TRUE(rig.session->programChangeTable.set[5]);
         EXPECT_FALSE(rig.session->programChangeTable.set[4]);
         EXPECT_EQ(rig.session->performance.mDormantPerformance.performance.programTable[5], 128);
         ExpectNoEditQueued(rig);
       }},
      {"program change entry with a Performance", [](ReceiverRig& rig) { ActivateWithPart0Voice(rig, 0); },
       {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x05, 0x01, 0x00, 0xF7},
       {"SysExIn: first message accepted (Program Change table entry, ch=1)"},
       [](ReceiverRig& rig) {
         // With an active Performance, the entry goes to both the pending Performance's table and
         // the session's table, and an edit of kind 26 is queued.
         EXPECT_EQ(rig.Pending().performance.programTable[5], 128);
         EXPECT_EQ(rig.session->programChangeTable.values[5], 128);
         ASSERT_NE(rig.session->editQueue.Peek(), nullptr);
         EXPECT_EQ(rig.session->editQueue.Peek()->edit.kind, 26);
       }},
      // Key 0 of the octave table := note 60, fine 0 = 3840.
      {"micro tuning key", [](ReceiverRig& rig) { ActivateWithPart0Voice(rig, 0); },
       {0xF0, 0x43, 0x10, 0x10, 0x7D, 0x00, 0x3C, 0x00, 0xF7},
       {"SysExIn: first message accepted (micro tuning parameter change, ch=1)"},
       [](ReceiverRig& rig) { EXPECT_EQ(rig.Pending().performance.tuning.microTuneOctave[0], 3840); }},
      {"micro tuning key without a Performance", Nothing, {0xF0, 0x43, 0x10, 0x10, 0x7E, 0x7F, 0x6C, 0x3F, 0xF7},
       {"SysExIn: dropped (micro tuning parameter change rejected (" + kNoPerformance + "), 9 bytes, hdr=43 10 10)"},
       ExpectNoEditQueued},
      {"micro tuning key off the basic channel", [](ReceiverRig& rig) { ReceiveOn(rig, 1); },
       {0xF0, 0x43, 0x10, 0x10, 0x7D, 0x00, 0x3C, 0x00, 0xF7},
       {"SysExIn: dropped (micro tuning parameter change off the basic channel, 9 bytes, hdr=43 10 10)"},
       ExpectNoEditQueued},
      {"remote switch", Nothing, {0xF0, 0x43, 0x10, 0x13, 0x44, 0x7F, 0xF7}, {}, ExpectVoiceUntouched},
  };
  // A new rig for each row keeps state such as the first-accepted line and the drop count from
  // carrying over between rows.
  for (const MessageCase& c : cases) {
    // Names the row in any failure message.
    SCOPED_TRACE(c.name);
    auto rig = std::make_unique<ReceiverRig>();
    c.prepare(*rig);
    // Created after prepare, so only lines logged for the message itself are captured.
    const LogCapture log;
    rig->In(c.message);
    EXPECT_EQ(log.Lines("SysExIn:"), c.lines);
    c.check(*rig);
    // Whatever a row does, the applying flag must be back to false afterwards.
    EXPECT_FALSE(rig->link.applying);
  }
}

// A voice write must happen while the link's applying flag is set, and the flag must hold its
// earlier value afterwards.
TEST(SysExReceiver, VoiceChangesAreAppliedWithTheApplyingFlagSetAndItIsRestoredAfterwards) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->In({0xF0, 0x43, 0x10, 0x12, 0x34, 0x05, 0xF7});
  // setsWhileNotApplying of 0 shows that the single write happened while the flag was true.
  EXPECT_EQ(rig->voice.sets, 1);
  EXPECT_EQ(rig->voice.setsWhileNotApplying, 0);
  EXPECT_FALSE(rig->link.applying);

  // A flag already set by the link stays set.
  rig->link.applying = true;
  // The flag was true before this message and is still true after it, so the receiver restores the
  // earlier value rather than always clearing it.
  rig->In({0xF0, 0x43, 0x10, 0x12, 0x34, 0x06, 0xF7});
  EXPECT_TRUE(rig->link.applying);
}

// A second accepted message of another kind (ACED) adds no line: the acceptance line is written
// once per receiver.
TEST(SysExReceiver, FirstAcceptedMessageIsLoggedOnce) {
  auto rig = std::make_unique<ReceiverRig>();
  const LogCapture log;
  rig->In({0xF0, 0x43, 0x10, 0x12, 0x34, 0x05, 0xF7});
  rig->In({0xF0, 0x43, 0x10, 0x13, 0x14, 0x03, 0xF7});
  EXPECT_EQ(log.Lines("SysExIn:"), Lines{"SysExIn: first message accepted (VCED param change, ch=1)"});
}

// 101 drops of the same foreign-maker message yield 100 "dropped" lines, and DropCount also reads
// 100.
TEST(SysExReceiver, OnlyTheFirstHundredDropsAreLogged) {
  auto rig = std::make_unique<ReceiverRig>();
  const LogCapture log;
  for (int i = 0; i < 101; ++i) rig->In({0xF0, 0x41, 0x10, 0x12, 0x00, 0x01, 0xF7});
  EXPECT_EQ(log.Lines("SysExIn: dropped").size(), 100u);
  EXPECT_EQ(rig->receiver.DropCount(), 100);
}

// With a dump job running, a message from the unit is handed to the job whole. The same message
// from the host is neither handed on, applied nor logged.
TEST(SysExReceiver, WhileADumpJobRunsTheUnitsMessagesGoToItAndTheHostsAreIgnored) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->link.dumpJobRunning = true;
  const Bytes message{0xF0, 0x43, 0x10, 0x12, 0x34, 0x05, 0xF7};
  const LogCapture log;
  // The second argument marks the sender: true for the unit, false for the host.
  rig->In(message, true);
  rig->In(message, false);
  ASSERT_EQ(rig->link.dumpJobMessages.size(), 1u);
  EXPECT_EQ(rig->link.dumpJobMessages[0], message);
  EXPECT_EQ(rig->voice.sets, 0);
  EXPECT_TRUE(log.Lines("SysExIn:").empty());
  EXPECT_FALSE(rig->link.applying);
}

// A unit message whose kind the link claims as a mode announcement is offered to the link and not
// applied to the voice.
TEST(SysExReceiver, AModeAnnouncementFromTheUnitIsNotApplied) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->link.announcesMode = true;
  const Bytes message{0xF0, 0x43, 0x10, 0x12, 0x34, 0x05, 0xF7};
  rig->In(message, true);
  // announcesMode makes OnUnitModeAnnouncement return true, so the VCED change is consumed and no
  // voice value is written.
  EXPECT_EQ(rig->link.offeredKinds, std::vector<SysExKind>{SysExKind::kVcedParam});
  EXPECT_EQ(rig->voice.sets, 0);

  // The host's messages are not offered.
  rig->In(message, false);
  EXPECT_EQ(rig->link.offeredKinds.size(), 1u);
  EXPECT_EQ(rig->voice.voice[76], 5);
}

}  // namespace
}  // namespace tarn
