#pragma once
// Planning a Performance for a TX81Z. The unit's Performance names its part
// voices by slot of the unit's internal voice bank (I01-I32), so the part
// voices travel with it: each distinct part voice takes the next slot from
// the chosen start, parts that play the same voice share a slot, and every
// other slot keeps what the unit's bank holds. Where the unit cannot hold
// what the Performance holds (continuous pan, an LFO per part, more than
// eight notes, receive channels without multi-timbral play) the plan adapts
// the values and says so per part. Pure functions; UI thread by use.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "patch/Performance.h"
#include "patch/Tx81zFormats.h"

namespace tarn {

// Where the Performance goes in the unit.
struct PerformanceSendRequest {
  int32_t startSlot = 0;  // 0..31 = I01..I32
  bool storePmem = true;  // also store it in a performance memory
  int32_t pmemSlot = 0;   // 0..23 = PF01..PF24
};

// A Performance send waiting for the unit's banks before it plans against them.
struct PendingPerformanceSend {
  int32_t startSlot = 0;
  bool storePmem = true;
  int32_t pmemSlot = 0;
  int32_t channel = 0;     // 0..15
  int32_t waitingFor = 0;  // 0 the unit's I bank, 1 its performance memory
  int64_t dueMs = 0;
};

struct HardwareSendPart {
  bool used = false;  // max notes above 0
  int32_t slot = -1;  // bank slot 0..31; -1 when unused
  bool sharedSlot = false;
  std::array<char, 10> name{};
  bool lfoOwn = false;
  uint8_t lfoSent = 3;
  bool lfoApproximated = false;
  int32_t pan = 0;
  int32_t output = 0;
  bool panRounded = false;
  int32_t receiveChannelSent = kOmniReceiveChannel;
  bool receiveChannelChanged = false;
  int32_t maxNotes = 0;
  int32_t maxNotesSent = 0;
  bool maxNotesReduced = false;
};

struct HardwareSendPlan {
  int32_t startSlot = 0;
  bool storePmem = true;
  int32_t pmemSlot = 0;
  std::array<HardwareSendPart, kPerformancePartCount> parts{};
  int32_t slotsUsed = 0;
  bool bankKnown = false;
  PerformanceCommon common;
  std::array<uint8_t, kVmemImageSize> vmemImage{};
  std::array<uint8_t, kPcedSize> pced{};
  std::array<uint8_t, kPmemEntrySize> pmemEntry{};
};

// "I" and slot + 1 in two digits: I01 .. I32.
std::string InternalSlotName(int slot);

// Plans the send against the unit's bank (4,096 bytes, or none: every slot
// then holds the default voice named "INIT VOICE"). partNames are the eight
// ten-character names of the part voices. False with the reason in error.
bool PlanPerformanceForUnit(const Performance& performance,
                            const std::array<std::string, kPerformancePartCount>& partNames,
                            const PerformanceSendRequest& request,
                            std::optional<std::span<const uint8_t, kVmemImageSize>> unitBank, HardwareSendPlan& plan,
                            std::string& error);

// The editor's rows of the used parts, in part order: "part" and the
// fifteen row fields under their own names.
nlohmann::json SendPlanPartsJson(const HardwareSendPlan& plan);

}  // namespace tarn
