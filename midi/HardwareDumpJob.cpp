#include "midi/HardwareDumpJob.h"

#include <algorithm>

#include "patch/SysExClassifier.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zNames.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zTablePacking.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {
namespace {

// Request kinds: what is asked for and, from 10 on, what verifies the restoration.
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
  kVerifySystemSetup = 10,
  kVerifyProgramTable = 11,
  kVerifyPced = 12,
  kVerifyVoice = 13,
};

constexpr int kSwitchVoiceMode = 0x43;  // the unit's SINGLE (voice) key
constexpr int kSwitchPlay = 0x44;       // PLAY/PERFORM
constexpr int kPmemEntriesRead = 24;    // PF01..PF24
constexpr int kProgramTableEntry128 = 127;
constexpr int kPgmChangeSwCom = 1;

bool WaitsForVoice(int32_t kind) {
  return kind == kReadVoice || kind == kFetchPartVoice || kind == kVerifyVoice;
}

SysExKind ReplyKind(int32_t kind) {
  switch (kind) {
    case kReadSystemSetup:
    case kVerifySystemSetup: return SysExKind::kSystemSetupBulk;
    case kReadProgramTable:
    case kVerifyProgramTable: return SysExKind::kProgramTableBulk;
    case kReadEffect: return SysExKind::kEffectBulk;
    case kReadOctaveTune: return SysExKind::kMicroTuneOctaveBulk;
    case kReadFullTune: return SysExKind::kMicroTuneFullBulk;
    case kReadPced:
    case kVerifyPced: return SysExKind::kPcedBulk;
    case kReadPmem: return SysExKind::kPmemBulk;
    default: return SysExKind::kVcedBulk;
  }
}

std::vector<uint8_t> RequestFor(int32_t kind, int channel) {
  switch (kind) {
    case kReadSystemSetup:
    case kVerifySystemSetup: return BuildUniversalRequest(channel, kSystemSetupHeader);
    case kReadProgramTable:
    case kVerifyProgramTable: return BuildProgramTableRequest(channel);
    case kReadEffect: return BuildEffectRequest(channel);
    case kReadOctaveTune: return BuildMicroTuneRequest(channel, false);
    case kReadFullTune: return BuildMicroTuneRequest(channel, true);
    case kReadPced:
    case kVerifyPced: return BuildUniversalRequest(channel, kPcedHeader);
    case kReadPmem: return BuildPmemRequest(channel);
    default: return BuildAcedRequest(channel);
  }
}

std::vector<uint8_t> ProgramChange128(int channel) {
  return {static_cast<uint8_t>(0xC0 | (channel & 0x0F)), 0x7F};
}

}  // namespace

HardwareDumpJob::HardwareDumpJob(int32_t channelIn, bool withPmemIn, bool unitWasInPerformanceIn)
    : channel(channelIn), withPmem(withPmemIn), unitWasInPerformance(unitWasInPerformanceIn) {
  const int32_t last = withPmem ? kReadPmem : kReadVoice;
  for (int32_t kind = kReadSystemSetup; kind <= last; ++kind) {
    Enqueue(RequestFor(kind, channel), kind, kPauseAfterReplyMs);
  }
}

void HardwareDumpJob::Enqueue(std::vector<uint8_t> bytes, int32_t kind, int32_t pauseMs) {
  queue.push_back({std::move(bytes), kind, pauseMs});
}

void HardwareDumpJob::PressSwitch(int switchNumber) {
  Enqueue(BuildRemoteSwitch(channel, switchNumber, true), kNoReply, 60);
  Enqueue(BuildRemoteSwitch(channel, switchNumber, false), kNoReply, 500);
}

