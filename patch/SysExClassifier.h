#pragma once
// Tells which TX81Z message one complete System Exclusive message (F0 to F7)
// is, by exact sizes, fixed header bytes and value ranges. Every reader of
// TX81Z data (the receiver, the file import, the hardware link, the host
// System Exclusive intake) shares this one reading of the formats.

#include <cstddef>
#include <cstdint>

namespace tarn {

enum class SysExKind : std::uint8_t {
  kNotTx81z = 0,            // not for the TX81Z at all
  kUnsupported = 1,         // for the TX81Z, but malformed or not usable (also every dump request)
  kVcedParam = 2,           // F0 43 1n 12 pp dd F7, pp 0..93
  kAcedParam = 3,           // F0 43 1n 13 pp dd F7, pp 0..22
  kPcedParam = 4,           // F0 43 1n 10 pp dd F7, pp 0..109
  kEffectParam = 5,         // F0 43 1n 10 7C pp dd F7, pp 0..54
  kPmemBulk = 6,            // "LM  8976PM", 2432 data bytes
  kPcedBulk = 7,            // "LM  8976PE", 110 data bytes
  kSystemParam = 8,         // F0 43 1n 10 7B pp dd F7, pp 1, 3, 7 or 8
  kProgramTableBulk = 9,    // "LM  8976S1", 256 data bytes
  kEffectBulk = 10,         // "LM  8976S2", 55 data bytes
  kSystemSetupBulk = 11,    // "LM  8976S0", 27 data bytes
  kMicroTuneOctaveBulk = 12,  // "LM  MCRTE0", 24 data bytes
  kMicroTuneFullBulk = 13,  // "LM  MCRTE1", 256 data bytes
  kProgramTableEntry = 14,  // F0 43 1n 10 7F ii hh ll F7
  kMicroTuneParam = 15,     // F0 43 1n 10 7D|7E kk nn ff F7
  kRemoteSwitch = 16,       // F0 43 1n 13 ss vv F7, ss 64..75
  kVcedBulk = 17,           // F0 43 0n 03 00 5D, 93 bytes, checksum, F7
  kVmemBulk = 18,           // F0 43 0n 04 20 00, 4096 bytes, checksum, F7
  kAcedBulk = 19,           // "LM  8976AE", 23 data bytes
};

struct SysExMessageInfo {
  SysExKind kind = SysExKind::kNotTx81z;
  // Low nibble of byte 2, once byte 2 was read.
  std::int32_t channel = 0;
  // Parameter, switch, table index or key index; -1 when the kind has none.
  std::int32_t address = -1;
  std::int32_t value = 0;
  // Micro-tune parameter changes: 0 octave table, 1 full keyboard; else -1.
  std::int32_t tuningTable = -1;
  // First data byte of a bulk inside the caller's message (valid only as long
  // as that message); null for other kinds.
  const std::uint8_t* data = nullptr;
  // Bulk kinds: whether the checksum is right. A bulk with a bad checksum
  // keeps its kind; the caller decides what to do with it.
  bool checksumOk = false;
};

// Never fails and never reads outside size bytes; a null message is kind 0.
SysExMessageInfo ClassifySysEx(const std::uint8_t* message, std::size_t size);

}  // namespace tarn
