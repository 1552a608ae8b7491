// The System Exclusive file actions on the real plug-in object and a
// temporary library: files of the unit's own formats become library files
// with safe names, files from other makers' instruments are refused with
// nothing written, and exports read back as the unit's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "editor/actions/SysExFileActions.h"
#include "patch/PerformanceFile.h"
#include "patch/SysExFile.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/actions/TransferTestSupport.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds a voice that differs only in two attack rates: op1 gets n % 32 and op2 gets (n / 32) %
// 32. Each n from 0 to 1023 therefore gives its own voice (n = 5 gives 5 and 0, n = 33 gives 1 and
// 1), so slots and duplicates can be told apart after a round trip.
VoiceParams VoiceNumbered(int n) {
  return ReadVoiceJson(json{{"op1.attack_rate", n % 32}, {"op2.attack_rate", (n / 32) % 32}});
}

// Encodes one bank image whose slot i holds VoiceNumbered(i) under names[i]. The views point into
// the caller's strings, which stay alive for the whole encode.
std::array<uint8_t, kVmemImageSize> BankImage(const std::array<std::string, 32>& names) {
  std::array<VoiceParams, kVmemVoiceCount> voices;
  std::array<std::string_view, kVmemVoiceCount> views;
  for (int i = 0; i < 32; ++i) {
    voices[i] = VoiceNumbered(i);
    views[i] = names[i];
  }
  // Zero-initialised, so any byte the encoder leaves alone is zero rather than undefined.
  std::array<uint8_t, kVmemImageSize> image{};
  EncodeVmemImage(voices, views, image);
  return image;
}

// One-based names, so slot 0 is "VOICE 1" and lands in file "I01 VOICE 1.twv".
std::array<std::string, 32> PlainNames() {
  std::array<std::string, 32> names;
  for (int i = 0; i < 32; ++i) names[i] = "VOICE " + std::to_string(i + 1);
  return names;
}

// Joins messages back to back with nothing between them, as a .syx file stores them.
std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& messages) {
  std::vector<uint8_t> bytes;
  for (const auto& m : messages) bytes.insert(bytes.end(), m.begin(), m.end());
  return bytes;
}

// Puts the ACED message before the VCED message. This is the same order the single-voice export is
// read back in below, where messages[0] is the ACED.
std::vector<uint8_t> SingleVoice(const VoiceParams& voice, std::string_view name) {
  std::array<uint8_t, kVcedSize> vced{};
  std::array<uint8_t, kAcedSize> aced{};
  EncodeVcedAced(voice, name, vced, aced);
  return Concat({BuildAcedBulk(0, aced), BuildVcedBulk(0, vced)});
}

// Uses the error_code overload, so a folder that was never created gives an empty set instead of
// throwing. Tests rely on this to assert that nothing was written.
std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(PathToUtf8(entry.path().filename()));
  return names;
}

// The members used here without being declared (actions, temp, folders, dialogs, SendOne, Voices,
// host, page) come from PresetActionFixture.
class SysExFileActionsTest : public ::testing::Test, public PresetActionFixture {
 protected:
  SysExFileActionsTest() {
    // transfers is a member of this class, so it is already constructed when the body runs.
    // Registering both actions against it makes dumps land in the recorder instead of on a port.
    RegisterSysExFileActions(*actions, transfers);
    RegisterSysExDumpAction(*actions, transfers);
  }

  // A repeated name overwrites the earlier file; the second bank import relies on this. The stream
  // is a temporary, so it is flushed and closed before the path is returned.
  fs::path WriteSource(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path file = temp.Path() / name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
  }
  // An empty `what` leaves the action to pick the kind of data itself. The performance folder is
  // only put into the request when one is given.
  json Import(const fs::path& file, const std::string& what, const fs::path& folder,
              const fs::path& performanceFolder = {}) {
    json request = {{"operation", "importSysExFile"}, {"what", what}, {"path", PathToUtf8(file)},
                    {"folder", PathToUtf8(folder)}};
    if (!performanceFolder.empty()) request["performanceFolder"] = PathToUtf8(performanceFolder);
    return SendOne(request.dump());
  }
  fs::path Performances() const { return folders.DocumentsFolder() / "Tarnwick" / "Performances"; }

