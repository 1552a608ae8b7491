#pragma once
// Headerless bank data for the file import: a bare run of 128-byte VMEM
// voices or 76-byte PMEM entries, taken only when every record reads whole.

#include <cstddef>
#include <cstdint>

#include "patch/SysExFileImport.h"

namespace tarn {

// The length must be a nonzero multiple of 128; every record must have zero
// bytes 84..127, a printable name (bytes 57..66 all 32..126) and decode. On
// success the result's voices are replaced (named, slot -1), recordCount is
// the number of records and clampedCount the values clamped. False leaves the
// result untouched.
bool DecodeVmemBulkData(const std::uint8_t* bytes, std::size_t length, SysExImportResult& result);

// The length must be a nonzero multiple of 76; every record must have a
// printable name (bytes 66..75 all 32..126) and decode. On success the
// result's performances are replaced (named, slot -1) and recordCount set.
// False leaves the result untouched.
bool DecodePmemBulkData(const std::uint8_t* bytes, std::size_t length, SysExImportResult& result);

}  // namespace tarn
