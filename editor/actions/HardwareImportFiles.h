#pragma once
// Files made from presets that arrive from a TX81Z or from its System
// Exclusive files: the slot prefixes of its memories ("I05 ", "PF12 "), file
// names made from the unit's own names, and the writers of whole banks.
// Names from the unit or from a file are outside input: they become file
// names only after they are made safe, and the file always lies directly in
// the chosen folder. UI thread only.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch/Performance.h"
#include "patch/Tx81zBanks.h"
#include "patch/VoiceFile.h"

namespace tarn {

// prefix + (index + 1) in at least two digits + one blank: ("I", 0) gives
// "I01 ", ("PF", 23) gives "PF24 ".
std::string NumberedNamePrefix(std::string_view prefix, int index);

// SanitizeFileName of the name (fallback when nothing is left), and a name
// that some systems reserve for devices (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// in any case, with or without an extension) gets a "_" after that word, so
// the file can be opened on every system the library is shared with.
std::string SafeFileStem(std::string_view name, std::string_view fallback);

// The file stem + extension in the folder; false when the stem would name
// anything other than a file directly inside the folder.
bool FileInFolder(const std::filesystem::path& folder, const std::string& stem, std::string_view extension,
                  std::filesystem::path& file);

// The outcome of writing several files: how many were written and the
// writer's first message.
struct ImportWriteOutcome {
  int written = 0;
  std::string firstError;
};

// Slot j of the bank as "I<j+1> <name>.twv" (the name from the slot's 10
// name bytes, "Voice" when blank): each slot keeps one file in the folder.
// A file that cannot be written is skipped and the loop goes on.
ImportWriteOutcome WriteVoiceBankFiles(const VmemBank& bank, const std::filesystem::path& folder,
                                       const VoiceParamAccess& params);

// The Performances as "PF<i+1> <name>.twp" with the default effects and
// patch volume, in order; stops at the first that cannot be encoded ("The
// imported Performance could not be encoded.") or written.
ImportWriteOutcome WritePerformanceSlotFiles(const std::vector<Performance>& performances,
                                             const std::filesystem::path& folder, const EffectParamAccess& params);

// The answer to a voice import from the unit once its bank arrived:
// {"operation": "importFromHardwareComplete", "status", "kind": "vmem",
// "written", "unresolvedVoices": 0, "folder"}. A bank of which no file could
// be written is an error with the writer's first message; one of which only
// some could be written says how many.
nlohmann::json VoiceImportResult(const ImportWriteOutcome& outcome, const std::filesystem::path& folder);

// A Performance memory import whose reading succeeded: writes the files and
// completes the job's result with "kind": "pmem", "written",
// "unresolvedVoices": 0 and "folder"; a writer's error turns it into
// {"operation", "status": "error", "message"} first.
void FinishPerformanceMemoryImport(nlohmann::json& result, const std::vector<Performance>& performances,
                                   const std::filesystem::path& folder, const EffectParamAccess& params);

// The document of a Performance file made by an import: WritePerformanceJson
// with the default "effects" and "patch". False when the Performance does
// not encode.
bool ImportedPerformanceDocument(const Performance& performance, const EffectParamAccess& params,
                                 nlohmann::json& document);

}  // namespace tarn
