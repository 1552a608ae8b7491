#include "midi/HardwareLink.h"

#include <utility>

#include "core/base/Log.h"
#include "midi/MidiPortIo.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zFormats.h"

namespace tarn {

int64_t NextSendTime(int64_t startMs, int64_t nowMs, int64_t byteCount, int32_t pauseMs) {
  const int64_t wireMs = (byteCount * 8 + 24) / 25;
  const int64_t pause = pauseMs >= 0 ? pauseMs : (byteCount <= 1000 ? 80 : 1000);
  const int64_t sentBy = startMs + wireMs;
  return (sentBy > nowMs ? sentBy : nowMs) + pause;
}

HardwareLink::HardwareLink(MidiPortIo& ports, Clock clock, Sender sender, HardwareLinkHooks hooks)
    : mPorts(ports), mClock(std::move(clock)), mSend(std::move(sender)), mHooks(std::move(hooks)) {}

HardwareLink::~HardwareLink() = default;

void HardwareLink::QueueHardwareMessage(std::vector<uint8_t> bytes, int32_t pauseMs) {
  mQueue.push_back({std::move(bytes), pauseMs});
}

void HardwareLink::QueueHardwareBatch(std::vector<std::vector<uint8_t>> messages) {
  if (mQueue.size() > kQueueTrimAbove) mQueue.clear();
  for (auto& bytes : messages) mQueue.push_back({std::move(bytes), -1});
}

void HardwareLink::StepSendQueue() {
  if (mDumpJobActive || mTransfer || mQueue.empty() || mClock() < mNextSendMs) return;
  if (!mPorts.IsOutOpen()) {
    mQueue.clear();
    return;
  }
  HardwareQueuedMessage message = std::move(mQueue.front());
  mQueue.pop_front();
  const int64_t start = mClock();
  if (mSend(message.bytes)) {
    NotePcedSent(message.bytes);
    mNextSendMs = NextSendTime(start, mClock(), static_cast<int64_t>(message.bytes.size()), message.pauseMs);
    return;
  }
  Log("HardwareLink: sending to the MIDI OUT port failed, dropping %d queued message(s)",
      static_cast<int>(mQueue.size()));
  mQueue.clear();
}

// The unit echoes a PCED bulk it receives; remember ours to know it again
// (applied, the echo would replace the Performance with the unit's copy:
// its max notes shared out and its voices named by bank slot).
void HardwareLink::NotePcedSent(const std::vector<uint8_t>& bytes) {
  const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
  if (info.kind != SysExKind::kPcedBulk || !info.checksumOk) return;
  mLastSentPced.assign(info.data, info.data + kPcedSize);
  mPcedEchoDeadlineMs = mClock() + kPcedEchoWindowMs;
}

void HardwareLink::StartHardwareTransfer(std::unique_ptr<HardwareTransfer> transfer) {
  mPcedEchoDeadlineMs = 0;
  std::vector<std::vector<uint8_t>> prefix;
  if (mModeSwitch) {
    // The switch itself carries on; its batch travels at the transfer's head.
    for (auto& bytes : mModeSwitch->messages) prefix.push_back(std::move(bytes));
    mModeSwitch->messages.clear();
  }
  for (auto& queued : mQueue) prefix.push_back(std::move(queued.bytes));
  mQueue.clear();
  transfer->prefixCount = prefix.size();
  transfer->messages.insert(transfer->messages.begin(), std::make_move_iterator(prefix.begin()),
                            std::make_move_iterator(prefix.end()));
  mTransfer = std::move(transfer);
  StepHardwareTransfer();
}

void HardwareLink::StepHardwareTransfer() {
  if (mDumpJobActive || !mTransfer || mClock() < mTransfer->nextTimeMs) return;
  HardwareTransfer& transfer = *mTransfer;
  const uint64_t total = transfer.messages.size();
  if (transfer.nextIndex < total) {
    const std::vector<uint8_t>& bytes = transfer.messages[transfer.nextIndex];
    const int64_t start = mClock();
    if (!mSend(bytes)) {
      HardwareTransferOutcome outcome;
      outcome.operation = transfer.operation;
      outcome.errorMessage = "Sending to the MIDI OUT port failed after " + std::to_string(transfer.nextIndex) +
                             " of " + std::to_string(total) + " messages. Check the MIDI OUT selection.";
      Log("Performance: TX81Z transfer aborted (%s)", outcome.errorMessage.c_str());
      mPcedEchoDeadlineMs = 0;
      FinishTransfer(std::move(outcome));
      return;
    }
    if (transfer.operation == kPerformanceSendOperation && transfer.nextIndex >= transfer.prefixCount) {
      NotePcedSent(bytes);
    }
    transfer.nextIndex += 1;
    transfer.nextTimeMs = NextSendTime(start, mClock(), static_cast<int64_t>(bytes.size()), -1);
    return;
  }
  HardwareTransferOutcome outcome;
  outcome.operation = transfer.operation;
  outcome.ok = true;
  outcome.sysexMessages = total - transfer.prefixCount;
  Log("SysEx: TX81Z transfer complete (%d messages)", static_cast<int>(outcome.sysexMessages));
  FinishTransfer(std::move(outcome));
}

void HardwareLink::FinishTransfer(HardwareTransferOutcome outcome) {
  std::unique_ptr<HardwareTransfer> finished = std::move(mTransfer);
  if (finished->onFinished) finished->onFinished(outcome);
}

}  // namespace tarn
