// Whose a bulk from the unit is: the link's own answers, late or doubled,
// are known by kind and bytes for as long as their owner works and one
// reply window after; the first answer of an import or a read is the
// receiver's to apply, once.
#include <gtest/gtest.h>

#include <vector>

#include "midi/LinkAnswerClaims.h"
#include "patch/Tx81zFormats.h"
#include "patch/Tx81zMessages.h"

namespace tarn {
namespace {

using Claim = AnswerClaim;
constexpr SysExKind kBank = SysExKind::kVmemBulk;
constexpr uint64_t kAnswer = 0x1111;
constexpr uint64_t kOther = 0x2222;

TEST(LinkAnswerClaims, TheLinksAnswersLateOrDoubledAreItsOwnForAWindowAfterItsWork) {
  LinkAnswerClaims claims;
  EXPECT_EQ(claims.Match(kBank, kAnswer, 0), Claim::kNone);  // nobody asked
  // A transfer asks twice (the first answer was slow) and takes one answer.
  claims.Asked(AnswerOwner::kTransfer, kBank);
  claims.Asked(AnswerOwner::kTransfer, kBank);
  claims.Took(AnswerOwner::kTransfer, kBank, kAnswer);
  EXPECT_EQ(claims.Match(kBank, kAnswer, 1000), Claim::kLateOrCopy);  // its copy, or the answer to the repeat
  EXPECT_EQ(claims.Match(kBank, kAnswer, 1000), Claim::kLateOrCopy);
  EXPECT_EQ(claims.Match(kBank, kOther, 1000), Claim::kNone);         // new bytes: the unit's own
  EXPECT_EQ(claims.Match(SysExKind::kPcedBulk, kAnswer, 1000), Claim::kNone);
  // While the transfer works there is no end; after it, one reply window.
  EXPECT_EQ(claims.Match(kBank, kAnswer, 1'000'000), Claim::kLateOrCopy);
  claims.Release(AnswerOwner::kTransfer, 2'000'000);
  EXPECT_EQ(claims.Match(kBank, kAnswer, 2'000'000 + LinkAnswerClaims::kOutlastMs - 1), Claim::kLateOrCopy);
  EXPECT_EQ(claims.Match(kBank, kAnswer, 2'000'000 + LinkAnswerClaims::kOutlastMs), Claim::kNone);
}

TEST(LinkAnswerClaims, AnImportOrAReadAppliesItsFirstAnswerOnce) {
  // The import's claim lasts one window from its end (300 ms), a read's
  // (which has no end of its own) one window from its answer (100 ms).
  struct Case {
    AnswerOwner owner;
    int64_t untilMs;
    int64_t endsMs;
  };
  for (const Case c : {Case{AnswerOwner::kVoiceImport, LinkAnswerClaims::kWhileOwnerWorks, 300},
                       Case{AnswerOwner::kRead, 6000, 100}}) {
    LinkAnswerClaims claims;
    claims.Asked(c.owner, kBank, c.untilMs);
    EXPECT_EQ(claims.Match(kBank, kAnswer, 100), Claim::kApplyOnce);
    EXPECT_EQ(claims.Match(kBank, kAnswer, 200), Claim::kLateOrCopy);
    claims.Release(c.owner, 300);
    EXPECT_EQ(claims.Match(kBank, kAnswer, c.endsMs + LinkAnswerClaims::kOutlastMs - 1), Claim::kLateOrCopy);
    EXPECT_EQ(claims.Match(kBank, kAnswer, c.endsMs + LinkAnswerClaims::kOutlastMs), Claim::kNone);
  }
  // A read nobody answered ends with its window.
  LinkAnswerClaims claims;
  claims.Asked(AnswerOwner::kRead, kBank, 6000);
  EXPECT_EQ(claims.Match(kBank, kAnswer, 6000), Claim::kNone);
}

// Each owner asks twice (its first request or answer lost); until an answer
// is taken, the first bulk of that kind is it. Once taken, only a copy of
// it is the link's (also after the owner's work has ended); a bulk with new
// bytes is the unit's own. A new request is owed again, and a copy of the
// old answer that nobody took does not answer it.
TEST(LinkAnswerClaims, OnceAnswerIsTakenOnlyItsCopiesAreTheLinks) {
  struct Case {
    AnswerOwner owner;
    bool takesItself;  // Took by the owner, else the first bulk matched
    Claim answer;      // what Match says of the first bulk
  };
  for (const Case c : {Case{AnswerOwner::kTransfer, true, Claim::kLateOrCopy},
                       Case{AnswerOwner::kPerformanceSend, true, Claim::kLateOrCopy},
                       Case{AnswerOwner::kDumpJob, true, Claim::kLateOrCopy},
                       Case{AnswerOwner::kTransfer, false, Claim::kLateOrCopy},
                       Case{AnswerOwner::kVoiceImport, false, Claim::kApplyOnce},
                       Case{AnswerOwner::kRead, false, Claim::kApplyOnce}}) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.owner) << (c.takesItself ? ", taken" : ", matched"));
    LinkAnswerClaims claims;
    claims.Asked(c.owner, kBank);
    claims.Asked(c.owner, kBank);
    if (c.takesItself) {
      claims.Took(c.owner, kBank, kAnswer);
    } else {
      EXPECT_EQ(claims.Match(kBank, kAnswer, 100), c.answer);
    }
    claims.Release(c.owner, 200);
    EXPECT_EQ(claims.Match(kBank, kAnswer, 300), Claim::kLateOrCopy);
    EXPECT_EQ(claims.Match(kBank, kOther, 4700), Claim::kNone);
    EXPECT_EQ(claims.Match(kBank, kAnswer, 4800), Claim::kLateOrCopy);
    // Asked anew: the first bulk with bytes not taken answers it.
    claims.Asked(c.owner, kBank);
    EXPECT_EQ(claims.Match(kBank, kAnswer, 4900), Claim::kLateOrCopy);
    EXPECT_EQ(claims.Match(kBank, 0x3333, 5000), c.answer);
    EXPECT_EQ(claims.Match(kBank, 0x4444, 5100), Claim::kNone);
  }
  // A read-back that brings the bytes read first (a restored setting)
  // answers what was asked: nothing is owed after it.
  LinkAnswerClaims claims;
  claims.Asked(AnswerOwner::kDumpJob, kBank);
  claims.TookIfAsked(AnswerOwner::kDumpJob, kBank, kAnswer);
  claims.Asked(AnswerOwner::kDumpJob, kBank);
  claims.TookIfAsked(AnswerOwner::kDumpJob, kBank, kAnswer);
  claims.Release(AnswerOwner::kDumpJob, 100);
  EXPECT_EQ(claims.Match(kBank, kAnswer, 200), Claim::kLateOrCopy);
  EXPECT_EQ(claims.Match(kBank, kOther, 300), Claim::kNone);
}

TEST(LinkAnswerClaims, TheBulksADumpRequestAsksFor) {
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
}

}  // namespace
}  // namespace tarn
