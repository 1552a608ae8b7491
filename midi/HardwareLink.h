#pragma once
// The link to a TX81Z on the two ports of MidiPortIo: the paced paths to the
// unit (the send queue and the numbered transfer), and what the link knows
// of the unit (its basic channel, found by a probe, and its mode, followed
// from its announcements and changed by remote switches). The unit reads MIDI at
// 31,250 baud and needs a pause after each message, so nothing is ever sent
// back to back. Every wait is a due time on the injected clock; the link never
// blocks or sleeps, it is driven step by step from the idle handler.
//
// UI thread only.

#include <array>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "midi/UnitExchanges.h"
#include "midi/UnitModeSearch.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zFormats.h"
#include "patch/UnitMode.h"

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
// The time byteCount bytes take on the MIDI wire (31,250 baud, 10 bits a
// byte), rounded up to the millisecond.
int64_t WireTimeMs(int64_t byteCount);

// The wire loses a message now and then: a request that expects an answer
// is sent up to this many times, each time waiting AnswerWaitMs for an
// answer of that many bytes (its wire time and two seconds for the unit to
// begin), before the wait fails.
inline constexpr int kRequestAttempts = 3;
int64_t AnswerWaitMs(int64_t answerBytes);
// The sizes of the unit's answers on the wire.
inline constexpr int64_t kVmemBulkBytes = 4104;
inline constexpr int64_t UniversalBulkBytes(std::size_t dataBytes) { return static_cast<int64_t>(dataBytes) + 18; }

// How a transfer ended: all messages sent, or the send that failed.
struct HardwareTransferOutcome {
  std::string operation;
  bool ok = false;
  // Success: the transfer's own messages (without the ones moved in front).
  uint64_t sysexMessages = 0;
  // Failure: the message for the editor.
  std::string errorMessage;
  // The unit was asked what it stored (both link ports open); else whether
  // it would have been, had the link heard the unit.
  bool checked = false;
  bool checksDropped = false;
};

// A read-back that proves what the unit stored: once the transfer's own
// message afterMessage has gone out, the unit is asked for its copy and the
// answer compared with what was sent. A copy that differs (the bulk lost on
// the wire, or refused) makes the resend messages go out again, twice at
// most; an answer that does not come is asked for again (kRequestAttempts).
struct TransferCheck {
  std::size_t afterMessage = 0;  // of the transfer's own messages
  std::vector<uint8_t> request;
  SysExKind answerKind = SysExKind::kNotTx81z;
  int64_t answerBytes = 0;
  // The answer's data bytes hold what was sent.
  std::function<bool(const uint8_t* data)> holdsWhatWasSent;
  std::vector<std::size_t> resend;  // own messages sent again when it does not
  // The editor's message when the copy still differs, and when no answer came.
  std::string notStored;
  std::string notAnswered;
  // Called when the check passed (the unit holds what it was sent).
  std::function<void()> onVerified;
};

struct HardwareTransfer {
  std::vector<std::vector<uint8_t>> messages;
  uint64_t nextIndex = 0;
  int64_t nextTimeMs = 0;
  std::string operation;
  uint64_t prefixCount = 0;
  // Called once when the transfer ends, after it was removed from the link.
  std::function<void(const HardwareTransferOutcome&)> onFinished;

  // In order of afterMessage. Only made while the link can hear the unit;
  // dropped (and said so) when it cannot.
  std::vector<TransferCheck> checks;
  bool checksDropped = false;
  // Own messages from this one on go out even after a check failed (memory
  // protect on again): the unit is left as it was found.
  std::size_t closingFrom = SIZE_MAX;
  // Where the checks are.
  std::size_t nextCheck = 0;
  bool checkAsked = false;  // the current check's request is out
  uint64_t checkRequest = 0;  // its number in the link's exchanges
  int checkRequests = 0;    // requests sent for the current check
  int resends = 0;          // times the current check's messages were sent again
  int64_t answerDueMs = 0;
  std::deque<std::size_t> resendQueue;
  std::string failure;  // the editor's message once a check failed
};

// "unknown", "single", "performance", as logs and the editor write it.
const char* UnitModeName(UnitMode mode);

// Bringing the unit into a mode before a batch that needs it goes out. The
// search decides what is pressed and asked: a press comes only once the last
// press's word has come or is known lost, and the switch ends only once the
// unit has announced the target and said nothing else for a while (a press
// that arrived twice flips the unit on past it).
struct ModeSwitchRequest {
  UnitMode target = UnitMode::kUnknown;
  std::vector<std::vector<uint8_t>> messages;
  std::string reason;
  // Work waits for it: it ends with the mode found or with a refusal, never
  // with a mode taken for granted. Else the musician's switch, which falls
  // back to Program Change when the unit says nothing.
  bool forWork = false;
  std::optional<UnitModeSearch> search;
};

