#include "midi/HardwareDumpJob.h"

#include <algorithm>

#include "midi/HardwareLink.h"
#include "midi/SysExFingerprint.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zNames.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zTablePacking.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {
namespace {

// Request kinds: what is asked for and, from 10 on, what checks a setting
// the job made or the restoration.
enum RequestKind : int32_t {
  kNoReply = 0,
  kReadSystemSetup = 1,
  kReadProgramTable = 2,
  kReadEffect = 3,
  kReadOctaveTune = 4,
  kReadFullTune = 5,
  kReadPced = 6,
  kReadVoice = 7,
  kReadPmem = 8,
  kFetchPartVoice = 9,
  kCheckProgramChangeSwitch = 10,
  kCheckTableEntry128 = 11,
  kVerifyPced = 12,
  kVerifyVoice = 13,
  kAskAlive = 14,  // any SYS setup: the unit still talks
};

constexpr int kSwitchVoiceMode = 0x43;  // the unit's SINGLE (voice) key
constexpr int kSwitchPlay = 0x44;       // PLAY/PERFORM
constexpr int kPmemEntriesRead = 24;    // PF01..PF24
constexpr int kProgramTableEntry128 = 127;
constexpr int kPgmChangeSwCom = 1;
// After a PLAY press while the mode is being restored, the unit's
// announcement is awaited this long before the next press; the job watches
// as long after its read-back for a flip that came late.
constexpr int32_t kAnnouncementWaitMs = 1000;

SysExKind ReplyKind(int32_t kind) {
  switch (kind) {
    case kReadSystemSetup:
    case kCheckProgramChangeSwitch:
    case kAskAlive: return SysExKind::kSystemSetupBulk;
    case kReadProgramTable:
    case kCheckTableEntry128: return SysExKind::kProgramTableBulk;
    case kReadEffect: return SysExKind::kEffectBulk;
    case kReadOctaveTune: return SysExKind::kMicroTuneOctaveBulk;
    case kReadFullTune: return SysExKind::kMicroTuneFullBulk;
    case kReadPced:
    case kVerifyPced: return SysExKind::kPcedBulk;
    case kReadPmem: return SysExKind::kPmemBulk;
    default: return SysExKind::kVcedBulk;
  }
}

// The size of the unit's answer on the wire.
int64_t ReplyBytes(int32_t kind) {
  switch (ReplyKind(kind)) {
    case SysExKind::kSystemSetupBulk: return UniversalBulkBytes(kSystemSetupSize);
    case SysExKind::kProgramTableBulk: return UniversalBulkBytes(kProgramTableDataSize);
    case SysExKind::kEffectBulk: return UniversalBulkBytes(kEffectBlockSize);
    case SysExKind::kMicroTuneOctaveBulk: return UniversalBulkBytes(kMicroTuneOctaveDataSize);
    case SysExKind::kMicroTuneFullBulk: return UniversalBulkBytes(kMicroTuneFullDataSize);
    case SysExKind::kPcedBulk: return UniversalBulkBytes(kPcedSize);
    case SysExKind::kPmemBulk: return UniversalBulkBytes(kPmemImageSize);
    default: return UniversalBulkBytes(kAcedSize) + kVcedSize + 8;  // ACED, then VCED
  }
}

std::vector<uint8_t> RequestFor(int32_t kind, int channel) {
  switch (kind) {
    case kReadSystemSetup:
    case kCheckProgramChangeSwitch:
    case kAskAlive: return BuildUniversalRequest(channel, kSystemSetupHeader);
    case kReadProgramTable:
    case kCheckTableEntry128: return BuildProgramTableRequest(channel);
    case kReadEffect: return BuildEffectRequest(channel);
    case kReadOctaveTune: return BuildMicroTuneRequest(channel, false);
    case kReadFullTune: return BuildMicroTuneRequest(channel, true);
    case kReadPced:
    case kVerifyPced: return BuildUniversalRequest(channel, kPcedHeader);
    case kReadPmem: return BuildPmemRequest(channel);
    default: return BuildAcedRequest(channel);
  }
}

// The part of the unit a restoration check reads back (none for a read).
uint32_t PartChecked(int32_t kind) {
  switch (kind) {
    case kCheckProgramChangeSwitch: return HardwareDumpJob::kPartPgmChangeSw;
    case kCheckTableEntry128: return HardwareDumpJob::kPartTableEntry;
    case kVerifyPced: return HardwareDumpJob::kPartPced;
    case kVerifyVoice: return HardwareDumpJob::kPartVoice;
    default: return 0;
  }
}

// "its a", "its a and its b", "its a, its b and its c".
std::string PartNames(uint32_t parts, bool performance) {
  std::vector<std::string> names;
  if (parts & HardwareDumpJob::kPartTableEntry) names.emplace_back("its program change table entry 128");
  if (parts & HardwareDumpJob::kPartPgmChangeSw) names.emplace_back("its PGM CHANGE SW setting");
  if (parts & HardwareDumpJob::kPartMode) names.emplace_back(performance ? "its performance mode" : "its single mode");
  if (parts & HardwareDumpJob::kPartVoice) names.emplace_back("its voice edit buffer");
  if (parts & HardwareDumpJob::kPartPced) names.emplace_back("its Performance edit buffer");
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// What the restoration could not put back, as the error names it: what the
// unit read back otherwise, then what it did not answer for.
std::string NotRestored(uint32_t notTaken, uint32_t unconfirmed, bool performance) {
  std::string text;
  if (notTaken != 0) text = "The TX81Z did not take back " + PartNames(notTaken, performance) + ".";
  if (unconfirmed != 0) {
    if (!text.empty()) text += " ";
    text += "The TX81Z did not confirm " + PartNames(unconfirmed, performance) + ".";
  }
  return text;
}

// A setting the read makes to fetch the part voices that the unit still
// did not hold after every try.
std::string SettingNotTaken(int32_t kind) {
  return "The TX81Z did not take the change to " + PartNames(PartChecked(kind), false) +
         ", so its part voices could not be read.";
}

std::vector<uint8_t> ProgramChange128(int channel) {
  return {static_cast<uint8_t>(0xC0 | (channel & 0x0F)), 0x7F};
}

JobMessage Message(std::vector<uint8_t> bytes, int32_t pauseMs) { return {std::move(bytes), kNoReply, pauseMs, 0, {}}; }

// The presses that bring the voice the table names into the edit buffer:
// the SINGLE key, PLAY, then Program Change 128.
std::vector<JobMessage> RecallMessages(int channel) {
  return {Message(BuildRemoteSwitch(channel, kSwitchVoiceMode, true), 60),
          Message(BuildRemoteSwitch(channel, kSwitchVoiceMode, false), 500),
          Message(BuildRemoteSwitch(channel, kSwitchPlay, true), 60),
          Message(BuildRemoteSwitch(channel, kSwitchPlay, false), 500), Message(ProgramChange128(channel), 500)};
}

std::vector<uint8_t> VoiceBytes(const uint8_t* aced, const uint8_t* vced) {
  std::vector<uint8_t> voice(kAcedSize + kVcedSize);
  std::copy_n(aced, kAcedSize, voice.begin());
  std::copy_n(vced, kVcedSize, voice.begin() + kAcedSize);
  return voice;
}

}  // namespace

HardwareDumpJob::HardwareDumpJob(int32_t channelIn, bool withPmemIn, bool unitWasInPerformanceIn,
                                 UnitExchanges& exchanges)
    : channel(channelIn),
      withPmem(withPmemIn),
      unitWasInPerformance(unitWasInPerformanceIn),
      mode(unitWasInPerformanceIn ? UnitMode::kPerformance : UnitMode::kSingle),
      mExchanges(exchanges) {
  const int32_t last = withPmem ? kReadPmem : kReadVoice;
  for (int32_t kind = kReadSystemSetup; kind <= last; ++kind) {
    Enqueue(RequestFor(kind, channel), kind, kPauseAfterReplyMs);
  }
}

void HardwareDumpJob::Enqueue(std::vector<uint8_t> bytes, int32_t kind, int32_t pauseMs) {
  queue.push_back({std::move(bytes), kind, pauseMs, 0, {}});
}

// A setting, and the read-back that checks the unit holds it (the setting
// goes out again when it does not).
void HardwareDumpJob::EnqueueChecked(std::vector<uint8_t> setting, int32_t kind, int32_t expected) {
  JobMessage check{RequestFor(kind, channel), kind, kPauseAfterReplyMs, expected, {Message(setting, 150)}};
  queue.push_back(Message(std::move(setting), 150));
  queue.push_back(std::move(check));
}

void HardwareDumpJob::PressSwitch(int switchNumber, int32_t releasePauseMs) {
  Enqueue(BuildRemoteSwitch(channel, switchNumber, true), kNoReply, 60);
  Enqueue(BuildRemoteSwitch(channel, switchNumber, false), kNoReply, releasePauseMs);
}

void HardwareDumpJob::Step(int64_t now, const Sender& sender) {
  if (done) return;
  if (waiting) {
    if (now < replyDeadlineMs) return;
    if (requests >= kRequestAttempts) {
      if (phase >= 2) {
        SkipCheck(queue.front().kind, false, now);
        // Nothing at all came since the check was first asked: the unit has
        // fallen silent (it may still hear), and the rest would be asked in
        // vain. What the restoration owes it still goes out.
        if (lastHeardMs < askedFirstMs) FallSilent();
      } else {
        Fail(kTimedOut, now);
      }
      return;
    }
    // The request or its answer was lost on the wire: ask again.
    JobMessage& front = queue.front();
    if (!sender(front.bytes)) {
      Fail(kSendFailed, now);
      return;
    }
    mExchanges.AskedAgain(asked, now);
    ++requests;
    replyDeadlineMs = now + AnswerWaitMs(ReplyBytes(front.kind));
    pendingAced.clear();
    return;
  }
  if (now < nextSendMs) return;
  if (queue.empty()) {
    AdvancePhase(now);
    if (done || queue.empty() || now < nextSendMs) return;
  }
  JobMessage& front = queue.front();
  if (phase == 1) restoreNeeded = true;
  if (!sender(front.bytes)) {
    Fail(kSendFailed, now);
    return;
  }
  if (phase >= 2 && front.bytes == BuildRemoteSwitch(channel, kSwitchPlay, true)) mPlayAnswered = false;
  nextSendMs = now + front.pauseMs;
  if (front.kind != kNoReply) {
    asked = mExchanges.Asked(ExchangeOwner::kDumpJob, RequestedBulks(front.bytes), now);
    askedFirstMs = now;
    waiting = true;
    requests = 1;
    replyDeadlineMs = now + AnswerWaitMs(ReplyBytes(front.kind));
    pendingAced.clear();
  } else {
    queue.pop_front();
  }
}

void HardwareDumpJob::OnSysEx(const uint8_t* bytes, size_t size, int64_t now) {
  if (done) return;
  lastHeardMs = now;
  const SysExMessageInfo info = ClassifySysEx(bytes, size);
  if (!info.checksumOk) return;
  const HeardBulk heard = mExchanges.Heard(info.kind, SysExHash(bytes, size), size, now);
  if (heard.role == BulkRole::kAnswer && waiting && heard.request == asked) {
    TakeAnswer(info, now);
    return;
  }
  // The unit's voice and PCED bulks are also its mode announcements; one
  // that may be a copy or a late answer may be one as well.
  if (phase < 2) return;
  const UnitMode announced = ModeAnnouncedBy(info.kind);
  const bool certain = heard.role != BulkRole::kCopy;
  if (announced != UnitMode::kUnknown && certain) mPlayAnswered = true;
  mode.Announced(announced, certain);
}

void HardwareDumpJob::TakeAnswer(const SysExMessageInfo& info, int64_t now) {
  const JobMessage& request = queue.front();
  if (info.kind == SysExKind::kAcedBulk) {
    pendingAced.assign(info.data, info.data + kAcedSize);
    return;
  }
  const Reply reply = TakeReply(request, info.data, info.kind == SysExKind::kVcedBulk ? info.data : nullptr);
  const bool triedEnough = reply == Reply::kAgain && corrections >= kRequestAttempts - 1;
  if (triedEnough && phase >= 2) {
    SkipCheck(request.kind, true, now);
    return;
  }
  if (reply == Reply::kInvalid) {
    Fail(kInvalidData, now);
    return;
  }
  if (triedEnough) {
    // A valid answer, but the setting made before it did not take.
    Fail(SettingNotTaken(request.kind), now);
    return;
  }
  waiting = false;
  nextSendMs = now + kPauseAfterReplyMs;
  if (reply == Reply::kAgain) {
    // What went before the request did not take: once more, then the
    // request again (the same message, still at the front).
    ++corrections;
    const std::vector<JobMessage> again = request.again;
    queue.insert(queue.begin(), again.begin(), again.end());
    return;
  }
  corrections = 0;
  partsConfirmed |= PartChecked(request.kind);
  queue.pop_front();
}

// The unit still does not hold the part after every try (answered), or did
// not answer for it: the restoration goes on with the rest.
void HardwareDumpJob::SkipCheck(int32_t kind, bool answered, int64_t now) {
  if (answered) partsNotTaken |= PartChecked(kind);
  mExchanges.Close(ExchangeOwner::kDumpJob);
  queue.pop_front();
  waiting = false;
  corrections = 0;
  nextSendMs = now + kPauseAfterReplyMs;
}

HardwareDumpJob::Reply HardwareDumpJob::TakeReply(const JobMessage& request, const uint8_t* data,
                                                  const uint8_t* vced) {
  auto valid = [](bool ok) { return ok ? Reply::kValid : Reply::kInvalid; };
  auto held = [](bool ok) { return ok ? Reply::kValid : Reply::kAgain; };
  switch (request.kind) {
    case kReadSystemSetup:
      if (data[3] > 2) return Reply::kInvalid;
      savedPgmChangeSw = data[3];
      return Reply::kValid;
    case kReadProgramTable: {
      ProgramChangeTable table;
      if (!DecodeProgramTable(table, data, kProgramTableDataSize)) return Reply::kInvalid;
      received.programTable = table.values;
      return Reply::kValid;
    }
    case kReadEffect: return valid(DecodeEffectData(data, kEffectBlockSize, received.effectData));
    case kReadOctaveTune: return valid(LoadOctaveMicroTune(received.tuning, data, kMicroTuneOctaveDataSize));
    case kReadFullTune: return valid(LoadFullMicroTune(received.tuning, data, kMicroTuneFullDataSize));
    case kReadPced:
      return valid(DecodePced(data, kPcedSize, received.common) && EncodePced(received.common, savedPced));
    case kReadVoice:
      std::copy_n(pendingAced.begin(), kAcedSize, savedAced.begin());
      std::copy_n(vced, kVcedSize, savedVced.begin());
      lastVoice = VoiceBytes(savedAced.data(), savedVced.data());
      return Reply::kValid;
    case kReadPmem:
      for (int i = 0; i < kPmemEntriesRead; ++i) {
        Performance entry = received;
        if (!DecodePmemEntry(data + i * kPmemEntrySize, kPmemEntrySize, entry.common)) return Reply::kInvalid;
        performances.push_back(entry);
      }
      return Reply::kValid;
    case kFetchPartVoice: {
      if (fetchIndex >= static_cast<int64_t>(fetchList.size())) return Reply::kInvalid;
      std::vector<uint8_t> voice = VoiceBytes(pendingAced.data(), vced);
      // The edit buffer as it was before the recall: the recall may not
      // have happened. Recalled again, the same answer three times is the
      // voice (two numbers can hold the same voice).
      if (voice == lastVoice && corrections < kRequestAttempts - 1) return Reply::kAgain;
      lastVoice = std::move(voice);
      const FetchEntry& entry = fetchList[static_cast<std::size_t>(fetchIndex++)];
      for (const PartRef& ref : entry.parts) {
        Performance& performance = performances[static_cast<std::size_t>(ref.performance)];
        DecodeVcedAced(vced, pendingAced.data(), performance.partVoices[ref.part]);
        SetPartSourceHardwareName(performance.sources[ref.part], PrintableName(vced + kVcedNameOffset, 10));
      }
      return Reply::kValid;
    }
    case kCheckProgramChangeSwitch: return held(data[3] == request.expected);
    case kAskAlive:
      // Whatever the unit said on the last press came before this.
      mPlayAnswered = true;
      return Reply::kValid;
    case kCheckTableEntry128: return held(data[254] * 128 + data[255] == request.expected);
    case kVerifyPced: {
      PerformanceCommon common;
      std::array<uint8_t, kPcedSize> encoded{};
      return held(DecodePced(data, kPcedSize, common) && EncodePced(common, encoded) && encoded == savedPced);
    }
    case kVerifyVoice:
      return held(std::equal(savedAced.begin(), savedAced.end(), pendingAced.begin(), pendingAced.end()) &&
                  std::equal(savedVced.begin(), savedVced.end(), vced));
    default: return Reply::kInvalid;
  }
}

void HardwareDumpJob::AdvancePhase(int64_t now) {
  switch (phase) {
    case 0: {
      if (!withPmem) performances.push_back(received);
      phase = 1;
      EnqueueChecked(BuildSystemParamChange(channel, kSystemParamProgramChangeMode, kPgmChangeSwCom),
                     kCheckProgramChangeSwitch, kPgmChangeSwCom);
      for (std::size_t p = 0; p < performances.size(); ++p) {
        for (int c = 0; c < kPerformancePartCount; ++c) {
          const PerformancePart& part = performances[p].common.parts[c];
          performances[p].pan[c] = static_cast<int8_t>(OutputAssignToPan(part.outputAssign));
          auto entry = std::find_if(fetchList.begin(), fetchList.end(),
                                    [&part](const FetchEntry& e) { return e.voiceNumber == part.voiceNumber; });
          if (entry == fetchList.end()) entry = fetchList.insert(fetchList.end(), FetchEntry{part.voiceNumber, {}});
          entry->parts.push_back({static_cast<int64_t>(p), c});
        }
      }
      for (const FetchEntry& entry : fetchList) {
        EnqueueChecked(BuildProgramTableEntryChange(channel, kProgramTableEntry128, entry.voiceNumber),
                       kCheckTableEntry128, entry.voiceNumber);
        std::vector<JobMessage> recall = RecallMessages(channel);
        queue.insert(queue.end(), recall.begin(), recall.end());
        queue.push_back({RequestFor(kFetchPartVoice, channel), kFetchPartVoice, kPauseAfterReplyMs, 0, recall});
      }
      break;
    }
    case 1: StartRestore(now); break;
    case 2:
      phase = 3;
      [[fallthrough]];
    case 3:
      // No word on the last PLAY press yet (the restoration's own, or one
      // that brings the unit back): another press could flip the unit away
      // blind, and a word still to come would be taken for the new press's.
      // The unit answers in order, so its SYS setup tells a press or its
      // word lost (or held up behind late answers) from a word still on its
      // way, and whether it answers at all from a unit fallen silent.
      if (!mPlayAnswered && !mUnitSilent && !mAskedAfterPress) {
        mAskedAfterPress = true;
        queue.push_back({RequestFor(kAskAlive, channel), kAskAlive, kPauseAfterReplyMs, 0, {}});
      } else {
        StepModeRestore();
      }
      break;
    default:
      if (mUnitSilent) {
        EndRestore();
        break;
      }
      // Everything read back. A flip since then (a press that arrived late)
      // is pressed back and what was put back checked again; the job ends
      // a while after the read-back, in the mode the unit last announced.
      if (!mode.GivenUp() && !mode.AtTarget()) {
        // A flip since, or a bulk that may have been one, may have changed
        // the buffer whose bulks announce the other mode: it is read back
        // (its answers may look like a flip again) before the unit is
        // brought back, and never after.
        phase = 3;
        mRechecking = true;
        if (unitWasInPerformance) {
          ReadBackVoice();
        } else {
          ReadBackPced();
        }
      } else if (mode.Confirmed() && !mSettled) {
        mSettled = true;
        nextSendMs = now + kAnnouncementWaitMs;
      } else if (!mLookedLast) {
        // What the unit sent by now is read after this step: one step more.
        mLookedLast = true;
      } else {
        EndRestore();
      }
      break;
  }
}

// Brings the unit back to the mode it was in, from what it announced; at
// the press limit the rest is put back and checked all the same (the error
// names the mode).
void HardwareDumpJob::StepModeRestore() {
  if (mUnitSilent) {
    // Nothing to follow: the restoration's SINGLE and PLAY left the unit in
    // single mode, and one PLAY more takes it to performance mode.
    if (unitWasInPerformance && mode.Presses() == 0 && !mSilentPlayPressed) {
      mSilentPlayPressed = true;
      PressSwitch(kSwitchPlay);
    } else {
      StartVerify();
    }
    return;
  }
  mAskedAfterPress = false;
  switch (mode.Next()) {
    case UnitModeRestore::Press::kNone: StartVerify(); return;
    case UnitModeRestore::Press::kSingleThenPlay: PressSwitch(kSwitchVoiceMode); [[fallthrough]];
    case UnitModeRestore::Press::kPlay: PressSwitch(kSwitchPlay, kAnnouncementWaitMs); return;
  }
}

void HardwareDumpJob::FallSilent() {
  mUnitSilent = true;
  DropChecks();
}

void HardwareDumpJob::DropChecks() {
  std::erase_if(queue, [](const JobMessage& message) { return message.kind != kNoReply; });
}

void HardwareDumpJob::StartRestore(int64_t now) {
  queue.clear();
  nextSendMs = now + 500;
  // What was asked before takes no answer now: the restoration's own
  // presses are announced.
  waiting = false;
  mExchanges.Close(ExchangeOwner::kDumpJob);
  corrections = 0;
  phase = 2;
  mode.Begin();
  partsConfirmed = partsNotTaken = 0;
  // Both settings first, so that a unit that falls silent still gets them.
  const int32_t entry128 = received.programTable[kProgramTableEntry128];
  const JobMessage entry = Message(BuildProgramTableEntryChange(channel, kProgramTableEntry128, entry128), 150);
  const JobMessage programChangeSwitch =
      Message(BuildSystemParamChange(channel, kSystemParamProgramChangeMode, savedPgmChangeSw), 150);
  queue.push_back(entry);
  queue.push_back(programChangeSwitch);
  queue.push_back({RequestFor(kCheckProgramChangeSwitch, channel), kCheckProgramChangeSwitch, kPauseAfterReplyMs,
                   savedPgmChangeSw, {programChangeSwitch}});
  queue.push_back(
      {RequestFor(kCheckTableEntry128, channel), kCheckTableEntry128, kPauseAfterReplyMs, entry128, {entry}});
  PressSwitch(kSwitchVoiceMode);
  PressSwitch(kSwitchPlay);
  Enqueue(BuildAcedBulk(channel, savedAced), kNoReply, 150);
  Enqueue(BuildVcedBulk(channel, savedVced), kNoReply, 150);
  Enqueue(BuildPcedBulk(channel, savedPced), kNoReply, 150);
}

// Everything the restoration put back is read back, and what the unit does
// not hold goes again: the voice edit buffer (the mode's presses may have
// recalled a voice into it), then the PCED, which a unit back in
// performance mode is sent once more first (PLAY recalls a memory). When
// the mode is brought back again, only the buffer whose bulks announce the
// mode it was brought to is read back after it; the other one was before.
void HardwareDumpJob::StartVerify() {
  phase = 4;
  mSettled = mLookedLast = false;
  if (!mRechecking || !unitWasInPerformance) ReadBackVoice();
  if (!mRechecking || unitWasInPerformance) ReadBackPced();
  if (mUnitSilent) DropChecks();
}

void HardwareDumpJob::ReadBackVoice() {
  partsConfirmed &= ~kPartVoice;
  partsNotTaken &= ~kPartVoice;
  queue.push_back({RequestFor(kVerifyVoice, channel), kVerifyVoice, 150, 0,
                   {Message(BuildAcedBulk(channel, savedAced), 150), Message(BuildVcedBulk(channel, savedVced), 150)}});
}

void HardwareDumpJob::ReadBackPced() {
  partsConfirmed &= ~kPartPced;
  partsNotTaken &= ~kPartPced;
  JobMessage pced = Message(BuildPcedBulk(channel, savedPced), 150);
  if (unitWasInPerformance) queue.push_back(pced);
  queue.push_back({RequestFor(kVerifyPced, channel), kVerifyPced, 150, 0, {pced}});
}

void HardwareDumpJob::Fail(const std::string& text, int64_t now) {
  if (error.empty()) error = text;
  if (restoreNeeded) {
    if (phase == 1) {
      StartRestore(now);
      return;
    }
    EndRestore();
    return;
  }
  mExchanges.Close(ExchangeOwner::kDumpJob);
  done = true;
}

// Ends the job; the error names each part the restoration did not put back.
void HardwareDumpJob::EndRestore() {
  if (phase == 4 && mode.Confirmed()) {
    partsConfirmed |= kPartMode;
  } else if (mode.LastHeardElsewhere() && !mUnitSilent) {
    partsNotTaken |= kPartMode;
  }
  const uint32_t unconfirmed = kEveryPart & ~partsConfirmed & ~partsNotTaken;
  restoreConfirmed = partsNotTaken == 0 && unconfirmed == 0;
  const std::string text = NotRestored(partsNotTaken, unconfirmed, unitWasInPerformance);
  if (!text.empty()) error = error.empty() ? text : error + " " + text;
  mExchanges.Close(ExchangeOwner::kDumpJob);
  done = true;
}

bool HardwareDumpJob::Cancel(int64_t now) {
  if (done || phase > 1) return false;
  cancelled = true;
  Fail(kCancelled, now);
  return true;
}

bool DumpJobLeftUnitAsItWas(const HardwareDumpJob& job) { return !job.restoreNeeded || job.restoreConfirmed; }

UnitMode DumpJobModeLeft(const HardwareDumpJob& job) {
  const bool modeHeld = DumpJobLeftUnitAsItWas(job) || (job.partsConfirmed & HardwareDumpJob::kPartMode) != 0;
  if (!modeHeld) return UnitMode::kUnknown;
  return job.unitWasInPerformance ? UnitMode::kPerformance : UnitMode::kSingle;
}

nlohmann::json DumpJobResult(const HardwareDumpJob& job) {
  const char* status = job.error.empty() ? "ok" : job.cancelled && DumpJobLeftUnitAsItWas(job) ? "cancelled" : "error";
  return DumpJobEndResult(job.withPmem, status, job.error);
}

nlohmann::json DumpJobEndResult(bool withPmem, const std::string& status, const std::string& message) {
  nlohmann::json result = {{"operation", withPmem ? "importFromHardwareComplete" : "requestHardwareDump"},
                           {"status", status}};
  if (!message.empty()) result["message"] = message;
  result["reading"] = false;
  result["kind"] = withPmem ? "pmem" : "pced";
  return result;
}

}  // namespace tarn
