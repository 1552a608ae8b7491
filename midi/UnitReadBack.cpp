#include "midi/UnitReadBack.h"

#include <algorithm>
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

bool SameVoiceBank(const uint8_t* sent, const uint8_t* copy) {
  for (std::size_t slot = 0; slot < kVmemVoiceCount; ++slot) {
    const uint8_t* a = sent + slot * kVmemVoiceSize;
    const uint8_t* b = copy + slot * kVmemVoiceSize;
    VoiceParams voiceA;
    VoiceParams voiceB;
    const bool decoded = DecodeVmemVoice(a, kVmemVoiceSize, voiceA) && DecodeVmemVoice(b, kVmemVoiceSize, voiceB);
    if (!decoded) {
      if (!std::equal(a, a + kVmemVoiceSize, b)) return false;
      continue;
    }
    const bool sameName = std::equal(a + kVmemNameOffset, a + kVmemNameOffset + kTx81zNameLength, b + kVmemNameOffset);
    if (!(voiceA == voiceB) || !sameName) return false;
  }
  return true;
}

bool SamePerformanceMemory(const uint8_t* sent, const uint8_t* copy) {
  for (std::size_t entry = 0; entry < kPmemEntryCount; ++entry) {
    const uint8_t* a = sent + entry * kPmemEntrySize;
    const uint8_t* b = copy + entry * kPmemEntrySize;
    PerformanceCommon commonA;
    PerformanceCommon commonB;
    const bool decoded = DecodePmemEntry(a, kPmemEntrySize, commonA) && DecodePmemEntry(b, kPmemEntrySize, commonB);
    if (decoded ? !(commonA == commonB) : !std::equal(a, a + kPmemEntrySize, b)) return false;
  }
  return true;
}

bool SamePced(const uint8_t* sent, const uint8_t* copy) {
  PerformanceCommon a;
  PerformanceCommon b;
  if (DecodePced(sent, kPcedSize, a) && DecodePced(copy, kPcedSize, b)) return a == b;
  return std::equal(sent, sent + kPcedSize, copy);
}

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
  check.answerBytes = kind == SysExKind::kVmemBulk ? kVmemBulkBytes : UniversalBulkBytes(size);
  auto sent = std::make_shared<std::vector<uint8_t>>(sentData, sentData + size);
  check.holdsWhatWasSent = [kind, sent](const uint8_t* copy) {
    switch (kind) {
      case SysExKind::kVmemBulk: return SameVoiceBank(sent->data(), copy);
      case SysExKind::kPmemBulk: return SamePerformanceMemory(sent->data(), copy);
      case SysExKind::kPcedBulk: return SamePced(sent->data(), copy);
      default: return std::equal(sent->begin(), sent->end(), copy);
    }
  };
  check.resend = std::move(resend);
  check.notStored = "The TX81Z did not store " + what + " it was sent" + consequence +
                    (guarded ? " Check that its Memory Protect can be switched off (SYS setup), then try again."
                             : " Try again.");
  check.notAnswered = "The TX81Z did not send back " + what +
                      ", so what it stored could not be checked. Check the MIDI IN / OUT selection and that "
                      "Exclusive is on in the unit's SYS setup.";
  return check;
}

}  // namespace tarn
