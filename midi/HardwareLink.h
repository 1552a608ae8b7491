#pragma once
// The link to a TX81Z on the two ports of MidiPortIo: the paced paths to the
// unit (the send queue and the numbered transfer). The unit reads MIDI at
// 31,250 baud and needs a pause after each message, so nothing is ever sent
// back to back. Every wait is a due time on the injected clock; the link never
// blocks or sleeps, it is driven step by step from the idle handler.
//
// UI thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

class MidiPortIo;

struct HardwareQueuedMessage {
  std::vector<uint8_t> bytes;
  int32_t pauseMs = -1;  // -1: the default pause for the message's size
};

// The earliest time the next message may leave after one of byteCount bytes
// started at startMs: its wire time at 10 bits per byte (rounded up) or now,
// whichever is later, plus the pause (pauseMs when 0 or more, else 80 ms up
// to 1,000 bytes and 1,000 ms for longer bulks, which the unit stores first).
int64_t NextSendTime(int64_t startMs, int64_t nowMs, int64_t byteCount, int32_t pauseMs);

// How a transfer ended: all messages sent, or the send that failed.
struct HardwareTransferOutcome {
  std::string operation;
  bool ok = false;
  // Success: the transfer's own messages (without the ones moved in front).
  uint64_t sysexMessages = 0;
  // Failure: the message for the editor.
  std::string errorMessage;
};

struct HardwareTransfer {
  std::vector<std::vector<uint8_t>> messages;
  uint64_t nextIndex = 0;
  int64_t nextTimeMs = 0;
  std::string operation;
  uint64_t prefixCount = 0;
  // Called once when the transfer ends, after it was removed from the link.
  std::function<void(const HardwareTransferOutcome&)> onFinished;
};

class HardwareLink {
 public:
  using Clock = std::function<int64_t()>;
  // The sender towards the unit: the link's output port when open, the
  // plug-in's own System Exclusive output otherwise. True when sent.
  using Sender = std::function<bool(const std::vector<uint8_t>&)>;

  static constexpr std::size_t kQueueTrimAbove = 48;
  static constexpr int64_t kPcedEchoWindowMs = 6000;
  static constexpr const char* kPerformanceSendOperation = "sendPerformanceToHardware";

  HardwareLink(MidiPortIo& ports, Clock clock, Sender sender);
  ~HardwareLink();
  HardwareLink(const HardwareLink&) = delete;
  HardwareLink& operator=(const HardwareLink&) = delete;

  // A dump job owns the ports while it runs: the paced paths wait.
  void SetDumpJobActive(bool active) { mDumpJobActive = active; }
  bool DumpJobActive() const { return mDumpJobActive; }

  // Appends one message with its pause.
  void QueueHardwareMessage(std::vector<uint8_t> bytes, int32_t pauseMs);
  // Appends the batch with default pauses; a backlog of more than 48
  // messages is dropped first (the unit is not keeping up, newer edits win).
  void QueueHardwareBatch(std::vector<std::vector<uint8_t>> messages);
  // At most one queued message per call, when its time has come.
  void StepSendQueue();
  std::size_t QueuedCount() const { return mQueue.size(); }
  int64_t NextSendMs() const { return mNextSendMs; }

  // Takes the transfer, moves what waits in the queue in front of its
  // messages and sends the first message at once.
  void StartHardwareTransfer(std::unique_ptr<HardwareTransfer> transfer);
  void StepHardwareTransfer();
  bool TransferActive() const { return mTransfer != nullptr; }

  // The last PCED bulk a Performance send put out, and until when the unit's
  // echo of it is expected.
  const std::vector<uint8_t>& LastSentPced() const { return mLastSentPced; }
  int64_t PcedEchoDeadlineMs() const { return mPcedEchoDeadlineMs; }
  void ClearPcedEchoDeadline() { mPcedEchoDeadlineMs = 0; }

 private:
  void FinishTransfer(HardwareTransferOutcome outcome);

  MidiPortIo& mPorts;
  Clock mClock;
  Sender mSend;
  bool mDumpJobActive = false;
  std::deque<HardwareQueuedMessage> mQueue;
  int64_t mNextSendMs = 0;
  std::unique_ptr<HardwareTransfer> mTransfer;
  std::vector<uint8_t> mLastSentPced;
  int64_t mPcedEchoDeadlineMs = 0;
};

}  // namespace tarn
