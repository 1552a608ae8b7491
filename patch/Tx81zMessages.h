#pragma once
// Builders of every TX81Z System Exclusive message the system sends. Each
// returns one complete message from F0 to F7 and never fails. The channel is
// the unit's basic receive channel; only its low 4 bits are used. Parameter
// numbers, values and table indexes are masked to 7 bits; bulk data is copied
// unchanged (the packers only produce 7-bit bytes).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "patch/Tx81zFormats.h"

namespace tarn {

using SysExBytes = std::vector<std::uint8_t>;

// Bulk data.
// F0 43 0n 03 00 5D, the 93 bytes, checksum of the 93 bytes, F7 (101 bytes).
SysExBytes BuildVcedBulk(int channel, std::span<const std::uint8_t, kVcedSize> vced);
// F0 43 0n 04 20 00, the 4096 bytes, checksum of the 4096 bytes, F7 (4104 bytes).
SysExBytes BuildVmemBulk(int channel, std::span<const std::uint8_t, kVmemImageSize> vmem);
// F0 43 0n 7E, count hi, count lo, the 10 header characters, the data, checksum
// of header and data, F7 (data + 18 bytes). The count is data + 10 as two
// 7-bit bytes. A header shorter than 10 characters is padded with blanks.
SysExBytes BuildUniversalBulk(int channel, std::string_view header, std::span<const std::uint8_t> data);
SysExBytes BuildAcedBulk(int channel, std::span<const std::uint8_t, kAcedSize> aced);
SysExBytes BuildPcedBulk(int channel, std::span<const std::uint8_t, kPcedSize> pced);
SysExBytes BuildPmemBulk(int channel, std::span<const std::uint8_t, kPmemImageSize> pmem);

// Dump requests.
// F0 43 2n 7E, the 10 header characters, F7 (15 bytes).
SysExBytes BuildUniversalRequest(int channel, std::string_view header);
SysExBytes BuildAcedRequest(int channel);
SysExBytes BuildEffectRequest(int channel);
// "LM  MCRTE1" when full is set, else "LM  MCRTE0".
SysExBytes BuildMicroTuneRequest(int channel, bool full);
SysExBytes BuildPmemRequest(int channel);
SysExBytes BuildProgramTableRequest(int channel);
// F0 43 2n 04 F7: the 32-voice memory.
SysExBytes BuildVmemRequest(int channel);

// Parameter changes and switches.
// F0 43 1n 12 pp dd F7.
SysExBytes BuildVcedParamChange(int channel, int parameter, int value);
// VCED parameter 93 with the mask's low 4 bits (bit 3 OP1 .. bit 0 OP4).
SysExBytes BuildOperatorEnableChange(int channel, int mask);
// F0 43 1n 13 pp dd F7.
SysExBytes BuildAcedParamChange(int channel, int parameter, int value);
// F0 43 1n 13 ss vv F7 with vv = 7F pressed, 00 released; switches are 64..75.
SysExBytes BuildRemoteSwitch(int channel, int switchNumber, bool pressed);
// F0 43 1n 10 pp dd F7.
SysExBytes BuildPcedParamChange(int channel, int parameter, int value);
// F0 43 1n 10 7B pp dd F7.
SysExBytes BuildSystemParamChange(int channel, int parameter, int value);
// System parameter 8 with the flag as value.
SysExBytes BuildMemoryProtectChange(int channel, bool on);
// F0 43 1n 10 7F ii hh ll F7, hh = (value >> 7) & 7F, ll = value & 7F.
SysExBytes BuildProgramTableEntryChange(int channel, int index, int value);

// The TX81Z parameter number of operator (1..4) row (0..18 of the operator
// table): offset + 13 x slot for a VCED row, offset + 5 x slot for an ACED
// row, where the slot is the operator's place in the order OP4, OP2, OP3, OP1.
// -1 for the on/off row (it travels in the mask of VCED 93) and for an
// operator or row out of range.
int HardwareParamNumber(int operatorNumber, int row);

}  // namespace tarn