void HardwareDumpJob::Step(int64_t now, const Sender& sender) {
  if (done) return;
  if (waiting) {
    if (now >= replyDeadlineMs) Fail(kTimedOut, now);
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
  nextSendMs = now + front.pauseMs;
  if (front.kind != kNoReply) {
    waiting = true;
    replyDeadlineMs = now + kReplyTimeoutMs;
    pendingAced.clear();
  } else {
    queue.pop_front();
  }
}

void HardwareDumpJob::OnSysEx(const uint8_t* bytes, size_t size, int64_t now) {
  const SysExMessageInfo info = ClassifySysEx(bytes, size);
  if (done || !info.checksumOk) return;
  if (!waiting) {
    if (phase == 3 && info.kind == SysExKind::kPcedBulk) performanceAnnounced = true;
    return;
  }
  const int32_t kind = queue.front().kind;
  if (WaitsForVoice(kind)) {
    if (info.kind == SysExKind::kAcedBulk) {
      pendingAced.assign(info.data, info.data + kAcedSize);
      return;
    }
    if (info.kind != SysExKind::kVcedBulk || pendingAced.empty()) return;
  } else if (info.kind != ReplyKind(kind)) {
    return;
  }
  if (!TakeReply(kind, info.data, info.kind == SysExKind::kVcedBulk ? info.data : nullptr)) {
    Fail(kInvalidData, now);
    return;
  }
  queue.pop_front();
  waiting = false;
  nextSendMs = now + kPauseAfterReplyMs;
}

bool HardwareDumpJob::TakeReply(int32_t kind, const uint8_t* data, const uint8_t* vced) {
  switch (kind) {
    case kReadSystemSetup:
      if (data[3] > 2) return false;
      savedPgmChangeSw = data[3];
      return true;
    case kReadProgramTable: {
      ProgramChangeTable table;
      if (!DecodeProgramTable(table, data, kProgramTableDataSize)) return false;
      received.programTable = table.values;
      return true;
    }
    case kReadEffect: return DecodeEffectData(data, kEffectBlockSize, received.effectData);
    case kReadOctaveTune: return LoadOctaveMicroTune(received.tuning, data, kMicroTuneOctaveDataSize);
    case kReadFullTune: return LoadFullMicroTune(received.tuning, data, kMicroTuneFullDataSize);
    case kReadPced:
      return DecodePced(data, kPcedSize, received.common) && EncodePced(received.common, savedPced);
    case kReadVoice:
      std::copy_n(pendingAced.begin(), kAcedSize, savedAced.begin());
      std::copy_n(vced, kVcedSize, savedVced.begin());
      return true;
    case kReadPmem:
      for (int i = 0; i < kPmemEntriesRead; ++i) {
        Performance entry = received;
        if (!DecodePmemEntry(data + i * kPmemEntrySize, kPmemEntrySize, entry.common)) return false;
        performances.push_back(entry);
      }
      return true;
    case kFetchPartVoice: {
      if (fetchIndex >= static_cast<int64_t>(fetchList.size())) return false;
      const FetchEntry entry = fetchList[fetchIndex++];
      Performance& performance = performances[entry.performance];
      DecodeVcedAced(vced, pendingAced.data(), performance.partVoices[entry.part]);
      SetPartSourceHardwareName(performance.sources[entry.part], PrintableName(vced + kVcedNameOffset, 10));
      return true;
    }
    case kVerifySystemSetup: return data[3] == savedPgmChangeSw;
    case kVerifyProgramTable: return data[254] * 128 + data[255] == received.programTable[kProgramTableEntry128];
    case kVerifyPced: {
      PerformanceCommon common;
      std::array<uint8_t, kPcedSize> encoded{};
      return DecodePced(data, kPcedSize, common) && EncodePced(common, encoded) && encoded == savedPced;
    }
    case kVerifyVoice:
      return std::equal(savedAced.begin(), savedAced.end(), pendingAced.begin(), pendingAced.end()) &&
             std::equal(savedVced.begin(), savedVced.end(), vced);
    default: return false;
  }
}

void HardwareDumpJob::AdvancePhase(int64_t now) {
  switch (phase) {
    case 0:
      if (!withPmem) performances.push_back(received);
      phase = 1;
      Enqueue(BuildSystemParamChange(channel, kSystemParamProgramChangeMode, kPgmChangeSwCom), kNoReply, 150);
      for (size_t p = 0; p < performances.size(); ++p) {
        for (int c = 0; c < kPerformancePartCount; ++c) {
          const PerformancePart& part = performances[p].common.parts[c];
          performances[p].pan[c] = static_cast<int8_t>(OutputAssignToPan(part.outputAssign));
          fetchList.push_back({static_cast<int64_t>(p), c});
          Enqueue(BuildProgramTableEntryChange(channel, kProgramTableEntry128, part.voiceNumber), kNoReply, 150);
          PressSwitch(kSwitchVoiceMode);
          PressSwitch(kSwitchPlay);
          Enqueue(ProgramChange128(channel), kNoReply, 500);
          Enqueue(RequestFor(kFetchPartVoice, channel), kFetchPartVoice, 150);
        }
      }
      break;
    case 1: StartRestore(now); break;
    case 2:
      phase = 3;
      if (unitWasInPerformance) {
        PressSwitch(kSwitchPlay);
        ++presses;
      } else {
        StartVerify();
      }
      break;
    case 3:
      if (performanceAnnounced) {
        StartVerify();
      } else if (presses >= kMaxPlayPresses) {
        Fail(kModeNotConfirmed, now);
      } else {
        PressSwitch(kSwitchPlay);
        ++presses;
      }
      break;
    default:
      restoreConfirmed = true;
      done = true;
      break;
  }
}

void HardwareDumpJob::StartRestore(int64_t now) {
  queue.clear();
  nextSendMs = now + 500;
  waiting = false;
  phase = 2;
  Enqueue(BuildProgramTableEntryChange(channel, kProgramTableEntry128, received.programTable[kProgramTableEntry128]),
          kNoReply, 150);
  Enqueue(BuildSystemParamChange(channel, kSystemParamProgramChangeMode, savedPgmChangeSw), kNoReply, 150);
  Enqueue(RequestFor(kVerifySystemSetup, channel), kVerifySystemSetup, 150);
  Enqueue(RequestFor(kVerifyProgramTable, channel), kVerifyProgramTable, 150);
  PressSwitch(kSwitchVoiceMode);
  PressSwitch(kSwitchPlay);
  Enqueue(BuildAcedBulk(channel, savedAced), kNoReply, 150);
  Enqueue(BuildVcedBulk(channel, savedVced), kNoReply, 150);
  Enqueue(BuildPcedBulk(channel, savedPced), kNoReply, 150);
}

void HardwareDumpJob::StartVerify() {
  phase = 4;
  if (unitWasInPerformance) {
    Enqueue(BuildPcedBulk(channel, savedPced), kNoReply, 150);
    Enqueue(RequestFor(kVerifyPced, channel), kVerifyPced, 150);
  } else {
    Enqueue(RequestFor(kVerifyVoice, channel), kVerifyVoice, 150);
  }
}

void HardwareDumpJob::Fail(const std::string& text, int64_t now) {
  if (error.empty()) error = text;
  if (restoreNeeded) {
    if (phase == 1) {
      StartRestore(now);
      return;
    }
    error += kRestoreNotConfirmed;
  }
  done = true;
}

bool HardwareDumpJob::Cancel(int64_t now) {
  if (done || phase > 1) return false;
  cancelled = true;
  Fail(kCancelled, now);
  return true;
}

bool DumpJobLeftUnitAsItWas(const HardwareDumpJob& job) { return !job.restoreNeeded || job.restoreConfirmed; }

nlohmann::json DumpJobResult(const HardwareDumpJob& job) {
  nlohmann::json result = {{"operation", job.withPmem ? "importFromHardwareComplete" : "requestHardwareDump"},
                           {"status", job.error.empty() ? "ok" : "error"}};
  if (!job.error.empty()) result["message"] = job.error;
  if (job.cancelled && DumpJobLeftUnitAsItWas(job)) result["status"] = "cancelled";
  result["reading"] = false;
  result["kind"] = job.withPmem ? "pmem" : "pced";
  return result;
}

}  // namespace tarn