  RecordingTransfers transfers;
};

TEST_F(SysExFileActionsTest, ABankFileGivesOneFilePerSlotWithSafeNamesAndReplacesEachSlotOnTheNextImport) {
  std::array<std::string, 32> names = PlainNames();
  // The names exercise sanitising: a path separator, a reserved device name, all blanks, trailing
  // dots and a space, forbidden characters, a bare parent reference, and a reserved name with an
  // extension.
  names[1] = "../x";
  names[2] = "CON";
  names[3] = "          ";
  names[4] = "AB.. ";
  names[5] = "a:b*c?\"<|";
  names[6] = "..";
  names[7] = "nul.txt";
  const fs::path source = WriteSource("Bank A.syx", BuildVmemBulk(0, BankImage(names)));
  const fs::path folder = Voices() / "Bank A";
  fs::create_directories(folder);
  std::string error;
  // A file of the user's own sits in the folder before the import. It must survive, which is why
  // 33 files are expected rather than 32.
  ASSERT_TRUE(WriteFileAtomically(folder / "Mine.twv", "{}", error));

  const json result = Import(source, "voices", folder);
  EXPECT_EQ(result["status"], "ok") << result.dump();
  EXPECT_EQ(result["voicesWritten"], 32);
  // The source name is the file's stem, without ".syx".
  EXPECT_EQ(result["sourceName"], "Bank A");
  EXPECT_EQ(result["format"], "sysex");
  EXPECT_EQ(result["outsideLibrary"], false);
  EXPECT_EQ(result["voiceFolder"], PathToUtf8(folder));
  EXPECT_EQ(result["performanceFolder"], "");
  std::set<std::string> files = FileNames(folder);
  EXPECT_EQ(files.size(), 33u);
  // Traced: "../x" keeps its dots but loses the slash; "CON" gains an underscore; blanks and ".."
  // both become "Voice"; "AB.. " loses its trailing dots and space; each of the six forbidden
  // characters in "a:b*c?\"<|" becomes "_"; "nul.txt" becomes "nul_.txt".
  for (const char* expected :
       {"I01 VOICE 1.twv", "I02 .._x.twv", "I03 CON_.twv", "I04 Voice.twv", "I05 AB.twv", "I06 a_b_c____.twv",
        "I07 Voice.twv", "I08 nul_.txt.twv", "I32 VOICE 32.twv", "Mine.twv"}) {
    EXPECT_EQ(files.count(expected), 1u) << expected;
  }
  json document;
  // The file name is sanitised, but the document keeps the unit's raw name. Slot 1's content must
  // equal what the voice-file writer produces for VoiceNumbered(1).
  ASSERT_TRUE(ReadJsonFile(folder / "I02 .._x.twv", document, error)) << error;
  EXPECT_EQ(document["name"], "../x");
  EXPECT_EQ(document["voice"], WriteVoiceFileFromParams(plugView->VoiceParams(), VoiceNumbered(1), "../x")["voice"]);

  // Only slot 0 changes its name. The import must replace that slot's old file rather than add one
  // beside it, and must leave Mine.twv alone.
  names[0] = "RENAMED";
  const fs::path again = WriteSource("Bank A.syx", BuildVmemBulk(0, BankImage(names)));
  EXPECT_EQ(Import(again, "voices", folder)["voicesWritten"], 32);
  files = FileNames(folder);
  EXPECT_EQ(files.size(), 33u);
  EXPECT_EQ(files.count("I01 RENAMED.twv"), 1u);
  EXPECT_EQ(files.count("I01 VOICE 1.twv"), 0u);
  EXPECT_EQ(files.count("Mine.twv"), 1u);
}

