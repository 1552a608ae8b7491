/*
 * Keeps one record per request, in the order asked, with the bulk kinds it expects and a hash for
 * each one taken. Asked adds a record, AskedAgain counts a repeat, and Close or openUntilMs shut
 * it. Heard classifies each bulk by trying open requests first (an answer, unless it is a late
 * repeat answer of an earlier mode-search request), then never-answered requests within the reply
 * window (a late copy), then answered requests by hash, newest first (a copy or the same bytes). A
 * bulk none of them claims is kUnitsOwn. Forget runs at the start of Asked and Heard, closing
 * timed-out records and erasing stale ones.
 */
#include "midi/UnitExchanges.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "midi/HardwareLink.h"
#include "patch/Tx81zFormats.h"

namespace tarn {
namespace {

constexpr std::size_t kUniversalRequestSize = 15;  // F0 43 2n 7E, ten header bytes, F7
constexpr std::size_t kShortRequestSize = 5;       // F0 43 2n ff F7

}  // namespace

uint64_t UnitExchanges::Asked(ExchangeOwner owner, std::vector<SysExKind> kinds, int64_t nowMs, int64_t openUntilMs) {
  Forget(nowMs);
  Request request;
  // Numbers only rise and records are appended, so the vector stays in ascending number order;
  // Heard's search for earlier requests relies on this.
  request.number = mNextNumber++;
  request.owner = owner;
  for (const SysExKind kind : kinds) request.parts.push_back({kind, false, 0});
  request.openUntilMs = openUntilMs;
  request.lastSendMs = nowMs;
  mRequests.push_back(std::move(request));
  return mRequests.back().number;
}

void UnitExchanges::AskedAgain(uint64_t number, int64_t nowMs) {
  for (Request& request : mRequests) {
    if (request.number != number) continue;
    request.sends += 1;
    request.lastSendMs = nowMs;
    // Only a request with no complete answer starts over: an ACED+VCED request whose VCED was lost
    // has both parts cleared and is reopened, while an answered one keeps its hashes for matching
    // copies.
    if (request.answers == 0) {
      // Part of an answer came and the rest did not: the repeat's answer
      // comes whole.
      for (Part& part : request.parts) part.taken = false;
      // A record past its openUntilMs is shut again by the next Forget.
      request.open = true;
    }
    return;
  }
}

void UnitExchanges::Close(ExchangeOwner owner) {
  for (Request& request : mRequests) {
    // The records stay, so late answers and copies are still recognised until Forget drops them.
    if (request.owner == owner) request.open = false;
  }
}

bool UnitExchanges::IsOpen(uint64_t number) const {
  return std::any_of(mRequests.begin(), mRequests.end(),
                     [number](const Request& request) { return request.number == number && request.open; });
}

HeardBulk UnitExchanges::Role(BulkRole role, const Request& request, bool complete) {
  return {role, request.owner, request.number, complete};
}

bool UnitExchanges::NextPartIs(const Request& request, SysExKind kind) {
  // Parts are taken strictly in order: with the ACED still untaken, a VCED does not match.
  const auto next = std::find_if(request.parts.begin(), request.parts.end(), [](const Part& p) { return !p.taken; });
  return next != request.parts.end() && next->kind == kind;
}

bool UnitExchanges::LateRepeatAnswer(const Request& request, SysExKind kind, uint64_t hash, int64_t nowMs) {
  const bool same = std::any_of(request.parts.begin(), request.parts.end(),
                                [&](const Part& p) { return p.taken && p.kind == kind && p.hash == hash; });
  // Example: sent twice and answered once, a bulk with a taken part's kind and hash, arriving
  // within 6000 ms of the last send, is the repeat's answer.
  return same && request.answers > 0 && request.answers < request.sends &&
         nowMs < request.lastSendMs + kReplyWindowMs;
}

bool UnitExchanges::TakePart(Request& request, SysExKind kind, uint64_t hash) {
  const auto next = std::find_if(request.parts.begin(), request.parts.end(), [](const Part& p) { return !p.taken; });
  if (next == request.parts.end() || next->kind != kind) return false;
  next->taken = true;
  next->hash = hash;
  return true;
}

HeardBulk UnitExchanges::Heard(SysExKind kind, uint64_t hash, std::size_t size, int64_t nowMs) {
  Forget(nowMs);
  const int64_t wireMs = WireTimeMs(static_cast<int64_t>(size));
  auto heard = [nowMs](Request& request) {
    // Every bulk a request claims stamps lastBulkMs, which drives the doubled-copy test and the
    // kSameBytes window.
    request.lastBulkMs = nowMs;
    return std::all_of(request.parts.begin(), request.parts.end(), [](const Part& p) { return p.taken; });
  };
  // The first bulk of its kind answers an open request, whatever its bytes.
  // The mode search's answer tells that every word said before it has come,
  // so it must answer the request asked after the press: the unit answers
  // in order, and while an earlier request of the search has a repeat still
  // unanswered, a bulk with the bytes of its answer is that late answer.
  for (Request& request : mRequests) {
    if (!request.open || !NextPartIs(request, kind)) continue;
    for (Request& earlier : mRequests) {
      // Requests are in number order, so the loop stops at the current one; it runs only when the
      // open request belongs to the mode search.
      if (earlier.number >= request.number || request.owner != ExchangeOwner::kModeSearch) break;
      if (earlier.owner != request.owner || !LateRepeatAnswer(earlier, kind, hash, nowMs)) continue;
      // Only the last part's kind completes an answer, so an ACED alone does not raise the count.
      if (kind == earlier.parts.back().kind) earlier.answers += 1;
      heard(earlier);
      return Role(BulkRole::kCopy, earlier);
    }
    // This cannot fail: NextPartIs just checked the kind.
    TakePart(request, kind, hash);
    const bool complete = heard(request);
    // A partial answer keeps the request open and is reported with complete false.
    if (complete) {
      request.open = false;
      request.answers = 1;
    }
    return Role(BulkRole::kAnswer, request, complete);
  }
  // The late answer of a request closed unanswered.
  for (Request& request : mRequests) {
    // Open requests whose next part matched were handled above, so this reaches requests never
    // answered whose next part is this kind, while the reply window of the last send lasts.
    if (request.answers > 0 || nowMs >= request.lastSendMs + kReplyWindowMs || !TakePart(request, kind, hash)) {
      continue;
    }
    if (heard(request)) request.answers = 1;
    return Role(BulkRole::kCopy, request);
  }
  // An answer's bytes again, the latest request's first.
  for (auto it = mRequests.rbegin(); it != mRequests.rend(); ++it) {
    Request& request = *it;
    const bool same = std::any_of(request.parts.begin(), request.parts.end(),
                                  [&](const Part& p) { return p.taken && p.kind == kind && p.hash == hash; });
    if (!same) continue;
    // Doubled means the bulk follows the previous one within its own wire time plus 60 ms.
    const bool doubled = nowMs - request.lastBulkMs <= wireMs + kCopyFollowsWithinMs;
    const bool lateAnswer = request.answers < request.sends && nowMs < request.lastSendMs + kReplyWindowMs;
    if (doubled || lateAnswer) {
      // A wire-doubled copy does not count as an answer, matching the field's rule.
      if (!doubled && kind == request.parts.back().kind) request.answers += 1;
      heard(request);
      return Role(BulkRole::kCopy, request);
    }
    // Older than 6000 ms after the last bulk, the search goes on to earlier requests.
    if (nowMs < request.lastBulkMs + kSameBytesForMs) return Role(BulkRole::kSameBytes, request);
  }
  // The default HeardBulk is kUnitsOwn.
  return {};
}

void UnitExchanges::Forget(int64_t nowMs) {
  for (Request& request : mRequests) {
    if (request.open && nowMs >= request.openUntilMs) request.open = false;
  }
  // A record is erased only once closed and past both windows, so a kUntilClosed request lives
  // until Close.
  std::erase_if(mRequests, [nowMs](const Request& request) {
    return !request.open && nowMs >= request.lastSendMs + kReplyWindowMs &&
           nowMs >= request.lastBulkMs + kSameBytesForMs;
  });
}

UnitMode ModeAnnouncedBy(SysExKind kind) {
  switch (kind) {
    case SysExKind::kPcedBulk: return UnitMode::kPerformance;
    case SysExKind::kAcedBulk:
    case SysExKind::kVcedBulk: return UnitMode::kSingle;
    default: return UnitMode::kUnknown;
  }
}

std::vector<SysExKind> RequestedBulks(const std::vector<uint8_t>& request) {
  // Checks F0, 43, a high nibble of 2 and a final F7; anything else asks for nothing.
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
  // The ten bytes after 7E are compared whole with the header constants; an ACED request yields
  // two parts, matching the ACED-then-VCED answer.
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
