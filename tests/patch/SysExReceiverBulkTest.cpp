// The receiver's bulks: Memory Protect and checksums, the PCED bulk with its
// voices, echo and replies, voice bulks onto the Single voice, the tables,
// the memories, the system setup and the channel probe's answer.
#include "patch/SysExReceiver.h"

#include <gtest/gtest.h>

#include <limits>

#include <string_view>

#include "patch/Tx81zMessages.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zTablePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "tests/patch/SysExReceiverTestSupport.h"

namespace tarn {
namespace {

using test::Bytes;
using test::LogCapture;
using test::ReceiverRig;
using Lines = std::vector<std::string>;

// EncodeVcedAced fills both buffers; only the VCED half is sent, as a bulk on channel 0.
Bytes VcedBulk(const VoiceParams& voice, std::string_view name) {
  std::array<std::uint8_t, kVcedSize> vced{};
  std::array<std::uint8_t, kAcedSize> aced{};
  EncodeVcedAced(voice, name, vced, aced);
  return BuildVcedBulk(0, vced);
}

// The name is empty and the VCED half is discarded; only the ACED bulk is built.
Bytes AcedBulk(const VoiceParams& voice) {
  std::array<std::uint8_t, kVcedSize> vced{};
  std::array<std::uint8_t, kAcedSize> aced{};
  EncodeVcedAced(voice, "", vced, aced);
  return BuildAcedBulk(0, aced);
}

// An encode failure fails the test, but a bulk is still built from whatever pced holds.
Bytes PcedBulk(const PerformanceCommon& common) {
  std::array<std::uint8_t, kPcedSize> pced{};
  EXPECT_TRUE(EncodePced(common, pced));
  return BuildPcedBulk(0, pced);
}

// Every one of the 32 voices is named "VOICE".
Bytes VmemBulk(const std::array<VoiceParams, kVmemVoiceCount>& voices) {
  std::array<std::string_view, kVmemVoiceCount> names{};
  names.fill("VOICE");
  std::array<std::uint8_t, kVmemImageSize> image{};
  EncodeVmemImage(voices, names, image);
  return BuildVmemBulk(0, image);
}

// An all-zero image; the receiver keeps it but decodes none of its 32 entries (see
// PmemBulkIsStoredRawWithItsUndecodableEntries).
Bytes PmemBulk() {
  const std::array<std::uint8_t, kPmemImageSize> image{};
  return BuildPmemBulk(0, image);
}

Bytes EffectBulk(const EffectData& effect) {
  std::array<std::uint8_t, kEffectBlockSize> data{};
  EffectDataToSysEx(effect, data);
  return BuildUniversalBulk(0, kEffectHeader, data);
}

// Every key at the same note, fine 0.
Bytes OctaveBulk(std::uint8_t note) {
  std::vector<std::uint8_t> data;
  // Two bytes per key, note then fine, for each of kMicroTuneOctaveSize keys.
  for (int key = 0; key < kMicroTuneOctaveSize; ++key) data.insert(data.end(), {note, 0});
  return BuildUniversalBulk(0, kMicroTuneOctaveHeader, data);
}

Bytes FullBulk() {
  std::vector<std::uint8_t> data;
  // Note 60, fine 32 on every key; the receiver stores note * 64 + fine, 60 * 64 + 32 = 3872.
  for (int key = 0; key < kMicroTuneFullSize; ++key) data.insert(data.end(), {60, 32});
  return BuildUniversalBulk(0, kMicroTuneFullHeader, data);
}

// Master tune 0 (byte 0 = 64), receive channel, program change mode,
// exclusive (byte 7) and memory protect (byte 8).
Bytes SetupBulk(int channel, std::uint8_t receive, std::uint8_t mode, std::uint8_t exclusive, std::uint8_t protect,
                std::uint8_t masterTune = 64) {
  // Master tune is stored offset by 64, so the probe tests' 70 reads as MASTER TUNE +6.
  std::array<std::uint8_t, kSystemSetupSize> data{};
  data[0] = masterTune;
  data[1] = receive;
  data[3] = mode;
  data[7] = exclusive;
  data[8] = protect;
  return BuildUniversalBulk(channel, kSystemSetupHeader, data);
}

Bytes ProgramTableBulk(int offset) {
  std::array<std::uint8_t, kProgramTableSize> values{};
  // Values wrap at 184: with offset 3, entry 0 holds 3 and entry 127 holds 130.
  for (int i = 0; i < kProgramTableSize; ++i) values[i] = static_cast<std::uint8_t>((i + offset) % 184);
  std::array<std::uint8_t, kProgramTableDataSize> data{};
  EncodeProgramTable(values, data);
  return BuildUniversalBulk(0, kProgramTableHeader, data);
}

Bytes WithBadChecksum(Bytes message) {
  // Flips the low bit of the byte before F7, the checksum, leaving the frame and length alone.
  message[message.size() - 2] ^= 0x01;
  return message;
}

// Only part 0 gets notes and a voice number; every other part keeps its defaults.
PerformanceCommon OnePartCommon(int voiceNumber, int maxNotes = 4) {
  PerformanceCommon common;
  common.parts[0].maxNotes = static_cast<uint8_t>(maxNotes);
  common.parts[0].voiceNumber = static_cast<uint8_t>(voiceNumber);
  return common;
}

VoiceParams VoiceWithAlgorithm(int algorithm) {
  VoiceParams voice;
  voice.values[CommonParamIndex(0)] = algorithm;
  return voice;
}

struct BulkCase {
  const char* name;
  Bytes message;
  std::string dropLine;  // empty: applied
};

// Of the ten bulks, the first six are refused under Memory Protect, each with one drop line naming
// kind, size and header bytes; VCED, ACED, PCED and the program change table pass.
std::vector<BulkCase> ProtectedBulkCases() {
  std::array<VoiceParams, kVmemVoiceCount> voices{};
  return {
      {"VMEM", VmemBulk(voices), "SysExIn: dropped (VMEM bulk refused: Memory Protect is on, 4104 bytes, hdr=43 00 04)"},
      {"PMEM", PmemBulk(), "SysExIn: dropped (PMEM bulk refused: Memory Protect is on, 2450 bytes, hdr=43 00 7E)"},
      {"effect", EffectBulk(EffectData()),
       "SysExIn: dropped (effect bulk refused: Memory Protect is on, 73 bytes, hdr=43 00 7E)"},
      {"micro tuning octave", OctaveBulk(60),
       "SysExIn: dropped (micro tuning bulk refused: Memory Protect is on, 42 bytes, hdr=43 00 7E)"},
      {"micro tuning full", FullBulk(),
       "SysExIn: dropped (micro tuning bulk refused: Memory Protect is on, 274 bytes, hdr=43 00 7E)"},
      {"system setup", SetupBulk(0, 3, 0, 1, 0),
       "SysExIn: dropped (system setup bulk refused: Memory Protect is on, 45 bytes, hdr=43 00 7E)"},
      {"VCED", VcedBulk(VoiceWithAlgorithm(3), "VOICE"), ""},
      {"ACED", AcedBulk(VoiceParams()), ""},
      {"PCED", PcedBulk(OnePartCommon(0)), ""},
      {"program change table", ProgramTableBulk(1), ""},
  };
}

TEST(SysExReceiverBulk, MemoryProtectRefusesMemoryTableAndSetupBulksButNotEditBuffersAndProgramTable) {
  for (const BulkCase& c : ProtectedBulkCases()) {
    SCOPED_TRACE(c.name);
    // A fresh rig per case, so nothing from one bulk carries over to the next.
    auto rig = std::make_unique<ReceiverRig>();
    rig->Setup().memoryProtect = true;
    rig->session->unit.mVmemBank.present = true;
    const LogCapture log;
    rig->In(c.message);
    const Lines dropped = log.Lines("SysExIn: dropped");
    if (c.dropLine.empty()) {
      EXPECT_TRUE(dropped.empty());
      // A bulk that passes is also logged as the first accepted message.
      EXPECT_FALSE(log.Lines("SysExIn: first message accepted").empty());
    } else {
      EXPECT_EQ(dropped, Lines{c.dropLine});
    }
  }
}

// Each bad checksum yields exactly one SysExIn line and leaves voice, setup, both banks, the
// pending Performance, the program table and the publish generation as they were; the PCED's line
// reads "Invalid PCED bulk" rather than a checksum mismatch.
TEST(SysExReceiverBulk, ABadChecksumDropsEveryBulkAndChangesNothing) {
  std::array<VoiceParams, kVmemVoiceCount> voices{};
  const BulkCase cases[] = {
      {"VCED", WithBadChecksum(VcedBulk(VoiceWithAlgorithm(3), "VOICE")),
       "SysExIn: dropped (VCED bulk checksum mismatch, 101 bytes, hdr=43 00 03)"},
      {"ACED", WithBadChecksum(AcedBulk(VoiceParams())),
       "SysExIn: dropped (ACED bulk checksum mismatch, 41 bytes, hdr=43 00 7E)"},
      {"PCED", WithBadChecksum(PcedBulk(OnePartCommon(0))), "SysExIn: dropped (Invalid PCED bulk, 128 bytes, hdr=43 00 7E)"},
      {"VMEM", WithBadChecksum(VmemBulk(voices)), "SysExIn: dropped (VMEM bulk checksum mismatch, 4104 bytes, hdr=43 00 04)"},
      {"PMEM", WithBadChecksum(PmemBulk()), "SysExIn: dropped (PMEM checksum mismatch, 2450 bytes, hdr=43 00 7E)"},
      {"effect", WithBadChecksum(EffectBulk(EffectData())),
       "SysExIn: dropped (effect bulk checksum mismatch, 73 bytes, hdr=43 00 7E)"},
      {"octave", WithBadChecksum(OctaveBulk(60)),
       "SysExIn: dropped (micro tuning bulk checksum mismatch, 42 bytes, hdr=43 00 7E)"},
      {"full", WithBadChecksum(FullBulk()),
       "SysExIn: dropped (micro tuning bulk checksum mismatch, 274 bytes, hdr=43 00 7E)"},
      {"setup", WithBadChecksum(SetupBulk(0, 3, 0, 1, 0)),
       "SysExIn: dropped (system setup bulk checksum mismatch, 45 bytes, hdr=43 00 7E)"},
      {"program change table", WithBadChecksum(ProgramTableBulk(1)),
       "SysExIn: dropped (Program Change table checksum mismatch, 274 bytes, hdr=43 00 7E)"},
  };
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = std::make_unique<ReceiverRig>();
    const LogCapture log;
    rig->In(c.message);
    // Exactly one SysExIn line: a dropped bulk is never logged as the first accepted message.
    EXPECT_EQ(log.Lines("SysExIn:"), Lines{c.dropLine});
    EXPECT_EQ(rig->voice.sets, 0);
    EXPECT_EQ(rig->Setup(), SystemSetup());
    EXPECT_FALSE(rig->session->unit.mVmemBank.present);
    EXPECT_FALSE(rig->session->unit.mPmemBank.present);
    EXPECT_FALSE(rig->Pending().active);
    EXPECT_EQ(rig->session->programChangeTable, ProgramChangeTable());
    EXPECT_EQ(rig->session->performance.mPublishGeneration.load(), 0u);
  }
}

// A sounding part on voice number 32 refuses the whole bulk, sends an error result for
// requestHardwareDump to the editor, and leaves nothing pending or published.
TEST(SysExReceiverBulk, PcedBulkNamingAVoiceThatIsNotHereIsRefusedAndTheEditorIsTold) {
  auto rig = std::make_unique<ReceiverRig>();
  const LogCapture log;
  rig->In(PcedBulk(OnePartCommon(32)));  // A01: a preset voice
  EXPECT_EQ(log.Lines("SysExIn:"),
            Lines{"SysExIn: dropped (PCED references unavailable voices (ROM is not bundled), 128 bytes, hdr=43 00 7E)"});
  EXPECT_EQ(rig->editor.results,
            std::vector<std::string>{"requestHardwareDump|error|Performance references unavailable voices. Use the "
                                     "current Performance import from your TX81Z to retrieve them."});
  EXPECT_FALSE(rig->Pending().active);
  EXPECT_EQ(rig->session->performance.mPublishGeneration.load(), 0u);
}

// Without an active Performance the PCED replaces everything: the dormant one is dropped, path and
// dirty flag cleared, the live snapshot counts as the Performance, all parameters are resent and
// the result is published with the pending generation.
TEST(SysExReceiverBulk, PcedBulkWithoutAPerformanceReplacesItWholeAndSwitchesToPerformanceMode) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->session->performance.mDormantPerformance.held = true;
  rig->session->performance.mPerformancePath = "Strings.twp";
  rig->session->performance.mPerformanceDirty = true;
  // The silent part may name a voice that is not here: it plays the default voice.
  PerformanceCommon common = OnePartCommon(32, 0);
  // Part 0 has no notes yet names voice 32, so unlike the refused case it does not block the bulk
  // and plays VoiceParams(); part 1 takes bank voice 7, algorithm 6.
  common.parts[1].maxNotes = 2;
  common.parts[1].voiceNumber = 7;
  rig->session->unit.mVmemBank.present = true;
  rig->session->unit.mVmemBank.voices[7] = VoiceWithAlgorithm(6);

