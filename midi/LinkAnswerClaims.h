#pragma once
// The unit's answers to what the link asked for, known as the link's for a
// while. The wire doubles a message now and then, and a request asked again
// because its answer was slow is answered twice: such a copy, or a late
// answer, is no bulk the unit sent of its own accord and is never applied
// to the instrument. An answer is known by its kind and its bytes' hash; one
// still owed (asked for and not yet come) by its kind alone, so the first
// bulk of that kind is taken for it. Once a request is answered, the answers
// to its repeats carry the same bytes: a bulk of that kind with other bytes
// is the unit's own (a dump from its panel). A claim lasts
// while its owner's work does and one reply window after; a read that has
// no end of its own (a plain dump request) owns its answer for the window.
// UI thread.

#include <cstdint>
#include <vector>

#include "patch/SysExClassifier.h"

namespace tarn {

enum class AnswerOwner : uint8_t {
  kTransfer,         // a transfer's read-backs of what the unit stored
  kPerformanceSend,  // the unit's banks, read before a Performance is sent
  kDumpJob,          // a Performance read or a performance-memory import
  kVoiceImport,      // the unit's voice bank into files: applied once
  kRead,             // a dump the page asked for: applied once
};

enum class AnswerClaim : uint8_t {
  kNone,       // no request of the link's asked for it
  kApplyOnce,  // the first answer of an import or a read: the receiver applies it
  kLateOrCopy  // the link's already (or its owner's, which took another): ignored
};

class LinkAnswerClaims {
 public:
  // How long claims outlast their owner's work: one reply window.
  static constexpr int64_t kOutlastMs = 6000;

  // The owner asked the unit for a bulk of this kind (again); its claim
  // lasts until Release, or, when untilMs is given, until then.
  void Asked(AnswerOwner owner, SysExKind kind, int64_t untilMs = kWhileOwnerWorks);
  // The owner took this answer to what it asked for this kind; TookIfAsked
  // only when it asked for its kind.
  void Took(AnswerOwner owner, SysExKind kind, uint64_t hash);
  void TookIfAsked(AnswerOwner owner, SysExKind kind, uint64_t hash);
  // The owner's work has ended: its claims last one reply window more.
  void Release(AnswerOwner owner, int64_t nowMs);
  // Whose a bulk from the unit is; a late answer or copy counts as taken.
  AnswerClaim Match(SysExKind kind, uint64_t hash, int64_t nowMs);

  static constexpr int64_t kWhileOwnerWorks = INT64_MAX;

 private:
  struct Claim {
    AnswerOwner owner = AnswerOwner::kTransfer;
    SysExKind kind = SysExKind::kNotTx81z;
    int owed = 0;                 // requests asked since the last answer taken
    std::vector<uint64_t> taken;  // hashes of the answers taken
    int64_t untilMs = kWhileOwnerWorks;
  };
  Claim& ClaimOf(AnswerOwner owner, SysExKind kind);

  std::vector<Claim> mClaims;
};

// The bulks a dump request asks the unit for (an ACED request is answered
// with the whole voice edit buffer, ACED then VCED); none for anything else.
std::vector<SysExKind> RequestedBulks(const std::vector<uint8_t>& request);

}  // namespace tarn