TEST_F(SysExFileActionsTest, SingleVoicesGetDistinctFilesAndLeaveOtherFilesOfTheirNameAlone) {
  const fs::path folder = Voices() / "Singles";
  fs::create_directories(folder);
  std::string error;
  // A foreign file already holds the plain name BRASS.twv, so imported BRASS voices must take
  // numbered names. Its content is checked afterwards to be unchanged.
  ASSERT_TRUE(WriteFileAtomically(folder / "BRASS.twv", "{\"mine\": true}", error));
  std::vector<uint8_t> bytes = SingleVoice(VoiceNumbered(1), "BRASS");
  const std::vector<uint8_t> second = SingleVoice(VoiceNumbered(2), "BRASS");
  const std::vector<uint8_t> same = SingleVoice(VoiceNumbered(1), "BRASS");
  const std::vector<uint8_t> blank = SingleVoice(VoiceNumbered(3), "          ");
  // Order in the file: BRASS (voice 1), BRASS (voice 2), BRASS (voice 1 again, a duplicate), and a
  // blank-named voice 3.
  for (const auto* more : {&second, &same, &blank}) bytes.insert(bytes.end(), more->begin(), more->end());
  const fs::path source = WriteSource("Horns.syx", bytes);

  json result = Import(source, "voices", folder);
  EXPECT_EQ(result["voicesWritten"], 3) << result.dump();
  EXPECT_EQ(result["duplicateVoices"], 1);
  // Traced: the first two BRASS voices get "(2)" and "(3)" because BRASS.twv is taken, and the
  // duplicate is counted rather than written. The blank-named single voice takes the source file's
  // stem "Horns".
  EXPECT_EQ(FileNames(folder),
            (std::set<std::string>{"BRASS.twv", "BRASS (2).twv", "BRASS (3).twv", "Horns.twv"}));
  json mine;
  ASSERT_TRUE(ReadJsonFile(folder / "BRASS.twv", mine, error));
  EXPECT_EQ(mine, json({{"mine", true}}));

  // The same file again: the files it wrote are there already, nothing new.
  result = Import(source, "voices", folder);
  EXPECT_EQ(result["voicesWritten"], 0) << result.dump();
  EXPECT_EQ(FileNames(folder).size(), 4u);
}

// Three bare voice records with no SysEx framing. The first is repeated, and the third has the
// same name but other data.
TEST_F(SysExFileActionsTest, HeaderlessVoiceDataWritesARepeatedVoiceOnce) {
  std::array<uint8_t, kVmemVoiceSize> voice{};
  EncodeVmemVoice(VoiceNumbered(5), "PAD", voice);
  std::array<uint8_t, kVmemVoiceSize> other{};
  EncodeVmemVoice(VoiceNumbered(6), "PAD", other);
  std::vector<uint8_t> bytes(voice.begin(), voice.end());
  bytes.insert(bytes.end(), voice.begin(), voice.end());
  bytes.insert(bytes.end(), other.begin(), other.end());
  const fs::path folder = Voices() / "Raw";
  // The folder is not created beforehand, and `what` is empty, so the import has to detect the raw
  // format and make the folder itself.
  const json result = Import(WriteSource("pads.bin", bytes), "", folder);
  EXPECT_EQ(result["format"], "raw") << result.dump();
  EXPECT_EQ(result["voicesWritten"], 2);
  EXPECT_EQ(result["duplicateVoices"], 1);
  // The repeated record is written once. The second distinct PAD gets "(2)".
  EXPECT_EQ(FileNames(folder), (std::set<std::string>{"PAD.twv", "PAD (2).twv"}));
}

