// Importing TX81Z voices and performances from files: a table of files
// (".syx" streams, Standard MIDI Files, headerless bank data, broken and
// foreign files) with what each yields. Message heads, header tags and data
// bytes are typed by hand; only the checksums are summed by the helper.
#include "patch/SysExFileImport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/patch/BulkMessages.h"

namespace tarn {
namespace {

using test::Bytes;
using test::Concat;
using test::WithBadChecksum;

// Copies the characters of text into data from index at onward, without a terminator; nothing
// checks the end, so the caller sizes data to hold at + strlen(text) bytes.
void PutText(Bytes& data, size_t at, const char* text) {
  for (size_t i = 0; text[i] != '\0'; ++i) data[at + i] = static_cast<uint8_t>(text[i]);
}

// The last two arguments read as a byte count in two 7-bit bytes: 0x00 0x5D is 93, the length of
// Vced().
Bytes VcedBulk(const Bytes& vced) { return test::FixedHeadBulk(0x00, 0x03, 0x00, 0x5D, vced); }
// Here 0x20 0x00 gives 0x20 * 128 = 4096, the VMEM image size; channel defaults to 0, and the
// two-bank case passes 0x05 for the second bulk.
Bytes VmemBulk(const Bytes& vmem, uint8_t channel = 0) { return test::FixedHeadBulk(channel, 0x04, 0x20, 0x00, vmem); }
// For these tagged bulks the count covers the 10-character tag plus the data: 0x21 is 10 + 23 for
// ACED, 0x78 is 10 + 110 for PCED, and 0x13 0x0A is 19 * 128 + 10 = 2442 = 10 + 2432 for PMEM.
Bytes AcedBulk(const Bytes& aced) { return test::UniversalBulk(0x00, "LM  8976AE", 0x00, 0x21, aced); }
Bytes PcedBulk(const Bytes& pced) { return test::UniversalBulk(0x00, "LM  8976PE", 0x00, 0x78, pced); }
Bytes PmemBulk(const Bytes& pmem) { return test::UniversalBulk(0x00, "LM  8976PM", 0x13, 0x0A, pmem); }

// Voice data: OP1 (the fourth operator block) attack rate 20, OP4 (the
// first block) attack rate 40, which must be clamped to 31; release rates 7;
// algorithm 5; name "Brass 1".
Bytes Vced() {
  // Four 13-byte operator blocks fill bytes 0..51, so byte 13 * block + 3 is each block's release
  // rate and byte 39 is the start of block 3.
  Bytes vced(93, 0);
  for (int block = 0; block < 4; ++block) vced[13 * block + 3] = 7;
  vced[39] = 20;
  // 40 lies above the 31 the import allows; it is the single clamp that every case using this VCED
  // expects in clampedCount.
  vced[0] = 40;
  vced[52] = 5;
  PutText(vced, 77, "Brass 1   ");
  return vced;
}

// ACED: OP1 waveform 5 (block 3, byte 3), reverb rate 3, foot pitch 44.
Bytes Aced() {
  Bytes aced(23, 0);
  aced[18] = 5;
  aced[20] = 3;
  aced[21] = 44;
  return aced;
}

// 32 packed voices "VOICE 00".."VOICE 31"; voice i has algorithm i % 8 and
// release rates 9 (bytes 10s + 3).
Bytes VmemImage(uint8_t algorithmOffset = 0) {
  // Each voice takes a 128-byte record, 32 * 128 = 4096; inside it the packed operator blocks are
  // 10 bytes apart, byte 40 holds the algorithm and bytes 57..66 the name.
  Bytes vmem(4096, 0);
  for (int voice = 0; voice < 32; ++voice) {
    const size_t at = 128 * voice;
    for (int block = 0; block < 4; ++block) vmem[at + 10 * block + 3] = 9;
    // algorithmOffset shifts every algorithm so a second bank differs from the first: with offset
    // 3, voice 5 gets (5 + 3) % 8 = 0.
    vmem[at + 40] = static_cast<uint8_t>((voice + algorithmOffset) % 8);
    const std::string name = "VOICE " + std::string(1, static_cast<char>('0' + voice / 10)) +
                             std::string(1, static_cast<char>('0' + voice % 10)) + "  ";
    PutText(vmem, at + 57, name.c_str());
  }
  return vmem;
}

// A PCED with all parts zero (valid: no part reserves notes) but part 0
// with 2 notes on voice 133 (bytes 1, 2 = 01 05), receive channel 16.
Bytes Pced(const char* name) {
  // Parts sit 12 bytes apart, byte 0 of each holding its note count (the 9-notes case writes bytes
  // 0, 12 and 24); the name takes bytes 100..109.
  Bytes pced(110, 0);
  pced[0] = 2;
  // The voice number is split over two bytes: 0x01 * 128 + 0x05 = 133, which
  // BanksKeepTheirSlotsNamesAndImage reads back.
  pced[1] = 0x01;
  pced[2] = 0x05;
  pced[3] = 16;
  pced[5] = 127;
  PutText(pced, 100, name);
  return pced;
}

// 32 PMEM entries; the first 24 named "PF 01".."PF 24", the last 8 left
// zero (a name of zero bytes would not decode; they must not be read).
Bytes PmemImage() {
  // 32 entries of 76 bytes, 32 * 76 = 2432; each name takes bytes 66..75 of its entry.
  Bytes pmem(2432, 0);
  for (int entry = 0; entry < 24; ++entry) {
    const size_t at = 76 * entry;
    pmem[at + 0] = 1;  // part 0: one note
    // entry + 1 numbers the names from 1: entry 0 gives "PF 01" and entry 23 gives "PF 24", padded
    // with five spaces to 10 characters.
    const std::string name = "PF " + std::string(1, static_cast<char>('0' + (entry + 1) / 10)) +
                             std::string(1, static_cast<char>('0' + (entry + 1) % 10)) + "     ";
    PutText(pmem, at + 66, name.c_str());
  }
  return pmem;
}

// A format 1 Standard MIDI File: a tempo track, then one track holding the
// messages as System Exclusive events among notes with running status.
Bytes SmfWith(const std::vector<Bytes>& messages) {
  // Delta 0 note on, then delta 0x10 and a running-status note with velocity 0, so the parser must
  // follow running status before it reaches any System Exclusive event.
  Bytes track = {0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00};
  for (const Bytes& message : messages) {
    track.push_back(0x00);
    track.push_back(0xF0);
    // The F0 status byte is written on its own, so the event length counts the rest of the
    // message, F7 included: a 101-byte VCED bulk gives 100.
    const size_t count = message.size() - 1;
    // Lengths of 128 and up take a leading byte with the continuation bit and count >> 7, e.g. 130
    // becomes 0x81 0x02.
    if (count >= 128) track.push_back(static_cast<uint8_t>(0x80 | (count >> 7)));
    track.push_back(static_cast<uint8_t>(count & 0x7F));
    track.insert(track.end(), message.begin() + 1, message.end());
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // Only the low 16 bits of a chunk length are written; the two high bytes stay zero.
  const auto length = [](size_t size) {
    return Bytes{0, 0, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  };
  const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
  // MThd with length 6, format 1, two tracks and 0x01E0 = 480 ticks per quarter note.
  return Concat({{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0},
                 {'M', 'T', 'r', 'k'}, length(tempo.size()), tempo,
                 {'M', 'T', 'r', 'k'}, length(track.size()), track});
}

// Every field defaults to zero or false, so a case names only what differs and {} expects a file
// that yields nothing.
struct Expected {
  int32_t messageCount = 0;
  int32_t usedCount = 0;
  int32_t rejectedCount = 0;
  int32_t clampedCount = 0;
  size_t voices = 0;
  size_t performances = 0;
  bool hasVmem = false;
  // The test checks rawData against sourceFormat == 1, the value expected only for headerless bank
  // data.
  int32_t sourceFormat = 0;
  int32_t recordCount = 0;
};

struct ImportCase {
  const char* name;
  Bytes file;
  Expected expected;
};

std::vector<ImportCase> ImportCases() {
  const Bytes vced = VcedBulk(Vced());
  // Foreign and parameter-change messages are counted in messageCount but never used: in the mixed
  // case roland, vced, parameterChange and the PCED make 4 messages, 2 used, while the trailing 00
  // 55 makes none.
  const Bytes roland = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const Bytes parameterChange = {0xF0, 0x43, 0x10, 0x12, 0x34, 0x05, 0xF7};
  // Truncated files yield no message at all: cutting the VCED at 60 bytes loses its F7, and
  // cutting the SMF at 80 bytes ends inside the VCED event, since headers and tempo track take 41
  // bytes and the note events 7 more. Headerless data yields records with messageCount 0; 100
  // bytes is no multiple of 128 and not 2432.
  return {
      {"empty file", {}, {}},
      {"single VCED bulk (.syx)", vced, {.messageCount = 1, .usedCount = 1, .clampedCount = 1, .voices = 1}},
      {"ACED then VCED", Concat({AcedBulk(Aced()), vced}),
       {.messageCount = 2, .usedCount = 2, .clampedCount = 1, .voices = 1}},
      {"VCED bulk with bad checksum", WithBadChecksum(vced), {.messageCount = 1, .rejectedCount = 1}},
      {"VMEM bulk", VmemBulk(VmemImage()), {.messageCount = 1, .usedCount = 1, .voices = 32, .hasVmem = true}},
      {"VMEM bulk with bad checksum", WithBadChecksum(VmemBulk(VmemImage())), {.messageCount = 1, .rejectedCount = 1}},
      {"two VMEM bulks on different channels", Concat({VmemBulk(VmemImage()), VmemBulk(VmemImage(3), 0x05)}),
       {.messageCount = 2, .usedCount = 2, .voices = 64, .hasVmem = true}},
      {"PCED bulk", PcedBulk(Pced("Strings   ")), {.messageCount = 1, .usedCount = 1, .performances = 1}},
      {"PCED bulk whose parts want 9 notes", PcedBulk([] {
         Bytes pced = Pced("Too Many  ");
         // Parts 0, 1 and 2 ask for 4 + 4 + 1 = 9 notes, so the bulk is rejected even though the
         // helper gave it a correct checksum.
         pced[0] = 4;
         pced[12] = 4;
         pced[24] = 1;
         return pced;
       }()),
       {.messageCount = 1, .rejectedCount = 1}},
      {"PMEM bulk", PmemBulk(PmemImage()), {.messageCount = 1, .usedCount = 1, .performances = 24}},
      {"several messages with foreign and parameter messages between",
       Concat({roland, vced, parameterChange, PcedBulk(Pced("Strings   ")), {0x00, 0x55}}),
       {.messageCount = 4, .usedCount = 2, .clampedCount = 1, .voices = 1, .performances = 1}},
      {"no TX81Z message", Concat({roland, roland}), {.messageCount = 2}},
      {"Standard MIDI File, format 1, running status and meta events",
       SmfWith({AcedBulk(Aced()), vced, PcedBulk(Pced("Strings   "))}),
       {.messageCount = 3, .usedCount = 3, .clampedCount = 1, .voices = 1, .performances = 1}},
      {"truncated .syx file", Bytes(vced.begin(), vced.begin() + 60), {}},
      {"truncated Standard MIDI File", [&] {
         const Bytes smf = SmfWith({vced});
         return Bytes(smf.begin(), smf.begin() + 80);
       }(),
       {}},
      {"MThd shorter than 14 bytes", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, {}},
      {"headerless VMEM data", VmemImage(), {.voices = 32, .sourceFormat = 1, .recordCount = 32}},
      {"headerless VMEM data, one voice", [] {
         const Bytes vmem = VmemImage();
         // A single 128-byte record is enough: recordCount and the voice count are both 1.
         return Bytes(vmem.begin(), vmem.begin() + 128);
       }(),
       {.voices = 1, .sourceFormat = 1, .recordCount = 1}},
      {"headerless PMEM data", [] {
         Bytes pmem = PmemImage();
         // Zero names would not decode, and this case expects all 32 entries, so the last eight
         // get a readable name first.
         for (int entry = 24; entry < 32; ++entry) PutText(pmem, 76 * entry + 66, "EMPTY     ");
         return pmem;
       }(),
       {.performances = 32, .sourceFormat = 1, .recordCount = 32}},
      {"headerless data of no known size", Bytes(100, 0x20), {}},
  };
}

// Each case runs through ImportSysExFile on its own; SCOPED_TRACE tags any failure with the case
// name.
TEST(SysExFileImport, FilesYieldTheirVoicesAndPerformances) {
  for (const ImportCase& c : ImportCases()) {
    SCOPED_TRACE(c.name);
    const SysExImportResult result = ImportSysExFile(c.file.data(), c.file.size());
    const Expected& e = c.expected;
    EXPECT_EQ(result.messageCount, e.messageCount);
    EXPECT_EQ(result.usedCount, e.usedCount);
    EXPECT_EQ(result.rejectedCount, e.rejectedCount);
    EXPECT_EQ(result.clampedCount, e.clampedCount);
    EXPECT_EQ(result.voices.size(), e.voices);
    EXPECT_EQ(result.performances.size(), e.performances);
    EXPECT_EQ(result.hasVmem, e.hasVmem);
    EXPECT_EQ(result.sourceFormat, e.sourceFormat);
    EXPECT_EQ(result.rawData, e.sourceFormat == 1);
    EXPECT_EQ(result.recordCount, e.recordCount);
  }
}

const int kOp1Waveform = OperatorParamIndex(1, 1);
const int kOp1AttackRate = OperatorParamIndex(1, 9);
const int kOp4AttackRate = OperatorParamIndex(4, 9);
const int kAlgorithm = CommonParamIndex(0);
const int kReverbRate = CommonParamIndex(25);
const int kFootPitch = CommonParamIndex(12);

// An ACED bulk only fills in the VCED bulk that follows it directly: with it in front, waveform,
// reverb rate and foot pitch come from it; alone or with a PCED between they stay 0 while the
// VCED's own algorithm still arrives.
TEST(SysExFileImport, AcedCompletesOnlyTheVcedRightAfterIt) {
  const Bytes vced = VcedBulk(Vced());
  const Bytes aced = AcedBulk(Aced());
  const Bytes withAced = Concat({aced, vced});
  const Bytes alone = vced;
  const Bytes interrupted = Concat({aced, PcedBulk(Pced("Strings   ")), vced});

  const SysExImportResult a = ImportSysExFile(withAced.data(), withAced.size());
  ASSERT_EQ(a.voices.size(), 1u);
  const VoiceParams& voice = a.voices[0].voice;
  EXPECT_EQ(a.voices[0].name, "Brass 1");
  // A voice from a single VCED has slot -1, unlike bank voices, which carry 0..31.
  EXPECT_EQ(a.voices[0].slot, -1);
  EXPECT_EQ(voice.values[kOp1AttackRate], 20);
  EXPECT_EQ(voice.values[kOp4AttackRate], 31);  // 40 clamped
  EXPECT_EQ(voice.values[kAlgorithm], 5);
  EXPECT_EQ(voice.values[kOp1Waveform], 5);
  EXPECT_EQ(voice.values[kReverbRate], 3);
  EXPECT_EQ(voice.values[kFootPitch], 44);

  for (const Bytes* file : {&alone, &interrupted}) {
    const SysExImportResult b = ImportSysExFile(file->data(), file->size());
    ASSERT_EQ(b.voices.size(), 1u);
    EXPECT_EQ(b.voices[0].voice.values[kAlgorithm], 5);
    EXPECT_EQ(b.voices[0].voice.values[kOp1Waveform], 0);
    EXPECT_EQ(b.voices[0].voice.values[kReverbRate], 0);
    EXPECT_EQ(b.voices[0].voice.values[kFootPitch], 0);
  }
}

// Slots count 0..31 within each VMEM bulk and restart for the next one, and vmemImage holds the
// image of the last VMEM bulk read.
TEST(SysExFileImport, BanksKeepTheirSlotsNamesAndImage) {
  const Bytes first = VmemImage();
  const Bytes second = VmemImage(3);
  const Bytes file = Concat({VmemBulk(first), VmemBulk(second)});
  const SysExImportResult result = ImportSysExFile(file.data(), file.size());
  ASSERT_EQ(result.voices.size(), 64u);
  EXPECT_EQ(result.voices[0].name, "VOICE 00");
  EXPECT_EQ(result.voices[31].name, "VOICE 31");
  EXPECT_EQ(result.voices[31].slot, 31);
  EXPECT_EQ(result.voices[32].slot, 0);
  EXPECT_EQ(result.voices[5].voice.values[kAlgorithm], 5);
  EXPECT_EQ(result.voices[32 + 5].voice.values[kAlgorithm], 0);  // (5 + 3) % 8
  // Only the first second.size() bytes of vmemImage are compared; they match the second bank, so
  // the later bulk replaced the first.
  EXPECT_TRUE(std::equal(second.begin(), second.end(), result.vmemImage.begin()));

  const Bytes pmem = PmemBulk(PmemImage());
  const SysExImportResult performances = ImportSysExFile(pmem.data(), pmem.size());
  // The eight zero entries of PmemImage do not become performances, leaving 24, with slots 0..23.
  ASSERT_EQ(performances.performances.size(), 24u);
  EXPECT_EQ(performances.performances[0].name, "PF 01");
  EXPECT_EQ(performances.performances[23].name, "PF 24");
  EXPECT_EQ(performances.performances[23].slot, 23);
  EXPECT_EQ(performances.performances[23].common.parts[0].maxNotes, 1);

  const Bytes pced = PcedBulk(Pced("Strings   "));
  const SysExImportResult one = ImportSysExFile(pced.data(), pced.size());
  ASSERT_EQ(one.performances.size(), 1u);
  EXPECT_EQ(one.performances[0].name, "Strings");
  EXPECT_EQ(one.performances[0].slot, -1);
  EXPECT_EQ(one.performances[0].common.parts[0].voiceNumber, 133);
  EXPECT_EQ(one.performances[0].common.parts[0].receiveChannel, 16);
}

// WriteSysExSmf output must import exactly as the same messages concatenated into a .syx stream: 1
// VCED + 32 VMEM voices = 33, 24 PMEM performances, and the same bank image.
TEST(SysExFileImport, ExportedFileImportsLikeTheMessages) {
  const std::vector<Bytes> messages = {AcedBulk(Aced()), VcedBulk(Vced()), VmemBulk(VmemImage()), PmemBulk(PmemImage())};
  const Bytes syx = Concat({messages[0], messages[1], messages[2], messages[3]});
  const Bytes smf = WriteSysExSmf(messages);
  const SysExImportResult fromSyx = ImportSysExFile(syx.data(), syx.size());
  const SysExImportResult fromSmf = ImportSysExFile(smf.data(), smf.size());
  EXPECT_EQ(fromSmf.messageCount, 4);
  EXPECT_EQ(fromSmf.usedCount, 4);
  ASSERT_EQ(fromSmf.voices.size(), 33u);
  ASSERT_EQ(fromSmf.voices.size(), fromSyx.voices.size());
  for (size_t i = 0; i < fromSmf.voices.size(); ++i) {
    EXPECT_EQ(fromSmf.voices[i].voice, fromSyx.voices[i].voice);
    EXPECT_EQ(fromSmf.voices[i].name, fromSyx.voices[i].name);
  }
  // The ACED still reaches the VCED after it in the Standard MIDI File, so their adjacency
  // survives export.
  EXPECT_EQ(fromSmf.voices[0].voice.values[kOp1Waveform], 5);
  ASSERT_EQ(fromSmf.performances.size(), 24u);
  EXPECT_EQ(fromSmf.performances[9].common, fromSyx.performances[9].common);
  EXPECT_EQ(fromSmf.vmemImage, fromSyx.vmemImage);
}

// Headerless voice data gets slot -1 and messageCount 0, unlike a VMEM bulk, whose voices keep
// their slots.
TEST(SysExFileImport, HeaderlessDataNamesAndRefusals) {
  const Bytes vmem = VmemImage();
  const SysExImportResult voices = ImportSysExFile(vmem.data(), vmem.size());
  ASSERT_EQ(voices.voices.size(), 32u);
  EXPECT_EQ(voices.voices[7].name, "VOICE 07");
  EXPECT_EQ(voices.voices[7].slot, -1);
  EXPECT_EQ(voices.messageCount, 0);

  // A nonzero byte among 84..127 of a record is no voice data.
  Bytes broken = vmem;
  // Byte 128 * 3 + 100 is byte 100 of record 3; one such byte refuses all 32 records, not just
  // that one.
  broken[128 * 3 + 100] = 1;
  // usedCount set to 77 beforehand shows that a refusal leaves the result as it was.
  SysExImportResult untouched;
  untouched.usedCount = 77;
  EXPECT_FALSE(ParseRawBankData(broken.data(), broken.size(), untouched));
  EXPECT_EQ(untouched.usedCount, 77);
  // A null pointer with size 0 is refused too.
  EXPECT_FALSE(ParseRawBankData(nullptr, 0, untouched));
}

}  // namespace
}  // namespace tarn
