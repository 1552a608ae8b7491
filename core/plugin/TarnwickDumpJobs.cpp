// Reading the unit's current Performance, or its 24 performance memories,
// together with the part voices (HardwareDumpJob): started by the preset
// actions, stepped first in each idle tick, fed every message from the
// link's input, and ended here: the Performance read becomes the active
// one, or the memories become "PF<nn> <name>.twp" files. UI thread.
#include "core/base/FileIo.h"
#include "core/base/Log.h"
#include "core/plugin/Tarnwick.h"
#include "editor/actions/HardwareImportFiles.h"
#include "editor/actions/PresetActionArgs.h"
#include "patch/PerformancePublishing.h"

namespace tarn {
namespace {

constexpr const char* kPortsMissing = "Select the TX81Z's direct MIDI IN and OUT ports to read Performance voices.";
constexpr const char* kUnitNotFound =
    "No TX81Z answered on the selected MIDI ports. Check that it is on, connected both ways and that Exclusive is "
    "on in its SYS setup, then select the ports again.";

}  // namespace

bool Tarnwick::StartDumpJob(int channel, const std::filesystem::path& folder) {
  const bool import = !folder.empty();
  const char* operation = import ? "importFromHardware" : "requestHardwareDump";
  if (const char* reason = DumpJobCannotRun()) {
    mPresetActions.SendResult(MakePresetActionStatus(operation, "error", reason));
    return false;
  }
  // The job puts the unit back into the mode it found, so that mode must be
  // known (the actions let the link learn it first).
  if (mHardwareDumpJob || mUnitModeWait.Waiting() || DumpJobMustWait() || mHardwareLink.Mode() == UnitMode::kUnknown) {
    nlohmann::json refused = MakePresetActionStatus(operation, "error", UnitModeWait::kModeNotLearned);
    AppendResultMessage(refused, mUnitModeWait.CaveatForWork());
    mPresetActions.SendResult(refused);
    return false;
  }
  mDumpJobFolder = folder;
  nlohmann::json started = MakePresetActionStatus(operation, "ok", "");
  started["kind"] = import ? "pmem" : "pced";
  started["reading"] = true;
  started["transport"] = "port";
  started["portName"] = mMidiPortIo.OutName();
  started["inPort"] = mMidiPortIo.InName();
  mPresetActions.SendResult(started);
  BeginDumpJob(channel);
  return true;
}

const char* Tarnwick::DumpJobCannotRun() const {
  if (!mMidiPortIo.IsInOpen() || !IsLinkOutOpen()) return kPortsMissing;
  if (mHardwareLink.UnitNotFound()) return kUnitNotFound;
  return nullptr;
}

bool Tarnwick::DumpJobMustWait() const {
  return mPendingHardwareDump || mPerformanceSend.Pending() || mHardwareLink.BusyForDumpJob();
}

void Tarnwick::BeginDumpJob(int channel) {
  mHardwareDumpJob = std::make_unique<HardwareDumpJob>(channel, !mDumpJobFolder.empty(),
                                                       mHardwareLink.Mode() == UnitMode::kPerformance,
                                                       mHardwareLink.Exchanges());
  mHardwareDumpJob->caveat = mUnitModeWait.CaveatForWork();
  mHardwareLink.SetDumpJobActive(true);
  StepDumpJob();
}

// The job talks to the unit's own ports only, each message opening the
// link's reply window.
bool Tarnwick::DumpJobSend(const std::vector<uint8_t>& bytes) {
  if (!mMidiPortIo.IsInOpen() || !IsLinkOutOpen()) return false;
  mHardwareLink.ArmReplyWindow(HardwareLink::kExpectDump);
  return SysExOut(bytes);
}

void Tarnwick::StepDumpJob() {
  if (!mHardwareDumpJob) return;
  mHardwareDumpJob->Step(mHardwareLink.NowMs(), [this](const std::vector<uint8_t>& bytes) { return DumpJobSend(bytes); });
  if (mHardwareDumpJob->done) FinishDumpJob();
}

void Tarnwick::FinishDumpJob() {
  const std::unique_ptr<HardwareDumpJob> job = std::move(mHardwareDumpJob);
  const std::filesystem::path folder = std::move(mDumpJobFolder);
  mDumpJobFolder.clear();
  mHardwareLink.EndDumpJob(DumpJobModeLeft(*job));

  nlohmann::json result = DumpJobResult(*job);
  if (job->error.empty() && !job->performances.empty()) {
    if (!job->withPmem) {
      ApplyReadPerformance(job->performances.front());
    } else {
      FinishPerformanceMemoryImport(result, job->performances, folder, mEffectParams);
      Log("SysEx: import from TX81Z (pmem) wrote %d file(s) to '%s'", result.value("written", 0),
          PathToUtf8(folder).c_str());
      SendPresetLibrary();
    }
  }
  AppendResultMessage(result, job->caveat);
  mPushPerformanceState.store(true, std::memory_order_release);
  mPresetActions.SendResult(result);
}

void Tarnwick::ApplyReadPerformance(const Performance& performance) {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    SyncAudioSnapshot();
    PerformanceUiState& ui = mPerformanceUi;
    ui.mPendingPerformance.performance = performance;
    ui.mPendingPerformance.active = true;
    ui.mDormantPerformance.held = false;
    ui.mPerformancePath.clear();
    ui.mPerformanceDirty = false;
    ui.mPendingGeneration = PublishPerformance(ui, mPublishLinks, ui.mPendingPerformance.performance, true);
    ui.mUiPerformanceActive = true;
    Log("Performance: read from the TX81Z, generation=%llu", static_cast<unsigned long long>(ui.mPendingGeneration));
  }
  // The effect parameters' reactions may take the state mutex.
  SwitchEffectSnapshot(mEffectParams, mEffectSnapshots, true);
  mResendAllParams.store(true, std::memory_order_release);
}

void Tarnwick::CancelHardwarePerformanceRead() {
  if (mHardwareDumpJob) mHardwareDumpJob->Cancel(mHardwareLink.NowMs());
}

}  // namespace tarn