TEST_F(SysExFileActionsTest, PerformancesNeedTheirPartVoicesFromTheFileOrTheInternalBank) {
  PerformanceCommon common;
  common.parts[0].maxNotes = 4;
  common.parts[0].voiceNumber = 3;
  common.parts[0].outputAssign = 1;
  common.parts[1].maxNotes = 4;
  common.parts[1].voiceNumber = 40;  // a preset bank voice: never resolvable
  common.parts[2].maxNotes = 0;
  common.parts[2].voiceNumber = 50;  // silent: not counted
  std::array<uint8_t, kPmemImageSize> pmem{};
  PerformanceCommon only0 = common;
  only0.parts[1].maxNotes = 0;
  // Every entry uses `common` except entry 1 (PF02), whose part 1 is silenced. PF02 is therefore
  // the only Performance whose sounding parts all point at voice 3.
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(EncodePmemEntry(i == 1 ? only0 : common,
                                std::span<uint8_t, kPmemEntrySize>(pmem.data() + i * kPmemEntrySize, kPmemEntrySize)));
  }
  const fs::path folder = Performances() / "Unit";
  // No bank travels with this file, so no entry's part voices can be found and nothing is written.
  json result = Import(WriteSource("pmem.syx", BuildPmemBulk(0, pmem)), "performances", folder);
  EXPECT_EQ(result["status"], "ok") << result.dump();
  EXPECT_EQ(result["performancesWritten"], 0);
  EXPECT_EQ(result["unresolvedVoices"], 24 * 2 - 1);  // PF01..PF24; PF02 has one sounding part
  EXPECT_TRUE(FileNames(folder).empty());

  // With the file's own bank, the Performance of entry 2 resolves.
  const std::vector<uint8_t> withBank =
      Concat({BuildVmemBulk(0, BankImage(PlainNames())), BuildPmemBulk(0, pmem)});
  result = Import(WriteSource("both.syx", withBank), "performances", folder);
  EXPECT_EQ(result["performancesWritten"], 1) << result.dump();
  const std::set<std::string> files = FileNames(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.begin()->starts_with("PF02 ")) << *files.begin();
  Performance written;
  json document;
  std::string error;
  ASSERT_TRUE(LoadPerformanceFile(folder / *files.begin(), written, document, error)) << error;
  EXPECT_EQ(written.partVoices[0], VoiceNumbered(3));
  // Part 0's outputAssign of 1 reads back as pan -100.
  EXPECT_EQ(written.pan[0], -100);
  EXPECT_TRUE(document.contains("effects"));
}

TEST_F(SysExFileActionsTest, RefusesFilesWithNothingToImportAndWritesNothing) {
  const std::vector<uint8_t> roland = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x00, 0x00, 0x00, 0x7F, 0xF7};
  const std::vector<uint8_t> korg = {0xF0, 0x42, 0x30, 0x19, 0x4C, 0xF7};
  PerformanceCommon common;
  std::array<uint8_t, kPcedSize> pced{};
  ASSERT_TRUE(EncodePced(common, pced));
  std::vector<uint8_t> badChecksum = BuildVmemBulk(0, BankImage(PlainNames()));
  // Flips the lowest bit of the byte just before the closing 0xF7, which the import must report as
  // a failed checksum.
  badChecksum[badChecksum.size() - 2] ^= 0x01;
  std::array<uint8_t, kPmemEntrySize> entry{};
  ASSERT_TRUE(EncodePmemEntry(common, entry));
  struct Case {
    std::vector<uint8_t> bytes;
    const char* what;
    const char* message;
  };
  // Each case is read with the stated `what`. The message text is compared exactly, including the
  // count of messages found.
  const Case cases[] = {
      {Concat({roland, korg}), "", "No TX81Z voice or Performance dumps were found in the file (2 SysEx messages)"},
      {{}, "", "No SysEx messages were found in the file (Tarnwick reads .syx / .mid SysEx dumps and headerless "
               "TX81Z bank data)"},
      {{0x4D, 0x54, 0x68, 0x64, 1, 2}, "voices",
       "No SysEx messages were found in the file (Tarnwick reads .syx / .mid SysEx dumps and headerless TX81Z bank "
       "data)"},
      {badChecksum, "", "The TX81Z data in the file failed its checksum"},
      {BuildPcedBulk(0, pced), "voices", "No TX81Z voice dumps (VCED / ACED / VMEM) were found in the file"},
      {SingleVoice(VoiceNumbered(1), "X"), "performances",
       "No TX81Z Performance dumps (PCED / PMEM) were found in the file"},
      {std::vector<uint8_t>(entry.begin(), entry.end()), "voices",
       "The file holds headerless TX81Z Performance data, not voices"},
  };
  // This folder is never created. Every refusal must come before any folder is made or chosen.
  const fs::path folder = temp.Path() / "never";
  for (const Case& c : cases) {
    const json result = Import(WriteSource("in.syx", c.bytes), c.what, folder);
    EXPECT_EQ(result["status"], "error") << c.message;
    EXPECT_EQ(result["message"], c.message);
  }
  EXPECT_FALSE(fs::exists(folder));
  // No dialog was shown, so the errors are found before the import asks where to write.
  EXPECT_TRUE(dialogs.shown.empty()) << "no folder was asked for";
}