  const LogCapture log;
  rig->In(PcedBulk(common));
  EXPECT_EQ(log.Lines("SysExIn:"),
            (Lines{"SysExIn: PCED bulk applied (name='TARN PERF ', replaces the Performance, 0 unreceived I-bank "
                   "voice(s) play Init)",
                   "SysExIn: first message accepted (PCED bulk, ch=1)"}));
  const PerformanceUiState& ui = rig->session->performance;
  EXPECT_TRUE(ui.mPendingPerformance.active);
  EXPECT_TRUE(ui.mUiPerformanceActive);
  EXPECT_EQ(ui.mPendingPerformance.performance.common, common);
  EXPECT_EQ(ui.mPendingPerformance.performance.partVoices[0], VoiceParams());
  EXPECT_EQ(ui.mPendingPerformance.performance.partVoices[1], VoiceWithAlgorithm(6));
  EXPECT_FALSE(ui.mDormantPerformance.held);
  EXPECT_TRUE(ui.mPerformancePath.empty());
  EXPECT_FALSE(ui.mPerformanceDirty);
  EXPECT_TRUE(rig->session->effects.mLiveSnapshotIsPerformance);
  EXPECT_TRUE(rig->session->resendAllParams.load());

  // handoff.Take hands over what was published; it must be enabled and carry the same generation
  // as mPendingGeneration.
  const PublishedPerformance* published = rig->session->handoff.Take();
  ASSERT_NE(published, nullptr);
  EXPECT_TRUE(published->enabled);
  EXPECT_EQ(published->generation, ui.mPendingGeneration);
  EXPECT_EQ(published->performance.common, common);
}

