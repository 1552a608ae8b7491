/*
 * Turns a Performance and the unit's internal voice bank into a HardwareSendPlan.
 * PlanPerformanceForUnit first checks the request and the Performance. It then starts from a copy
 * of the unit's bank, or a bank of default voices, and writes each distinct used part voice into
 * consecutive slots from the start slot. Next it rewrites the hardware common data so parts name
 * those slots, LFOs and channels, and encodes the PCED and the performance memory entry last.
 * SendPlanPartsJson reads the finished plan's per-part rows back out for the editor.
 */
#include "midi/PerformanceSend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "patch/PerformanceValidation.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {
namespace {

constexpr int kBankSlots = static_cast<int>(kVmemVoiceCount);
constexpr int kPmemSlots = 24;  // PF01..PF24; the image's last eight entries are not the user's

// Every slot gets the same default-constructed VoiceParams, so without the unit's bank the image
// still has an encoded voice in each slot the plan does not write.
void FillDefaultBank(std::array<uint8_t, kVmemImageSize>& image) {
  const VoiceParams defaults;
  for (int slot = 0; slot < kBankSlots; ++slot) {
    EncodeVmemVoice(defaults, "INIT VOICE",
                    std::span<uint8_t, kVmemVoiceSize>(image.data() + slot * kVmemVoiceSize, kVmemVoiceSize));
  }
}

// LFO select of the i-th used part that plays its own voice's LFO: the unit
// has two LFOs, the rest fall back to vibrato.
uint8_t OwnLfoFor(int usedIndex) { return static_cast<uint8_t>(usedIndex == 0 ? 1 : usedIndex == 1 ? 2 : 3); }

}  // namespace

// The 16-byte buffer holds "I" plus any int's digits and the terminator, so snprintf never cuts
// the name.
std::string InternalSlotName(int slot) {
  char text[16];
  std::snprintf(text, sizeof(text), "I%02d", slot + 1);
  return text;
}