// What the link asks of the plug-in around it.
struct HardwareLinkHooks {
  // The emulated system setup's receive channel (16 = omni).
  std::function<int()> systemReceiveChannel;
  // Whether the plug-in plays a Performance (else a single voice).
  std::function<bool()> playsPerformance;
  // Sends the master tune to the unit (SYS TUNE) with the reason for the log.
  std::function<void(const char* reason, bool forced)> sendMasterTune;
};

class HardwareLink {
 public:
  using Clock = std::function<int64_t()>;
  // The sender towards the unit: the link's output port when open, the
  // plug-in's own System Exclusive output otherwise. True when sent.
  using Sender = std::function<bool(const std::vector<uint8_t>&)>;

  static constexpr std::size_t kQueueTrimAbove = 48;
  static constexpr int64_t kPcedEchoWindowMs = 6000;
  static constexpr int64_t kPauseAfterAnswerMs = 150;
  static constexpr const char* kPerformanceSendOperation = "sendPerformanceToHardware";

  static constexpr int32_t kExpectDump = 1;
  static constexpr int32_t kExpectVoice = 2;
  static constexpr int kUnknownMasterTune = -100;
  static constexpr int64_t kQuietAfterPortChangeMs = 1500;

  HardwareLink(MidiPortIo& ports, Clock clock, Sender sender, HardwareLinkHooks hooks = {});
  ~HardwareLink();
  HardwareLink(const HardwareLink&) = delete;
  HardwareLink& operator=(const HardwareLink&) = delete;

  // A dump job owns the ports while it runs: the paced paths wait.
  void SetDumpJobActive(bool active) { mDumpJobActive = active; }
  bool DumpJobActive() const { return mDumpJobActive; }
  // The job has ended: the paths run again and the unit's mode is what the
  // job left it in (unknown when its restoration was not confirmed, so the
  // next work with the unit learns it first). What the unit announces from
  // now on is followed: the job watched for its own presses' announcements
  // before it ended.
  void EndDumpJob(UnitMode modeLeft);
  // Whether anything else talks to the unit now, so that a dump job cannot
  // start: a transfer, queued or deferred sends, a mode switch, or a probe
  // that runs or waits for its answer. (A job needs the unit's mode known as
  // well: it puts the unit back into the mode it found.)
  bool BusyForDumpJob() const;
  // The mode the plug-in plays: performance with a Performance active, else
  // single; the mode the link brings a unit into when it opens, or when
  // the unit never says which mode it is in.
  UnitMode PluginMode() const;
  // The link's clock (milliseconds).
  int64_t NowMs() const { return mClock(); }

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
  // The answer to the request of the transfer's check (UnitExchanges told
  // it); true when taken (it is then not applied as anything else).
  bool TakeTransferAnswer(const SysExMessageInfo& info);
  // What the link, its transfers and its jobs asked the unit for, and what
  // answered.
  UnitExchanges& Exchanges() { return mExchanges; }

  // The last PCED bulk a Performance send or the edit-buffer queue put out,
  // and until when the unit's echo of it is expected.
  const std::vector<uint8_t>& LastSentPced() const { return mLastSentPced; }
  int64_t PcedEchoDeadlineMs() const { return mPcedEchoDeadlineMs; }
  void ClearPcedEchoDeadline() { mPcedEchoDeadlineMs = 0; }

