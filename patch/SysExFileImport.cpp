/*
 * Turns the bytes of a file into imported TX81Z voices and performances. ImportSysExFile splits
 * the file into System Exclusive messages and hands them to ParseSysExMessages, and tries
 * ParseRawBankData only when no message is found. ParseSysExMessages classifies each message,
 * counts a supported bulk with a bad checksum as rejected, and passes the rest to one Take helper
 * per bulk kind. Each helper appends to the shared SysExImportResult and raises its counters. A
 * good ACED bulk is held for exactly one message, so that it can complete a VCED bulk that comes
 * right after it.
 */
#include "patch/SysExFileImport.h"

#include <algorithm>
#include <optional>

#include "patch/SysExClassifier.h"
#include "patch/Tx81zBulkData.h"
#include "patch/Tx81zNames.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {

namespace {

// Only the first kPmemEntriesImported entries of a PMEM bulk are decoded; their slots count from
// 0.
constexpr size_t kPmemEntriesImported = 24;  // PF01..PF24; the unit leaves the rest unused

// Never rejects. The ACED data held from the message just before is passed when there is any, and
// null otherwise, so DecodeVcedAced fills the ACED part itself. The voice gets no slot, and its
// clamp count is added to the result's total.
void TakeVcedBulk(const SysExMessageInfo& info, const std::optional<std::array<uint8_t, kAcedSize>>& pendingAced,
                  SysExImportResult& result) {
  ImportedVoice imported;
  int clamps = 0;
  DecodeVcedAced(info.data, pendingAced ? pendingAced->data() : nullptr, imported.voice, &clamps);
  imported.name = PrintableName(info.data + kVcedNameOffset, kTx81zNameLength);
  imported.slot = -1;
  result.clampedCount += clamps;
  result.voices.push_back(std::move(imported));
  ++result.usedCount;
}

// Records are decoded into a local vector and appended only after every one decodes, so a failing
// record returns having raised only rejectedCount.
void TakeVmemBulk(const SysExMessageInfo& info, SysExImportResult& result) {
  // All 32 voices or none: a bank with one broken record is not half taken.
  std::vector<ImportedVoice> voices(kVmemVoiceCount);
  int totalClamps = 0;
  for (size_t slot = 0; slot < kVmemVoiceCount; ++slot) {
    const uint8_t* record = info.data + slot * kVmemVoiceSize;
    int clamps = 0;
    if (!DecodeVmemVoice(record, kVmemVoiceSize, voices[slot].voice, &clamps)) {
      ++result.rejectedCount;
      return;
    }
    voices[slot].name = PrintableName(record + kVmemNameOffset, kTx81zNameLength);
    voices[slot].slot = static_cast<int32_t>(slot);
    totalClamps += clamps;
  }
  for (ImportedVoice& voice : voices) result.voices.push_back(std::move(voice));
  result.clampedCount += totalClamps;
  // vmemImage keeps only the last VMEM bulk taken; an earlier one is overwritten here.
  std::copy(info.data, info.data + kVmemImageSize, result.vmemImage.begin());
  result.hasVmem = true;
  ++result.usedCount;
}

// The name characters are read as bytes through the same PrintableName filter that voice names
// use.
std::string PerformanceName(const PerformanceCommon& common) {
  return PrintableName(reinterpret_cast<const uint8_t*>(common.name.data()), common.name.size());
}

// A PCED bulk that does not decode counts as rejected; otherwise one performance without a slot is
// added.
void TakePcedBulk(const SysExMessageInfo& info, SysExImportResult& result) {
  ImportedPerformance imported;
  if (!DecodePced(info.data, kPcedSize, imported.common)) {
    ++result.rejectedCount;
    return;
  }
  imported.name = PerformanceName(imported.common);
  imported.slot = -1;
  result.performances.push_back(std::move(imported));
  ++result.usedCount;
}

// The same all-or-nothing rule as for VMEM: entries join the result only when every one of them
// decodes, and each keeps its index as its slot. Unlike VMEM, no image of the bank is kept.
void TakePmemBulk(const SysExMessageInfo& info, SysExImportResult& result) {
  std::vector<ImportedPerformance> performances(kPmemEntriesImported);
  for (size_t slot = 0; slot < kPmemEntriesImported; ++slot) {
    ImportedPerformance& imported = performances[slot];
    if (!DecodePmemEntry(info.data + slot * kPmemEntrySize, kPmemEntrySize, imported.common)) {
      ++result.rejectedCount;
      return;
    }
    imported.name = PerformanceName(imported.common);
    imported.slot = static_cast<int32_t>(slot);
  }
  for (ImportedPerformance& performance : performances) result.performances.push_back(std::move(performance));
  ++result.usedCount;
}

}  // namespace