// When the PCED edits the loaded Performance, a part whose voice number stays 40 keeps its voice
// and source path, the Performance path stays, and the change sets the dirty flag.
TEST(SysExReceiverBulk, PcedBulkOnTheLoadedPerformanceKeepsThePartsWhoseVoiceNumberStays) {
  auto rig = std::make_unique<ReceiverRig>();
  Performance loaded = test::OnePartPerformance();
  loaded.common.parts[0].voiceNumber = 40;
  loaded.partVoices[0] = VoiceWithAlgorithm(5);
  SetPartSourcePath(loaded.sources[0].path, "Bass/Deep Bass.twv");
  rig->session->Activate(loaded);
  rig->session->performance.mPerformancePath = "Live.twp";

  PerformanceCommon edited = loaded.common;
  edited.parts[0].volume = 80;
  const LogCapture log;
  rig->In(PcedBulk(edited));
  const PerformanceUiState& ui = rig->session->performance;
  EXPECT_EQ(ui.mPendingPerformance.performance.partVoices[0], VoiceWithAlgorithm(5));
  EXPECT_EQ(PartSourcePath(ui.mPendingPerformance.performance.sources[0]), "Bass/Deep Bass.twv");
  EXPECT_EQ(ui.mPendingPerformance.performance.common.parts[0].volume, 80);
  EXPECT_TRUE(ui.mPerformanceDirty);
  EXPECT_EQ(ui.mPerformancePath, "Live.twp");

  // The same bulk again changes nothing and leaves the dirty flag alone.
  rig->session->performance.mPerformanceDirty = false;
  rig->In(PcedBulk(edited));
  EXPECT_FALSE(ui.mPerformanceDirty);
  EXPECT_EQ(log.Lines("SysExIn: PCED bulk applied"),
            (Lines{"SysExIn: PCED bulk applied (name='TARN PERF ', edits the loaded Performance, 0 unreceived I-bank "
                   "voice(s) play Init)",
                   "SysExIn: PCED bulk applied (name='TARN PERF ', no change, 0 unreceived I-bank voice(s) play Init)"}));

  // An awaited reply replaces the Performance whole, voices included.
  rig->link.pcedReplyAwaited = true;
  rig->session->unit.mVmemBank.present = true;
  edited.parts[0].maxNotes = 0;
  edited.parts[1].maxNotes = 4;
  // true routes the bulk as from the link's input; part 0 now holds VoiceParams() instead of the
  // kept algorithm-5 voice, and the path is cleared.
  rig->In(PcedBulk(edited), true);
  EXPECT_EQ(ui.mPendingPerformance.performance.partVoices[0], VoiceParams());
  EXPECT_TRUE(ui.mPerformancePath.empty());
}

