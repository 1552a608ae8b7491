#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "midi/PerformanceSend.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {
namespace {

// These are ten-character names, one per part. A packed voice carries this text at offset 57 of
// its 128-byte slot, as a later test reads back.
std::array<std::string, kPerformancePartCount> Names() {
  return {"PART ONE  ", "PART TWO  ", "PART THREE", "PART FOUR ",
          "PART FIVE ", "PART SIX  ", "PART SEVEN", "PART EIGHT"};
}

// A Performance whose first `parts` parts sound, each with one note and a
// voice of its own (algorithm = part number) unless `sameVoice`.
Performance Sounding(int parts, bool sameVoice) {
  Performance p;
  for (int j = 0; j < parts; ++j) {
    p.common.parts[j].maxNotes = 1;
    p.common.parts[j].receiveChannel = static_cast<uint8_t>(j);
    // Algorithm j % 8 differs for each of up to eight parts, so with sameVoice false no two
    // sounding parts share a voice. Feedback j / 8 stays 0 for these parts.
    if (!sameVoice) p.partVoices[j].values[0] = j % 8;   // algorithm
    if (!sameVoice) p.partVoices[j].values[1] = j / 8;   // feedback
  }
  return p;
}

bool Plan(const Performance& p, PerformanceSendRequest request, HardwareSendPlan& plan, std::string& error) {
  // This passes std::nullopt for the unit's bank, so every plan made through this helper has
  // bankKnown false.
  return PlanPerformanceForUnit(p, Names(), request, std::nullopt, plan, error);
}

TEST(PerformanceSendPlan, RefusesRequestsOutsideTheUnitsMemories) {
  struct Case {
    PerformanceSendRequest request;
    const char* message;
  };
  // The request fields are the start slot, whether to store, and the PMEM slot. Start slots
  // outside 0..31 and PMEM slots outside 0..23 are refused, and a start of -1 is refused even
  // without storing.
  const Case cases[] = {
      {{-1, false, 0}, "Invalid I bank start slot"},
      {{-32, true, 0}, "Invalid I bank start slot"},
      {{32, true, 0}, "Invalid I bank start slot"},
      {{0, true, 24}, "Invalid performance memory slot"},
      {{0, true, -1}, "Invalid performance memory slot"},
  };
  for (const Case& c : cases) {
    HardwareSendPlan plan;
    std::string error;
    EXPECT_FALSE(Plan(Sounding(2, false), c.request, plan, error)) << c.request.startSlot;
    EXPECT_EQ(error, c.message) << c.request.startSlot << " " << c.request.pmemSlot;
  }
  HardwareSendPlan plan;
  std::string error;
  EXPECT_TRUE(Plan(Sounding(1, false), {31, false, 99}, plan, error)) << error;  // no store: the PF slot is unused
  // With zero sounding parts the plan fails whatever the slots.
  EXPECT_FALSE(Plan(Sounding(0, false), {0, true, 0}, plan, error));
  EXPECT_EQ(error, "No part has voices assigned (Max Notes are all 0)");
  Performance broken = Sounding(2, false);
  // A pan of 101 lies past the -100..100 range used in the pan cases below. With a default
  // request, the error names the Performance rather than a slot.
  broken.pan[0] = 101;
  EXPECT_FALSE(Plan(broken, {}, plan, error));
  EXPECT_EQ(error, "The Performance is not in a valid state");
}

TEST(PerformanceSendPlan, PartsOfOneVoiceShareItsSlot) {
  // All eight parts keep the default voice, so slot 5 serves every part. Part 0 owns the slot, and
  // each later part is marked sharedSlot.
  Performance p = Sounding(8, true);
  HardwareSendPlan plan;
  std::string error;
  ASSERT_TRUE(Plan(p, {5, true, 3}, plan, error)) << error;
  EXPECT_EQ(plan.slotsUsed, 1);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(plan.parts[j].slot, 5) << j;
    EXPECT_EQ(plan.parts[j].sharedSlot, j > 0) << j;
    EXPECT_EQ(plan.common.parts[j].voiceNumber, 5) << j;
  }
  // The PCED that leaves names slot I06 for every part (byte 1 of each
  // 12-byte part record holds the voice number's low bits).
  PerformanceCommon decoded;
  ASSERT_TRUE(DecodePced(plan.pced.data(), plan.pced.size(), decoded));
  // Voice number 5 is slot I06, since InternalSlotName counts from I01 for index 0.
  EXPECT_EQ(decoded.parts[7].voiceNumber, 5);
}

