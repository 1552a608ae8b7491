/*
 * Builds the check that asks a TX81Z for its copy of a bulk it was just sent, and judges that
 * copy. DataSize and Request give each supported kind its data length and its request message; a
 * kind whose size is zero cannot be read back. ReadBackCheck keeps its own copy of the sent bytes
 * inside the holdsWhatWasSent closure. That closure compares voice banks, performance memory and
 * the PCED buffer entry by entry after decoding, and every other kind byte for byte. The messages
 * for a copy that differs and for one that never comes are also composed here.
 */
#include "midi/UnitReadBack.h"

#include <algorithm>
#include <array>
#include <memory>

#include "patch/Performance.h"
#include "patch/Tx81zFormats.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zTablePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceParams.h"

namespace tarn {
namespace {

// Each of count entries of size bytes the same once decoded (decode gives
// false when it cannot), or byte for byte where either does not decode.
template <typename Decoded, typename Decode>
bool SameEntries(const uint8_t* sent, const uint8_t* copy, std::size_t count, std::size_t size, Decode decode) {
  // Entry i starts at i * size in both buffers: with a size of 10, entry 3 covers bytes 30..39. A
  // count of zero gives true.
  for (std::size_t entry = 0; entry < count; ++entry) {
    const uint8_t* a = sent + entry * size;
    const uint8_t* b = copy + entry * size;
    Decoded decodedA{};
    Decoded decodedB{};
    // The copy is decoded only when the sent entry decodes. If either fails, the entry's raw bytes
    // must match exactly, so an entry that cannot be decoded is still checked.
    const bool decoded = decode(a, decodedA) && decode(b, decodedB);
    // The first entry that differs ends the walk with false.
    if (decoded ? !(decodedA == decodedB) : !std::equal(a, a + size, b)) return false;
  }
  return true;
}

// A voice of the bank as the unit holds it: its parameters and its name.
struct BankVoice {
  VoiceParams voice;
  // The name is kept beside the parameters, so a copy with the right parameters but another name
  // counts as different.
  std::array<uint8_t, kTx81zNameLength> name{};
  bool operator==(const BankVoice&) const = default;
};

bool SameVoiceBank(const uint8_t* sent, const uint8_t* copy) {
  // The name bytes are taken whether or not the voice decodes; only the decode result decides
  // whether the entry is compared decoded.
  return SameEntries<BankVoice>(sent, copy, kVmemVoiceCount, kVmemVoiceSize, [](const uint8_t* bytes, BankVoice& out) {
    std::copy_n(bytes + kVmemNameOffset, kTx81zNameLength, out.name.begin());
    return DecodeVmemVoice(bytes, kVmemVoiceSize, out.voice);
  });
}

bool SamePerformanceMemory(const uint8_t* sent, const uint8_t* copy) {
  return SameEntries<PerformanceCommon>(sent, copy, kPmemEntryCount, kPmemEntrySize,
                                        [](const uint8_t* bytes, PerformanceCommon& out) {
                                          return DecodePmemEntry(bytes, kPmemEntrySize, out);
                                        });
}

bool SamePced(const uint8_t* sent, const uint8_t* copy) {
  // The edit buffer is treated as a single entry of kPcedSize bytes.
  return SameEntries<PerformanceCommon>(sent, copy, 1, kPcedSize, [](const uint8_t* bytes, PerformanceCommon& out) {
    return DecodePced(bytes, kPcedSize, out);
  });
}

// Zero for every other kind: CanReadBack then says no, and Request gives an empty message for it.
std::size_t DataSize(SysExKind kind) {
  switch (kind) {
    case SysExKind::kVmemBulk: return kVmemImageSize;
    case SysExKind::kPmemBulk: return kPmemImageSize;
    case SysExKind::kPcedBulk: return kPcedSize;
    case SysExKind::kProgramTableBulk: return kProgramTableDataSize;
    case SysExKind::kEffectBulk: return kEffectBlockSize;
    case SysExKind::kMicroTuneOctaveBulk: return kMicroTuneOctaveDataSize;
    case SysExKind::kMicroTuneFullBulk: return kMicroTuneFullDataSize;
    default: return 0;
  }
}

// The two micro-tuning kinds share one builder; its flag is true only for the full-keyboard table.
std::vector<uint8_t> Request(SysExKind kind, int channel) {
  switch (kind) {
    case SysExKind::kVmemBulk: return BuildVmemRequest(channel);
    case SysExKind::kPmemBulk: return BuildPmemRequest(channel);
    case SysExKind::kPcedBulk: return BuildUniversalRequest(channel, kPcedHeader);
    case SysExKind::kProgramTableBulk: return BuildProgramTableRequest(channel);
    case SysExKind::kEffectBulk: return BuildEffectRequest(channel);
    case SysExKind::kMicroTuneOctaveBulk: return BuildMicroTuneRequest(channel, false);
    case SysExKind::kMicroTuneFullBulk: return BuildMicroTuneRequest(channel, true);
    default: return {};
  }
}

}  // namespace

// Rests only on DataSize, so a kind added there also needs a case in Request, or its check would
// send an empty request.
bool CanReadBack(SysExKind kind) { return DataSize(kind) > 0; }

std::string ReadBackName(SysExKind kind) {
  switch (kind) {
    case SysExKind::kVmemBulk: return "the internal voice bank";
    case SysExKind::kPmemBulk: return "the performance memory";
    case SysExKind::kPcedBulk: return "the Performance edit buffer";
    case SysExKind::kProgramTableBulk: return "the program change table";
    case SysExKind::kEffectBulk: return "the effect settings";
    case SysExKind::kMicroTuneOctaveBulk: return "the octave micro-tuning table";
    case SysExKind::kMicroTuneFullBulk: return "the full-keyboard micro-tuning table";
    default: return "the data";
  }
}

// sentData must hold at least DataSize(kind) bytes, because that many are copied from it.
TransferCheck ReadBackCheck(SysExKind kind, int channel, const uint8_t* sentData, std::size_t afterMessage,
                            std::vector<std::size_t> resend, const std::string& consequence) {
  const std::string what = ReadBackName(kind);
  // The memories Memory Protect guards; the edit buffer and the program
  // change table are taken whatever it says.
  const bool guarded = kind != SysExKind::kPcedBulk && kind != SysExKind::kProgramTableBulk;
  TransferCheck check;
  check.afterMessage = afterMessage;
  check.request = Request(kind, channel);
  check.answerKind = kind;
  const std::size_t size = DataSize(kind);
  // The voice bank's answer has the fixed length kVmemBulkBytes; every other answer's length is
  // derived from its data size.
  check.answerBytes = kind == SysExKind::kVmemBulk ? kVmemBulkBytes : UniversalBulkBytes(size);
  // The copy is shared by the closure, so the check stays valid after the caller's buffer is gone,
  // and copies of the check share one buffer.
  auto sent = std::make_shared<std::vector<uint8_t>>(sentData, sentData + size);
  check.holdsWhatWasSent = [kind, sent](const uint8_t* copy) {
    switch (kind) {
      case SysExKind::kVmemBulk: return SameVoiceBank(sent->data(), copy);
      case SysExKind::kPmemBulk: return SamePerformanceMemory(sent->data(), copy);
      case SysExKind::kPcedBulk: return SamePced(sent->data(), copy);
      // The copy passed in must hold at least DataSize(kind) bytes, because that many are
      // compared.
      default: return std::equal(sent->begin(), sent->end(), copy);
    }
  };
  check.resend = std::move(resend);
  // For kPmemBulk with consequence ".", this reads "The TX81Z did not store the performance memory
  // it was sent. Check that its Memory Protect can be switched off (SYS setup), then try again."
  check.notStored = "The TX81Z did not store " + what + " it was sent" + consequence +
                    (guarded ? " Check that its Memory Protect can be switched off (SYS setup), then try again."
                             : " Try again.");
  // Unlike notStored, this message does not use consequence.
  check.notAnswered = "The TX81Z did not send back " + what +
                      ", so what it stored could not be checked. Check the MIDI IN / OUT selection and that "
                      "Exclusive is on in the unit's SYS setup.";
  return check;
}

}  // namespace tarn
