#pragma once
// Sizes and universal-bulk headers of the TX81Z's System Exclusive data
// blocks, shared by the message builders, the classifier and the packers.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarn {

inline constexpr std::uint8_t kSysExStart = 0xF0;
inline constexpr std::uint8_t kSysExEnd = 0xF7;
inline constexpr std::uint8_t kTx81zMaker = 0x43;

// Byte 2 of a message: the group in the high nibble, the channel in the low one.
inline constexpr std::uint8_t kSysExGroupBulk = 0x00;
inline constexpr std::uint8_t kSysExGroupParameter = 0x10;
inline constexpr std::uint8_t kSysExGroupRequest = 0x20;

// Byte 3 of a bulk: its format.
inline constexpr std::uint8_t kBulkFormatVced = 0x03;
inline constexpr std::uint8_t kBulkFormatVmem = 0x04;
inline constexpr std::uint8_t kBulkFormatUniversal = 0x7E;

// Byte 3 of a parameter change: the parameter group; in the performance
// group byte 4 may name a sub-block instead of a PCED parameter.
inline constexpr std::uint8_t kParamGroupPerformance = 0x10;
inline constexpr std::uint8_t kParamGroupVced = 0x12;
inline constexpr std::uint8_t kParamGroupAced = 0x13;
inline constexpr std::uint8_t kPerformanceParamSystem = 0x7B;
inline constexpr std::uint8_t kPerformanceParamProgramTable = 0x7F;

// Data blocks, in bytes.
inline constexpr std::size_t kVcedSize = 93;
inline constexpr std::size_t kAcedSize = 23;
inline constexpr std::size_t kPcedSize = 110;
inline constexpr std::size_t kEffectBlockSize = 55;
inline constexpr std::size_t kSystemSetupSize = 27;
inline constexpr std::size_t kProgramTableDataSize = 256;
inline constexpr std::size_t kMicroTuneOctaveDataSize = 24;
inline constexpr std::size_t kMicroTuneFullDataSize = 256;
inline constexpr std::size_t kVmemVoiceSize = 128;
inline constexpr std::size_t kVmemVoiceCount = 32;
inline constexpr std::size_t kVmemImageSize = kVmemVoiceSize * kVmemVoiceCount;  // 4096
inline constexpr std::size_t kPmemEntrySize = 76;
inline constexpr std::size_t kPmemEntryCount = 32;
inline constexpr std::size_t kPmemImageSize = kPmemEntrySize * kPmemEntryCount;  // 2432

// Universal bulks carry a 10-character tag after the count bytes.
inline constexpr std::size_t kUniversalHeaderLength = 10;
inline constexpr std::string_view kAcedHeader = "LM  8976AE";
inline constexpr std::string_view kPcedHeader = "LM  8976PE";
inline constexpr std::string_view kPmemHeader = "LM  8976PM";
inline constexpr std::string_view kSystemSetupHeader = "LM  8976S0";
inline constexpr std::string_view kProgramTableHeader = "LM  8976S1";
inline constexpr std::string_view kEffectHeader = "LM  8976S2";
inline constexpr std::string_view kMicroTuneOctaveHeader = "LM  MCRTE0";
inline constexpr std::string_view kMicroTuneFullHeader = "LM  MCRTE1";

// VCED parameter 93 carries the operator on/off mask; it has no byte in the VCED block.
inline constexpr int kOperatorEnableVcedParam = 93;

// System parameter numbers (also the fields of the system setup).
inline constexpr int kSystemParamReceiveChannel = 1;
inline constexpr int kSystemParamProgramChangeMode = 3;
inline constexpr int kSystemParamExclusive = 7;
inline constexpr int kSystemParamMemoryProtect = 8;

}  // namespace tarn
