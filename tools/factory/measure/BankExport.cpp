/*
 * Checks how a list of patch documents survives export as banks for the hardware unit. Documents
 * are packed in groups of kVmemVoiceCount into one bulk image, the image is read back by two
 * separate decoders, and each voice is compared with what was encoded. Each document gets one
 * ExportFindings holding the name the unit will show, the features the export drops and the first
 * parameter that comes back different. Slots past the end of the list get default voices with
 * blank names, so every image is full.
 */
#include "tools/factory/measure/BankExport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/base/JsonIo.h"
#include "dsp/EffectType.h"
#include "patch/SysExFileImport.h"
#include "patch/Tx81zBanks.h"
#include "patch/Tx81zBulkData.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceFile.h"
#include "patch/VoiceParams.h"

namespace tarn::factory {

namespace {

// The name of slots without a document, and the last fallback passed to HardwareName10.
constexpr std::array<char, kVoiceNameBytes> kBlankName = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

std::vector<std::string> NotReproduced(const nlohmann::json& document, const VoiceParams& voice) {
  std::vector<std::string> lost;
  const nlohmann::json effects = GetJsonObject(document, "effects");
  std::string types;
  for (int slot = 1; slot <= 5; ++slot) {
    const nlohmann::json* type = FindJsonMember(effects, "fx" + std::to_string(slot) + ".type");
    // A stored type is a fraction of 15: 0.2 becomes lround(3.0) = 3; a missing or non-numeric
    // type counts as 0.
    const int index =
        type != nullptr && type->is_number() ? static_cast<int>(std::lround(type->get<double>() * 15.0)) : 0;
    // Only types that have an effect instance are listed, joined with ", ".
    if (dsp::HasEffectInstance(index)) types += std::string(types.empty() ? "" : ", ") + dsp::kEffectTypeNames[index];
  }
  if (!types.empty()) lost.push_back("effects (" + types + ")");
  const nlohmann::json patch = GetJsonObject(document, "patch");
  const nlohmann::json* volume = FindJsonNumber(patch, "volumeDb");
  // Any non-zero volume is reported with sign and one decimal: -3 gives "Patch Volume -3.0 dB".
  if (volume != nullptr && volume->get<double>() != 0.0) {
    char text[48];
    std::snprintf(text, sizeof text, "Patch Volume %+.1f dB", volume->get<double>());
    lost.emplace_back(text);
  }
  for (int op = 1; op <= kVoiceOperatorCount; ++op) {
    // An operator whose parameter 0 is 0 while parameter 7 is above 0 is reported, since the unit
    // plays every operator.
    if (voice.values[OperatorParamIndex(op, 0)] == 0 && voice.values[OperatorParamIndex(op, 7)] > 0) {
      lost.push_back("OP" + std::to_string(op) + " switched off (the unit plays it)");
    }
  }
  return lost;
}

}  // namespace

std::vector<ExportFindings> CheckBankExport(const std::vector<nlohmann::json>& documents,
                                            const std::vector<std::string>& displayNames) {
  // One entry per document, in the same order.
  std::vector<ExportFindings> findings(documents.size());
  for (std::size_t first = 0; first < documents.size(); first += kVmemVoiceCount) {
    std::array<VoiceParams, kVmemVoiceCount> voices{};
    std::array<std::array<char, kVoiceNameBytes>, kVmemVoiceCount> names{};
    std::array<std::string_view, kVmemVoiceCount> nameViews{};
    for (std::size_t slot = 0; slot < kVmemVoiceCount; ++slot) {
      names[slot] = kBlankName;
      if (first + slot < documents.size()) {
        const nlohmann::json& document = documents[first + slot];
        voices[slot] = ReadVoiceJson(GetJsonObject(document, "voice"));
        // The document's own name comes first, then the display name, then the blank name.
        names[slot] =
            HardwareName10(GetJsonString(document, "name", ""), HardwareName10(displayNames[first + slot], kBlankName));
      }
      nameViews[slot] = std::string_view(names[slot].data(), names[slot].size());
    }
    std::array<uint8_t, kVmemImageSize> image{};
    EncodeVmemImage(voices, nameViews, image);
    VmemBank bank;
    SysExImportResult imported;
    // A voice passes only when both the bank loader and the bulk decoder give back what was
    // encoded.
    const bool loaded = LoadVmemImage(bank, image.data(), image.size());
    const bool decoded = DecodeVmemBulkData(image.data(), image.size(), imported);
    for (std::size_t slot = 0; slot < kVmemVoiceCount && first + slot < documents.size(); ++slot) {
      ExportFindings& f = findings[first + slot];
      // Empty when the image did not decode.
      f.unitName = decoded ? imported.voices[slot].name : std::string();
      f.notReproduced = NotReproduced(documents[first + slot], voices[slot]);
      if (!loaded || !decoded) {
        f.difference = "the bank does not read back";
        continue;
      }
      f.sameVoice = true;
      for (int i = 0; i < kVoiceParamCount; ++i) {
        // The unit has no operator switch: every operator comes back on.
        const bool operatorSwitch = i < kOperatorValueCount && i % kOperatorParamRows == 0;
        const int expected = operatorSwitch ? 1 : voices[slot].values[i];
        if (bank.voices[slot].values[i] != expected || imported.voices[slot].voice.values[i] != expected) {
          f.sameVoice = false;
          // Only the first differing parameter is reported, with the exported value and the bank
          // loader's value.
          f.difference = VoiceParamKey(i) + " " + std::to_string(voices[slot].values[i]) + " comes back as " +
                         std::to_string(bank.voices[slot].values[i]);
          break;
        }
      }
    }
  }
  return findings;
}

}  // namespace tarn::factory
