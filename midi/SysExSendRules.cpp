/*
 * Tests the shape of messages headed for the unit, reads what a parameter change will do to it,
 * decides by kind whether a host message is also forwarded, and logs the first sends. Each
 * function reads only the bytes or kind it is given and keeps no state; only SysExSendLog counts
 * across calls.
 */
#include "midi/SysExSendRules.h"

#include "core/base/Log.h"
#include "framework/MidiMessage.h"

namespace tarn {

bool IsChannelMessage(const std::vector<uint8_t>& bytes) {
  // The size must equal ShortMessageLength of the status byte, so a three-byte message with a
  // program-change status is refused, and statuses from 0xF0 up never count.
  return !bytes.empty() && bytes[0] >= 0x80 && bytes[0] <= 0xEF &&
         bytes.size() == static_cast<std::size_t>(ShortMessageLength(bytes[0]));
}

bool IsWholeSysEx(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 2 && bytes.front() == 0xF0 && bytes.back() == 0xF7;
}

LinkSendEffects ReadLinkSendEffects(const std::vector<uint8_t>& bytes) {
  LinkSendEffects effects;
  // Anything shorter than 8 bytes or without the 43 1n 10 header keeps the defaults (false, -1);
  // the shift ignores the channel nibble n.
  if (bytes.size() < 8 || bytes[1] != 0x43 || (bytes[2] >> 4) != 1 || bytes[3] != 0x10) return effects;
  const uint8_t group = bytes[4];
  effects.opensAnnouncementWindow = group == 0x7B || group == 0x7D || group == 0x7E || group == 0x7F;
  // Any nonzero value counts as on: F0 43 10 10 7B 08 01 F7 opens the window and gives
  // memoryProtect 1.
  if (group == 0x7B && bytes[5] == 0x08) effects.memoryProtect = bytes[6] != 0 ? 1 : 0;
  return effects;
}

bool ForwardsToUnit(SysExKind kind, bool replyAwaited) {
  switch (kind) {
    case SysExKind::kNotTx81z:
    case SysExKind::kUnsupported:
      return false;
    case SysExKind::kPmemBulk:
    case SysExKind::kPcedBulk:
    case SysExKind::kProgramTableBulk:
    case SysExKind::kEffectBulk:
    case SysExKind::kSystemSetupBulk:
    case SysExKind::kMicroTuneOctaveBulk:
    case SysExKind::kMicroTuneFullBulk:
    case SysExKind::kVcedBulk:
    case SysExKind::kVmemBulk:
    case SysExKind::kAcedBulk:
      // Kinds not listed fall to the default and are always forwarded.
      return !replyAwaited;
    default:
      return true;
  }
}

void SysExSendLog::Note(const std::vector<uint8_t>& bytes) {
  if (mLogged >= kLoggedSends) return;
  ++mLogged;
  // Bytes past the end log as 00, so an empty message still prints five bytes.
  auto byte = [&bytes](std::size_t i) { return i < bytes.size() ? bytes[i] : 0; };
  // The 64th logged send carries the suffix; Note returns before logging from the 65th on.
  Log("SysExOut: %d bytes %02X %02X %02X %02X %02X%s", static_cast<int>(bytes.size()), byte(0), byte(1), byte(2),
      byte(3), byte(4), mLogged == kLoggedSends ? " (further sends not logged)" : "");
}

}  // namespace tarn