// The echo is recognised by matching lastSentPced while echoWindowOpen is set; from the link's
// input it is dropped and the window closes, while the same bytes from the host are applied and
// the window stays open.
TEST(SysExReceiverBulk, PcedEchoOfTheLinksOwnTransferIsIgnoredFromTheUnitOnly) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->session->unit.mVmemBank.present = true;
  const PerformanceCommon common = OnePartCommon(3);
  ASSERT_TRUE(EncodePced(common, rig->link.lastSentPced));
  rig->link.echoWindowOpen = true;

  const LogCapture log;
  rig->In(PcedBulk(common), true);
  EXPECT_EQ(log.Lines("SysExIn:"), Lines{"SysExIn: Performance transfer PCED echo ignored (plugin state preserved)"});
  EXPECT_FALSE(rig->link.echoWindowOpen);
  EXPECT_FALSE(rig->Pending().active);

  rig->link.echoWindowOpen = true;
  rig->In(PcedBulk(common), false);
  EXPECT_TRUE(rig->Pending().active);
  EXPECT_TRUE(rig->link.echoWindowOpen);
}

// The bank is stored and voice 5, the selected number, is loaded into the Single voice with every
// parameter set, one 0.04 fade and one all-notes-off; the pending "vmem" dump completes,
// sendBulkKinds records one kVmemBulk and Performance state is pushed.
TEST(SysExReceiverBulk, VmemBulkFillsTheBankAndReloadsTheSelectedSingleVoice) {
  std::array<VoiceParams, kVmemVoiceCount> voices{};
  voices[5] = VoiceWithAlgorithm(4);
  const Bytes bulk = VmemBulk(voices);

  auto rig = std::make_unique<ReceiverRig>();
  rig->session->unit.mSelectedSingleVoiceNumber = 5;
  rig->link.pendingDump = "vmem";
  const LogCapture log;
  rig->In(bulk, true);
  EXPECT_EQ(log.Lines("SysExIn:"),
            (Lines{"SysExIn: first message accepted (VMEM internal bank storage, ch=1)",
                   "SysExIn: VMEM stored (0 out-of-range values clamped); edit buffer reloaded from the selected number"}));
  EXPECT_TRUE(rig->session->unit.mVmemBank.present);
  EXPECT_EQ(rig->voice.voice[CommonParamIndex(0)], 4);
  EXPECT_EQ(rig->voice.sets, kVoiceParamCount);
  EXPECT_EQ(rig->voice.fades, std::vector<double>{0.04});
  EXPECT_EQ(rig->voice.allNotesOff, 1);
  EXPECT_EQ(rig->link.completedImports, std::vector<std::string>{"vmem"});
  EXPECT_EQ(rig->link.sendBulkKinds, std::vector<SysExKind>{SysExKind::kVmemBulk});
  EXPECT_TRUE(rig->session->pushPerformanceState.load());

  // With no selected number and no pending dump the bank is stored, but the Single voice gets no
  // parameter and no import completes.
  auto unselected = std::make_unique<ReceiverRig>();
  const LogCapture log2;
  unselected->In(bulk);
  EXPECT_EQ(log2.Lines("SysExIn: VMEM stored"),
            Lines{"SysExIn: VMEM stored (0 out-of-range values clamped); edit buffer unchanged (no selected number)"});
  EXPECT_EQ(unselected->voice.sets, 0);
  EXPECT_TRUE(unselected->link.completedImports.empty());
}