  // The channel of every message to the unit: the learned one, else the
  // system setup's receive channel (omni gives 0).
  int LinkBasicChannel() const;
  // After the editor chose a port: forget the unit, settle the owed master
  // tune, swallow announcements for a while and start the probe.
  void OnPortSelection();
  // After any port change (also a restore): starts the probe when both ports
  // are open and no channel is known.
  void OnLinkPortsChanged();
  void ArmReplyWindow(int32_t bits);
  // Also starts the round again when a link port was joined since the last
  // step while no channel is known: what the probe asked until then went
  // into a port that carried nothing.
  void StepChannelProbe();
  void ExpireProbeReplyWindow();
  // A SYS setup bulk that answers the probe rather than being applied.
  bool IsProbeAnswer(const SysExMessageInfo& info, bool fromLinkInput) const;
  // data: the bulk's 27 data bytes.
  void TakeProbeAnswer(const uint8_t* data);
  // What a message sent towards the unit tells the link (every send, the
  // plug-in's own included).
  void NoteSent(const std::vector<uint8_t>& bytes);
  // True: the message was a mode announcement to swallow.
  bool OnUnitModeAnnouncement(SysExKind kind);
  // A bulk that may be a late answer or a copy of one the link asked for
  // (kCopy), or the unit's own with the bytes of an answer just taken
  // (kSameBytes): neither is applied. A mode bulk of the latter is the
  // unit's announcement; of the former, when it may announce another mode
  // than the link holds, it leaves the mode unknown.
  void OnAnswerBytesAgain(SysExKind kind, BulkRole role, std::size_t size);
  void EnsureUnitMode(UnitMode target, std::vector<std::vector<uint8_t>> messages, const std::string& reason);
  // For work that needs the unit's mode: learns the mode the unit is in and
  // leaves it there (needed unknown), or brings the unit into needed (from
  // the mode the link holds, or from an unknown one), changing nothing on a
  // unit that does not answer (UnitModeSearch). A switch under way becomes
  // the work's. askFirst: words may be on their way (the unit is asked
  // before it is pressed).
  void LearnUnitMode(UnitMode needed, const std::string& reason, bool askFirst = false);
  // How the last work's search ended: with the mode the unit is in known
  // and the unit left there (or brought into the mode needed); else the
  // editor's message, empty when the search was ended by something else (a
  // port change, or a switch for another mode).
  bool UnitModeFound() const { return mUnitModeFound; }
  const std::string& ModeSearchRefusal() const { return mModeSearchRefusal; }
  // The last work's search found the unit's mode but cannot vouch that it
  // is the mode the unit was in: the work's result says so (empty
  // otherwise).
  const std::string& ModeSearchCaveat() const { return mModeSearchCaveat; }
  // The unit answered the search's SYS setup request (UnitExchanges told it).
  bool TakeModeSearchAnswer();
  // Both ports are open: the link hears the unit and can talk to it.
  bool HearsUnit() const;
  void StepModeSwitch();
  void SwitchModeByProgramChange(UnitMode target, const std::string& reason);

  // Edit buffers and tables for the unit. Each returns without a word
  // during a dump job or while the output is closed.
  // The voice (ACED, VCED and the operator mask) once the unit is in single mode.
  void SendVoice(const std::string& voiceName, const std::array<uint8_t, kAcedSize>& aced,
                 const std::array<uint8_t, kVcedSize>& vced, int operatorMask, const std::string& reason);
  // The PCED once the unit is in performance mode.
  void SendPced(const std::array<uint8_t, kPcedSize>& pced, const std::string& reason);
  // A table bulk through the paced queue. Unless the unit reported its
  // Memory Protect off, protect goes off before the bulk, and on again after
  // it when the unit reported it on: a unit is not left open to the next
  // stray bulk, and a setting that was not known is not guessed.
  void SendTableBulk(std::vector<uint8_t> bulk, const std::string& tableName, const std::string& reason);
  // SYS TUNE for the tune -64..63 (clamped), at once.
  void SendMasterTune(int tune, const std::string& reason);

  // Deferred sends: each DeferredHardwareSend bit waits until 400 ms after
  // the latest change.
  static constexpr int64_t kDeferredSendDelayMs = 400;
  void DeferSend(int32_t bits);
  int32_t DeferredSends() const { return mDeferredFlags; }
  // The bits whose time has come, taken (0 while a dump job or a transfer
  // runs, or before the due time).
  int32_t TakeDueDeferredSends();

  // The receiver's view of the probe and of the unit's setup.
  void StopChannelProbe();
  // A SYS setup bulk from the link's input now is the unit's answer to the
  // probe (or a late or doubled copy of it), not a setup to apply.
  bool ProbeAnswerAwaited() const;
  void SetLearnedChannel(int channel) { mLearnedChannel = channel; }
  bool TakeSysTuneOwed() { return std::exchange(mSysTuneOwed, false); }
  void SetUnitSetup(bool memoryProtect, int masterTune) {
    mUnitMemoryProtect = memoryProtect ? 1 : 0;
    mUnitMasterTune = masterTune;
  }
  int64_t ProbeReplyDeadlineMs() const { return mProbeReplyDeadlineMs; }
  int64_t ReplyDeadlineMs() const { return mReplyDeadlineMs; }
  int32_t ExpectedReplies() const { return mExpectedReplies; }
  void NoteMemoryProtectSent(int value) { mUnitMemoryProtect = value; }
  void OpenAnnouncementWindow(int64_t deadlineMs) { mAnnouncementDeadlineMs = deadlineMs; }
  // Until then the unit's reaction to a system-level change of the link's
  // may still come.
  int64_t AnnouncementDeadlineMs() const { return mAnnouncementDeadlineMs; }

