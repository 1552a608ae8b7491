#pragma once
// The system's images of a unit's internal memories: the 32-voice memory
// (VMEM) and the 32-entry performance memory (PMEM), each kept as received
// together with its decoded records. Members of the plug-in object, read and
// written on the UI thread under its state lock by their callers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "patch/Performance.h"
#include "patch/Tx81zFormats.h"
#include "patch/VoiceParams.h"

namespace tarn {

struct VmemBank {
  std::array<std::uint8_t, kVmemImageSize> image{};       // as received
  std::array<VoiceParams, kVmemVoiceCount> voices{};      // decoded; defaults until loaded
  bool present = false;

  friend bool operator==(const VmemBank&, const VmemBank&) = default;
};

struct PmemBank {
  std::array<std::uint8_t, kPmemImageSize> image{};                // as received
  std::array<PerformanceCommon, kPmemEntryCount> performances{};   // decoded, or the default record
  std::array<bool, kPmemEntryCount> valid{};                       // the entry decoded
  bool present = false;

  friend bool operator==(const PmemBank&, const PmemBank&) = default;
};

// False, leaving the bank untouched, when the bytes are missing, the size is
// not 4096 or any voice fails to decode (a byte with bit 7 set). On success
// clampCount (when given) receives the number of values clamped in all 32 voices.
bool LoadVmemImage(VmemBank& bank, const std::uint8_t* bytes, std::size_t size, int* clampCount = nullptr);

// False, leaving the bank untouched, when the bytes are missing, the size is
// not 2432 or any byte has bit 7 set. An entry that does not decode is
// marked invalid and holds the default record; the bank is still loaded.
bool LoadPmemImage(PmemBank& bank, const std::uint8_t* bytes, std::size_t size);

// The decoded voice at index 0..31, or nothing when the bank is not present
// or the index is out of range.
std::optional<VoiceParams> VmemBankVoice(const VmemBank& bank, int index);

}  // namespace tarn