TEST(SysExReceiverBulk, AcedBulkIsKeptByTheNextVcedBulkOnly) {
  auto rig = std::make_unique<ReceiverRig>();
  VoiceParams withAced;
  withAced.values[OperatorParamIndex(1, 1)] = 6;  // OP1 waveform
  withAced.values[CommonParamIndex(25)] = 2;      // reverb rate
  // Sent before the capture starts, so its lines are not in the expected log.
  rig->In({0xF0, 0x43, 0x10, 0x12, 0x5D, 0x00, 0xF7});  // every operator off

  const LogCapture log;
  rig->In(AcedBulk(withAced));
  // The ACED applies to the Single voice at once (waveform 6) and is held for the next VCED.
  EXPECT_TRUE(rig->receiver.AcedReceived());
  EXPECT_EQ(rig->voice.voice[OperatorParamIndex(1, 1)], 6);
  rig->In(VcedBulk(VoiceWithAlgorithm(3), "BRASS"));
  EXPECT_EQ(rig->voice.voice[OperatorParamIndex(1, 1)], 6);
  EXPECT_EQ(rig->voice.voice[CommonParamIndex(25)], 2);
  EXPECT_EQ(rig->voice.voice[CommonParamIndex(0)], 3);
  EXPECT_EQ(rig->voice.voice[OperatorParamIndex(1, 0)], 1);  // operators back on
  // The VCED consumed it; with AcedReceived false again, the next VCED sets waveform and reverb
  // rate back to 0.
  EXPECT_FALSE(rig->receiver.AcedReceived());

  rig->In(VcedBulk(VoiceWithAlgorithm(2), "BRASS"));
  EXPECT_EQ(rig->voice.voice[OperatorParamIndex(1, 1)], 0);
  EXPECT_EQ(rig->voice.voice[CommonParamIndex(25)], 0);
  EXPECT_EQ(log.Lines("SysExIn:"), (Lines{"SysExIn: ACED bulk applied",
                                          "SysExIn: VCED bulk applied (name='BRASS     ', acedKept=1)",
                                          "SysExIn: VCED bulk applied (name='BRASS     ', acedKept=0)"}));
  // One fade per bulk, three in all, but only two all-notes-off calls.
  EXPECT_EQ(rig->voice.fades, (std::vector<double>{0.04, 0.04, 0.04}));
  EXPECT_EQ(rig->voice.allNotesOff, 2);
}

