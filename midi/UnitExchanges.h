#pragma once
// What the link asked the unit for and what came back: one record a
// request, however often it went out, so that a bulk from the unit is told
// by whose request it answers rather than by its bytes alone. The unit
// sends the same bytes again when it answers a new request over unchanged
// data, and when it announces its mode with the edit buffer the link has
// just read: bytes alone cannot tell those from a copy.
//
// A request takes the first bulk of each kind it asks for (in the order the
// unit sends them) while it is open, whatever its bytes. Once answered, its
// answer's bytes come again only as a copy the wire doubled (right behind
// the one before) or as the late answer to one of its repeats (while one is
// unanswered, within the reply window of its last send); such a bulk is a
// kCopy, which may equally be the unit announcing its mode. The unit answers
// in order, so such a late answer of the mode search's comes before the
// answer to its next request, which does not take it. After that, the
// same bytes for a while are kSameBytes: the unit's own (a mode announcement
// or a dump from its panel) whose data the link has just taken. A request
// closed unanswered takes its late answer as a kCopy too.
// UI thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "patch/SysExClassifier.h"
#include "patch/UnitMode.h"

namespace tarn {

enum class ExchangeOwner : uint8_t {
  kTransfer,         // a transfer's read-backs of what the unit stored
  kPerformanceSend,  // the unit's banks, read before a Performance is sent
  kDumpJob,          // a Performance read or a performance-memory import
  kVoiceImport,      // the unit's voice bank into files: applied once
  kRead,             // a dump the page asked for: applied once
  kModeSearch,       // whether the unit still talks, while its mode is learned
};

enum class BulkRole : uint8_t {
  kAnswer,     // the answer to an open request
  kCopy,       // a copy or a late answer of a request's (or an announcement with its bytes)
  kSameBytes,  // an answer's bytes again, no longer a copy: the unit's own, its data already taken
  kUnitsOwn,   // nobody's: sent of the unit's own accord
};

struct HeardBulk {
  BulkRole role = BulkRole::kUnitsOwn;
  ExchangeOwner owner = ExchangeOwner::kTransfer;
  uint64_t request = 0;    // kAnswer, kCopy, kSameBytes: whose
  bool complete = false;   // kAnswer: the request's last bulk (the VCED after its ACED)
};

class UnitExchanges {
 public:
  static constexpr int64_t kUntilClosed = INT64_MAX;
  // A late answer to a request sent again may come this long after it.
  static constexpr int64_t kReplyWindowMs = 6000;
  // A bulk the wire doubled, or the answer to a request it doubled, ends
  // this long after the one before (beyond its own wire time).
  static constexpr int64_t kCopyFollowsWithinMs = 60;
  // An answer's bytes are known this long after it came.
  static constexpr int64_t kSameBytesForMs = 6000;

  // The owner asked for these bulks: a new request, open until answered,
  // closed, or openUntilMs. Its number.
  uint64_t Asked(ExchangeOwner owner, std::vector<SysExKind> kinds, int64_t nowMs,
                 int64_t openUntilMs = kUntilClosed);
  // The request went out again (its answer so far started over).
  void AskedAgain(uint64_t request, int64_t nowMs);
  // The owner waits for nothing more: its open requests take no answer now.
  void Close(ExchangeOwner owner);
  // Whose a bulk from the unit is (size: its bytes on the wire).
  HeardBulk Heard(SysExKind kind, uint64_t hash, std::size_t size, int64_t nowMs);
  bool IsOpen(uint64_t request) const;

 private:
  struct Part {
    SysExKind kind = SysExKind::kNotTx81z;
    bool taken = false;
    uint64_t hash = 0;
  };
  struct Request {
    uint64_t number = 0;
    ExchangeOwner owner = ExchangeOwner::kTransfer;
    std::vector<Part> parts;
    bool open = true;
    int64_t openUntilMs = kUntilClosed;
    int sends = 1;
    int answers = 0;  // complete answers come (copies the wire doubled not counted)
    int64_t lastSendMs = 0;
    int64_t lastBulkMs = 0;
  };
  static HeardBulk Role(BulkRole role, const Request& request, bool complete = false);
  static bool NextPartIs(const Request& request, SysExKind kind);
  // The request was answered, a repeat of it is still unanswered, and the
  // bulk has the bytes of its answer.
  static bool LateRepeatAnswer(const Request& request, SysExKind kind, uint64_t hash, int64_t nowMs);
  // Takes the bulk as the request's next part, if it is that kind.
  static bool TakePart(Request& request, SysExKind kind, uint64_t hash);
  void Forget(int64_t nowMs);

  std::vector<Request> mRequests;
  uint64_t mNextNumber = 1;
};

// The mode a bulk of this kind announces: a PCED performance mode, an ACED
// or VCED single mode; unknown for any other.
UnitMode ModeAnnouncedBy(SysExKind kind);

// The bulks a dump request asks the unit for (an ACED request is answered
// with the whole voice edit buffer, ACED then VCED); none for anything else.
std::vector<SysExKind> RequestedBulks(const std::vector<uint8_t>& request);

}  // namespace tarn
