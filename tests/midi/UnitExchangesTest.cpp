// Whose a bulk from the unit is, by the request it answers rather than by
// its bytes alone: each request takes the first bulk of its kind while it
// is open, whatever an earlier request took; its answer's bytes again are a
// copy only while a doubled copy or a late answer to a repeat can still
// come, then for a while the unit's own with data already taken.
#include <gtest/gtest.h>

#include <vector>

#include "midi/UnitExchanges.h"
#include "patch/Tx81zFormats.h"
#include "patch/Tx81zMessages.h"

namespace tarn {
namespace {

constexpr SysExKind kBank = SysExKind::kVmemBulk;
constexpr SysExKind kPced = SysExKind::kPcedBulk;
constexpr uint64_t kAnswer = 0x1111;
constexpr uint64_t kOther = 0x2222;
constexpr std::size_t kBankBytes = 4104;  // 1,314 ms on the wire
constexpr std::size_t kPcedBytes = 128;   // 41 ms

struct Step {
  enum Op { kAsk, kAskAgain, kClose, kHear } op;
  int64_t atMs;
  SysExKind kind = kBank;
  uint64_t hash = kAnswer;
  BulkRole role = BulkRole::kUnitsOwn;  // kHear: what it is
};

TEST(UnitExchanges, ABulkIsTakenByTheRequestItAnswersNotByItsBytes) {
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the same bank asked for again 3, 10 and 30 s later: each request takes it",
       {{S::kAsk, 0},
        {S::kHear, 1400, kBank, kAnswer, BulkRole::kAnswer},
        {S::kClose, 1400},
        {S::kAsk, 4400},
        {S::kHear, 5800, kBank, kAnswer, BulkRole::kAnswer},
        {S::kClose, 5800},
        {S::kAsk, 15800},
        {S::kHear, 17200, kBank, kAnswer, BulkRole::kAnswer},
        {S::kAsk, 47200},
        {S::kHear, 48600, kBank, kAnswer, BulkRole::kAnswer}}},
      {"an answer the wire doubled, then the same bytes from the unit, then long after",
       {{S::kAsk, 0},
        {S::kHear, 1400, kBank, kAnswer, BulkRole::kAnswer},
        {S::kHear, 1400, kBank, kAnswer, BulkRole::kCopy},
        {S::kHear, 1400 + 1314 + UnitExchanges::kCopyFollowsWithinMs + 1, kBank, kAnswer, BulkRole::kSameBytes},
        {S::kHear, 1400 + UnitExchanges::kSameBytesForMs + 1, kBank, kAnswer, BulkRole::kUnitsOwn}}},
      {"a request asked again: the late answer to its first send is a copy, one more is not",
       {{S::kAsk, 0},
        {S::kAskAgain, 3400},
        {S::kHear, 4800, kBank, kAnswer, BulkRole::kAnswer},
        {S::kHear, 7000, kBank, kAnswer, BulkRole::kCopy},
        {S::kHear, 8500, kBank, kAnswer, BulkRole::kSameBytes}}},
      {"new bytes after the answer are the unit's own",
       {{S::kAsk, 0},
        {S::kHear, 1400, kBank, kAnswer, BulkRole::kAnswer},
        {S::kHear, 1400, kBank, kOther, BulkRole::kUnitsOwn}}},
      {"a request closed unanswered takes its late answer as a copy, within the reply window",
       {{S::kAsk, 0},
        {S::kClose, 3400},
        {S::kHear, 5000, kBank, kAnswer, BulkRole::kCopy},
        {S::kAsk, 10000},
        {S::kClose, 13400},
        {S::kHear, 16001, kBank, kOther, BulkRole::kUnitsOwn}}},
      {"a PCED with the bytes of a PCED answer: a copy right behind it, the unit's own after",
       {{S::kAsk, 0, kPced},
        {S::kHear, 60, kPced, kAnswer, BulkRole::kAnswer},
        {S::kHear, 60 + 41 + UnitExchanges::kCopyFollowsWithinMs, kPced, kAnswer, BulkRole::kCopy},
        {S::kHear, 60 + 2 * (41 + UnitExchanges::kCopyFollowsWithinMs) + 1, kPced, kAnswer, BulkRole::kSameBytes}}},
      {"an open request takes the first bulk of its kind, not another kind",
       {{S::kAsk, 0, kPced},
        {S::kHear, 50, kBank, kAnswer, BulkRole::kUnitsOwn},
        {S::kHear, 60, kPced, kOther, BulkRole::kAnswer}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitExchanges exchanges;
    uint64_t request = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.atMs);
      switch (step.op) {
        case S::kAsk: request = exchanges.Asked(ExchangeOwner::kVoiceImport, {step.kind}, step.atMs); break;
        case S::kAskAgain: exchanges.AskedAgain(request, step.atMs); break;
        case S::kClose: exchanges.Close(ExchangeOwner::kVoiceImport); break;
        case S::kHear: {
          const std::size_t size = step.kind == kBank ? kBankBytes : kPcedBytes;
          const HeardBulk heard = exchanges.Heard(step.kind, step.hash, size, step.atMs);
          EXPECT_EQ(static_cast<int>(heard.role), static_cast<int>(step.role));
          if (heard.role != BulkRole::kUnitsOwn) {
            EXPECT_EQ(heard.owner, ExchangeOwner::kVoiceImport);
          }
          break;
        }
      }
    }
  }
}