  // The plug-in's own master tune to the unit (through the hooks).
  void SendPluginMasterTune(const char* reason, bool forced);

  int LearnedChannel() const { return mLearnedChannel; }
  UnitMode Mode() const { return mUnitMode; }
  int UnitMemoryProtect() const { return mUnitMemoryProtect; }
  int UnitMasterTune() const { return mUnitMasterTune; }
  bool ProbeRunning() const { return mProbeChannel >= 0; }
  // Requests the probe sent since it last started its rounds.
  int ProbeRequests() const { return mProbeCount; }
  bool ProbeReplyPending() const { return mProbeReplyPending; }
  // Both ports are open, the probe has asked every channel twice and the
  // unit has not answered (the probe goes on asking, more slowly).
  bool UnitNotFound() const { return mUnitNotFound; }
  // True once after UnitNotFound changed.
  bool TakeUnitSearchNews() { return std::exchange(mUnitSearchNews, false); }
  const ModeSwitchRequest* ModeSwitch() const { return mModeSwitch.get(); }
  // True once after something the editor shows of the link changed.
  bool TakePerformanceStatePush() { return std::exchange(mPushPerformanceState, false); }

 private:
  bool PlaysPerformance() const;
  // The switch in progress, made when there is none (for work, or the
  // musician's, which asks at its own pace).
  ModeSwitchRequest& ModeSwitchInProgress(UnitMode target, bool forWork);
  // How long the unit's answer to a SYS setup request is waited for: by
  // work, and by the musician's switch, which falls back to Program Change
  // once the unit has not answered.
  static int64_t ModeSearchAskWaitMs();
  static int64_t SwitchAskWaitMs();
  // A word the unit owes on a press made before the fallback to Program
  // Change: true when this announcement is taken for one.
  bool TakeOwedWord(SysExKind kind, UnitMode announced, int64_t nowMs);
  void StepModeSearch(ModeSwitchRequest& request);
  void EndModeSearch();
  void SetUnitNotFound(bool notFound);
  // A round over the channels from LinkBasicChannel, its first request at
  // firstRequestMs.
  void StartProbe(int64_t firstRequestMs);
  void NotePcedSent(const std::vector<uint8_t>& bytes);
  void FinishTransfer(HardwareTransferOutcome outcome);
  // Sends one message of the transfer; false (and the transfer aborted)
  // when the send failed.
  bool SendTransferMessage(HardwareTransfer& transfer, std::size_t index);
  void StepTransferCheck(HardwareTransfer& transfer);
  void FailTransferCheck(HardwareTransfer& transfer, std::string message);

  MidiPortIo& mPorts;
  Clock mClock;
  Sender mSend;
  HardwareLinkHooks mHooks;
  bool mDumpJobActive = false;
  std::deque<HardwareQueuedMessage> mQueue;
  int64_t mNextSendMs = 0;
  std::unique_ptr<HardwareTransfer> mTransfer;
  std::vector<uint8_t> mLastSentPced;
  int64_t mPcedEchoDeadlineMs = 0;
  UnitExchanges mExchanges;

  int32_t mLearnedChannel = -1;
  int32_t mProbeChannel = -1;
  int32_t mProbeStartChannel = 0;
  int32_t mProbeCount = 0;
  uint64_t mPortJoinsSeen = 0;  // MidiPortIo::LaterJoins at the last probe step
  int64_t mNextProbeMs = 0;
  bool mProbeReplyPending = false;
  bool mUnitNotFound = false;
  bool mUnitSearchNews = false;
  int64_t mProbeReplyDeadlineMs = 0;
  int32_t mExpectedReplies = 0;
  int64_t mReplyDeadlineMs = 0;
  UnitMode mUnitMode = UnitMode::kUnknown;
  std::unique_ptr<ModeSwitchRequest> mModeSwitch;
  bool mUnitModeFound = false;
  std::string mModeSearchRefusal;
  std::string mModeSearchCaveat;
  // Words still owed on presses made before a fallback to Program Change,
  // and until when they are looked for.
  int mOwedWords = 0;
  int64_t mOwedWordsUntilMs = 0;
  uint64_t mModeSearchRequest = 0;  // the search's SYS setup request in the exchanges
  int64_t mQuietUntilMs = 0;
  int64_t mAnnouncementDeadlineMs = 0;
  bool mNoInputNoticeLogged = false;
  int32_t mUnitMemoryProtect = -1;
  int32_t mUnitMasterTune = kUnknownMasterTune;
  bool mSysTuneOwed = false;
  bool mPushPerformanceState = false;
  int32_t mDeferredFlags = 0;
  int64_t mDeferredDueMs = 0;
};

}  // namespace tarn
