#pragma once
// Reading a Performance from a TX81Z together with its part voices. The
// unit sends a voice only from its edit buffer, so for each part the job
// points the unit's program change table entry 128 at the part's voice,
// presses remote switches, sends Program Change 128 and then requests the
// voice edit buffer. That changes the unit's settings and edit buffers, so
// the job first reads what it will change (phase 0), fetches the part voices
// (phase 1), then restores the unit (phase 2), brings it back to
// Performance mode when it was there (phase 3) and verifies the restoration
// (phase 4). Every wait is a due time on the caller's clock; the job is
// stepped from the idle handler and fed every message from the unit's port.
// UI thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch/Performance.h"
#include "patch/Tx81zFormats.h"

namespace tarn {

// One message of the job; kind names the reply it waits for (0: none).
struct JobMessage {
  std::vector<uint8_t> bytes;
  int32_t kind = 0;
  int32_t pauseMs = 0;
};

class HardwareDumpJob {
 public:
  using Sender = std::function<bool(const std::vector<uint8_t>&)>;

  static constexpr int64_t kReplyTimeoutMs = 6000;
  static constexpr int32_t kPauseAfterReplyMs = 150;
  static constexpr int kMaxPlayPresses = 3;
  static constexpr const char* kTimedOut = "The TX81Z did not return the requested dump.";
  static constexpr const char* kSendFailed = "Sending to the TX81Z failed.";
  static constexpr const char* kInvalidData = "The TX81Z returned invalid or unexpected data.";
  static constexpr const char* kModeNotConfirmed = "The TX81Z did not confirm its original Performance mode.";
  static constexpr const char* kCancelled = "Performance import cancelled.";
  static constexpr const char* kRestoreNotConfirmed =
      " Hardware restoration could not be confirmed; check its PC setting and table entry 128.";

  // Queues the read requests (system setup, program table, effect, both
  // micro-tune tables, PCED, voice edit buffer; the performance memory when
  // withPmem), each followed by 150 ms.
  HardwareDumpJob(int32_t channel, bool withPmem, bool unitWasInPerformance);

  // Sends the next message when its time has come, or fails a request whose
  // reply is overdue.
  void Step(int64_t now, const Sender& sender);
  // One complete message from the unit's port.
  void OnSysEx(const uint8_t* bytes, size_t size, int64_t now);
  // Records the first error and ends the job, or, once the unit was changed
  // and the restoration has not begun, goes on to restore it.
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
  bool performanceAnnounced = false;
  bool cancelled = false;
  int64_t nextSendMs = 0;
  int64_t replyDeadlineMs = 0;
  int32_t savedPgmChangeSw = 0;
  int32_t presses = 0;
  std::string error;
  Performance received;
  std::vector<Performance> performances;
  struct FetchEntry {
    int64_t performance = 0;
    int32_t part = 0;
  };
  std::vector<FetchEntry> fetchList;
  int64_t fetchIndex = 0;
  std::vector<uint8_t> pendingAced;
  std::array<uint8_t, kAcedSize> savedAced{};
  std::array<uint8_t, kVcedSize> savedVced{};
  std::array<uint8_t, kPcedSize> savedPced{};

 private:
  void Enqueue(std::vector<uint8_t> bytes, int32_t kind, int32_t pauseMs);
  void PressSwitch(int switchNumber);
  void AdvancePhase(int64_t now);
  void StartRestore(int64_t now);
  void StartVerify();
  // The reply to the front request; false when it is invalid.
  bool TakeReply(int32_t kind, const uint8_t* data, const uint8_t* vced);
};

// The result document of a job that has ended: "operation"
// ("importFromHardwareComplete" for an import, else "requestHardwareDump"),
// "status" ("ok", "error", or "cancelled" for a cancel that left the unit as
// it was), "message" when failed, "reading": false and "kind".
nlohmann::json DumpJobResult(const HardwareDumpJob& job);

// The unit is as it was before the job: nothing was changed, or the
// restoration was verified.
bool DumpJobLeftUnitAsItWas(const HardwareDumpJob& job);

}  // namespace tarn