// With an active Performance the table goes into the pending one, bumps mPendingGeneration by one
// and sets the dirty flag; with only a dormant Performance it goes into the dormant one and the
// session's table, and nothing is published.
TEST(SysExReceiverBulk, ProgramChangeTableBulkReachesTheActiveOrTheDormantPerformance) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->session->Activate(test::OnePartPerformance());
  const uint64_t before = rig->session->performance.mPendingGeneration;
  rig->In(ProgramTableBulk(3));
  const PerformanceUiState& ui = rig->session->performance;
  EXPECT_EQ(ui.mPendingPerformance.performance.programTable[0], 3);
  // Entry 127 holds (127 + 3) % 184 = 130.
  EXPECT_EQ(ui.mPendingPerformance.performance.programTable[127], 130);
  EXPECT_EQ(ui.mPendingGeneration, before + 1);
  EXPECT_TRUE(ui.mPerformanceDirty);

  auto dormant = std::make_unique<ReceiverRig>();
  dormant->session->performance.mDormantPerformance.held = true;
  dormant->In(ProgramTableBulk(3));
  EXPECT_EQ(dormant->session->performance.mDormantPerformance.performance.programTable[1], 4);
  EXPECT_TRUE(dormant->session->programChangeTable.set[127]);
  EXPECT_EQ(dormant->session->programChangeTable.values[127], 130);
  EXPECT_EQ(dormant->session->performance.mPublishGeneration.load(), 0u);
}