// A file far larger than any collection of dumps is refused unread with the
// reader's words, for the import and for the dump to the unit; nothing is
// written or sent. A bank at its start does not matter.
TEST_F(SysExFileActionsTest, AFileFarLargerThanAnyDumpIsRefusedUnread) {
  const fs::path source = WriteSource("Huge.syx", BuildVmemBulk(0, BankImage(PlainNames())));
  // Zero bytes pad the file to one byte over the limit. The valid bank at its start must not
  // change the outcome.
  fs::resize_file(source, kMaxSysExFileBytes + 1);
  const std::string message = "Failed to read file: " + PathToUtf8(source) + " (" +
                              std::to_string(kMaxSysExFileBytes + 1) + " bytes, more than the " +
                              std::to_string(kMaxSysExFileBytes) + " it may hold)";
  const fs::path folder = Voices() / "Huge";
  fs::create_directories(folder);
  const json imported = Import(source, "voices", folder);
  EXPECT_EQ(imported["status"], "error");
  EXPECT_EQ(imported["message"], message);
  EXPECT_TRUE(FileNames(folder).empty());
  // The dump action uses the same reader, so it refuses with the same message and starts no
  // transfer.
  const json dumped = SendOne(json{{"operation", "dumpSysExFileToHardware"}, {"path", PathToUtf8(source)}}.dump());
  EXPECT_EQ(dumped["status"], "error");
  EXPECT_EQ(dumped["message"], message);
  EXPECT_EQ(transfers.transfers, 0);

  // At the limit the bank is read.
  fs::resize_file(source, kMaxSysExFileBytes);
  // At exactly the limit the file is read. The trailing zero padding does not keep the 32 voices
  // from being written.
  EXPECT_EQ(Import(source, "voices", folder)["status"], "ok");
  EXPECT_EQ(FileNames(folder).size(), 32u);
}

TEST_F(SysExFileActionsTest, ACancelledDialogWritesNothing) {
  const fs::path source = WriteSource("bank.syx", BuildVmemBulk(0, BankImage(PlainNames())));
  // With no path and no queued answer, the open dialog is cancelled, and so is the whole import.
  EXPECT_EQ(SendOne(json{{"operation", "importSysExFile"}}.dump())["status"], "cancelled");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, platform::FakeFileDialogs::Kind::kOpen);
  dialogs.shown.clear();
  // The first answer picks the source. The second, empty answer cancels the folder dialog, whose
  // title names the source's stem.
  dialogs.answers.push_back(source);
  dialogs.answers.push_back(std::nullopt);
  EXPECT_EQ(SendOne(json{{"operation", "importSysExFile"}, {"what", "voices"}}.dump())["status"], "cancelled");
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].request.title, "Choose the folder for the voices from \"bank\"");
  EXPECT_EQ(FileNames(Voices()).size(), 0u);
}

