// Creation and destruction of the plug-in object.
#include <cstdlib>
#include <mutex>
#include <new>

#include "core/base/AppCrashHandler.h"
#include "core/base/Log.h"
#include "core/base/SteadyClock.h"
#include "core/plugin/DeveloperDumps.h"
#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"
#include "editor/actions/HardwareActions.h"
#include "editor/actions/SysExFileActions.h"
#include "framework/TarnwickConfig.h"
#include "platform/MidiStackMessages.h"

namespace tarn {

std::unique_ptr<Tarnwick> MakePlug(const InstanceInfo& info) {
  // One creation at a time in the process: the parameter table and the
  // once-per-process steps rely on it.
  static std::mutex creation;
  std::lock_guard<std::mutex> lock(creation);
  return std::unique_ptr<Tarnwick>(new (std::nothrow) Tarnwick(info));
}

static_assert(kTarnwickConfig.paramCount == Tarnwick::kNumParams);

Tarnwick::Tarnwick(const InstanceInfo& info)
    : PluginBase(kTarnwickConfig),
      mOwnUrlOpener(MakeOwnUrlOpener(info)),
      mEditorBridge(mEditorBridgeHost, EditorBridgeSetupFor(info)),
      mMidiPortIo(info.midiSystem != nullptr ? *info.midiSystem : platform::SystemMidi(),
                  OwnMidiPorts(info.ownMidiClients)),
      mHardwareLink(mMidiPortIo, info.linkClock ? info.linkClock : HardwareLink::Clock(SteadyNowMs),
                    [this](const std::vector<uint8_t>& bytes) { return SysExOut(bytes); }, LinkHooks()),
      mFileDialogs(info.fileDialogs),
      mPresetLibrary((info.userFolders != nullptr ? *info.userFolders : platform::SystemUserFolders()).DocumentsFolder(),
                     (info.userFolders != nullptr ? *info.userFolders : platform::SystemUserFolders()).AppDataFolder()) {
  for (std::atomic<double>& entry : mParamMirror) entry.store(-1.0, std::memory_order_relaxed);

  Log("ctor: kNumParams=%d, maxJSStringLength=%d", kNumParams, kMaxScriptLength);

  if (info.standalone) InstallAppCrashHandler();  // once per process; later calls do nothing
  static std::once_flag midiStackLogged;
  std::call_once(midiStackLogged, [this, &info] {
    // From here on the MIDI stack's own complaints (JACK's, RtMidi's) are
    // kept in the log instead of the terminal a host shares with us.
    platform::SetMidiStackLog([](const std::string& line) { Log("MidiStack: %s", line.c_str()); });
    LogMidiStack(info.midiStack != nullptr ? *info.midiStack : platform::SystemMidiStack());
  });

  DefineParameters(Params());

  for (int m = 0; m < ControllerAssignments::kParamTargets; ++m) {
    mControllerAssignments.SetFromParamValue(m, Params().At(param::CcMapParam(m)).Value(), true);
  }

  if (info.standalone) RunDeveloperDumpsAndExit();

  mAppDataFolder = (info.userFolders != nullptr ? *info.userFolders : platform::SystemUserFolders()).AppDataFolder();
  LoadDefaultMidiMap();
  for (int m = 0; m < ControllerAssignments::kParamTargets; ++m) {
    mControllerAssignments.SetFromParamValue(m, Params().At(param::CcMapParam(m)).Value(), false);
  }
  LoadUIPrefs();
  ReadKnobMode();
  LoadWindowState();
  mStandalone = info.standalone;
  if (mStandalone) LoadStandaloneMidi();

  InitEffectSnapshotState(mEffectSnapshots, mEffectParams);
  RefreshParamMirror();
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    LoadInitSinglePerformance(mPerformanceUi, mEffectParams, mEffectSnapshots);
  }
  RegisterSysExFileActions(mPresetActions, mTransferState);
  RegisterSysExDumpAction(mPresetActions, mHardwareTransfers);
  RegisterHardwareActions(mPresetActions, mHardwareTransfers);
  // The page is loaded when the editor opens, never while the host builds
  // the instance.
  SetEditorInitFunc([this] { DeferredLoadIndexHtml(); });
}

void Tarnwick::DeferredLoadIndexHtml() { LoadIndexHtml(); }

Tarnwick::~Tarnwick() = default;

UiPatchState Tarnwick::PatchState() {
  return UiPatchState{mStateMutex, mPerformanceUi, mPublishLinks, mEffectSnapshots, mUnit, mResendAllParams};
}

void Tarnwick::RunDeveloperDumpsAndExit() {
  const int exitCode = WriteDeveloperDumps(Params());
  if (exitCode >= 0) std::exit(exitCode);
}

}  // namespace tarn