// Entries marked set in the session table (entry 5, value 170) are copied; every other entry gets
// its own index, so 4 holds 4 and 127 holds 127; Performance state is pushed afterwards.
TEST(SysExReceiverBulk, ReceivedProgramTableFillsUnsetEntriesWithTheirOwnNumber) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->session->performance.mDormantPerformance.held = true;
  rig->session->performance.mDormantPerformance.performance.programTable.fill(0);
  rig->session->programChangeTable.values[5] = 170;
  rig->session->programChangeTable.set[5] = true;
  {
    // ApplyReceivedProgramTable is called with stateMutex held.
    const std::lock_guard<std::mutex> lock(rig->session->stateMutex);
    rig->receiver.ApplyReceivedProgramTable();
  }
  const auto& table = rig->session->performance.mDormantPerformance.performance.programTable;
  EXPECT_EQ(table[5], 170);
  EXPECT_EQ(table[4], 4);
  EXPECT_EQ(table[127], 127);
  EXPECT_TRUE(rig->session->pushPerformanceState.load());
}

// The first effect bulk, with no Performance, is dropped; after Activate the same bulk lands in
// the pending Performance and in what handoff.Take returns.
TEST(SysExReceiverBulk, EffectBulkNeedsAPerformance) {
  EffectData effect;
  effect.delayTime = 90;
  effect.panSelect = 3;

  auto rig = std::make_unique<ReceiverRig>();
  const LogCapture log;
  rig->In(EffectBulk(effect));
  EXPECT_EQ(log.Lines("SysExIn:"), Lines{"SysExIn: dropped (effect bulk without a Performance, 73 bytes, hdr=43 00 7E)"});

  rig->session->Activate(test::OnePartPerformance());
  rig->In(EffectBulk(effect));
  EXPECT_EQ(rig->Pending().performance.effectData, effect);
  const PublishedPerformance* published = rig->session->handoff.Take();
  ASSERT_NE(published, nullptr);
  EXPECT_EQ(published->performance.effectData, effect);
}

TEST(SysExReceiverBulk, MicroTuningBulksLoadCheckedTables) {
  auto rig = std::make_unique<ReceiverRig>();
  const LogCapture log;
  rig->In(OctaveBulk(12));  // below the lowest note, 13
  EXPECT_EQ(log.Lines("SysExIn:"),
            Lines{"SysExIn: dropped (micro tuning bulk contains invalid data, 42 bytes, hdr=43 00 7E)"});

  // Without a Performance the pending one takes the table but nothing is published.
  rig->In(FullBulk());
  EXPECT_TRUE(rig->Pending().performance.tuning.fullValid);
  EXPECT_EQ(rig->Pending().performance.tuning.microTuneFull[127], 60 * 64 + 32);
  EXPECT_EQ(rig->session->performance.mPublishGeneration.load(), 0u);

  rig->session->Activate(test::OnePartPerformance());
  rig->In(OctaveBulk(61));
  EXPECT_TRUE(rig->Pending().performance.tuning.octaveValid);
  // Note 61 with fine 0 gives 61 * 64 = 3904; mPublishGeneration reaches 2 after Activate and this
  // bulk.
  EXPECT_EQ(rig->Pending().performance.tuning.microTuneOctave[11], 61 * 64);
  EXPECT_EQ(rig->session->performance.mPublishGeneration.load(), 2u);
}

// Fields land only from a bulk on the receive channel and only where in range: 3, 2, 1, 1 set
// receive channel, program change mode, Memory Protect and exclusive.
TEST(SysExReceiverBulk, SystemSetupBulkSetsTheFieldsInRangeOnTheReceiveChannel) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->In(SetupBulk(0, 3, 2, 1, 1));
  EXPECT_EQ(rig->Setup(), (SystemSetup{3, 2, true, true}));

  rig->Setup().memoryProtect = false;
  // The receive channel is now 3, so this bulk is read, but 17, 3, 2 and 2 are all out of range
  // and every field keeps its value, Memory Protect the false set just before.
  rig->In(SetupBulk(3, 17, 3, 2, 2));  // every field out of range
  EXPECT_EQ(rig->Setup(), (SystemSetup{3, 2, false, true}));

  const LogCapture log;
  // Channel 5 is not the receive channel 3: the setup stays and nothing is logged.
  rig->In(SetupBulk(5, 7, 1, 1, 1));  // another channel
  EXPECT_EQ(rig->Setup(), (SystemSetup{3, 2, false, true}));
  EXPECT_TRUE(log.Lines("SysExIn:").empty());
}

