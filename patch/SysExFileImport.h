#pragma once
// Importing TX81Z data from a file: the System Exclusive messages of a
// ".syx" file or a Standard MIDI File, or headerless bank data (a bare VMEM
// or PMEM image), turned into named voices and performances. Nothing here
// reports an error: bad input gives a smaller result, and the counts tell
// the caller what to say to the user.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "patch/Performance.h"
#include "patch/SysExFile.h"
#include "patch/Tx81zFormats.h"
#include "patch/VoiceParams.h"

namespace tarn {

struct ImportedVoice {
  std::string name;   // at most 10 printable characters
  int32_t slot = -1;  // 0..31 in a VMEM bulk; -1 for a VCED bulk and headerless data
  VoiceParams voice;
};

struct ImportedPerformance {
  std::string name;   // at most 10 printable characters
  int32_t slot = -1;  // 0..23 in a PMEM bulk; -1 for a PCED bulk and headerless data
  PerformanceCommon common;
};

struct SysExImportResult {
  std::vector<ImportedVoice> voices;
  std::vector<ImportedPerformance> performances;
  bool hasVmem = false;                              // a VMEM bulk was taken
  std::array<uint8_t, kVmemImageSize> vmemImage{};  // data of the last VMEM bulk taken
  int32_t messageCount = 0;   // messages looked at
  int32_t usedCount = 0;      // messages taken
  int32_t rejectedCount = 0;  // supported bulks refused (bad checksum, record that does not decode)
  int32_t clampedCount = 0;   // voice values clamped into range while decoding
  int32_t sourceFormat = 0;   // 0 System Exclusive messages, 1 headerless bank data
  bool rawData = false;       // from headerless bank data
  int32_t recordCount = 0;    // headerless data: records read; 0 for messages
};

inline constexpr int32_t kImportSourceMessages = 0;
inline constexpr int32_t kImportSourceRawBank = 1;

// The messages of the file when it holds any (headerless data is then not
// considered), else its headerless bank data, else an empty result.
SysExImportResult ImportSysExFile(const uint8_t* bytes, size_t length);

// Voices and performances of the VCED, VMEM, PCED and PMEM bulks among the
// messages; an ACED bulk completes the VCED bulk right after it. A bulk with
// a bad checksum or a record that does not decode is counted as rejected and
// adds nothing. Other messages are only counted. The channel is not looked at.
SysExImportResult ParseSysExMessages(const SysExBytesList& messages);

// Headerless VMEM records (128 bytes each) or PMEM entries (76 bytes each).
// True, with result replaced, when the whole data decodes as one of them
// (voices are tried first); false, result untouched, otherwise.
bool ParseRawBankData(const uint8_t* bytes, size_t length, SysExImportResult& result);

}  // namespace tarn
