// The link's knowledge of the unit: its basic channel, found by asking for
// its SYS setup on one channel after the other, and its mode, followed from
// what it announces and changed with remote PLAY presses (or, without an
// input to hear the announcement, with Program Change 128).
#include "midi/HardwareLink.h"

#include <utility>

#include "core/base/Log.h"
#include "midi/MidiPortIo.h"
#include "midi/SysExSendRules.h"
#include "patch/Tx81zFormats.h"
#include "patch/Tx81zMessages.h"

namespace tarn {
namespace {

constexpr int kPlaySwitch = 0x44;
constexpr int kSwitch43 = 0x43;
constexpr int kChannels = 16;
// Two rounds over every channel at the probe's pace: a request or answer
// the wire lost in the first round is asked again in the second.
constexpr int kProbeRounds = 2;
constexpr int64_t kProbeIntervalMs = 1500;
// After that, one request now and then, so that a unit switched on or
// plugged in later is still found; every other one goes to the channel
// the probe started on (the plug-in's own, the usual one).
constexpr int64_t kSlowProbeIntervalMs = 5000;
// A port just opened may not carry the first message yet (a JACK
// connection is made in the server's next cycles): the first request waits.
constexpr int64_t kPortSettleMs = 500;
constexpr int64_t kQuietAfterSwitchMs = 400;
// The musician's switch falls back to Program Change when the unit does not
// answer, and no later than six blind press cycles did (5.5 s): after the
// first press's word wait, three SYS setup requests this long (plus the
// answer's wire time) apart still give a late unit over 4 s in all.
constexpr int64_t kSwitchAnswerStartsWithinMs = 1400;

}  // namespace

const char* UnitModeName(UnitMode mode) {
  switch (mode) {
    case UnitMode::kSingle:
      return "single";
    case UnitMode::kPerformance:
      return "performance";
    default:
      return "unknown";
  }
}

int HardwareLink::LinkBasicChannel() const {
  if (mLearnedChannel >= 0) return mLearnedChannel;
  const int setup = mHooks.systemReceiveChannel ? mHooks.systemReceiveChannel() : 0;
  return setup >= 0 && setup <= 15 ? setup : 0;
}

void HardwareLink::SendPluginMasterTune(const char* reason, bool forced) {
  if (mHooks.sendMasterTune) mHooks.sendMasterTune(reason, forced);
}

bool HardwareLink::PlaysPerformance() const { return mHooks.playsPerformance && mHooks.playsPerformance(); }

UnitMode HardwareLink::PluginMode() const { return PlaysPerformance() ? UnitMode::kPerformance : UnitMode::kSingle; }

void HardwareLink::OnPortSelection() {
  mLearnedChannel = -1;
  mUnitMemoryProtect = -1;
  mUnitMasterTune = kUnknownMasterTune;
  if (!mPorts.IsOutOpen()) {
    mSysTuneOwed = false;
  } else if (mPorts.IsInOpen()) {
    mSysTuneOwed = true;  // goes out once the probe has found the channel
  } else {
    SendPluginMasterTune("MIDI OUT opened", false);
  }
  mUnitMode = UnitMode::kUnknown;
  mModeSwitch.reset();
  mOwedWords = 0;
  mQuietUntilMs = mClock() + kQuietAfterPortChangeMs;
  mNoInputNoticeLogged = false;
  mPushPerformanceState = true;
  OnLinkPortsChanged();
}

void HardwareLink::OnLinkPortsChanged() {
  mPcedEchoDeadlineMs = 0;
  SetUnitNotFound(false);
  if (!mPorts.IsInOpen() || !mPorts.IsOutOpen() || mLearnedChannel >= 0) return;
  StartProbe(mClock() + kPortSettleMs);
  Log("HardwareLink: ports open, probing the TX81Z's basic receive channel with a SYS setup request");
}

void HardwareLink::StartProbe(int64_t firstRequestMs) {
  mProbeChannel = mProbeStartChannel = LinkBasicChannel();
  mProbeCount = 0;
  mNextProbeMs = firstRequestMs;
}

void HardwareLink::SetUnitNotFound(bool notFound) {
  if (mUnitNotFound == notFound) return;
  mUnitNotFound = notFound;
  mUnitSearchNews = true;
}

void HardwareLink::StopChannelProbe() {
  mProbeReplyPending = false;
  mProbeChannel = -1;
  SetUnitNotFound(false);
}

void HardwareLink::EndDumpJob(UnitMode modeLeft) {
  mDumpJobActive = false;
  mUnitMode = modeLeft;
  // The job took every message while it ran: no word is owed any more.
  mOwedWords = 0;
  mExpectedReplies = 0;
  mAnnouncementDeadlineMs = 0;
  mPushPerformanceState = true;
}

bool HardwareLink::BusyForDumpJob() const {
  return mTransfer != nullptr || mModeSwitch != nullptr || !mQueue.empty() || mDeferredFlags != 0 ||
         mProbeChannel >= 0 || mProbeReplyPending;
}

void HardwareLink::ArmReplyWindow(int32_t bits) {
  mExpectedReplies |= bits;
  mReplyDeadlineMs = mProbeReplyDeadlineMs = mClock() + UnitExchanges::kReplyWindowMs;
}

void HardwareLink::StepChannelProbe() {
  const uint64_t joins = mPorts.LaterJoins();
  if (joins != mPortJoinsSeen) {
    mPortJoinsSeen = joins;
    if (!mDumpJobActive && HearsUnit() && mLearnedChannel < 0) {
      SetUnitNotFound(false);
      StartProbe(mClock());
      Log("HardwareLink: a link port was joined, probing the TX81Z's basic receive channel again from channel %d",
          mProbeChannel + 1);
    }
  }
  if (mDumpJobActive || mProbeChannel < 0) return;
  if (mLearnedChannel >= 0 || !mPorts.IsInOpen() || !mPorts.IsOutOpen()) {
    mProbeChannel = -1;
    SetUnitNotFound(false);
    return;
  }
  const int64_t now = mClock();
  if (now < mNextProbeMs) return;
  if (mProbeCount == kChannels) {
    Log("HardwareLink: no SYS setup came back on any channel; asking every channel once more");
  } else if (mProbeCount == kProbeRounds * kChannels) {
    Log("HardwareLink: no SYS setup came back on any channel; parameter changes go out on the plugin's basic "
        "channel; asking again every %d s",
        static_cast<int>(kSlowProbeIntervalMs / 1000));
    SetUnitNotFound(true);
    // Sent on the plug-in's channel now; still owed to a unit found later.
    if (mSysTuneOwed) SendPluginMasterTune("link opened (channel unknown)", true);
  }
  const bool slow = mProbeCount >= kProbeRounds * kChannels;
  int channel = mProbeChannel;
  if (slow && mProbeCount % 2 == 0) {
    channel = mProbeStartChannel;
  } else {
    if (slow && channel == mProbeStartChannel) channel = (channel + 1) % kChannels;
    mProbeChannel = (channel + 1) % kChannels;
  }
  mProbeCount += 1;
  mNextProbeMs = now + (slow ? kSlowProbeIntervalMs : kProbeIntervalMs);
  if (!mSend(BuildUniversalRequest(channel, kSystemSetupHeader))) {
    mProbeChannel = -1;
    return;
  }
  mProbeReplyPending = true;
  if (slow) {
    // Only the probe waits: the host's bulks still reach the unit meanwhile.
    mProbeReplyDeadlineMs = now + UnitExchanges::kReplyWindowMs;
  } else {
    ArmReplyWindow(kExpectDump);
  }
}

void HardwareLink::ExpireProbeReplyWindow() {
  if (mProbeReplyPending && mProbeChannel < 0 && mClock() >= mProbeReplyDeadlineMs) mProbeReplyPending = false;
}

bool HardwareLink::ProbeAnswerAwaited() const {
  // After the answer, a late or doubled copy of it (or the answer to an
  // earlier request) is no setup to apply: the unit only sends its setup
  // when asked.
  return mProbeReplyPending || (mPorts.IsInOpen() && mClock() < mProbeReplyDeadlineMs);
}

bool HardwareLink::IsProbeAnswer(const SysExMessageInfo& info, bool fromLinkInput) const {
  if (info.kind != SysExKind::kSystemSetupBulk || !info.checksumOk) return false;
  if (fromLinkInput) return ProbeAnswerAwaited();
  if (!mProbeReplyPending) return false;
  // While the link hears the unit on its own input, a look-alike from the
  // host (or a merged input) is somebody else's setup, not the unit's answer.
  return !mPorts.IsInOpen() && mClock() < mProbeReplyDeadlineMs;
}

void HardwareLink::TakeProbeAnswer(const uint8_t* data) {
  StopChannelProbe();
  const int channel = data[1] <= 15 ? data[1] : 0;
  if (channel != mLearnedChannel) {
    mLearnedChannel = channel;
    Log("HardwareLink: the TX81Z answers on basic receive channel %d (learned from %s)", channel + 1,
        data[1] > 15 ? "the unit's SYS setup (omni)" : "the unit's SYS setup");
    if (mSysTuneOwed) {
      mSysTuneOwed = false;
      SendPluginMasterTune("link opened", true);
    }
    if (mUnitMode == UnitMode::kUnknown) {
      EnsureUnitMode(PluginMode(), {}, "link opened");
    }
  }
  mUnitMemoryProtect = data[8] != 0 ? 1 : 0;
  mUnitMasterTune = static_cast<int>(data[0]) - 64;
  mPushPerformanceState = true;
  Log("HardwareLink: the unit's Memory Protect is %s, MASTER TUNE %+d", mUnitMemoryProtect ? "on" : "off",
      mUnitMasterTune);
}

void HardwareLink::NoteSent(const std::vector<uint8_t>& bytes) {
  const LinkSendEffects effects = ReadLinkSendEffects(bytes);
  if (effects.opensAnnouncementWindow) mAnnouncementDeadlineMs = mClock() + kAnnouncementWindowMs;
  if (effects.memoryProtect >= 0) mUnitMemoryProtect = effects.memoryProtect;
}

bool HardwareLink::OnUnitModeAnnouncement(SysExKind kind) {
  const UnitMode announced = ModeAnnouncedBy(kind);
  if (announced == UnitMode::kUnknown) return false;
  const int64_t now = mClock();
  const bool voiceBulk = announced == UnitMode::kSingle;
  if (now < mReplyDeadlineMs && voiceBulk && (mExpectedReplies & kExpectVoice) != 0) {
    // The answer to our own voice request, not an announcement.
    if (kind == SysExKind::kVcedBulk) mExpectedReplies &= ~kExpectVoice;
    return false;
  }
  if (TakeOwedWord(kind, announced, now)) return true;
  if (mModeSwitch) {
    // The link's idea of the mode is what the unit last said; the search
    // takes the word for the press it answers.
    ModeSwitchRequest& request = *mModeSwitch;
    if (mUnitMode != announced) mPushPerformanceState = true;
    mUnitMode = announced;
    Log("HardwareLink: the TX81Z announced %s mode (press %d)", UnitModeName(announced), request.search->Presses());
    request.search->Word(announced, now);
    return true;
  }
  if (now < mQuietUntilMs) return true;
  if (kind == SysExKind::kPcedBulk || now >= mAnnouncementDeadlineMs) {
    if (mUnitMode != announced) {
      mUnitMode = announced;
      mPushPerformanceState = true;
      Log("HardwareLink: the TX81Z switched itself to %s mode", UnitModeName(announced));
    }
    return false;
  }
  // A voice bulk right after a system-level change of ours: the unit's
  // reaction to that change, which drops it into single mode.
  const bool performance = PlaysPerformance();
  if (mUnitMode != UnitMode::kSingle) {
    mUnitMode = UnitMode::kSingle;
    mPushPerformanceState = true;
    Log("HardwareLink: our SYS / tuning change moved the TX81Z to single mode%s",
        performance ? "; pressing PLAY to get back to performance mode" : "");
    if (performance) EnsureUnitMode(UnitMode::kPerformance, {}, "our SYS change moved the unit");
  }
  return true;
}

bool HardwareLink::TakeOwedWord(SysExKind kind, UnitMode announced, int64_t nowMs) {
  if (mOwedWords <= 0 || nowMs >= mOwedWordsUntilMs) return false;
  // One that agrees with the mode the link holds changes nothing, whoever's
  // it is. One that does not may tell where the unit was before the
  // Program Change sequence put it into the mode the link holds (the unit
  // may send it after its reactions to that sequence): it is not taken for
  // the unit switching itself.
  if (announced == mUnitMode) return false;
  // A word in single mode is an ACED bulk, then a VCED bulk.
  if (kind != SysExKind::kAcedBulk) --mOwedWords;
  Log("HardwareLink: the TX81Z announced %s mode: a late word on a PLAY press made before the fallback to Program "
      "Change, not taken for the unit switching itself",
      UnitModeName(announced));
  return true;
}

void HardwareLink::OnAnswerBytesAgain(SysExKind kind, BulkRole role, std::size_t size) {
  const UnitMode mode = ModeAnnouncedBy(kind);
  if (role == BulkRole::kSameBytes && mode != UnitMode::kUnknown) {
    Log("HardwareLink: a late or doubled answer's bytes again: the TX81Z announcing %s mode with what the link has "
        "just read (not applied, %d bytes)",
        UnitModeName(mode), static_cast<int>(size));
    OnUnitModeAnnouncement(kind);
    return;
  }
  // During a switch the unit's own announcements decide, and it settles.
  if (mode == UnitMode::kUnknown || mode == mUnitMode || mUnitMode == UnitMode::kUnknown || mModeSwitch) {
    Log("HardwareLink: a late or doubled answer to the link's own request ignored (%d bytes)", static_cast<int>(size));
    return;
  }
  Log("HardwareLink: a late or doubled answer to the link's own request, or the TX81Z announcing %s mode with the "
      "same bytes: its mode is unknown now (%d bytes)",
      UnitModeName(mode), static_cast<int>(size));
  mUnitMode = UnitMode::kUnknown;
  mPushPerformanceState = true;
}

ModeSwitchRequest& HardwareLink::ModeSwitchInProgress(UnitMode target, bool forWork) {
  const int64_t now = mClock();
  const bool created = !mModeSwitch;
  const int64_t askWaitMs = forWork ? ModeSearchAskWaitMs() : SwitchAskWaitMs();
  if (created) {
    mModeSwitch = std::make_unique<ModeSwitchRequest>();
    mModeSwitch->search = UnitModeSearch::Switch(target, mUnitMode, false, askWaitMs, kRequestAttempts);
  } else {
    mModeSwitch->search->Retarget(target, now);
    mModeSwitch->search->SetAskWait(askWaitMs);
  }
  mModeSwitch->target = target;
  mModeSwitch->forWork = forWork;
  // The unit answers a system-level change of ours by dropping into single
  // mode and saying so. A press sent before that reaction has arrived
  // crosses it: the reaction would be taken for the press's word. The first
  // press waits for the reaction (or its window).
  if (created) mModeSwitch->search->PressNotBefore(mAnnouncementDeadlineMs);
  return *mModeSwitch;
}

bool HardwareLink::HearsUnit() const { return mPorts.IsInOpen() && mPorts.IsOutOpen(); }

void HardwareLink::LearnUnitMode(UnitMode needed, const std::string& reason, bool askFirst) {
  if (mDumpJobActive || !HearsUnit()) return;
  mUnitModeFound = false;
  mModeSearchRefusal.clear();
  mModeSearchCaveat.clear();
  if (mModeSwitch || (needed != UnitMode::kUnknown && mUnitMode != UnitMode::kUnknown)) {
    // From the mode the link holds, or on with the switch under way (its
    // presses count, its batch still goes out with it).
    ModeSwitchRequest& request =
        ModeSwitchInProgress(needed != UnitMode::kUnknown ? needed : mModeSwitch->target, true);
    if (askFirst) request.search->AskBeforeNextPress();
    request.reason = reason;
    Log("HardwareLink: %s -> the TX81Z is in %s mode, pressing PLAY until it is in %s mode", reason.c_str(),
        UnitModeName(mUnitMode), UnitModeName(request.target));
    StepModeSwitch();
    return;
  }
  auto request = std::make_unique<ModeSwitchRequest>();
  request->target = needed;
  request->reason = reason;
  request->forWork = true;
  request->search.emplace(needed, ModeSearchAskWaitMs(), kRequestAttempts);
  mModeSwitch = std::move(request);
  if (needed == UnitMode::kUnknown) {
    Log("HardwareLink: %s -> the TX81Z's mode is not known; asking whether it answers, then pressing PLAY to learn "
        "it",
        reason.c_str());
  } else {
    Log("HardwareLink: %s -> the TX81Z's mode is not known; asking whether it answers, then pressing PLAY until it "
        "is in %s mode",
        reason.c_str(), UnitModeName(needed));
  }
  StepModeSwitch();
}

int64_t HardwareLink::ModeSearchAskWaitMs() { return AnswerWaitMs(UniversalBulkBytes(kSystemSetupSize)); }

int64_t HardwareLink::SwitchAskWaitMs() {
  return kSwitchAnswerStartsWithinMs + WireTimeMs(UniversalBulkBytes(kSystemSetupSize));
}

bool HardwareLink::TakeModeSearchAnswer() {
  if (mModeSwitch && mModeSwitch->search) mModeSwitch->search->Answered(mClock());
  return true;
}

void HardwareLink::StepModeSearch(ModeSwitchRequest& request) {
  UnitModeSearch& search = *request.search;
  const int channel = LinkBasicChannel();
  const int64_t now = mClock();
  const UnitModeSearch::Action action = search.Next(now);
  switch (action) {
    case UnitModeSearch::Action::kNone:
      break;
    case UnitModeSearch::Action::kAsk:
    case UnitModeSearch::Action::kAskAgain: {
      const std::vector<uint8_t> ask = BuildUniversalRequest(channel, kSystemSetupHeader);
      if (action == UnitModeSearch::Action::kAskAgain) {
        mExchanges.AskedAgain(mModeSearchRequest, now);
      } else {
        // An earlier round's answer, should it still come, answers nothing.
        mExchanges.Close(ExchangeOwner::kModeSearch);
        mModeSearchRequest = mExchanges.Asked(ExchangeOwner::kModeSearch, RequestedBulks(ask), now);
      }
      if (mSend(ask)) ArmReplyWindow(kExpectDump);
      break;
    }
    case UnitModeSearch::Action::kPress:
      mSend(BuildRemoteSwitch(channel, kPlaySwitch, true));
      break;
    case UnitModeSearch::Action::kRelease:
      mSend(BuildRemoteSwitch(channel, kPlaySwitch, false));
      break;
  }
  if (search.Ended() != UnitModeSearch::End::kNone) EndModeSearch();
}

void HardwareLink::EndModeSearch() {
  std::unique_ptr<ModeSwitchRequest> request = std::move(mModeSwitch);
  const UnitModeSearch& search = *request->search;
  mExchanges.Close(ExchangeOwner::kModeSearch);
  mPushPerformanceState = true;
  const UnitModeSearch::End end = search.Ended();
  const char* reason = request->reason.c_str();
  if (end == UnitModeSearch::End::kFound || end == UnitModeSearch::End::kReached) {
    mUnitMode = search.Current();
    mUnitModeFound = request->forWork;
    if (request->forWork) mModeSearchCaveat = search.Caveat();
    // From now on what the unit says is news: a word on one of the presses
    // that comes later (a press that arrived twice) is followed, not
    // swallowed as what the unit said right after a port change.
    mQuietUntilMs = 0;
    mOwedWords = 0;
    if (!request->forWork) {
      Log("HardwareLink: %s -> the TX81Z announced %s mode; sending the edit buffer", reason, UnitModeName(mUnitMode));
    } else if (end == UnitModeSearch::End::kReached) {
      Log("HardwareLink: %s -> the TX81Z is in %s mode", reason, UnitModeName(mUnitMode));
    } else if (search.ModeItWasInKnown()) {
      Log("HardwareLink: %s -> the TX81Z was in %s mode, and is left there", reason, UnitModeName(mUnitMode));
    } else {
      Log("HardwareLink: %s -> the word on a PLAY press was lost, so whether the TX81Z took that press cannot be "
          "told: the TX81Z's mode may have changed; check its display. It is in %s mode, and is left there",
          reason, UnitModeName(mUnitMode));
    }
    QueueHardwareBatch(std::move(request->messages));
    return;
  }
  mUnitMode = UnitMode::kUnknown;
  if (request->forWork) {
    mModeSearchRefusal = search.Refusal();
    Log("HardwareLink: %s -> %s", reason, mModeSearchRefusal.c_str());
    return;
  }
  if (end == UnitModeSearch::End::kWouldNotStay) {
    // The unit answers, but would not stay in the mode: nothing is taken
    // for granted, the next send starts over.
    Log("HardwareLink: %s -> the TX81Z did not stay in %s mode after %d PLAY presses; its mode is unknown", reason,
        UnitModeName(request->target), search.Presses());
    return;
  }
  // The unit says nothing when PLAY is pressed: Program Change 128 puts it
  // into the mode whatever mode it is in.
  Log("HardwareLink: %s -> no mode announcement after %d PLAY presses; falling back to Program Change", reason,
      search.Presses());
  const int64_t now = mClock();
  mQuietUntilMs = now + kQuietAfterSwitchMs;
  // Words on the presses made so far may still come, late: each tells where
  // the unit was before the Program Change sequence, not where it is after.
  mOwedWords = search.WordsOwed();
  mOwedWordsUntilMs = now + UnitExchanges::kReplyWindowMs;
  SwitchModeByProgramChange(request->target, request->reason);
  QueueHardwareBatch(std::move(request->messages));
}

void HardwareLink::EnsureUnitMode(UnitMode target, std::vector<std::vector<uint8_t>> messages,
                                  const std::string& reason) {
  if (mDumpJobActive || !mPorts.IsOutOpen()) return;
  if (target == mUnitMode && !mModeSwitch) {
    QueueHardwareBatch(std::move(messages));
    return;
  }
  if (mPorts.IsInOpen()) {
    if (mModeSwitch && mModeSwitch->forWork && mModeSwitch->target == target) {
      // The work's switch brings the unit there anyway: the batch goes out then.
      mModeSwitch->messages = std::move(messages);
      mModeSwitch->reason = reason;
      return;
    }
    // A switch for another mode takes over from the work's (the work that
    // waited for it is refused); the presses so far count.
    ModeSwitchRequest& request = ModeSwitchInProgress(target, false);
    request.messages = std::move(messages);
    request.reason = reason;
    Log("HardwareLink: %s -> the TX81Z is in %s mode, pressing PLAY until it is in %s mode", reason.c_str(),
        UnitModeName(mUnitMode), UnitModeName(target));
    StepModeSwitch();
    return;
  }
  if (!mNoInputNoticeLogged) {
    mNoInputNoticeLogged = true;
    Log("HardwareLink: no MIDI IN port: the unit's mode is switched with Program Change 128 (PGM CHANGE SW -> com, "
        "table entry 128 -> PF1 / I01)");
  }
  SwitchModeByProgramChange(target, reason);
  QueueHardwareBatch(std::move(messages));
}

void HardwareLink::StepModeSwitch() {
  if (mDumpJobActive || mTransfer || !mModeSwitch) return;
  if (!mPorts.IsOutOpen()) {
    mModeSwitch.reset();
    return;
  }
  StepModeSearch(*mModeSwitch);
}

void HardwareLink::SwitchModeByProgramChange(UnitMode target, const std::string& reason) {
  Log("HardwareLink: %s -> Program Change 128 puts the TX81Z into %s mode", reason.c_str(), UnitModeName(target));
  const int n = LinkBasicChannel();
  QueueHardwareMessage(BuildSystemParamChange(n, 3, 1), 150);  // PGM CHANGE SW := com
  QueueHardwareMessage(BuildProgramTableEntryChange(n, 127, target == UnitMode::kPerformance ? 160 : 0), 150);
  QueueHardwareMessage(BuildRemoteSwitch(n, kSwitch43, true), 60);
  QueueHardwareMessage(BuildRemoteSwitch(n, kSwitch43, false), 300);
  QueueHardwareMessage(BuildRemoteSwitch(n, kPlaySwitch, true), 60);
  QueueHardwareMessage(BuildRemoteSwitch(n, kPlaySwitch, false), 500);
  QueueHardwareMessage({static_cast<uint8_t>(0xC0 | n), 0x7F}, 500);
  mUnitMode = target;
  mPushPerformanceState = true;
}

}  // namespace tarn
