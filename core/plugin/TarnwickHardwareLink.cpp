// The plug-in object's side of the hardware link: what it tells the link of
// itself, the mirrors of its edits (voice parameters at once, Performance
// edits as PCED or effect parameters, tables, the master tune and a PCED
// with re-shared max notes after the edits have settled), the edit buffers
// after a load or a switch, and the link's idle steps. UI thread.
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "core/base/Log.h"
#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"
#include "midi/HardwareMirrorMessages.h"
#include "midi/PerformanceSend.h"
#include "patch/PerformancePublishing.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zTableMessages.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceFile.h"

namespace tarn {
namespace {

// Halves away from zero, as the unit's integer parameters are meant.
int RoundedValue(double value) { return static_cast<int>(std::lround(value)); }

bool MaxNotesReshared(const Performance& performance) {
  const PerformanceCommon shared = PerformanceCommonForHardware(performance);
  for (std::size_t part = 0; part < shared.parts.size(); ++part) {
    if (shared.parts[part].maxNotes != performance.common.parts[part].maxNotes) return true;
  }
  return false;
}

}  // namespace

HardwareLinkHooks Tarnwick::LinkHooks() {
  HardwareLinkHooks hooks;
  // Written on this thread only (the receiver and the preset actions).
  hooks.systemReceiveChannel = [this] { return static_cast<int>(mUnit.mSystemSetup.receiveChannel); };
  hooks.playsPerformance = [this] {
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mPerformanceUi.mPendingPerformance.active;
  };
  hooks.sendMasterTune = [this](const char* reason, bool forced) { SendMasterTuneToUnit(reason, forced); };
  return hooks;
}

bool Tarnwick::IsLinkOutOpen() const { return mMidiPortIo.IsOutOpen(); }
int64_t Tarnwick::ReplyDeadlineMs() const { return mHardwareLink.ReplyDeadlineMs(); }
bool Tarnwick::HardwareDumpJobRuns() const { return mHardwareLink.DumpJobActive(); }

void Tarnwick::StepHardwareTransfer() { mHardwareLink.StepHardwareTransfer(); }
void Tarnwick::StepModeSwitch() { mHardwareLink.StepModeSwitch(); }
void Tarnwick::StepHardwareSendQueue() { mHardwareLink.StepSendQueue(); }
void Tarnwick::StepChannelProbe() { mHardwareLink.StepChannelProbe(); }
void Tarnwick::EndExpiredProbeReplyWait() {
  mHardwareLink.ExpireProbeReplyWindow();
  if (mHardwareLink.TakePerformanceStatePush()) mPushPerformanceState.store(true, std::memory_order_release);
  // The page says when the unit was not found (and no longer, once it is).
  if (mHardwareLink.TakeUnitSearchNews()) SendMidiPortList({}, {});
}

void Tarnwick::MirrorParamToUnit(int index) {
  if (HardwareDumpJobRuns()) return;
  if (index == param::kMasterTune) {
    mHardwareLink.DeferSend(kDeferMasterTune);
    return;
  }
  if (index < 0 || index >= param::kVoiceParamCount) return;
  const int value = RoundedValue(Params().At(index).Value());
  const int mask = OperatorEnableMask(VoiceParamsFromParams(mChunkPlugin));
  const std::vector<uint8_t> message =
      VoiceParamMirrorMessage(mHardwareLink.LinkBasicChannel(), index, value, mask);
  if (!message.empty()) SysExOut(message);
}

void Tarnwick::MirrorPerformanceEditToUnit(const PerformanceEdit& edit) {
  if (HardwareDumpJobRuns() || mApplyingUnitMessage || !IsLinkOutOpen()) return;
  int partPan = 0;
  bool reshared = false;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    const PendingPerformance& pending = mPerformanceUi.mPendingPerformance;
    if (edit.part >= 0 && edit.part < kPerformancePartCount) {
      partPan = pending.performance.pan[static_cast<std::size_t>(edit.part)];
    }
    if (edit.kind == 10 && pending.active) reshared = MaxNotesReshared(pending.performance);
  }
  const PerformanceEditMirror mirror =
      MirrorPerformanceEditMessage(mHardwareLink.LinkBasicChannel(), edit, partPan, reshared);
  if (mirror.deferred != 0) mHardwareLink.DeferSend(mirror.deferred);
  if (!mirror.message.empty()) SysExOut(mirror.message);
}

