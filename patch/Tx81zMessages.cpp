/*
 * Assembles TX81Z System Exclusive messages byte by byte into a vector. Every builder starts from
 * Begin, which writes F0, the maker byte and the group byte carrying the channel. The builder then
 * appends its format or parameter bytes and ends with F7, and bulks add a checksum just before F7.
 * Fixed-head bulks (VCED, VMEM) checksum only the data, while universal bulks checksum the
 * 10-character header together with the data. HardwareParamNumber maps an operator table row to
 * the unit's parameter number.
 */
#include "patch/Tx81zMessages.h"

#include "patch/Tx81zChecksum.h"
#include "patch/VoiceParamDescriptors.h"

namespace tarn {
namespace {

// Keeps the low 7 bits so that every data byte stays below 0x80; 200 becomes 72.
std::uint8_t Seven(int value) { return static_cast<std::uint8_t>(value & 0x7F); }

// Only the channel's low 4 bits are or-ed in, so channel 17 gives low nibble 1.
std::uint8_t GroupByte(std::uint8_t group, int channel) {
  return static_cast<std::uint8_t>(group | (channel & 0x0F));
}

// The reserve is the caller's expected total length, so the vector normally allocates once; a
// wrong guess only costs a reallocation.
SysExBytes Begin(std::uint8_t group, int channel, std::size_t reserve) {
  SysExBytes message;
  message.reserve(reserve);
  message.push_back(kSysExStart);
  message.push_back(kTx81zMaker);
  message.push_back(GroupByte(group, channel));
  return message;
}

// The header's first 10 characters; a short header is padded with blanks so
// that the message keeps its fixed layout.
void AppendHeader(SysExBytes& message, std::string_view header) {
  // A header longer than 10 characters is cut to its first 10.
  for (std::size_t i = 0; i < kUniversalHeaderLength; ++i) {
    message.push_back(i < header.size() ? static_cast<std::uint8_t>(header[i]) : std::uint8_t{' '});
  }
}

// A bulk with a fixed six-byte head whose checksum covers the data alone.
SysExBytes BuildFixedHeadBulk(int channel, std::uint8_t format, std::uint8_t byte4, std::uint8_t byte5,
                              std::span<const std::uint8_t> data) {
  // Data + 8 covers the six head bytes, the checksum and F7; for VCED that is 93 + 8 = 101.
  SysExBytes message = Begin(kSysExGroupBulk, channel, data.size() + 8);
  message.push_back(format);
  message.push_back(byte4);
  message.push_back(byte5);
  message.insert(message.end(), data.begin(), data.end());
  // The checksum covers only the data, not the format byte or bytes 4 and 5 before it.
  message.push_back(SysExChecksum(data.data(), data.size()));
  message.push_back(kSysExEnd);
  return message;
}

// Parameter changes carry no checksum, and the body is copied as given, so the callers mask its
// bytes to 7 bits.
SysExBytes BuildShortMessage(int channel, std::initializer_list<std::uint8_t> body) {
  SysExBytes message = Begin(kSysExGroupParameter, channel, body.size() + 4);
  message.insert(message.end(), body.begin(), body.end());
  message.push_back(kSysExEnd);
  return message;
}

}  // namespace

SysExBytes BuildVcedBulk(int channel, std::span<const std::uint8_t, kVcedSize> vced) {
  return BuildFixedHeadBulk(channel, kBulkFormatVced, 0x00, 0x5D, vced);
}

SysExBytes BuildVmemBulk(int channel, std::span<const std::uint8_t, kVmemImageSize> vmem) {
  return BuildFixedHeadBulk(channel, kBulkFormatVmem, 0x20, 0x00, vmem);
}

SysExBytes BuildUniversalBulk(int channel, std::string_view header, std::span<const std::uint8_t> data) {
  // Data + 18 covers the four head bytes, two count bytes, ten header bytes, the checksum and F7.
  SysExBytes message = Begin(kSysExGroupBulk, channel, data.size() + 18);
  message.push_back(kBulkFormatUniversal);
  // The count covers header plus data. For PMEM, 2432 + 10 = 2442 is sent as hi 19 and lo 10 (19 x
  // 128 + 10).
  const std::size_t count = data.size() + kUniversalHeaderLength;
  message.push_back(static_cast<std::uint8_t>((count >> 7) & 0x7F));
  message.push_back(static_cast<std::uint8_t>(count & 0x7F));
  // Remembered so that the checksum starts at the first header character and skips the count
  // bytes.
  const std::size_t headerStart = message.size();
  AppendHeader(message, header);
  message.insert(message.end(), data.begin(), data.end());
  message.push_back(SysExChecksum(message.data() + headerStart, count));
  message.push_back(kSysExEnd);
  return message;
}

SysExBytes BuildAcedBulk(int channel, std::span<const std::uint8_t, kAcedSize> aced) {
  return BuildUniversalBulk(channel, kAcedHeader, aced);
}

SysExBytes BuildPcedBulk(int channel, std::span<const std::uint8_t, kPcedSize> pced) {
  return BuildUniversalBulk(channel, kPcedHeader, pced);
}

SysExBytes BuildPmemBulk(int channel, std::span<const std::uint8_t, kPmemImageSize> pmem) {
  return BuildUniversalBulk(channel, kPmemHeader, pmem);
}

SysExBytes BuildUniversalRequest(int channel, std::string_view header) {
  // The 15 bytes are F0, maker, group, 7E, the ten header characters and F7, with no checksum.
  SysExBytes message = Begin(kSysExGroupRequest, channel, 15);
  message.push_back(kBulkFormatUniversal);
  AppendHeader(message, header);
  message.push_back(kSysExEnd);
  return message;
}

SysExBytes BuildAcedRequest(int channel) { return BuildUniversalRequest(channel, kAcedHeader); }

SysExBytes BuildEffectRequest(int channel) { return BuildUniversalRequest(channel, kEffectHeader); }

SysExBytes BuildMicroTuneRequest(int channel, bool full) {
  return BuildUniversalRequest(channel, full ? kMicroTuneFullHeader : kMicroTuneOctaveHeader);
}

SysExBytes BuildPmemRequest(int channel) { return BuildUniversalRequest(channel, kPmemHeader); }

SysExBytes BuildProgramTableRequest(int channel) { return BuildUniversalRequest(channel, kProgramTableHeader); }

SysExBytes BuildVmemRequest(int channel) {
  // Five bytes with no header, unlike the universal requests.
  SysExBytes message = Begin(kSysExGroupRequest, channel, 5);
  message.push_back(kBulkFormatVmem);
  message.push_back(kSysExEnd);
  return message;
}

SysExBytes BuildVcedParamChange(int channel, int parameter, int value) {
  return BuildShortMessage(channel, {kParamGroupVced, Seven(parameter), Seven(value)});
}

SysExBytes BuildOperatorEnableChange(int channel, int mask) {
  // Only four operator bits are kept, so a mask of 0x1F is sent as 0x0F.
  return BuildVcedParamChange(channel, kOperatorEnableVcedParam, mask & 0x0F);
}

SysExBytes BuildAcedParamChange(int channel, int parameter, int value) {
  return BuildShortMessage(channel, {kParamGroupAced, Seven(parameter), Seven(value)});
}

SysExBytes BuildRemoteSwitch(int channel, int switchNumber, bool pressed) {
  // The switch state is always sent as 7F or 00, never as an intermediate value.
  return BuildShortMessage(channel, {kParamGroupAced, Seven(switchNumber), pressed ? std::uint8_t{0x7F} : std::uint8_t{0x00}});
}

SysExBytes BuildPcedParamChange(int channel, int parameter, int value) {
  return BuildShortMessage(channel, {kParamGroupPerformance, Seven(parameter), Seven(value)});
}

SysExBytes BuildSystemParamChange(int channel, int parameter, int value) {
  return BuildShortMessage(channel, {kParamGroupPerformance, kPerformanceParamSystem, Seven(parameter), Seven(value)});
}

SysExBytes BuildMemoryProtectChange(int channel, bool on) {
  return BuildSystemParamChange(channel, kSystemParamMemoryProtect, on ? 1 : 0);
}

SysExBytes BuildProgramTableEntryChange(int channel, int index, int value) {
  // The value is split into two 7-bit bytes: 300 goes out as hh 2 and ll 44 (2 x 128 + 44), and
  // values of 16384 or more lose their high bits.
  return BuildShortMessage(channel, {kParamGroupPerformance, kPerformanceParamProgramTable, Seven(index), Seven(value >> 7),
                                     Seven(value)});
}

int HardwareParamNumber(int operatorNumber, int row) {
  // Returns -1 before indexing the table for an operator outside 1..4 or a row outside the table.
  if (operatorNumber < 1 || operatorNumber > 4 || row < 0 || row >= kOperatorParamRows) return -1;
  const OperatorParamDescriptor& descriptor = OperatorParamTable[row];
  // The parameter number is the row's offset plus the block size times this slot, with the VCED or
  // ACED block size chosen by the row's block.
  const int slot = Tx81zOperatorBlockPosition(operatorNumber);
  switch (descriptor.block) {
    case Tx81zBlock::Vced:
      return descriptor.offset + kVcedOperatorBlockSize * slot;
    case Tx81zBlock::Aced:
      return descriptor.offset + kAcedOperatorBlockSize * slot;
    // The on/off row has no parameter number of its own and falls through to -1.
    case Tx81zBlock::OperatorMask:
      break;
  }
  return -1;
}

}  // namespace tarn