bool PlanPerformanceForUnit(const Performance& performance,
                            const std::array<std::string, kPerformancePartCount>& partNames,
                            const PerformanceSendRequest& request,
                            std::optional<std::span<const uint8_t, kVmemImageSize>> unitBank, HardwareSendPlan& plan,
                            std::string& error) {
  // A slot below 0 would put voices before the bank's image.
  if (request.startSlot < 0 || request.startSlot >= kBankSlots) {
    error = "Invalid I bank start slot";
    return false;
  }
  // The performance memory slot is checked only when it will be used; with storePmem false any
  // value passes and is copied into the plan as it is.
  if (request.storePmem && (request.pmemSlot < 0 || request.pmemSlot >= kPmemSlots)) {
    error = "Invalid performance memory slot";
    return false;
  }
  if (!ValidatePerformance(performance)) {
    error = "The Performance is not in a valid state";
    return false;
  }

  // The plan is reset only after the checks above, so a request refused by them leaves the
  // caller's plan untouched.
  plan = HardwareSendPlan{};
  plan.startSlot = request.startSlot;
  plan.storePmem = request.storePmem;
  plan.pmemSlot = request.pmemSlot;
  plan.bankKnown = unitBank.has_value();
  if (unitBank) {
    std::copy(unitBank->begin(), unitBank->end(), plan.vmemImage.begin());
  } else {
    FillDefaultBank(plan.vmemImage);
  }

  std::array<uint8_t, kPartVoiceBytesSize> voiceBytes{};
  PartVoicesAsBytes(performance, voiceBytes);
  // voiceBytes holds the part voices back to back, kVoiceParamCount bytes each, so part j starts
  // at j times that. Byte equality of these blocks decides which parts share a slot.
  auto voiceOf = [&voiceBytes](int part) { return voiceBytes.data() + part * kVoiceParamCount; };
  plan.common = PerformanceCommonForHardware(performance);

  int next = request.startSlot;
  int usedIndex = 0;
  for (int j = 0; j < kPerformancePartCount; ++j) {
    const PerformancePart& part = performance.common.parts[j];
    HardwareSendPart& row = plan.parts[j];
    const std::string& name = partNames[j];
    // Blank-fill first, then copy at most the row's ten characters: a short name ends in spaces, a
    // longer one is cut, and no terminator is written.
    std::memset(row.name.data(), ' ', row.name.size());
    std::memcpy(row.name.data(), name.data(), std::min(name.size(), row.name.size()));
    row.lfoOwn = performance.lfoOwn[j];
    row.lfoSent = part.lfoSelect;

    // When an output assign is set and differs from the assign the clamped pan maps to, the pan is
    // replaced by that assign's pan, so the row shows the pan the assign implies.
    int pan = std::clamp<int>(performance.pan[j], -100, 100);
    if (part.outputAssign != 0 && part.outputAssign != PanToOutputAssign(pan)) pan = OutputAssignToPan(part.outputAssign);
    row.pan = pan;
    row.output = part.outputAssign;

    row.receiveChannelSent = part.receiveChannel;
    row.maxNotes = part.maxNotes;
    // maxNotesSent is taken from the hardware common data built above, and maxNotesReduced marks
    // any difference from the part's own value.
    row.maxNotesSent = plan.common.parts[j].maxNotes;
    row.maxNotesReduced = row.maxNotes != row.maxNotesSent;

    // A part with no notes keeps used false and slot -1, yet its name, LFO, pan, channel and note
    // fields above are filled.
    if (part.maxNotes == 0) continue;
    row.used = true;
    // Only earlier used parts are compared, so the first part with a given voice takes a new slot
    // and later identical ones reuse it. Example: parts 0 and 3 with equal bytes both get
    // startSlot, and part 3 is marked sharedSlot.
    for (int k = 0; k < j; ++k) {
      if (plan.parts[k].used && std::memcmp(voiceOf(k), voiceOf(j), kVoiceParamCount) == 0) {
        row.slot = plan.parts[k].slot;
        row.sharedSlot = true;
        break;
      }
    }
    if (!row.sharedSlot) {
      // Slots run from startSlot up to the bank's end. Starting at 30 with three distinct voices,
      // the third finds next at 32 and the plan fails.
      if (next >= kBankSlots) {
        error = "Not enough I bank slots from " + InternalSlotName(request.startSlot) + " for the distinct part voices";
        return false;
      }
      row.slot = next++;
      // The voice is encoded under the row's blank-padded name into its slot's block of the bank
      // image, replacing what the unit's bank held there.
      EncodeVmemVoice(performance.partVoices[j], std::string_view(row.name.data(), row.name.size()),
                      std::span<uint8_t, kVmemVoiceSize>(plan.vmemImage.data() + row.slot * kVmemVoiceSize,
                                                         kVmemVoiceSize));
    }
    PerformancePart& sent = plan.common.parts[j];
    sent.voiceNumber = static_cast<uint8_t>(row.slot);
    if (row.lfoOwn) {
      // The LFO follows the part's place among all used parts, not among own-LFO parts. If parts 0
      // and 1 are used and only part 1 has lfoOwn, it gets 2; a third or later used part gets 3
      // and is marked approximated.
      row.lfoSent = OwnLfoFor(usedIndex);
      row.lfoApproximated = usedIndex >= 2;
      sent.lfoSelect = row.lfoSent;
    }
    // True only when the pan already maps to the part's assign but that assign's own pan is a
    // different value. After a replacement above, the two are equal and this stays false.
    row.panRounded = part.outputAssign != 0 && OutputAssignToPan(part.outputAssign) != row.pan;
    ++usedIndex;
    // Without multi-timbral play, every used part is sent on omni, and receiveChannelChanged
    // records whether the part had another channel. Unused parts keep their own channel in the
    // row.
    if (!performance.multiTimbral) {
      row.receiveChannelChanged = part.receiveChannel != kOmniReceiveChannel;
      row.receiveChannelSent = kOmniReceiveChannel;
      sent.receiveChannel = kOmniReceiveChannel;
    }
  }

  // Counts new slots only, so parts sharing a slot add nothing. Zero means no part had max notes
  // above 0.
  plan.slotsUsed = next - request.startSlot;
  if (plan.slotsUsed == 0) {
    error = "No part has voices assigned (Max Notes are all 0)";
    return false;
  }
  // Encoded last, from common data that now names the chosen slots, LFOs and channels.
  if (!EncodePced(plan.common, plan.pced) || !EncodePmemEntry(plan.common, plan.pmemEntry)) {
    error = "The Performance could not be encoded for the hardware";
    return false;
  }
  return true;
}

nlohmann::json SendPlanPartsJson(const HardwareSendPlan& plan) {
  nlohmann::json parts = nlohmann::json::array();
  // Unused parts are skipped, so an entry's index in the array is not its part number; "part"
  // carries that.
  for (int j = 0; j < kPerformancePartCount; ++j) {
    const HardwareSendPart& row = plan.parts[j];
    if (!row.used) continue;
    parts.push_back({{"part", j},
                     {"used", row.used},
                     {"slot", row.slot},
                     {"sharedSlot", row.sharedSlot},
                     {"name", std::string(row.name.data(), row.name.size())},
                     {"lfoOwn", row.lfoOwn},
                     {"lfoSent", row.lfoSent},
                     {"lfoApproximated", row.lfoApproximated},
                     {"pan", row.pan},
                     {"output", row.output},
                     {"panRounded", row.panRounded},
                     {"receiveChannelSent", row.receiveChannelSent},
                     {"receiveChannelChanged", row.receiveChannelChanged},
                     {"maxNotes", row.maxNotes},
                     {"maxNotesSent", row.maxNotesSent},
                     {"maxNotesReduced", row.maxNotesReduced}});
  }
  return parts;
}

}  // namespace tarn
