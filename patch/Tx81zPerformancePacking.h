#pragma once
// Conversions between the Performance's common block and the TX81Z's
// performance data: the PCED edit buffer (110 bytes) and the 76-byte packed
// entry of the performance memory (PMEM). Pure functions on caller-owned memory.

#include <cstddef>
#include <cstdint>
#include <span>

#include "patch/Performance.h"
#include "patch/Tx81zFormats.h"

namespace tarn {

inline constexpr std::size_t kPartVoiceBytesSize = kPerformancePartCount * kVoiceParamCount;  // 832
inline constexpr std::size_t kPcedNameOffset = 100;
inline constexpr std::size_t kPmemNameOffset = 66;
// The TX81Z plays eight notes at most, shared by its parts.
inline constexpr int kTx81zVoiceLimit = 8;

// False, leaving out untouched, unless the size is 110, every byte is 7-bit,
// every field is in range, no part and not all parts together reserve more
// than 8 notes, and every name character is 32 or above.
bool DecodePced(const std::uint8_t* bytes, std::size_t size, PerformanceCommon& out);

// False, writing nothing, when the record does not fit the TX81Z
// (ValidatePerformanceCommon with the limit 8). The assign mode and the parts'
// micro-tune switches are written as 0 or 1.
bool EncodePced(const PerformanceCommon& common, std::span<std::uint8_t, kPcedSize> out);

// False, leaving out untouched, when the size is not 76, a byte has bit 7 set
// or the unpacked PCED fails DecodePced.
bool DecodePmemEntry(const std::uint8_t* bytes, std::size_t size, PerformanceCommon& out);

// False, writing nothing, when EncodePced fails.
bool EncodePmemEntry(const PerformanceCommon& common, std::span<std::uint8_t, kPmemEntrySize> out);

// The Performance's common block with the parts' max notes shared out so
// that they fit the TX81Z's eight notes (in proportion, every sounding part
// keeping at least one note when it can).
PerformanceCommon PerformanceCommonForHardware(const Performance& performance);

// The eight part voices, 104 values each in voice order, each narrowed to a
// byte; part p's values at 104 x p.
void PartVoicesAsBytes(const Performance& performance, std::span<std::uint8_t, kPartVoiceBytesSize> out);

}  // namespace tarn
