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
// is sent again (kRequestAttempts in all); an answer that comes twice is
// taken once. A setting the job makes is read back before it is relied on,
// and made again when the unit does not hold it; a voice that comes back
// unchanged from the edit buffer (its recall did not happen) is recalled
// again. The unit's mode is followed from what it announces after the
// job's own presses, also while it reads back what it put back: a late
// flip is pressed back. Everything the restoration puts back is read back;
// a part the unit does not take is named in the error and the restoration
// goes on with the rest, so that all else is still put back.
// UI thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  static constexpr int kMaxPlayPresses = 5;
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
  // withPmem), each followed by 150 ms.
  HardwareDumpJob(int32_t channel, bool withPmem, bool unitWasInPerformance);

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
  // The mode the unit last announced since the restoration began (unknown
  // before that, and after each of the job's own presses until it speaks).
  UnitMode announced = UnitMode::kUnknown;
  // The same, kept over the job's presses.
  UnitMode lastAnnounced = UnitMode::kUnknown;
  // The restoration's parts read back as the unit held them, and those it
  // still did not hold after every try (RestoredPart bits).
  uint32_t partsConfirmed = 0;
  uint32_t partsNotTaken = 0;
  // The press limit was reached without the mode announced.
  bool modeGivenUp = false;
  // The read-back is done and the job watches for a late flip.
  bool settled = false;
  bool cancelled = false;
  int64_t nextSendMs = 0;
  int64_t replyDeadlineMs = 0;
  int32_t requests = 0;     // times the front request was sent
  int32_t corrections = 0;  // times its "again" messages went out
  int32_t savedPgmChangeSw = 0;
  int32_t presses = 0;
  std::string error;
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
  // Answers to the job's voice and PCED requests not yet come (until
  // owedUntilMs), and the last such bulk with its time: a bulk of either
  // kind is a mode announcement only when it is neither (a copy of the one
  // before it arrives right after it).
  int32_t owedVoice = 0;
  int32_t owedPced = 0;
  int64_t owedUntilMs = 0;
  std::vector<uint8_t> lastModeBulk;
  int64_t lastModeBulkMs = 0;

 private:
  enum class Reply { kValid, kInvalid, kAgain };

  void Enqueue(std::vector<uint8_t> bytes, int32_t kind, int32_t pauseMs);
  void EnqueueChecked(std::vector<uint8_t> setting, int32_t kind, int32_t expected);
  void PressSwitch(int switchNumber, int32_t releasePauseMs = 500);
  void AdvancePhase(int64_t now);
  void StartRestore(int64_t now);
  void StartVerify();
  void StepModeRestore();
  void NoteAnnouncement(SysExKind kind);
  void NoteAsked(int32_t kind, int64_t now);
  bool IsAnnouncement(const SysExMessageInfo& info, const uint8_t* bytes, size_t size, int64_t now);
  // Moves past a check of the restoration that did not confirm its part.
  void SkipCheck(int32_t kind, bool answered, int64_t now);
  void EndRestore();
  // The reply to the front request.
  Reply TakeReply(const JobMessage& request, const uint8_t* data, const uint8_t* vced);
};

// The result document of a job that has ended: "operation"
// ("importFromHardwareComplete" for an import, else "requestHardwareDump"),
// "status" ("ok", "error", or "cancelled" for a cancel that left the unit as
// it was), "message" when failed, "reading": false and "kind".
nlohmann::json DumpJobResult(const HardwareDumpJob& job);

// The unit is as it was before the job: nothing was changed, or the
// restoration was verified.
bool DumpJobLeftUnitAsItWas(const HardwareDumpJob& job);

// The unit's mode once the job has ended, as far as the job knows it: the
// mode it found, when it left the unit as it was or the mode was put back;
// else unknown.
UnitMode DumpJobModeLeft(const HardwareDumpJob& job);

}  // namespace tarn
