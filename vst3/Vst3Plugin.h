#pragma once
// One instrument instance as a VST3 single-component effect: the component,
// the audio processor and the edit controller are this one object, which
// owns one Tarnwick and only translates between VST3 and it.
//
// Threads: process() on the host's audio thread; the controller calls, the
// view and the idle handler on the UI side, serialised by mUiMutex (the
// idle handler may run on a thread of its own, see Vst3IdleDriver); state
// save and load on any host thread.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/SampleRate.h"
#include "core/plugin/Tarnwick.h"
#include "framework/PluginHost.h"
#include "vst3/Vst3Buses.h"
#include "vst3/Vst3Editor.h"
#include "vst3/Vst3IdleDriver.h"
#include "vst3/Vst3MidiCcParams.h"
#include "vst3/Vst3Sdk.h"
#include "vst3/Vst3Units.h"

namespace tarn::vst3 {

class Vst3Plugin final : public Steinberg::Vst::IComponent,
                         public Steinberg::Vst::IAudioProcessor,
                         public Steinberg::Vst::IProcessContextRequirements,
                         public Steinberg::Vst::IEditController,
                         public Steinberg::Vst::IUnitInfo,
                         public Steinberg::Vst::IMidiMapping,
                         public PluginHost {
 public:
  explicit Vst3Plugin(std::unique_ptr<Tarnwick> plug);
  ~Vst3Plugin() override;
  Vst3Plugin(const Vst3Plugin&) = delete;
  Vst3Plugin& operator=(const Vst3Plugin&) = delete;

  // --- FUnknown ----------------------------------------------------------------
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // --- IPluginBase (component and controller alike) -------------------------
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // --- IComponent (Vst3Processor.cpp, Vst3State.cpp) --------------------------
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // --- IAudioProcessor, IProcessContextRequirements (Vst3Processor.cpp) --------
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                   Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

  // --- IEditController (Vst3Controller.cpp) ------------------------------------
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                   Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // --- IUnitInfo (Vst3Controller.cpp) ------------------------------------------
  Steinberg::int32 PLUGIN_API getUnitCount() override;
  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  Steinberg::int32 PLUGIN_API getProgramListCount() override;
  Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                   Steinberg::Vst::ProgramListInfo& info) override;
  Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::CString attributeId,
                                               Steinberg::Vst::String128 attributeValue) override;
  Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                                     Steinberg::int32 programIndex) override;
  Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId,
                                                    Steinberg::int32 programIndex, Steinberg::int16 midiPitch,
                                                    Steinberg::Vst::String128 name) override;
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
  Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
  Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 busIndex, Steinberg::int32 channel,
                                             Steinberg::Vst::UnitID& unitId) override;
  Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                   Steinberg::IBStream* data) override;

  // --- IMidiMapping (Vst3Controller.cpp) ---------------------------------------
  Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                            Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                            Steinberg::Vst::ParamID& id) override;

  // --- PluginHost: what the instrument tells its host --------------------------
  void InformHostOfParamChange(int index, double normalized) override;
  void SetLatency(int samples) override;
  void SendMidiMsg(const MidiMessage& message) override;
  void SendSysEx(const SysExMessage& message) override;

  Tarnwick& Plug() { return *mPlug; }
  // The editor and the lock its calls are made under (Vst3EditorView).
  Vst3Editor& Editor() { return mEditor; }
  std::recursive_mutex& UiMutex() { return mUiMutex; }
  // The idle handler runs from loop while a view is attached, else from
  // the host application's run loop or a thread of ours.
  void UseViewRunLoop(Steinberg::Linux::IRunLoop* loop);

 private:
  // Audio thread (Vst3Processor.cpp).
  void ProcessInPieces(Steinberg::Vst::ProcessData& data);
  void EndBlock();
  // The block's work threw: its outputs are silence, and it is counted.
  void FailBlock(Steinberg::Vst::ProcessData& data, const char* what) noexcept;
  // UI side (the idle tick): the first failed block, once.
  void LogProcessFailure();
  void ApplyParameterChanges(Steinberg::Vst::IParameterChanges* changes);
  void RenderPiece(Steinberg::Vst::ProcessData& data, int start, int length);
  void DeliverInputsBefore(int end, int blockLength);
  void DeliverEvent(const Steinberg::Vst::Event& event, int offset);

  void UpdateLatency(int samples);
  // UI thread (the idle tick): asks the host to read a changed latency.
  void RestartForLatency();

  // The controller's view of a parameter id: a plug-in parameter 0..319.
  bool IsPlugParam(Steinberg::Vst::ParamID id) const;

  std::unique_ptr<Tarnwick> mPlug;
  std::atomic<Steinberg::uint32> mRefCount{1};
  Vst3Buses mBuses;
  Vst3Units mUnits;
  std::array<std::atomic<double>, kCcParamCount> mCcValues;

  // UI side.
  // Recursive: a host may call back into the controller from inside a call
  // the idle handler makes to it (performEdit).
  std::recursive_mutex mUiMutex;
  Steinberg::Vst::IComponentHandler* mComponentHandler = nullptr;
  Steinberg::FUnknown* mHostContext = nullptr;
  Vst3Editor mEditor{*mPlug};
  Vst3IdleDriver mIdle;
  Steinberg::Linux::IRunLoop* mHostLoop = nullptr;  // the host application's, if it gave one
  bool mInitialized = false;

  // Processing setup (set while inactive).
  Steinberg::Vst::ProcessSetup mSetup{};
  std::vector<double> mScratchLeft;
  std::vector<double> mScratchRight;
  bool mActive = false;
  // The latency the host is told: the one the plug-in will have at the rate
  // it is set up for (before that, at the default rate), so that a host that
  // asks before activating gets the right figure.
  std::atomic<int> mLatency{Tarnwick::LatencyAt(kDefaultSampleRate)};
  // The host has read the current figure. When a figure it has read
  // changes, it is asked to restart (read again) from the next idle tick.
  std::atomic<bool> mLatencyRead{false};
  std::atomic<bool> mLatencyRestartPending{false};

  // The block being processed (audio thread).
  struct CcCursor {
    Steinberg::Vst::IParamValueQueue* queue = nullptr;
    int id = 0;
    Steinberg::int32 point = 0;
    Steinberg::int32 count = 0;
  };
  Steinberg::Vst::IEventList* mInputEvents = nullptr;
  Steinberg::int32 mInputEventCount = 0;
  Steinberg::int32 mNextInputEvent = 0;
  std::array<CcCursor, kCcParamCount> mCcCursors{};
  int mCcCursorCount = 0;
  Steinberg::Vst::IEventList* mOutputEvents = nullptr;
  // The bytes of the System Exclusive events handed out in one process()
  // call: the host reads them after the call returns.
  std::vector<uint8_t> mSysExOut;
  std::size_t mSysExOutUsed = 0;
  TimeInfo mBlockTime;
  int mPieceStart = 0;

  // Blocks whose work threw (audio thread), what the first one said, and
  // whether the idle handler has logged it (UI side).
  std::atomic<uint64_t> mProcessFailures{0};
  std::array<char, 256> mFirstProcessFailure{};
  bool mProcessFailureLogged = false;
};

}  // namespace tarn::vst3