TEST(PerformanceSendPlan, RunsOutOfSlotsAtTheBanksEnd) {
  HardwareSendPlan plan;
  std::string error;
  // Starting at 29 leaves slots 29, 30 and 31, which is three, so four distinct voices are
  // refused. The error names the start as I30 (29 + 1).
  EXPECT_FALSE(Plan(Sounding(4, false), {29, true, 0}, plan, error));
  EXPECT_EQ(error, "Not enough I bank slots from I30 for the distinct part voices");
  ASSERT_TRUE(Plan(Sounding(3, false), {29, true, 0}, plan, error)) << error;
  EXPECT_EQ(plan.slotsUsed, 3);
  EXPECT_EQ(plan.parts[2].slot, 31);
  EXPECT_EQ(InternalSlotName(0), "I01");
  EXPECT_EQ(InternalSlotName(31), "I32");
}

TEST(PerformanceSendPlan, KeepsTheUnitsOtherSlotsAndPacksThePartVoicesByName) {
  // Filling the bank with i % 100 makes every byte of a kept slot comparable with its source.
  std::array<uint8_t, kVmemImageSize> bank{};
  for (size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(i % 100);
  Performance p = Sounding(2, false);
  HardwareSendPlan plan;
  std::string error;
  // From start 10, two distinct voices take slots 10 and 11, at bytes 1280..1535. Slots 0..9 and
  // 12..31 must equal the unit's bank unchanged.
  ASSERT_TRUE(PlanPerformanceForUnit(p, Names(), {10, false, 0}, std::span<const uint8_t, kVmemImageSize>(bank), plan,
                                     error))
      << error;
  EXPECT_TRUE(plan.bankKnown);
  std::array<uint8_t, kVmemVoiceSize> packed{};
  EncodeVmemVoice(p.partVoices[1], "PART TWO  ", packed);
  EXPECT_TRUE(std::equal(packed.begin(), packed.end(), plan.vmemImage.begin() + 11 * 128));
  EXPECT_TRUE(std::equal(bank.begin(), bank.begin() + 10 * 128, plan.vmemImage.begin()));
  EXPECT_TRUE(std::equal(bank.begin() + 12 * 128, bank.end(), plan.vmemImage.begin() + 12 * 128));

  // Without the unit's bank every other slot is the default voice "INIT VOICE".
  ASSERT_TRUE(Plan(p, {10, false, 0}, plan, error));
  EXPECT_FALSE(plan.bankKnown);
  // Slot 0's name field holds the default voice's name, and slot 10 holds part one's voice under
  // its part name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(plan.vmemImage.data()) + 57, 10), "INIT VOICE");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(plan.vmemImage.data()) + 10 * 128 + 57, 10), "PART ONE  ");
}

TEST(PerformanceSendPlan, GivesOwnLfosToTheFirstTwoUsedPartsOnly) {
  Performance p = Sounding(4, false);
  p.common.parts[0].lfoSelect = 0;
  for (int j = 1; j < 4; ++j) p.lfoOwn[j] = true;
  HardwareSendPlan plan;
  std::string error;
  ASSERT_TRUE(Plan(p, {}, plan, error)) << error;
  // part: lfoSent, approximated
  const int expected[4][2] = {{0, 0}, {2, 0}, {3, 1}, {3, 1}};
  // Part 0 keeps LFO 0 without approximation, and part 1 is sent 2. Parts 2 and 3 both fall to 3
  // and are flagged approximated.
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(plan.parts[j].lfoSent, expected[j][0]) << j;
    EXPECT_EQ(plan.parts[j].lfoApproximated, expected[j][1] != 0) << j;
    EXPECT_EQ(plan.common.parts[j].lfoSelect, expected[j][0]) << j;
  }
  // Once part 0 also asks for its own LFO it is sent 1, part 1 keeps 2, and part 2 still falls to
  // 3 approximated.
  p.lfoOwn[0] = true;
  ASSERT_TRUE(Plan(p, {}, plan, error));
  EXPECT_EQ(plan.parts[0].lfoSent, 1);
  EXPECT_EQ(plan.parts[1].lfoSent, 2);
  EXPECT_EQ(plan.parts[2].lfoSent, 3);
  EXPECT_TRUE(plan.parts[2].lfoApproximated);
}

