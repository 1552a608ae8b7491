#pragma once
// Reading a Performance from a TX81Z together with its part voices. The
// unit sends a voice only from its edit buffer, so for each voice the job
// points the unit's program change table entry 128 at it, presses remote
// switches, sends Program Change 128 and then requests the voice edit
// buffer. That changes the unit's settings and edit buffers, so the job
// first reads what it will change (phase 0), fetches the part voices
// (phase 1), then restores the unit (phase 2), brings it back to the mode
// it was in (phase 3) and verifies the restoration (phase 4). Every wait is
// a due time on the caller's clock; the job is stepped from the idle
// handler and fed every message from the unit's port.
//
// The wire may lose or double any message. A request that is not answered
// is sent again (kRequestAttempts in all); which bulk answers it, and which
// is a copy, a late answer or the unit's own, the link's record of its
// exchanges with the unit tells (UnitExchanges). A setting the job makes is
// read back before it is relied on, and made again when the unit does not
// hold it; a voice that comes back unchanged from the edit buffer (its
// recall did not happen) is recalled again. From the restoration to its
// end, the unit's mode is followed from what it announces (UnitModeRestore),
// also while it reads back what it put back: a late flip, or a bulk that may
// be one, is pressed back. Everything the restoration puts back is read
// back; a part the unit does not take is named in the error and the
// restoration goes on with the rest, so that all else is still put back. A
// unit that has said nothing at all since a check was first asked is not
// asked on (it may have lost its MIDI OUT and still hear): the rest of the
// restoration goes out once, unchecked, and the job ends naming all it
// could not confirm.
// UI thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "midi/UnitExchanges.h"
#include "midi/UnitModeRestore.h"
#include "patch/Performance.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zFormats.h"
#include "patch/UnitMode.h"

namespace tarn {

// One message of the job; kind names the reply it waits for (0: none).
struct JobMessage {
  std::vector<uint8_t> bytes;
  int32_t kind = 0;
  int32_t pauseMs = 0;
  // What a check expects the unit to report (a setting's value).
  int32_t expected = 0;
  // When the answer shows that what went before the request did not take,
  // these go out again before the request is repeated.
  std::vector<JobMessage> again;
};

class HardwareDumpJob {
 public:
  using Sender = std::function<bool(const std::vector<uint8_t>&)>;

  static constexpr int32_t kPauseAfterReplyMs = 150;
  static constexpr const char* kTimedOut = "The TX81Z did not return the requested dump.";
  static constexpr const char* kSendFailed = "Sending to the TX81Z failed.";
  static constexpr const char* kInvalidData = "The TX81Z returned invalid or unexpected data.";
  static constexpr const char* kCancelled = "Performance import cancelled.";
  // The parts of the unit the restoration puts back, as bits.
  enum RestoredPart : uint32_t {
    kPartTableEntry = 1,    // program change table entry 128
    kPartPgmChangeSw = 2,   // PGM CHANGE SW
    kPartMode = 4,          // single or performance mode
    kPartVoice = 8,         // the voice edit buffer (ACED and VCED)
    kPartPced = 16,         // the Performance edit buffer
  };
  static constexpr uint32_t kEveryPart = 31;

  // Queues the read requests (system setup, program table, effect, both
  // micro-tune tables, PCED, voice edit buffer; the performance memory when
  // withPmem), each followed by 150 ms. Its requests and what answers them
  // go into exchanges.
  HardwareDumpJob(int32_t channel, bool withPmem, bool unitWasInPerformance, UnitExchanges& exchanges);

  // Sends the next message when its time has come, asks again for a reply
  // that is overdue, or fails once it was asked for often enough.
  void Step(int64_t now, const Sender& sender);
  // One complete message from the unit's port.
  void OnSysEx(const uint8_t* bytes, size_t size, int64_t now);
  // Records the first error and ends the job, or, once the unit was changed
  // and the restoration has not begun, goes on to restore it. During the
  // restoration (only a send that failed) it ends the job with what was
  // not confirmed.
  void Fail(const std::string& text, int64_t now);
  // A cancel from the page: only while reading or fetching.
  bool Cancel(int64_t now);