TEST_F(SysExFileActionsTest, DumpToTheUnitSendsTheFileAsItIsWithMemoryProtectOffFirstForMemoryBulks) {
  const std::vector<uint8_t> roland = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0xF7};
  const std::vector<uint8_t> vmem = BuildVmemBulk(0, BankImage(PlainNames()));
  const fs::path source = WriteSource("mixed.syx", Concat({roland, vmem}));
  const json request = {{"operation", "dumpSysExFileToHardware"}, {"path", PathToUtf8(source)}};
  // Send yields no immediate answer. The result appears in transfers.result once the recorded
  // transfer completes.
  EXPECT_TRUE(Send(request.dump()).empty()) << "the answer leaves when the transfer completes";
  ASSERT_EQ(transfers.sent.size(), 3u);
  // System parameter 8 (memory protect) := 0 on the link's channel 3.
  EXPECT_EQ(transfers.sent[0], (std::vector<uint8_t>{0xF0, 0x43, 0x12, 0x10, 0x7B, 0x08, 0x00, 0xF7}));
  // The file's own messages follow in file order, the non-unit one included, unchanged.
  EXPECT_EQ(transfers.sent[1], roland);
  EXPECT_EQ(transfers.sent[2], vmem);
  EXPECT_EQ(transfers.result, json({{"operation", "dumpSysExFileToHardware"}, {"status", "ok"}, {"transport", "port"},
                                    {"portName", "TX81Z OUT"}, {"sourceName", "mixed"}, {"memoryProtectOff", true},
                                    {"memoryProtectUnknown", true}}));

  // A standard MIDI file holding only an edit-buffer voice message. transfers.sent now reads 1,
  // after holding 3, so it keeps only the latest transfer's messages.
  std::array<uint8_t, kVcedSize> vced{};
  std::array<uint8_t, kAcedSize> aced{};
  EncodeVcedAced(VoiceParams(), "X", vced, aced);
  const fs::path voice = WriteSource("voice.mid", WriteSysExSmf({BuildVcedBulk(0, vced)}));
  Send(json{{"operation", "dumpSysExFileToHardware"}, {"path", PathToUtf8(voice)}}.dump());
  ASSERT_EQ(transfers.sent.size(), 1u) << "an edit-buffer voice needs no memory protect change";
  EXPECT_EQ(transfers.result["memoryProtectOff"], false);

  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Files with messages only for other instruments, or with no SysEx at all, are refused.
  const Case refused[] = {
      {Concat({roland, roland}), "The file holds 2 SysEx message(s), but none for a TX81Z"},
      {{0x90, 0x40, 0x40}, "No SysEx messages were found in the file"},
  };
  for (const Case& c : refused) {
    const json result =
        SendOne(json{{"operation", "dumpSysExFileToHardware"}, {"path", PathToUtf8(WriteSource("x.syx", c.bytes))}}
                    .dump());
    EXPECT_EQ(result["message"], c.message);
  }
  // While the recorder reports busy the dump is refused. The count stays at the two dumps that
  // went through.
  transfers.busy = true;
  EXPECT_EQ(SendOne(request.dump())["message"], "A transfer to the TX81Z is still in progress");
  EXPECT_EQ(transfers.transfers, 2);
}