// Headerless data is tried only when the split finds no message at all, so a file holding even one
// unrelated message never reaches ParseRawBankData. A failed raw parse returns the default result,
// with every count at zero.
SysExImportResult ImportSysExFile(const uint8_t* bytes, size_t length) {
  const SysExBytesList messages = SplitImportBytes(bytes, length);
  if (!messages.empty()) return ParseSysExMessages(messages);
  SysExImportResult result;
  ParseRawBankData(bytes, length, result);
  return result;
}

SysExImportResult ParseSysExMessages(const SysExBytesList& messages) {
  SysExImportResult result;
  // An ACED bulk completes only the VCED bulk that follows it directly.
  std::optional<std::array<uint8_t, kAcedSize>> pendingAced;
  // Counted before classification, so messageCount includes messages that are then ignored.
  for (const SysExBytes& message : messages) {
    ++result.messageCount;
    const SysExMessageInfo info = ClassifySysEx(message.data(), message.size());
    // nextAced starts empty for every message, so any message other than a good ACED bulk clears
    // pendingAced. For example, the sequence ACED, then an unrelated message, then VCED decodes
    // the VCED without the ACED data.
    std::optional<std::array<uint8_t, kAcedSize>> nextAced;
    switch (info.kind) {
      case SysExKind::kAcedBulk:
        if (!info.checksumOk) {
          ++result.rejectedCount;
          break;
        }
        // Only an ACED bulk with a good checksum is kept; it counts as used even when no VCED
        // follows it.
        nextAced.emplace();
        std::copy(info.data, info.data + kAcedSize, nextAced->begin());
        ++result.usedCount;
        break;
      case SysExKind::kVcedBulk:
        if (!info.checksumOk) {
          ++result.rejectedCount;
          break;
        }
        TakeVcedBulk(info, pendingAced, result);
        break;
      case SysExKind::kVmemBulk:
        if (!info.checksumOk) {
          ++result.rejectedCount;
          break;
        }
        TakeVmemBulk(info, result);
        break;
      case SysExKind::kPcedBulk:
        if (!info.checksumOk) {
          ++result.rejectedCount;
          break;
        }
        TakePcedBulk(info, result);
        break;
      case SysExKind::kPmemBulk:
        if (!info.checksumOk) {
          ++result.rejectedCount;
          break;
        }
        TakePmemBulk(info, result);
        break;
      default:
        break;  // not a voice or performance dump: looked at, not taken
    }
    // Assigned only after the switch, so the VCED case above still sees the ACED data of the
    // previous message.
    pendingAced = nextAced;
  }
  return result;
}

bool ParseRawBankData(const uint8_t* bytes, size_t length, SysExImportResult& result) {
  if (bytes == nullptr || length == 0) return false;
  // Decoding fills a separate result, so a failure leaves the caller's result as it was.
  SysExImportResult raw;
  raw.sourceFormat = kImportSourceRawBank;
  raw.rawData = true;
  // A whole PMEM image (2432 bytes) is also 19 VMEM records long; it counts
  // as voices only when it passes the stricter voice checks.
  if (!DecodeVmemBulkData(bytes, length, raw) && !DecodePmemBulkData(bytes, length, raw)) return false;
  result = std::move(raw);
  return true;
}

}  // namespace tarn
