/*
 * Loads raw VMEM and PMEM bulk images into bank records and reads decoded voices back. Each loader
 * checks the image size and decodes every entry into a local array before touching the bank. The
 * bank's image copy, decoded entries and present flag therefore change together, and only when the
 * load succeeds.
 */
#include "patch/Tx81zBanks.h"

#include <algorithm>

#include "patch/Tx81zBitFields.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {

// A single voice that fails to decode refuses the whole image. Clamp counts from all voices are
// summed into clampCount when it is given.
bool LoadVmemImage(VmemBank& bank, const std::uint8_t* bytes, std::size_t size, int* clampCount) {
  if (bytes == nullptr || size != kVmemImageSize) return false;
  std::array<VoiceParams, kVmemVoiceCount> voices{};
  int total = 0;
  for (std::size_t i = 0; i < kVmemVoiceCount; ++i) {
    int clamps = 0;
    if (!DecodeVmemVoice(bytes + kVmemVoiceSize * i, kVmemVoiceSize, voices[i], &clamps)) return false;
    total += clamps;
  }
  std::copy(bytes, bytes + size, bank.image.begin());
  bank.voices = voices;
  bank.present = true;
  if (clampCount != nullptr) *clampCount = total;
  return true;
}

bool LoadPmemImage(PmemBank& bank, const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size != kPmemImageSize) return false;
  // Any byte with its high bit set refuses the image. A single entry that fails to decode only
  // sets its valid flag to false.
  if (!AllSevenBit(bytes, size)) return false;
  std::array<PerformanceCommon, kPmemEntryCount> performances{};
  std::array<bool, kPmemEntryCount> valid{};
  for (std::size_t i = 0; i < kPmemEntryCount; ++i) {
    // A failed entry leaves its default record in place.
    valid[i] = DecodePmemEntry(bytes + kPmemEntrySize * i, kPmemEntrySize, performances[i]);
  }
  std::copy(bytes, bytes + size, bank.image.begin());
  bank.performances = performances;
  bank.valid = valid;
  bank.present = true;
  return true;
}

std::optional<VoiceParams> VmemBankVoice(const VmemBank& bank, int index) {
  // nullopt when no image is loaded or the index is outside the bank.
  if (!bank.present || index < 0 || index >= static_cast<int>(kVmemVoiceCount)) return std::nullopt;
  return bank.voices[static_cast<std::size_t>(index)];
}

}  // namespace tarn