TEST_F(SysExFileActionsTest, BankExportWritesOneBulkOfLibraryAndInitVoices) {
  const fs::path bankFile = Voices() / "Banks" / "Mine";
  json voice = json::parse(BuiltinInitVoiceText());
  voice["name"] = "Lead";
  voice["voice"]["op1.attack_rate"] = 7;
  std::string error;
  ASSERT_TRUE(WriteJsonFile(Voices() / "Leads" / "Lead One.twv", voice, error));
  voice.erase("name");
  ASSERT_TRUE(WriteJsonFile(Voices() / "Leads" / "Unnamed Lead.twv", voice, error));

  // Slots are given as library paths, an empty string, a bare number and a builtin name. Only the
  // two library files count as voices; every other slot, including slots past the list, is filled
  // with the Init voice.
  const json request = {{"operation", "exportVoiceBankFile"},
                        {"slots", {"", "Leads/Lead One.twv", 5, "builtin:init", "Leads/Unnamed Lead.twv"}},
                        {"path", PathToUtf8(bankFile)}};
  const json result = SendOne(request.dump());
  EXPECT_EQ(result["status"], "ok") << result.dump();
  EXPECT_EQ(result["voices"], 2);
  EXPECT_EQ(result["what"], "bank");
  EXPECT_EQ(result["sysexMessages"], 1);
  // The path had no extension, so ".mid" is added.
  const fs::path written = Voices() / "Banks" / "Mine.mid";
  EXPECT_EQ(result["filePath"], PathToUtf8(written));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(written, bytes, error)) << error;
  const SysExBytesList messages = SplitImportBytes(bytes.data(), bytes.size());
  ASSERT_EQ(messages.size(), 1u);
  // 4104 = 6 header bytes + 32 slots × 128 bytes + 2 closing bytes.
  ASSERT_EQ(messages[0].size(), 4104u);
  // The name sits at bytes 57 to 66 of a slot's 128-byte record, after the 6-byte header.
  auto name = [&](int slot) { return std::string(messages[0].begin() + 6 + slot * 128 + 57, messages[0].begin() + 6 + slot * 128 + 67); };
  EXPECT_EQ(name(0), "Init      ");
  EXPECT_EQ(name(1), "Lead      ");
  EXPECT_EQ(name(2), "Init      ");
  // The file stem "Unnamed Lead" stands in for the missing name and is cut to ten characters.
  EXPECT_EQ(name(4), "UnnamedLea");  // blanks go before letters
  EXPECT_EQ(name(31), "Init      ");

  const json missing = {{"operation", "exportVoiceBankFile"},
                        {"slots", {"", "", "", "", "Leads/Gone.twv"}},
                        {"path", PathToUtf8(Voices() / "Banks" / "Other.mid")}};
  const json refused = SendOne(missing.dump());
  EXPECT_EQ(refused["status"], "error");
  // The error is prefixed with the one-based slot, I05, and no file is written.
  EXPECT_TRUE(refused["message"].get<std::string>().starts_with("I05 Failed to open file: ")) << refused.dump();
  EXPECT_FALSE(fs::exists(Voices() / "Banks" / "Other.mid"));
  // A path leaving the library is refused and reported against slot I01.
  const json escape = {{"operation", "exportVoiceBankFile"}, {"slots", {"../../x.twv"}}};
  EXPECT_EQ(SendOne(escape.dump())["message"], "I01 Invalid voice path: ../../x.twv");

  const json empty = {{"operation", "exportVoiceBankFile"}, {"slots", json::array()}};
  // With no slots and no path, the save dialog is answered. The chosen ".MID" extension is kept as
  // is, with nothing appended.
  dialogs.answers.push_back(temp.Path() / "Chosen.MID");
  const json chosen = SendOne(empty.dump());
  EXPECT_EQ(chosen["voices"], 0) << chosen.dump();
  EXPECT_TRUE(dialogs.shown.back().request.proposedName.starts_with("TX81Z Bank"));
  EXPECT_EQ(chosen["filePath"], PathToUtf8(temp.Path() / "Chosen.MID")) << "its own extension, in any case, stays";
}

