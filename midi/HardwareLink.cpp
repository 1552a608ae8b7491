/*
 * Paces messages to a TX81Z on the MIDI wire through two paths: a plain send queue, and a numbered
 * transfer that can read back what the unit stored. Both are driven by repeated Step calls, which
 * compare the injected clock with a due time and send at most one message per call. After each
 * send, the next due time is set from the message's wire time plus a pause. A transfer moves the
 * queued messages and any mode switch's batch in front of its own messages, and a running transfer
 * or dump job holds the queue back. Check answers come in through TakeTransferAnswer, which
 * passes, resends or fails the current check.
 */
#include "midi/HardwareLink.h"

#include <algorithm>
#include <utility>

#include "core/base/Log.h"
#include "midi/MidiPortIo.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zFormats.h"

namespace tarn {

// Each byte takes 10 bits at 31,250 baud, which is 8/25 ms; adding 24 rounds up. For example, 1
// byte gives 1 ms and 4104 bytes give 1314 ms.
int64_t WireTimeMs(int64_t byteCount) { return (byteCount * 8 + 24) / 25; }

// For a 4104-byte VMEM bulk the wait is 2000 + 1314 = 3314 ms.
int64_t AnswerWaitMs(int64_t answerBytes) {
  constexpr int64_t kUnitStartsWithinMs = 2000;
  return kUnitStartsWithinMs + WireTimeMs(answerBytes);
}

int64_t NextSendTime(int64_t startMs, int64_t nowMs, int64_t byteCount, int32_t pauseMs) {
  const int64_t wireMs = WireTimeMs(byteCount);
  // Any negative pauseMs picks the default pause for the size.
  const int64_t pause = pauseMs >= 0 ? pauseMs : (byteCount <= 1000 ? 80 : 1000);
  const int64_t sentBy = startMs + wireMs;
  // Example: 24 bytes started at 0 with now 5. The wire time is 8 ms, so 8 beats 5 and the result
  // is 8 + 80 = 88. If mSend returned only after the wire time had passed, the pause counts from
  // now.
  return (sentBy > nowMs ? sentBy : nowMs) + pause;
}

HardwareLink::HardwareLink(MidiPortIo& ports, Clock clock, Sender sender, HardwareLinkHooks hooks)
    : mPorts(ports), mClock(std::move(clock)), mSend(std::move(sender)), mHooks(std::move(hooks)) {}

HardwareLink::~HardwareLink() = default;

void HardwareLink::QueueHardwareMessage(std::vector<uint8_t> bytes, int32_t pauseMs) {
  mQueue.push_back({std::move(bytes), pauseMs});
}

void HardwareLink::QueueHardwareBatch(std::vector<std::vector<uint8_t>> messages) {
  // The trim happens before appending, so the new batch itself is never cut. Messages added by
  // QueueHardwareMessage count toward the limit too.
  if (mQueue.size() > kQueueTrimAbove) mQueue.clear();
  for (auto& bytes : messages) mQueue.push_back({std::move(bytes), -1});
}

void HardwareLink::StepSendQueue() {
  // A transfer takes over the queue when it starts, so the queue only waits here while one runs.
  if (mDumpJobActive || mTransfer || mQueue.empty() || mClock() < mNextSendMs) return;
  // With the output closed, the backlog is dropped rather than held until a port opens.
  if (!mPorts.IsOutOpen()) {
    mQueue.clear();
    return;
  }
  HardwareQueuedMessage message = std::move(mQueue.front());
  mQueue.pop_front();
  // The clock is read before the send, so the wire time counts from when the bytes began to leave.
  const int64_t start = mClock();
  // On failure mNextSendMs is not moved, and every remaining queued message is dropped.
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
  // Other messages, or a corrupt PCED, leave the earlier record and deadline as they were.
  if (info.kind != SysExKind::kPcedBulk || !info.checksumOk) return;
  mLastSentPced.assign(info.data, info.data + kPcedSize);
  mPcedEchoDeadlineMs = mClock() + kPcedEchoWindowMs;
}

void HardwareLink::StartHardwareTransfer(std::unique_ptr<HardwareTransfer> transfer) {
  // No earlier echo is awaited any more. A Performance send records its own PCED again as each
  // message goes out.
  mPcedEchoDeadlineMs = 0;
  std::vector<std::vector<uint8_t>> prefix;
  if (mModeSwitch) {
    // The switch itself carries on; its batch travels at the transfer's head.
    for (auto& bytes : mModeSwitch->messages) prefix.push_back(std::move(bytes));
    mModeSwitch->messages.clear();
  }
  // Queued messages lose their own pauses here and go out with the default ones.
  for (auto& queued : mQueue) prefix.push_back(std::move(queued.bytes));
  mQueue.clear();
  // Checks, resends and the outcome count refer to own messages. With 2 queued and 3 own messages,
  // own message 0 sits at index 2.
  transfer->prefixCount = prefix.size();
  transfer->messages.insert(transfer->messages.begin(), std::make_move_iterator(prefix.begin()),
                            std::make_move_iterator(prefix.end()));
  // Without both ports the unit's copy cannot be asked for.
  if ((!mPorts.IsInOpen() || !mPorts.IsOutOpen()) && !transfer->checks.empty()) {
    transfer->checks.clear();
    transfer->checksDropped = true;
  }
  mTransfer = std::move(transfer);
  // With nextTimeMs still 0, the first message leaves now unless a dump job is active.
  StepHardwareTransfer();
}

bool HardwareLink::SendTransferMessage(HardwareTransfer& transfer, std::size_t index) {
  const std::vector<uint8_t>& bytes = transfer.messages[index];
  const int64_t start = mClock();
  if (!mSend(bytes)) {
    HardwareTransferOutcome outcome;
    outcome.operation = transfer.operation;
    // nextIndex counts messages sent so far, the prefix included.
    outcome.errorMessage = "Sending to the MIDI OUT port failed after " + std::to_string(transfer.nextIndex) + " of " +
                           std::to_string(transfer.messages.size()) + " messages. Check the MIDI OUT selection.";
    Log("Performance: TX81Z transfer aborted (%s)", outcome.errorMessage.c_str());
    mPcedEchoDeadlineMs = 0;
    // This destroys the transfer; the false return keeps the caller from advancing.
    FinishTransfer(std::move(outcome));
    return false;
  }
  // Prefix messages are never taken for the Performance's PCED; resent own messages are recorded
  // again.
  if (transfer.operation == kPerformanceSendOperation && index >= transfer.prefixCount) NotePcedSent(bytes);
  transfer.nextTimeMs = NextSendTime(start, mClock(), static_cast<int64_t>(bytes.size()), -1);
  return true;
}

void HardwareLink::StepHardwareTransfer() {
  // Order of work: pending resends first, then a due check, then the next message, and finally the
  // outcome.
  if (mDumpJobActive || !mTransfer || mClock() < mTransfer->nextTimeMs) return;
  HardwareTransfer& transfer = *mTransfer;
  if (!transfer.resendQueue.empty()) {
    const std::size_t index = transfer.prefixCount + transfer.resendQueue.front();
    transfer.resendQueue.pop_front();
    // A resend does not advance nextIndex. Once the resends are out, the same check is due again
    // and asks afresh.
    SendTransferMessage(transfer, index);
    return;
  }
  const bool checkDue = transfer.nextCheck < transfer.checks.size() &&
                        transfer.prefixCount + transfer.checks[transfer.nextCheck].afterMessage < transfer.nextIndex;
  if (checkDue) {
    StepTransferCheck(transfer);
    return;
  }
  const uint64_t total = transfer.messages.size();
  if (transfer.nextIndex < total) {
    if (SendTransferMessage(transfer, transfer.nextIndex)) transfer.nextIndex += 1;
    return;
  }
  HardwareTransferOutcome outcome;
  outcome.operation = transfer.operation;
  outcome.checked = !transfer.checks.empty();
  outcome.checksDropped = transfer.checksDropped;
  // A failed check reaches here only after the closing messages were sent.
  if (!transfer.failure.empty()) {
    outcome.errorMessage = transfer.failure;
  } else {
    outcome.ok = true;
    outcome.sysexMessages = total - transfer.prefixCount;
    Log("SysEx: TX81Z transfer complete (%d messages%s)", static_cast<int>(outcome.sysexMessages),
        outcome.checked         ? ", the unit's copy checked"
        : outcome.checksDropped ? ", the unit's copy not checked: no MIDI input from it"
                                : "");
  }
  FinishTransfer(std::move(outcome));
}

void HardwareLink::StepTransferCheck(HardwareTransfer& transfer) {
  const TransferCheck& check = transfer.checks[transfer.nextCheck];
  const int64_t now = mClock();
  // Example for a 4104-byte answer: requests go out at t, t+3314 and t+6628, and the check fails
  // at t+9942.
  if (transfer.checkAsked && now < transfer.answerDueMs) return;
  if (transfer.checkRequests >= kRequestAttempts) {
    FailTransferCheck(transfer, check.notAnswered);
    return;
  }
  if (!mSend(check.request)) {
    FailTransferCheck(transfer, "Sending to the MIDI OUT port failed. Check the MIDI OUT selection.");
    return;
  }
  ArmReplyWindow(kExpectDump);
  // The first request opens an exchange; repeats reuse its number.
  if (transfer.checkRequests == 0) {
    transfer.checkRequest = mExchanges.Asked(ExchangeOwner::kTransfer, {check.answerKind}, now);
  } else {
    mExchanges.AskedAgain(transfer.checkRequest, now);
  }
  transfer.checkAsked = true;
  transfer.checkRequests += 1;
  transfer.answerDueMs = now + AnswerWaitMs(check.answerBytes);
}

bool HardwareLink::TakeTransferAnswer(const SysExMessageInfo& info) {
  // Returning false lets a corrupt answer or one of another kind be handled as an ordinary
  // message.
  if (!mTransfer || !mTransfer->checkAsked || !info.checksumOk) return false;
  HardwareTransfer& transfer = *mTransfer;
  const TransferCheck& check = transfer.checks[transfer.nextCheck];
  if (info.kind != check.answerKind) return false;
  // A new request count and a 150 ms pause apply before the next step, whatever the comparison
  // shows.
  transfer.checkAsked = false;
  transfer.checkRequests = 0;
  transfer.nextTimeMs = mClock() + kPauseAfterAnswerMs;
  if (check.holdsWhatWasSent(info.data)) {
    if (check.onVerified) check.onVerified();
    transfer.nextCheck += 1;
    transfer.resends = 0;
  } else if (transfer.resends < kRequestAttempts - 1) {
    transfer.resends += 1;
    Log("HardwareLink: the TX81Z's copy differs from what it was sent; sending it again (%d of %d)",
        transfer.resends, kRequestAttempts - 1);
    transfer.resendQueue.assign(check.resend.begin(), check.resend.end());
  } else {
    FailTransferCheck(transfer, check.notStored);
  }
  return true;
}

void HardwareLink::FailTransferCheck(HardwareTransfer& transfer, std::string message) {
  Log("HardwareLink: %s", message.c_str());
  transfer.failure = std::move(message);
  transfer.checkAsked = false;
  mExchanges.Close(ExchangeOwner::kTransfer);
  transfer.nextCheck = transfer.checks.size();
  transfer.resendQueue.clear();
  // Nothing more is written; only the closing messages still go out.
  const uint64_t closing = transfer.closingFrom == SIZE_MAX ? transfer.messages.size()
                                                            : transfer.prefixCount + transfer.closingFrom;
  transfer.nextIndex = std::max<uint64_t>(transfer.nextIndex, std::min<uint64_t>(closing, transfer.messages.size()));
}

void HardwareLink::FinishTransfer(HardwareTransferOutcome outcome) {
  // mTransfer is emptied before onFinished runs, so TransferActive is false inside the callback
  // and a new transfer may start there. finished keeps the old transfer alive until the callback
  // returns.
  std::unique_ptr<HardwareTransfer> finished = std::move(mTransfer);
  mExchanges.Close(ExchangeOwner::kTransfer);
  if (finished->onFinished) finished->onFinished(outcome);
}

}  // namespace tarn
