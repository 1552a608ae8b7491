/*
 * Turns presets read from a TX81Z into library files. Voice banks and Performance memories become
 * numbered slot files in one folder, and each file name is built from the unit's own name after it
 * is sanitised and any device name is escaped. FileInFolder keeps a stem a direct child of the
 * folder. Each writer loops over the slots, counts written files in an ImportWriteOutcome and
 * keeps only the first error. The voice writer goes on past failures, while the Performance writer
 * stops at the first one. VoiceImportResult and FinishPerformanceMemoryImport then turn an outcome
 * into the import job's JSON answer.
 */
#include "editor/actions/HardwareImportFiles.h"

#include <array>
#include <cstdio>

#include "core/base/FileIo.h"
#include "editor/library/LibraryPaths.h"
#include "editor/library/SlotFiles.h"
#include "patch/PerformanceFile.h"
#include "patch/Tx81zNames.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Lowers ASCII A-Z only and does not depend on locale, so other bytes, UTF-8 ones included, pass
// through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsReservedDeviceName(std::string_view word) {
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  std::string lower;
  for (char c : word) lower.push_back(Lower(c));
  for (std::string_view name : kPlain) {
    if (lower == name) return true;
  }
  // Compares the whole word without regard to case: "Com7" lowers to "com7", which has size 4, a
  // "com" prefix and a digit from 1 to 9, so it is reserved; "com0" and "com10" are not.
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
         lower[3] <= '9';
}

}  // namespace

std::string NumberedNamePrefix(std::string_view prefix, int index) {
  char number[16];
  // The width is a minimum, not a cap: index 4 gives "05 " and index 99 gives "100 ".
  std::snprintf(number, sizeof(number), "%02d ", index + 1);
  return std::string(prefix) + number;
}

std::string SafeFileStem(std::string_view name, std::string_view fallback) {
  std::string stem = SanitizeFileName(name, fallback);
  // Only the first word is checked, and it ends at the first '.' or blank. When neither is found,
  // find returns npos and the min with size() keeps the whole stem. For example, "aux.mid" becomes
  // "aux_.mid" and "Nul Bass" becomes "Nul_ Bass".
  const size_t wordEnd = std::min(std::min(stem.find('.'), stem.find(' ')), stem.size());
  if (!IsReservedDeviceName(std::string_view(stem).substr(0, wordEnd))) return stem;
  return stem.substr(0, wordEnd) + "_" + stem.substr(wordEnd);
}

bool FileInFolder(const fs::path& folder, const std::string& stem, std::string_view extension, fs::path& file) {
  const std::string name = stem + std::string(extension);
  // Refuses an empty stem, a '/' or an embedded NUL before any path is built.
  if (stem.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
  const fs::path candidate = folder / Utf8ToPath(name);
  // The parent check catches any other separator that the platform's path type splits on, and the
  // filename check catches a stem that forms "." or "..".
  if (candidate.parent_path() != folder || candidate.filename() == "." || candidate.filename() == "..") return false;
  file = candidate;
  return true;
}

ImportWriteOutcome WriteVoiceBankFiles(const VmemBank& bank, const fs::path& folder, const VoiceParamAccess& params) {
  ImportWriteOutcome outcome;
  for (int slot = 0; slot < static_cast<int>(kVmemVoiceCount); ++slot) {
    // Each slot is a kVmemVoiceSize-byte block of the packed image, and its 10 name bytes sit at
    // kVmemNameOffset inside that block.
    const std::string name = PrintableName(bank.image.data() + slot * kVmemVoiceSize + kVmemNameOffset, 10);
    const nlohmann::json document = WriteVoiceFileFromParams(params, bank.voices[slot], name);
    const std::string prefix = NumberedNamePrefix("I", slot);
    std::string error;
    // A failed slot adds nothing to written, and only the first failure's message is kept.
    if (WriteSlotFile(folder, prefix, prefix + SafeFileStem(name, "Voice"), ".twv", document, error)) {
      ++outcome.written;
    } else if (outcome.firstError.empty()) {
      outcome.firstError = error;
    }
  }
  return outcome;
}

nlohmann::json VoiceImportResult(const ImportWriteOutcome& outcome, const fs::path& folder) {
  nlohmann::json result = {{"operation", "importFromHardwareComplete"}, {"status", "ok"}};
  // Three cases: no file written is an error carrying the writer's message; 1 to 31 is an error
  // naming the count, so 30 written gives "Only 30 of the 32 voices could be written: ..."; a full
  // bank stays "ok".
  if (outcome.written == 0) {
    result["status"] = "error";
    result["message"] = outcome.firstError;
  } else if (outcome.written < static_cast<int>(kVmemVoiceCount)) {
    result["status"] = "error";
    result["message"] = "Only " + std::to_string(outcome.written) + " of the 32 voices could be written: " +
                        outcome.firstError;
  }
  result["kind"] = "vmem";
  result["written"] = outcome.written;
  result["unresolvedVoices"] = 0;
  result["folder"] = PathToUtf8(folder);
  return result;
}

void FinishPerformanceMemoryImport(nlohmann::json& result, const std::vector<Performance>& performances,
                                   const fs::path& folder, const EffectParamAccess& params) {
  const ImportWriteOutcome outcome = WritePerformanceSlotFiles(performances, folder, params);
  // An error replaces the whole result and keeps only its operation. The fields set below are
  // still added, so an error answer also reports how many files were written before the stop.
  if (!outcome.firstError.empty()) {
    result = {{"operation", result.value("operation", "importFromHardwareComplete")},
              {"status", "error"},
              {"message", outcome.firstError}};
  }
  result["kind"] = "pmem";
  result["written"] = outcome.written;
  result["unresolvedVoices"] = 0;
  result["folder"] = PathToUtf8(folder);
}

bool ImportedPerformanceDocument(const Performance& performance, const EffectParamAccess& params,
                                 nlohmann::json& document) {
  if (!WritePerformanceJson(performance, document)) return false;
  // The effects and patch volume are always the defaults from params.
  document["effects"] = EffectSnapshotToJson(DefaultEffectSnapshot(params));
  document["patch"] = PatchToJson(params.PatchVolumeDefaultDb());
  return true;
}

ImportWriteOutcome WritePerformanceSlotFiles(const std::vector<Performance>& performances, const fs::path& folder,
                                             const EffectParamAccess& params) {
  ImportWriteOutcome outcome;
  // Stops at the first failure, so written counts the leading run of successes: a failure at i = 3
  // gives written 3, with PF01 to PF03 on disk.
  for (size_t i = 0; i < performances.size(); ++i) {
    nlohmann::json document;
    if (!ImportedPerformanceDocument(performances[i], params, document)) {
      outcome.firstError = "The imported Performance could not be encoded.";
      return outcome;
    }
    const std::string prefix = NumberedNamePrefix("PF", static_cast<int>(i));
    const std::string name = PrintableName(reinterpret_cast<const uint8_t*>(performances[i].common.name.data()),
                                           performances[i].common.name.size());
    std::string error;
    if (!WriteSlotFile(folder, prefix, prefix + SafeFileStem(name, "Performance"), ".twp", document, error)) {
      outcome.firstError = error;
      return outcome;
    }
    ++outcome.written;
  }
  return outcome;
}

}  // namespace tarn
