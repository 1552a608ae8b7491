/*
 * Checks a headerless run of VMEM voices or PMEM entries record by record, and hands the decoded
 * list to the import result only when every record passes. Each record is sliced from the input by
 * its fixed size and screened: voices must have a zero tail, and both kinds must have a printable
 * name. It is then passed to the voice or performance unpacker. The first failure returns false
 * before the result is written, so a partial import never shows.
 */
#include "patch/Tx81zBulkData.h"

#include <utility>
#include <vector>

#include "patch/Tx81zNames.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {
namespace {

// The first byte of the part of each voice record that must be zero; any nonzero byte from here to
// 127 rejects the whole run.
constexpr std::size_t kVmemUnusedStart = 84;

// Reads exactly kTx81zNameLength bytes from where the caller points it, so the record must reach
// that far past the name offset.
bool NamePrintable(const std::uint8_t* name) {
  for (std::size_t i = 0; i < kTx81zNameLength; ++i) {
    if (name[i] < 32 || name[i] > 126) return false;
  }
  return true;
}

}  // namespace

bool DecodeVmemBulkData(const std::uint8_t* bytes, std::size_t length, SysExImportResult& result) {
  // A zero length is rejected on its own, because 0 is a multiple of 128 and would otherwise pass
  // as an empty import.
  if (bytes == nullptr || length == 0 || length % kVmemVoiceSize != 0) return false;
  const std::size_t count = length / kVmemVoiceSize;
  // Decoded into a local vector, so the result stays untouched when a later record fails.
  std::vector<ImportedVoice> voices(count);
  int clamped = 0;
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t* record = bytes + kVmemVoiceSize * r;
    for (std::size_t i = kVmemUnusedStart; i < kVmemVoiceSize; ++i) {
      if (record[i] != 0) return false;
    }
    if (!NamePrintable(record + kVmemNameOffset)) return false;
    int recordClamps = 0;
    if (!DecodeVmemVoice(record, kVmemVoiceSize, voices[r].voice, &recordClamps)) return false;
    // Per-record clamp counts are summed; records with 2 and 3 clamps report 5.
    clamped += recordClamps;
    voices[r].name = PrintableName(record + kVmemNameOffset, kTx81zNameLength);
    // Set to -1 because the run gives no slot number for its records.
    voices[r].slot = -1;
  }
  result.voices = std::move(voices);
  result.recordCount = static_cast<std::int32_t>(count);
  result.clampedCount = clamped;
  return true;
}

bool DecodePmemBulkData(const std::uint8_t* bytes, std::size_t length, SysExImportResult& result) {
  // Same scheme as the voice run but with no zero-tail check and no clamp count, so the result's
  // clampedCount is left as it was.
  if (bytes == nullptr || length == 0 || length % kPmemEntrySize != 0) return false;
  const std::size_t count = length / kPmemEntrySize;
  std::vector<ImportedPerformance> performances(count);
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t* record = bytes + kPmemEntrySize * r;
    if (!NamePrintable(record + kPmemNameOffset)) return false;
    if (!DecodePmemEntry(record, kPmemEntrySize, performances[r].common)) return false;
    performances[r].name = PrintableName(record + kPmemNameOffset, kPerformanceNameLength);
    performances[r].slot = -1;
  }
  result.performances = std::move(performances);
  result.recordCount = static_cast<std::int32_t>(count);
  return true;
}

}  // namespace tarn
