#pragma once
// What SysExOut reads from a message before it sends it towards the unit:
// which messages it takes at all, the sends that the unit answers with a
// mode announcement, the Memory Protect setting a send gives the unit, and
// the log of the first 64 sends.

#include <cstdint>
#include <vector>

#include "patch/SysExClassifier.h"

namespace tarn {

inline constexpr int64_t kAnnouncementWindowMs = 3000;

// A channel message (status 0x80..0xEF) of exactly its own length: 2 bytes
// for a program change or channel pressure, 3 for the others.
bool IsChannelMessage(const std::vector<uint8_t>& bytes);
// At least 2 bytes, F0 first, F7 last.
bool IsWholeSysEx(const std::vector<uint8_t>& bytes);

struct LinkSendEffects {
  // A system, micro-tune or program-table change (F0 43 1n 10 7B|7D|7E|7F,
  // 8 bytes or more): the unit answers it with a mode announcement.
  bool opensAnnouncementWindow = false;
  // System parameter 8 (Memory Protect): 0 off, 1 on; -1 not such a message.
  int memoryProtect = -1;
};
LinkSendEffects ReadLinkSendEffects(const std::vector<uint8_t>& bytes);

// A TX81Z message the host sent that the unit should also hear: every TX81Z
// kind but bulks while the link waits for a reply of its own (the reply
// must not be mistaken for, or overwritten by, the host's bulk).
bool ForwardsToUnit(SysExKind kind, bool replyAwaited);

// "SysExOut: %d bytes ..." for the first 64 sends of an object's life.
class SysExSendLog {
 public:
  static constexpr int kLoggedSends = 64;
  void Note(const std::vector<uint8_t>& bytes);

 private:
  int mLogged = 0;
};

}  // namespace tarn