  int32_t channel = 0;
  bool withPmem = false;
  bool unitWasInPerformance = false;
  int32_t phase = 0;
  std::deque<JobMessage> queue;
  bool waiting = false;
  bool done = false;
  bool restoreNeeded = false;
  bool restoreConfirmed = false;
  // The unit's mode, from what it announced since the restoration began.
  UnitModeRestore mode;
  // The restoration's parts read back as the unit held them, and those it
  // still did not hold after every try (RestoredPart bits).
  uint32_t partsConfirmed = 0;
  uint32_t partsNotTaken = 0;
  bool cancelled = false;
  int64_t nextSendMs = 0;
  int64_t replyDeadlineMs = 0;
  int32_t requests = 0;     // times the front request was sent
  int32_t corrections = 0;  // times its "again" messages went out
  int32_t savedPgmChangeSw = 0;
  // The front request's number in the exchanges, when it first went out,
  // and when the unit last sent anything at all.
  uint64_t asked = 0;
  int64_t askedFirstMs = 0;
  int64_t lastHeardMs = -1;
  std::string error;
  // Said in the job's result whatever it is: the unit's mode, as the job
  // found it, may not be the one the unit was in (learned just before).
  std::string caveat;
  Performance received;
  std::vector<Performance> performances;
  // The part voices to fetch, one entry per voice number, with every part
  // that plays it (a voice number names the same voice for all of them).
  struct PartRef {
    int64_t performance = 0;
    int32_t part = 0;
  };
  struct FetchEntry {
    int32_t voiceNumber = 0;
    std::vector<PartRef> parts;
  };
  std::vector<FetchEntry> fetchList;
  int64_t fetchIndex = 0;
  std::vector<uint8_t> pendingAced;
  std::array<uint8_t, kAcedSize> savedAced{};
  std::array<uint8_t, kVcedSize> savedVced{};
  std::array<uint8_t, kPcedSize> savedPced{};
  // The voice edit buffer as last seen (ACED then VCED bytes): a fetch that
  // returns it unchanged may not have recalled anything.
  std::vector<uint8_t> lastVoice;

 private:
  enum class Reply { kValid, kInvalid, kAgain };

  void Enqueue(std::vector<uint8_t> bytes, int32_t kind, int32_t pauseMs);
  void EnqueueChecked(std::vector<uint8_t> setting, int32_t kind, int32_t expected);
  void PressSwitch(int switchNumber, int32_t releasePauseMs = 500);
  void AdvancePhase(int64_t now);
  void StartRestore(int64_t now);
  void StartVerify();
  // Queue the read-back of one edit buffer (and what puts it back when the
  // unit does not hold it).
  void ReadBackVoice();
  void ReadBackPced();
  void StepModeRestore();
  // The unit said nothing since a check was first asked: nothing more is
  // asked, and everything else the restoration owes still goes out once.
  void FallSilent();
  // Takes every request out of the queue.
  void DropChecks();
  // The bulk that answers the front request (its ACED, or all of it).
  void TakeAnswer(const SysExMessageInfo& info, int64_t now);
  // Moves past a check of the restoration that did not confirm its part.
  void SkipCheck(int32_t kind, bool answered, int64_t now);
  void EndRestore();
  // The reply to the front request.
  Reply TakeReply(const JobMessage& request, const uint8_t* data, const uint8_t* vced);

  UnitExchanges& mExchanges;
  // The read-back is done and the job watches for a late flip; that time is
  // up and what came by then is being taken in.
  bool mSettled = false;
  bool mLookedLast = false;
  // The mode is being brought back again after the read-back.
  bool mRechecking = false;
  // Whether the unit was asked if it still talks since the restoration last
  // pressed for the mode; whether its word on the last PLAY press has come
  // (or is known lost).
  bool mAskedAfterPress = false;
  bool mPlayAnswered = true;
  // The unit fell silent during the restoration; the PLAY press that takes
  // it back to performance mode went out.
  bool mUnitSilent = false;
  bool mSilentPlayPressed = false;
};

// The result document of a job that has ended: "operation"
// ("importFromHardwareComplete" for an import, else "requestHardwareDump"),
// "status" ("ok", "error", or "cancelled" for a cancel that left the unit as
// it was), "message" when failed, "reading": false and "kind".
nlohmann::json DumpJobResult(const HardwareDumpJob& job);
// The same document for a job that ends with this status and message (none
// when empty); withPmem: an import.
nlohmann::json DumpJobEndResult(bool withPmem, const std::string& status, const std::string& message);

// The unit is as it was before the job: nothing was changed, or the
// restoration was verified.
bool DumpJobLeftUnitAsItWas(const HardwareDumpJob& job);

// The unit's mode once the job has ended, as far as the job knows it: the
// mode it found, when it left the unit as it was or the mode was put back;
// else unknown.
UnitMode DumpJobModeLeft(const HardwareDumpJob& job);

}  // namespace tarn
