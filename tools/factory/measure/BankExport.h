#pragma once
// Every voice as it goes to a TX81Z: packed 32 to a bank the way the bank
// export packs them, read back the way a received bank is read, compared
// value by value; and what of the voice the unit will not reproduce.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarn::factory {

struct ExportFindings {
  std::string unitName;                    // the name the unit shows
  bool sameVoice = false;                  // the bank gives back every value the unit holds
  std::string difference;                  // the first value that differs, when not
  std::vector<std::string> notReproduced;  // effects, Patch Volume, switched-off operators
};

// One finding per voice document, in order; displayNames are the files'
// names, the fallback for the unit name as in the export.
std::vector<ExportFindings> CheckBankExport(const std::vector<nlohmann::json>& documents,
                                            const std::vector<std::string>& displayNames);

}  // namespace tarn::factory