// The voice edit buffer comes as an ACED and then a VCED: a VCED alone is
// no answer, and a repeat's answer starts over; an open read that nobody
// answers ends with its window.
TEST(UnitExchanges, AVoiceAnswerIsItsAcedThenItsVced) {
  UnitExchanges exchanges;
  const uint64_t voice =
      exchanges.Asked(ExchangeOwner::kDumpJob, {SysExKind::kAcedBulk, SysExKind::kVcedBulk}, 0);
  EXPECT_EQ(exchanges.Heard(SysExKind::kVcedBulk, kAnswer, 101, 50).role, BulkRole::kUnitsOwn);
  HeardBulk aced = exchanges.Heard(SysExKind::kAcedBulk, kOther, 41, 60);
  EXPECT_EQ(aced.role, BulkRole::kAnswer);
  EXPECT_FALSE(aced.complete);
  // Its VCED lost: asked again, the answer comes whole.
  exchanges.AskedAgain(voice, 2100);
  aced = exchanges.Heard(SysExKind::kAcedBulk, kOther, 41, 2160);
  EXPECT_EQ(aced.role, BulkRole::kAnswer);
  const HeardBulk vced = exchanges.Heard(SysExKind::kVcedBulk, kAnswer, 101, 2200);
  EXPECT_EQ(vced.role, BulkRole::kAnswer);
  EXPECT_TRUE(vced.complete);
  EXPECT_EQ(vced.request, voice);
  EXPECT_FALSE(exchanges.IsOpen(voice));

  const uint64_t read = exchanges.Asked(ExchangeOwner::kRead, {kPced}, 10000, 16000);
  EXPECT_TRUE(exchanges.IsOpen(read));
  EXPECT_EQ(exchanges.Heard(kPced, kOther, kPcedBytes, 16000).role, BulkRole::kUnitsOwn);
  EXPECT_FALSE(exchanges.IsOpen(read));
}

TEST(UnitExchanges, TheBulksADumpRequestAsksForAndTheModeABulkAnnounces) {
  const std::vector<std::pair<std::vector<uint8_t>, std::vector<SysExKind>>> cases = {
      {BuildVmemRequest(3), {SysExKind::kVmemBulk}},
      {BuildPmemRequest(3), {SysExKind::kPmemBulk}},
      {BuildAcedRequest(3), {SysExKind::kAcedBulk, SysExKind::kVcedBulk}},
      {BuildUniversalRequest(0, kPcedHeader), {SysExKind::kPcedBulk}},
      {BuildUniversalRequest(0, kSystemSetupHeader), {SysExKind::kSystemSetupBulk}},
      {BuildProgramTableRequest(15), {SysExKind::kProgramTableBulk}},
      {BuildEffectRequest(1), {SysExKind::kEffectBulk}},
      {BuildMicroTuneRequest(1, false), {SysExKind::kMicroTuneOctaveBulk}},
      {BuildMicroTuneRequest(1, true), {SysExKind::kMicroTuneFullBulk}},
      {{0xF0, 0x43, 0x12, 0x12, 0x34, 0x04, 0xF7}, {}},  // a parameter change
      {{0xC0, 0x7F}, {}},
  };
  for (const auto& [request, kinds] : cases) EXPECT_EQ(RequestedBulks(request), kinds);
  EXPECT_EQ(ModeAnnouncedBy(SysExKind::kPcedBulk), UnitMode::kPerformance);
  EXPECT_EQ(ModeAnnouncedBy(SysExKind::kAcedBulk), UnitMode::kSingle);
  EXPECT_EQ(ModeAnnouncedBy(SysExKind::kVcedBulk), UnitMode::kSingle);
  EXPECT_EQ(ModeAnnouncedBy(SysExKind::kVmemBulk), UnitMode::kUnknown);
}

}  // namespace
}  // namespace tarn