void Tarnwick::SendVoiceToUnit(std::string_view reason) {
  if (HardwareDumpJobRuns() || !IsLinkOutOpen()) return;
  const VoiceParams voice = VoiceParamsFromParams(mChunkPlugin);
  std::array<char, kVoiceNameBytes> blanks;
  blanks.fill(' ');
  const std::array<char, kVoiceNameBytes> name = HardwareName10(mCurrentVoiceName, blanks);
  std::array<uint8_t, kVcedSize> vced{};
  std::array<uint8_t, kAcedSize> aced{};
  EncodeVcedAced(voice, std::string_view(name.data(), name.size()), vced, aced);
  mHardwareLink.SendVoice(mCurrentVoiceName, aced, vced, OperatorEnableMask(voice), std::string(reason));
}

void Tarnwick::SendPcedToUnit(std::string_view reason) {
  if (HardwareDumpJobRuns() || !IsLinkOutOpen()) return;
  std::optional<Performance> performance;
  std::optional<VmemImage> bank;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    const PendingPerformance& pending = mPerformanceUi.mPendingPerformance;
    if (pending.active) performance = pending.performance;
    if (mUnit.mVmemBank.present) bank = mUnit.mVmemBank.image;
  }
  if (!performance) return;
  // Only the edit buffer goes out, so its part voices are named by the
  // slots they would take from I01; the unit's bank is not written.
  const PerformanceSendRequest request{0, false, 0};
  std::optional<std::span<const uint8_t, kVmemImageSize>> unitBank;
  if (bank) unitBank = std::span<const uint8_t, kVmemImageSize>(*bank);
  HardwareSendPlan plan;
  std::string error;
  const std::string why(reason);
  if (!PlanPerformanceForUnit(*performance, PartHardwareNames(*performance), request, unitBank, plan, error)) {
    Log("HardwareLink: %s -> PCED not sent (%s)", why.c_str(), error.c_str());
    return;
  }
  mHardwareLink.SendPced(plan.pced, why);
}

void Tarnwick::SendTableToUnit(std::string_view tableName, std::string_view reason) {
  if (HardwareDumpJobRuns() || mApplyingUnitMessage || !IsLinkOutOpen()) return;
  std::vector<uint8_t> bulk;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    const PendingPerformance& pending = mPerformanceUi.mPendingPerformance;
    bulk = BuildTableSysEx(tableName, mHardwareLink.LinkBasicChannel(),
                           pending.active ? &pending.performance : nullptr);
  }
  if (bulk.empty()) return;
  mHardwareLink.SendTableBulk(std::move(bulk), std::string(tableName), std::string(reason));
}

void Tarnwick::SendMasterTuneToUnit(std::string_view reason, bool forced) {
  if (HardwareDumpJobRuns() || (mApplyingUnitMessage && !forced) || !IsLinkOutOpen()) return;
  mHardwareLink.SendMasterTune(RoundedValue(Params().At(param::kMasterTune).Value()), std::string(reason));
}

void Tarnwick::StepDeferredHardwareSends() {
  const int32_t due = mHardwareLink.TakeDueDeferredSends();
  if (due == 0) return;
  if ((due & kDeferOctaveTable) != 0) SendTableToUnit("octave", "tuning edited");
  if ((due & kDeferFullTable) != 0) SendTableToUnit("full", "tuning edited");
  if ((due & kDeferProgramTable) != 0) SendTableToUnit("program", "program change table edited");
  if ((due & kDeferMasterTune) != 0) SendMasterTuneToUnit("master tune edited", false);
  if ((due & kDeferPced) != 0) SendPcedToUnit("max notes edited (hardware projection)");
}

}  // namespace tarn