TEST_F(SysExFileActionsTest, ExportsTheSingleVoiceOrTheDormantPerformanceAsTheUnitsMessages) {
  dialogs.answers.push_back(temp.Path() / "single");
  json result = SendOne(json{{"operation", "exportSysExFile"}, {"name", "Bell"}}.dump());
  EXPECT_EQ(result["sysexMessages"], 3) << result.dump();
  EXPECT_EQ(result["what"], "voice");
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ReadFileBytes(temp.Path() / "single.mid", bytes, error)) << error;
  SysExBytesList messages = SplitImportBytes(bytes.data(), bytes.size());
  ASSERT_EQ(messages.size(), 3u);
  // The single-voice export holds three messages: ACED, VCED, and a short closing message checked
  // byte for byte.
  EXPECT_EQ(messages[0].size(), 41u);   // ACED: 23 bytes of data
  EXPECT_EQ(messages[1].size(), 101u);  // VCED
  // The VCED name sits at data bytes 77 to 86, padded with blanks to ten characters.
  EXPECT_EQ(std::string(messages[1].begin() + 6 + 77, messages[1].begin() + 6 + 87), "Bell      ");
  EXPECT_EQ(messages[2], (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0x12, 0x5D, 0x0F, 0xF7}));

  EXPECT_EQ(SendOne(json{{"operation", "exportSysExFile"}, {"what", "performance"}}.dump())["message"],
            "No Performance is loaded");
  Performance dormant;
  dormant.common.parts[0].maxNotes = 8;
  // The recorder supplies the dormant Performance and its library path. The dialog proposes the
  // path's stem.
  transfers.performance = dormant;
  transfers.performancePath = "Splits/Wide Split.twp";
  dialogs.answers.push_back(temp.Path() / "perf");
  result = SendOne(json{{"operation", "exportSysExFile"}, {"what", "performance"}}.dump());
  EXPECT_EQ(result["sysexMessages"], 2) << result.dump();
  EXPECT_TRUE(dialogs.shown.back().request.proposedName.starts_with("Wide Split"));
  ASSERT_TRUE(ReadFileBytes(temp.Path() / "perf.mid", bytes, error)) << error;
  messages = SplitImportBytes(bytes.data(), bytes.size());
  ASSERT_EQ(messages.size(), 2u);
  // A Performance export is one 4104-byte PMEM bulk followed by the PCED.
  EXPECT_EQ(messages[0].size(), 4104u);
  EXPECT_EQ(messages[1].size(), 128u);  // PCED: 110 bytes of data

  EXPECT_EQ(SendOne(json{{"operation", "exportSysExFile"}, {"what", "table"}}.dump())["message"],
            "Unknown export target");
}

// The plug-in object answers the page's file actions itself: its own
// internal voice memory and Performances are what they read.
TEST_F(SysExFileActionsTest, ThePluginObjectImportsAndExportsThroughItsOwnActions) {
  Tarnwick& plug = host->Plug();
  const fs::path source = WriteSource("Unit bank.syx", BuildVmemBulk(0, BankImage(PlainNames())));
  const fs::path folder = Voices() / "Unit bank";
  page.messages.clear();
  plug.HandlePresetAction(json{{"operation", "importSysExFile"}, {"what", "voices"}, {"path", PathToUtf8(source)},
                               {"folder", PathToUtf8(folder)}}
                              .dump());
  // The answer arrives on the page under tag 203, and a second message under tag 204 follows it.
  ASSERT_EQ(page.Tagged(203).size(), 1u);
  EXPECT_EQ(page.Tagged(203)[0]["voicesWritten"], 32);
  EXPECT_EQ(page.Tagged(204).size(), 1u) << "the library follows";

  // The Single plays, so the dormant Init SINGLE is the Performance exported.
  dialogs.answers.push_back(temp.Path() / "perf.mid");
  page.messages.clear();
  plug.HandlePresetAction(json{{"operation", "exportSysExFile"}, {"what", "performance"}}.dump());
  ASSERT_EQ(page.Tagged(203).size(), 1u);
  EXPECT_EQ(page.Tagged(203)[0]["sysexMessages"], 2) << page.Tagged(203)[0].dump();
  EXPECT_TRUE(dialogs.shown.back().request.proposedName.starts_with("Init SINGLE"));
  EXPECT_TRUE(fs::exists(temp.Path() / "perf.mid"));
}

}  // namespace
}  // namespace tarn::test