TEST(PerformanceSendPlan, ReportsPanAsTheUnitWillGiveIt) {
  struct Case {
    int pan;
    uint8_t output;
    int sent;
    bool rounded;
  };
  // Each row gives the pan requested, the output assign, the pan the plan reports and whether it
  // is flagged rounded. For example, -80 on output 2 is reported as 100 unrounded, while -80 on
  // output 1 stays -80 but is flagged rounded.
  const Case cases[] = {
      {30, 3, 30, true}, {-80, 2, 100, false}, {-80, 1, -80, true}, {0, 3, 0, false},
      {60, 0, 60, false}, {-100, 1, -100, false},
  };
  for (const Case& c : cases) {
    Performance p = Sounding(1, false);
    p.pan[0] = static_cast<int8_t>(c.pan);
    p.common.parts[0].outputAssign = c.output;
    HardwareSendPlan plan;
    std::string error;
    ASSERT_TRUE(Plan(p, {}, plan, error)) << error;
    EXPECT_EQ(plan.parts[0].pan, c.sent) << c.pan << " " << int(c.output);
    EXPECT_EQ(plan.parts[0].panRounded, c.rounded) << c.pan << " " << int(c.output);
    EXPECT_EQ(plan.parts[0].output, c.output);
  }
}

TEST(PerformanceSendPlan, SendsOmniForASingleChannelPerformanceAndFlagsChangedParts) {
  Performance p = Sounding(3, false);
  // Not multi-timbral, every part is sent receive channel 16. Parts 0 and 1 are flagged changed,
  // and part 2, already omni, is not.
  p.multiTimbral = false;
  p.common.parts[2].receiveChannel = kOmniReceiveChannel;
  HardwareSendPlan plan;
  std::string error;
  ASSERT_TRUE(Plan(p, {}, plan, error)) << error;
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(plan.parts[j].receiveChannelSent, 16) << j;
    EXPECT_EQ(plan.common.parts[j].receiveChannel, 16) << j;
    EXPECT_EQ(plan.parts[j].receiveChannelChanged, j < 2) << j;
  }
  p.multiTimbral = true;
  // Multi-timbral again, part 1 keeps the channel 1 that Sounding gave it, unflagged.
  ASSERT_TRUE(Plan(p, {}, plan, error));
  EXPECT_EQ(plan.parts[1].receiveChannelSent, 1);
  EXPECT_FALSE(plan.parts[1].receiveChannelChanged);
}

TEST(PerformanceSendPlan, ScalesMaxNotesToTheUnitsEightAndListsUsedPartsForTheEditor) {
  Performance p = Sounding(2, false);
  // Two parts of 6 notes ask for 12, more than the unit's eight, and each is sent as 4 with the
  // reduction flagged.
  p.common.parts[0].maxNotes = 6;
  p.common.parts[1].maxNotes = 6;
  HardwareSendPlan plan;
  std::string error;
  ASSERT_TRUE(Plan(p, {}, plan, error)) << error;
  EXPECT_EQ(plan.parts[0].maxNotes, 6);
  EXPECT_EQ(plan.parts[0].maxNotesSent, 4);
  EXPECT_EQ(plan.parts[1].maxNotesSent, 4);
  EXPECT_TRUE(plan.parts[0].maxNotesReduced);

  // There is one row per used part, so two here. Each row has 16 keys, of which part, name,
  // maxNotesSent and the twelve listed below are checked.
  const nlohmann::json rows = SendPlanPartsJson(plan);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["part"], 1);
  EXPECT_EQ(rows[1]["name"], "PART TWO  ");
  EXPECT_EQ(rows[1]["maxNotesSent"], 4);
  EXPECT_EQ(rows[1].size(), 16u);
  for (const char* key : {"slot", "sharedSlot", "lfoOwn", "lfoSent", "lfoApproximated", "pan", "output", "panRounded",
                          "receiveChannelSent", "receiveChannelChanged", "maxNotes", "maxNotesReduced"}) {
    EXPECT_TRUE(rows[0].contains(key)) << key;
  }
}

}  // namespace
}  // namespace tarn
