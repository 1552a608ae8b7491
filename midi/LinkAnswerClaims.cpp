#include "midi/LinkAnswerClaims.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "patch/Tx81zFormats.h"

namespace tarn {
namespace {

bool AppliesOnce(AnswerOwner owner) { return owner == AnswerOwner::kVoiceImport || owner == AnswerOwner::kRead; }

constexpr std::size_t kUniversalRequestSize = 15;  // F0 43 2n 7E, ten header bytes, F7
constexpr std::size_t kShortRequestSize = 5;       // F0 43 2n ff F7

}  // namespace

LinkAnswerClaims::Claim& LinkAnswerClaims::ClaimOf(AnswerOwner owner, SysExKind kind) {
  for (Claim& claim : mClaims) {
    if (claim.owner == owner && claim.kind == kind) return claim;
  }
  Claim claim;
  claim.owner = owner;
  claim.kind = kind;
  return mClaims.emplace_back(std::move(claim));
}

void LinkAnswerClaims::Asked(AnswerOwner owner, SysExKind kind, int64_t untilMs) {
  Claim& claim = ClaimOf(owner, kind);
  claim.owed += 1;
  claim.untilMs = untilMs;
}

void LinkAnswerClaims::Took(AnswerOwner owner, SysExKind kind, uint64_t hash) {
  Claim& claim = ClaimOf(owner, kind);
  if (std::find(claim.taken.begin(), claim.taken.end(), hash) == claim.taken.end()) claim.taken.push_back(hash);
  // The request is answered, however often it was asked (a read-back may
  // well bring the bytes of an earlier answer): the answers to its repeats
  // carry these bytes.
  claim.owed = 0;
}

void LinkAnswerClaims::TookIfAsked(AnswerOwner owner, SysExKind kind, uint64_t hash) {
  for (const Claim& claim : mClaims) {
    if (claim.owner == owner && claim.kind == kind) {
      Took(owner, kind, hash);
      return;
    }
  }
}

void LinkAnswerClaims::Release(AnswerOwner owner, int64_t nowMs) {
  for (Claim& claim : mClaims) {
    if (claim.owner == owner && claim.untilMs == kWhileOwnerWorks) claim.untilMs = nowMs + kOutlastMs;
  }
}

AnswerClaim LinkAnswerClaims::Match(SysExKind kind, uint64_t hash, int64_t nowMs) {
  std::erase_if(mClaims, [nowMs](const Claim& claim) { return claim.untilMs <= nowMs; });
  // A copy of an answer taken, or the answer to a request asked again
  // (the same bytes). Which of the two it was cannot be told, so what is
  // still owed stays owed.
  for (const Claim& claim : mClaims) {
    if (claim.kind == kind && std::find(claim.taken.begin(), claim.taken.end(), hash) != claim.taken.end()) {
      return AnswerClaim::kLateOrCopy;
    }
  }
  // While a request is owed, the first bulk of its kind is its answer; once
  // taken, only copies of it are the link's, and new bytes are the unit's own.
  for (Claim& claim : mClaims) {
    if (claim.kind != kind || claim.owed == 0) continue;
    const bool applies = AppliesOnce(claim.owner);
    claim.owed = 0;
    claim.taken.push_back(hash);
    if (applies && claim.untilMs != kWhileOwnerWorks) claim.untilMs = nowMs + kOutlastMs;
    return applies ? AnswerClaim::kApplyOnce : AnswerClaim::kLateOrCopy;
  }
  return AnswerClaim::kNone;
}

std::vector<SysExKind> RequestedBulks(const std::vector<uint8_t>& request) {
  if (request.size() < kShortRequestSize || request[0] != 0xF0 || request[1] != 0x43 || (request[2] >> 4) != 2 ||
      request.back() != 0xF7) {
    return {};
  }
  if (request.size() == kShortRequestSize) {
    if (request[3] == 0x03) return {SysExKind::kVcedBulk};
    if (request[3] == 0x04) return {SysExKind::kVmemBulk};
    return {};
  }
  if (request.size() != kUniversalRequestSize || request[3] != 0x7E) return {};
  const std::string_view header(reinterpret_cast<const char*>(request.data() + 4), 10);
  if (header == kAcedHeader) return {SysExKind::kAcedBulk, SysExKind::kVcedBulk};
  if (header == kPcedHeader) return {SysExKind::kPcedBulk};
  if (header == kPmemHeader) return {SysExKind::kPmemBulk};
  if (header == kSystemSetupHeader) return {SysExKind::kSystemSetupBulk};
  if (header == kProgramTableHeader) return {SysExKind::kProgramTableBulk};
  if (header == kEffectHeader) return {SysExKind::kEffectBulk};
  if (header == kMicroTuneOctaveHeader) return {SysExKind::kMicroTuneOctaveBulk};
  if (header == kMicroTuneFullHeader) return {SysExKind::kMicroTuneFullBulk};
  return {};
}

}  // namespace tarn
