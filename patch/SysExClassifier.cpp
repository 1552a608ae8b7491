/*
 * Classifies one complete System Exclusive message by the group in byte 2. Parameter changes are
 * routed by byte 3 to per-group size and range tests. Bulks are routed by byte 3 either to the
 * fixed-head VCED and VMEM checks or, for the universal format, to a header lookup. Kind, address,
 * value or data pointer are set only once every test passes. A failed test ends as kUnsupported,
 * while an unknown group or bulk format stays kNotTx81z. Bulk checksums are recorded but never
 * used to refuse a message.
 */
#include "patch/SysExClassifier.h"

#include <array>
#include <string_view>

#include "patch/Tx81zBitFields.h"
#include "patch/Tx81zChecksum.h"
#include "patch/Tx81zFormats.h"

namespace tarn {
namespace {

// Offset of the first data byte of a universal bulk: F0 43 0n 7E, two count
// bytes, ten header characters.
constexpr std::size_t kUniversalDataOffset = 16;
constexpr std::size_t kUniversalHeaderOffset = 6;
// F0 43 0n 03|04 and two more head bytes before VCED and VMEM data.
constexpr std::size_t kFixedHeadDataOffset = 6;

// Each message size is 16 head bytes plus the data bytes, the checksum and F7. PMEM's 2432 data
// bytes give 2450, and PCED's 110 give 128.
struct UniversalBulkFormat {
  std::string_view header;
  std::size_t messageSize;
  std::uint8_t countHigh;
  std::uint8_t countLow;
  SysExKind kind;
};

// Universal bulks that pass the same byte-2 and 7-bit checks, in the order
// the headers are compared.
constexpr std::array<UniversalBulkFormat, 6> kCheckedUniversalBulks = {{
    {kPmemHeader, 2450, 0x13, 0x0A, SysExKind::kPmemBulk},
    {kPcedHeader, 128, 0x00, 0x78, SysExKind::kPcedBulk},
    {kSystemSetupHeader, 45, 0x00, 0x25, SysExKind::kSystemSetupBulk},
    {kEffectHeader, 73, 0x00, 0x41, SysExKind::kEffectBulk},
    {kMicroTuneOctaveHeader, 42, 0x00, 0x22, SysExKind::kMicroTuneOctaveBulk},
    {kMicroTuneFullHeader, 274, 0x02, 0x0A, SysExKind::kMicroTuneFullBulk},
}};
// It has the same size and count bytes as the full micro-tune bulk; only the header tells them
// apart.
constexpr UniversalBulkFormat kProgramTableBulk = {kProgramTableHeader, 274, 0x02, 0x0A,
                                                   SysExKind::kProgramTableBulk};
constexpr UniversalBulkFormat kAcedBulk = {kAcedHeader, 41, 0x00, 0x21, SysExKind::kAcedBulk};

// Messages are at least 18 bytes here, so bytes 6..15 exist.
bool HeaderIs(const std::uint8_t* message, std::string_view header) {
  for (std::size_t i = 0; i < kUniversalHeaderLength; ++i) {
    if (message[kUniversalHeaderOffset + i] != static_cast<std::uint8_t>(header[i])) return false;
  }
  return true;
}

void SetUniversalData(SysExMessageInfo& info, const std::uint8_t* message, std::size_t size) {
  info.data = message + kUniversalDataOffset;
  // The checksum covers the header characters and the data.
  const std::size_t covered = size - kUniversalHeaderOffset - 2;
  // The checksum byte sits at size - 2, just before F7. For a 128-byte PCED bulk, the 120 bytes
  // from offset 6 are summed.
  info.checksumOk = SysExChecksumOk(message + kUniversalHeaderOffset, covered, message[size - 2]);
}

void ClassifyCheckedUniversal(SysExMessageInfo& info, const std::uint8_t* message, std::size_t size,
                              const UniversalBulkFormat& format) {
  info.kind = SysExKind::kUnsupported;
  // A byte 2 above 0x0F has bits set beyond the channel nibble. That, or any size or count
  // mismatch, leaves kUnsupported.
  if (size != format.messageSize || message[2] > 0x0F || message[4] != format.countHigh ||
      message[5] != format.countLow) {
    return;
  }
  // Every byte from the header through the checksum must be below 0x80. For a 128-byte message
  // that is 121 bytes, offsets 6..126.
  if (!AllSevenBit(message + kUniversalHeaderOffset, size - 1 - kUniversalHeaderOffset)) return;
  info.kind = format.kind;
  SetUniversalData(info, message, size);
}

void ClassifyUniversalBulk(SysExMessageInfo& info, const std::uint8_t* message, std::size_t size) {
  info.kind = SysExKind::kUnsupported;
  // 18 bytes guarantee the ten header bytes at 6..15 that HeaderIs reads.
  if (size < kUniversalDataOffset + 2) return;
  for (const UniversalBulkFormat& format : kCheckedUniversalBulks) {
    // The first matching header decides. A header match with a wrong size is unsupported, and no
    // later format is tried.
    if (HeaderIs(message, format.header)) return ClassifyCheckedUniversal(info, message, size, format);
  }
  if (HeaderIs(message, kProgramTableBulk.header)) {
    return ClassifyCheckedUniversal(info, message, size, kProgramTableBulk);
  }
  // The unit's ACED bulk is taken as it comes: neither byte 2 nor the 7-bit
  // rule is tested.
  if (HeaderIs(message, kAcedBulk.header) && size == kAcedBulk.messageSize && message[4] == kAcedBulk.countHigh &&
      message[5] == kAcedBulk.countLow) {
    info.kind = kAcedBulk.kind;
    SetUniversalData(info, message, size);
  }
}

void ClassifyBulk(SysExMessageInfo& info, const std::uint8_t* message, std::size_t size) {
  switch (message[3]) {
    case kBulkFormatVced:
      // VCED is 6 head bytes, 93 data bytes, checksum and F7, making 101. Byte 2 and the 7-bit
      // rule are not tested.
      if (size != kFixedHeadDataOffset + kVcedSize + 2 || message[4] != 0x00 || message[5] != 0x5D) {
        info.kind = SysExKind::kUnsupported;
        return;
      }
      info.kind = SysExKind::kVcedBulk;
      info.data = message + kFixedHeadDataOffset;
      info.checksumOk = SysExChecksumOk(info.data, kVcedSize, message[size - 2]);
      return;
    case kBulkFormatVmem:
      info.kind = SysExKind::kUnsupported;
      // VMEM is 6 + 4096 + 2 = 4104 bytes, with the same byte-2 and 7-bit tests as the checked
      // universal bulks.
      if (size != kFixedHeadDataOffset + kVmemImageSize + 2 || message[2] > 0x0F || message[4] != 0x20 ||
          message[5] != 0x00) {
        return;
      }
      if (!AllSevenBit(message + kFixedHeadDataOffset, size - 1 - kFixedHeadDataOffset)) return;
      info.kind = SysExKind::kVmemBulk;
      info.data = message + kFixedHeadDataOffset;
      info.checksumOk = SysExChecksumOk(info.data, kVmemImageSize, message[size - 2]);
      return;
    case kBulkFormatUniversal:
      ClassifyUniversalBulk(info, message, size);
      return;
    default:
      return;  // another maker's bulk format on the same group: not ours
  }
}

int SystemParamLimit(int parameter) {
  switch (parameter) {
    // Largest accepted value for each system parameter; -1 marks a parameter number that is not
    // classified.
    case kSystemParamReceiveChannel: return 16;
    case kSystemParamProgramChangeMode: return 2;
    case kSystemParamExclusive: return 1;
    case kSystemParamMemoryProtect: return 1;
    default: return -1;
  }
}

void SetAddressValue(SysExMessageInfo& info, SysExKind kind, int address, int value) {
  info.kind = kind;
  info.address = address;
  info.value = value;
}

// F0 43 1n 10 ...: performance, system, effect, program-table and micro-tune changes.
void ClassifyPerformanceGroup(SysExMessageInfo& info, const std::uint8_t* m, std::size_t size) {
  info.kind = SysExKind::kUnsupported;
  if (size == 8) {
    if (m[4] == kPerformanceParamSystem) {
      const int parameter = m[5];
      const int limit = SystemParamLimit(parameter);
      if (limit >= 0) {
        if (m[2] > 0x1F) return;
        // A value above the limit leaves kUnsupported: receive channel 16 passes, 17 does not.
        if (m[6] <= limit) SetAddressValue(info, SysExKind::kSystemParam, parameter, m[6]);
        return;
      }
      return;
    }
    if (m[4] == 0x7C) {
      // Effect parameters 0..54 with 7-bit values; byte 2 is not tested on this path.
      if (m[5] > 54 || m[6] > 0x7F) return;
      SetAddressValue(info, SysExKind::kEffectParam, m[5], m[6]);
    }
    return;
  }
  if (size == 9) {
    if (m[4] == kPerformanceParamProgramTable) {
      if (m[2] > 0x1F || m[5] > 0x7F || m[6] > 1 || m[7] > 0x7F) return;
      // Two 7-bit bytes, high then low: 01 37 gives 128 + 55 = 183, the largest accepted.
      const int value = m[6] * 128 + m[7];
      if (value > 183) return;
      SetAddressValue(info, SysExKind::kProgramTableEntry, m[5], value);
      return;
    }
    if (m[4] == 0x7D || m[4] == 0x7E) {
      // 7D addresses the 12-key octave table and 7E the 128-key full table, so tuningTable becomes
      // 0 or 1.
      const int keyCount = m[4] == 0x7D ? 12 : 128;
      if (m[2] > 0x1F || m[5] >= keyCount || m[6] < 13 || m[6] > 108 || m[7] > 63) return;
      // The value packs note 13..108 and fine 0..63 as note * 64 + fine: note 60 with fine 10
      // gives 3850.
      SetAddressValue(info, SysExKind::kMicroTuneParam, m[5], m[6] * 64 + m[7]);
      info.tuningTable = m[4] - 0x7D;
    }
    return;
  }
  if (size == 7) {
    // In the seven-byte form, byte 4 is the Performance parameter 0..109 and byte 5 its value.
    if (m[4] > 109 || m[5] > 0x7F) return;
    SetAddressValue(info, SysExKind::kPcedParam, m[4], m[5]);
  }
}

void ClassifyParameterChange(SysExMessageInfo& info, const std::uint8_t* m, std::size_t size) {
  info.kind = SysExKind::kUnsupported;
  switch (m[3]) {
    case kParamGroupPerformance:
      ClassifyPerformanceGroup(info, m, size);
      return;
    case kParamGroupVced:
      // Values are masked to 7 bits instead of refused, and byte 2 is not tested.
      if (size == 7 && m[4] <= 93) SetAddressValue(info, SysExKind::kVcedParam, m[4], m[5] & 0x7F);
      return;
    case kParamGroupAced:
      // Switch numbers 64..75 are tested before the ACED range, which ends at 22, so the two never
      // overlap.
      if (size == 7 && m[4] >= 64 && m[4] <= 75) {
        SetAddressValue(info, SysExKind::kRemoteSwitch, m[4], m[5] & 0x7F);
      } else if (size == 7 && m[4] <= 22) {
        SetAddressValue(info, SysExKind::kAcedParam, m[4], m[5] & 0x7F);
      }
      return;
    default:
      return;
  }
}

}  // namespace

SysExMessageInfo ClassifySysEx(const std::uint8_t* message, std::size_t size) {
  SysExMessageInfo info;
  // Size 5 is the least that lets bytes 0..4 and the last byte be read.
  if (message == nullptr || size < 5 || message[0] != kSysExStart || message[size - 1] != kSysExEnd ||
      message[1] != kTx81zMaker) {
    return info;
  }
  // Set for every message that reaches here, including ones later found unsupported.
  info.channel = message[2] & 0x0F;
  switch (message[2] & 0x70) {
    case kSysExGroupParameter:
      ClassifyParameterChange(info, message, size);
      break;
    case kSysExGroupBulk:
      ClassifyBulk(info, message, size);
      break;
    case kSysExGroupRequest:
      // Dump requests are recognised as TX81Z traffic but always end as unsupported.
      info.kind = SysExKind::kUnsupported;
      break;
    default:
      break;
  }
  return info;
}

}  // namespace tarn