// All 32 zero entries are undecodable yet kept; the bank is marked present and sendBulkKinds
// records one kPmemBulk.
TEST(SysExReceiverBulk, PmemBulkIsStoredRawWithItsUndecodableEntries) {
  auto rig = std::make_unique<ReceiverRig>();
  const LogCapture log;
  rig->In(PmemBulk());
  EXPECT_EQ(log.Lines("SysExIn:"),
            (Lines{"SysExIn: PMEM stored raw (32 invalid slots preserved, unavailable for playback)",
                   "SysExIn: first message accepted (PMEM bank storage, ch=1)"}));
  EXPECT_TRUE(rig->session->unit.mPmemBank.present);
  EXPECT_EQ(rig->link.sendBulkKinds, std::vector<SysExKind>{SysExKind::kPmemBulk});
}

// An answer on the link's input while the probe runs teaches the link channel 2 (logged one-based
// as 3), sends master tune once for the pending SYS tune, ensures Single mode and batch size 0,
// and records the unit's Memory Protect and MASTER TUNE 70 - 64 = +6, leaving the emulated setup
// at {16, 0, false, false}.
TEST(SysExReceiverBulk, ChannelProbeAnswerTeachesTheLinkTheUnitsChannelAndSetup) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->link.probeRunning = true;
  rig->link.pendingSysTune = true;
  rig->Setup().exclusive = false;  // the emulated setup does not apply to the answer

  const LogCapture log;
  rig->In(SetupBulk(2, 2, 0, 1, 1, 70), true);
  EXPECT_FALSE(rig->link.probeRunning);
  EXPECT_EQ(rig->link.learnedChannel, 2);
  EXPECT_EQ(rig->link.masterTuneSends, std::vector<std::string>{"link opened (forced)"});
  EXPECT_EQ(rig->link.ensuredModes, std::vector<UnitMode>{UnitMode::kSingle});
  EXPECT_EQ(rig->link.ensuredBatchSizes, std::vector<int>{0});
  EXPECT_TRUE(rig->link.unitMemoryProtect);
  EXPECT_EQ(rig->link.unitMasterTune, 6);
  EXPECT_EQ(rig->Setup(), (SystemSetup{16, 0, false, false}));
  EXPECT_EQ(log.Lines("HardwareLink:"),
            (Lines{"HardwareLink: the TX81Z answers on basic receive channel 3 (learned from the unit's SYS setup)",
                   "HardwareLink: the unit's Memory Protect is on, MASTER TUNE +6"}));

  // An omni answer from the host after the reply deadline is an ordinary bulk.
  rig->link.probeRunning = true;
  rig->link.probeDeadlineMs = 0;
  rig->Setup().exclusive = true;
  // With the deadline at 0 the host's bulk no longer counts as the answer: the probe keeps running
  // and the bulk sets programChangeMode 1 like any setup bulk.
  rig->In(SetupBulk(0, 16, 1, 1, 0), false);
  EXPECT_TRUE(rig->link.probeRunning);
  EXPECT_EQ(rig->Setup().programChangeMode, 1);
}

// With the link's input open only a bulk from it answers the probe; learnedChannel -1 shows
// nothing was learned from the host's copy. Once the input is closed, a host bulk before the max
// deadline answers, teaching channel 4.
TEST(SysExReceiverBulk, WhileTheLinksInputIsOpenTheProbeAnswerComesOnlyFromIt) {
  auto rig = std::make_unique<ReceiverRig>();
  rig->link.probeRunning = true;
  rig->link.probeDeadlineMs = std::numeric_limits<int64_t>::max();
  rig->link.inputPortOpen = true;
  // The host's copy (a merged input, another unit) is an ordinary bulk.
  rig->In(SetupBulk(2, 2, 0, 1, 1, 70), false);
  EXPECT_TRUE(rig->link.probeRunning);
  EXPECT_EQ(rig->link.learnedChannel, -1);
  // The link's own input answers.
  rig->In(SetupBulk(2, 2, 0, 1, 1, 70), true);
  EXPECT_FALSE(rig->link.probeRunning);
  EXPECT_EQ(rig->link.learnedChannel, 2);
  // With the input closed the host's copy before the deadline is the answer.
  rig->link.probeRunning = true;
  rig->link.inputPortOpen = false;
  rig->In(SetupBulk(4, 4, 0, 1, 1, 70), false);
  EXPECT_FALSE(rig->link.probeRunning);
  EXPECT_EQ(rig->link.learnedChannel, 4);
}

}  // namespace
}  // namespace tarn
