#pragma once
// The plug-in object: one per plug-in instance, made by MakePlug in one
// allocation. It owns the parameters, the Single and the Performance
// engines, the effect chain, the output conversion and stage, and the
// lock-free hand-offs between the audio thread and the UI side.
//
// Threads: ProcessMidiMsg, ProcessSysEx and ProcessBlock run on the audio
// thread; OnReset while no block runs. A parameter change reaches the engine
// and the effect chain only on the audio thread: made there (a controller,
// automation inside processing) it applies at once; made elsewhere it is
// handed over and applied at the start of the next block. OnIdle runs on the
// UI thread; what the audio thread has for it arrives through rings, atomic
// values and the snapshot hand-off, and what it asks of the audio thread
// goes through atomic flags and hand-overs.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/FileAside.h"
#include "core/base/SpscRing.h"
#include "core/engine/AnalogOutFilter.h"
#include "core/engine/ChipRateResampler.h"
#include "core/engine/PerformancePlayback.h"
#include "core/engine/SingleEngine.h"
#include "core/plugin/ArpeggiatorLink.h"
#include "core/plugin/ControllerAssignments.h"
#include "core/plugin/EditorBridgeHostOfPlug.h"
#include "core/plugin/IdleControlValues.h"
#include "core/plugin/EngineParamHandover.h"
#include "core/plugin/HandOffRecords.h"
#include "core/plugin/HardwareTransfersOfPlug.h"
#include "core/plugin/LearnedControllerHandover.h"
#include "core/plugin/OutputStage.h"
#include "core/plugin/PerformanceSnapshot.h"
#include "core/plugin/PresetActionsOfPlug.h"
#include "core/plugin/PlugStateLinks.h"
#include "core/plugin/SnapshotSync.h"
#include "core/plugin/TransferStateOfPlug.h"
#include "dsp/EffectChain.h"
#include "dsp/EffectChainHandover.h"
#include "editor/bridge/EditorBridge.h"
#include "editor/actions/PresetActions.h"
#include "editor/library/PresetLibrary.h"
#include "framework/MidiQueue.h"
#include "framework/PluginBase.h"
#include "midi/HardwareDumpJob.h"
#include "midi/HardwareLink.h"
#include "midi/HardwareSysExAssembler.h"
#include "midi/MidiLearnTargets.h"
#include "midi/MidiPortIo.h"
#include "midi/PerformanceSendFlow.h"
#include "midi/SysExFingerprint.h"
#include "midi/SysExSendRules.h"
#include "midi/UnitModeWait.h"
#include "patch/EffectSnapshot.h"
#include "patch/PerformanceEditQueue.h"
#include "patch/PerformancePublishing.h"
#include "patch/StateChunkModel.h"
#include "patch/SysExReceiver.h"
#include "platform/FileDialogs.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStack.h"
#include "platform/UrlOpener.h"
#include "platform/UserFolders.h"

namespace tarn {

// What the creator of an instance passes to MakePlug.
struct InstanceInfo {
  // The standalone build: honours the developer dump variables.
  bool standalone = false;
  // Where the per-user files are; null means the platform's own.
  const platform::UserFolders* userFolders = nullptr;
  // The MIDI ports the hardware link opens; null means the machine's own.
  platform::MidiSystem* midiSystem = nullptr;
  // The MIDI clients of the program around the object (the standalone's
  // inputs and output): the link offers and joins none of their ports, nor
  // its own.
  std::vector<std::string> ownMidiClients = {};
  // The MIDI stack the first object of the process logs; null means the machine's.
  const platform::MidiStackQuery* midiStack = nullptr;
  // The file dialogs the preset actions show; null: none can be shown yet
  // (every dialog counts as cancelled).
  platform::FileDialogs* fileDialogs = nullptr;
  // Opens the page's web addresses and the manual; null means xdg-open.
  platform::UrlOpener* urlOpener = nullptr;
  // The screen a stored editor size is held to; null means the display's.
  const platform::DisplayScreen* screen = nullptr;
  // The AAX build: the editor's sizes are physical pixels throughout.
  bool physicalEditorSizes = false;
  // The clock of the hardware link's waits (milliseconds); empty means the
  // steady clock. Tests run the link in simulated time with it.
  std::function<int64_t()> linkClock = nullptr;
};

// How a mapped controller takes over a parameter.
enum class KnobMode : int { kJump = 0, kPickup = 1, kScaling = 2 };

class Tarnwick final : public PluginBase {
 public:
  static constexpr int kNumParams = 320;
  static constexpr int kMaxScriptLength = 262144;
  static constexpr int kMaxEditsPerBlock = 256;
  static constexpr int kArpEventCapacity = 256;
  static constexpr int kArpNoteCapacity = 64;

  explicit Tarnwick(const InstanceInfo& info);
  ~Tarnwick() override;

  // --- Framework entry points ------------------------------------------------
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void ProcessMidiMsg(const MidiMessage& message) override;
  void ProcessSysEx(const SysExMessage& message) override;
  void OnReset() override;
  // The latency OnReset reports for a rate, in whole host samples.
  static int LatencyAt(double sampleRate);
  void OnParamChange(int index) override;
  void OnParamChangeUI(int index, ParamSource source) override;
  void OnParamReset(ParamSource source) override;
  void OnIdle() override;
  // Host save and restore thread: the host state chunk.
  bool SerializeState(std::vector<uint8_t>& chunk) const override;
  int UnserializeState(const std::vector<uint8_t>& chunk, int startPos) override;
  // The standalone keeps the same chunk across its runs (UI thread): saved
  // without the log line for its frequent look whether anything changed,
  // and restored as a host restores it (RestoreState), except that the
  // link's ports stay those of "standalone-midi.json", the standalone's own
  // record of them.
  bool SaveStateQuietly(std::vector<uint8_t>& chunk);
  int RestoreStandaloneState(const std::vector<uint8_t>& chunk);

  // --- Operations for the other subsystems -----------------------------------
  // Any thread: a mute ramp of (int)(seconds x sample rate) samples.
  void RequestFadeRamp(double seconds) { mOutputStage.RequestFadeRamp(seconds); }
  // Any thread: every note of the engines off at the start of the next block.
  void RequestAllNotesOff() { mAllNotesOffRequested.store(true, std::memory_order_release); }
  // Any thread: every note of the Single engine off at the start of the next
  // block; a playing Performance is left alone.
  void RequestSingleNotesOff() { mSingleNotesOffRequested.store(true, std::memory_order_release); }
  // UI thread: sets voice parameter 0..103 to a raw value as the editor
  // does (host informed, reactions run, the editor shows it).
  void SetVoiceParamRaw(int index, int raw);
  // 8 x (the "Polyphony" choice + 1).
  int GetPolyphonyVoices() const;
  double GetPatchVolumeDb() const;
  double GetPatchVolumeDefaultDb() const;
  // UI thread: "Patch Volume" in dB (clamped to -12..12) without marking the
  // Performance's effects edited; record (when given) gets it under "106".
  void SetPatchVolumeDb(double db, nlohmann::json* record);

  // --- UI-side Performance state (guarded by StateMutex) ----------------------
  std::mutex& StateMutex() { return mStateMutex; }
  PerformanceUiState& PerformanceUi() { return mPerformanceUi; }
  EffectSnapshotState& EffectSnapshots() { return mEffectSnapshots; }
  EffectParamAccess& EffectParams() { return mEffectParams; }
  EmulatedUnitState& EmulatedUnit() { return mUnit; }
  PerformancePublishLinks PublishLinks() { return mPublishLinks; }
  UiPatchState PatchState();
  // UI or host thread, caller holds StateMutex: re-bases the pending
  // Performance on the audio thread's latest snapshot (see SnapshotSync.h).
  void SyncAudioSnapshot();
  // UI side, without StateMutex held: the general path of a Performance edit
  // (learned part controllers, part voice loads and saves). An empty
  // generation text skips the generation check.
  PerformanceEditPushResult QueuePerformanceEdit(const PerformanceEdit& edit, std::string_view generationText);
  // Tests: the snapshot the audio thread published last (null when none is
  // fresh), taken past the UI side's pickup, which then no longer sees it.
  const PerformanceSnapshot* TakeAudioSnapshot() { return mSnapshotHandoff.Take(); }
  bool PerformanceStatePushPending() const { return mPushPerformanceState.load(std::memory_order_acquire); }
  // The editor's bank-state text (the host state chunk stores it); any
  // thread, under its own mutex.
  std::string BankState();
  void SetBankState(std::string text);
  // UI thread: the TX81Z receiver (the idle handler hands it the host's
  // System Exclusive).
  const SysExReceiver& Receiver() const { return mSysExReceiver; }
  // UI thread: one message towards the TX81Z: through the hardware link's
  // MIDI OUT port while it is open, else a System Exclusive message to the
  // plug-in's MIDI output and a channel message into its own MIDI intake.
  // False when the message is neither a channel message nor a whole System
  // Exclusive message, or when it could not be handed on.
  bool SysExOut(const std::vector<uint8_t>& bytes);
  // UI thread: the hardware link's MIDI ports.
  MidiPortIo& MidiPorts() { return mMidiPortIo; }
  // UI thread: the hardware link, and what keeps the unit in step with the
  // plug-in. Each sender returns without a word during a dump job, while
  // the link's output is closed, or (tables, Performance edits, a master
  // tune not forced) while a message from the unit or the host is applied.
  HardwareLink& Link() { return mHardwareLink; }
  // An accepted Performance edit as the unit's PCED or effect parameter.
  void MirrorPerformanceEditToUnit(const PerformanceEdit& edit);
  // The current Single voice to the unit's edit buffer.
  void SendVoiceToUnit(std::string_view reason);
  // The active Performance's PCED to the unit's edit buffer, its part
  // voices named by the I-bank slots a send from I01 would give them.
  void SendPcedToUnit(std::string_view reason);
  // "octave", "full", "chord" or "program" of the UI-side Performance.
  void SendTableToUnit(std::string_view tableName, std::string_view reason);
  // The Master Tune parameter as the unit's SYS TUNE.
  void SendMasterTuneToUnit(std::string_view reason, bool forced);
  // UI thread: one preset action from the page (tag 202's payload).
  void HandlePresetAction(std::string_view payload) { mPresetActions.HandlePresetAction(payload); }
  // UI thread: the library document with the Performance state (tag 204).
  void SendPresetLibrary();
  PresetLibrary& Library() { return mPresetLibrary; }
  PresetActions& Actions() { return mPresetActions; }

  // --- MIDI learn and the controller map (UI thread) --------------------------
  // One request of the page's learn mode (tag 218's payload).
  void HandleMidiLearnRequest(std::string_view payload);
  // Controller cc (0..127, anything else none) for parameter 0..159, set as
  // the editor sets parameter 160 + index (the host hears of it).
  void SetParamCc(int index, int controller);
  // The previous (0) or next (1) preset's controller, or part-field slot
  // 0..31's; 0..119, anything else none. Other slots are ignored.
  void SetPresetNavCc(int slot, int controller);
  void SetPartFieldCc(int slot, int controller);
  // Every learned controller to none.
  void ClearMidiLearn();
  // Every learned controller as the UI side sees it now.
  midi_learn::LearnedControllers LearnedControllersNow() const;
  bool MidiLearnActive() const { return mMidiLearnActive.load(std::memory_order_relaxed); }

  // --- The editor (UI thread) ------------------------------------------------
  // A format adapter or the standalone opens the editor with the web view
  // it made and the window services of the process that shows it: the
  // bridge hears the page, the page is loaded (the editor-initialisation
  // function) and, once loaded, sent its initial state. CloseEditor saves a
  // pending window size and lets go of the view.
  void OpenEditor(editor::EditorSession session);
  void CloseEditor();
  editor::EditorBridge& EditorBridge() { return mEditorBridge; }

  // --- Read-only views (the idle handler, tests, the harness) -----------------
  int PolyphonyRequested() const { return mPolyphonyRequested.load(std::memory_order_relaxed); }
  int PolyphonyApplied() const { return mPolyphonyApplied; }
  double MasterTuneCents() const { return mMasterTuneCents; }
  double MasterGain() const { return mMasterGain; }
  double PatchGain() const { return mPatchGain; }
  const OutputStage& Output() const { return mOutputStage; }
  bool AnalogOutOn() const { return mAnalogOutOn.load(std::memory_order_relaxed); }
  bool PerformanceModeActive() const { return mPerformanceModeActive; }
  // Audio thread: the Performance picked up last with the edits applied
  // since, and the engine that plays it.
  const PerformancePlayback& Playback() const { return mPerformance; }
  bool IsPrepared() const { return mPreparedBlockSize > 0; }
  int PreparedBlockSize() const { return mPreparedBlockSize; }
  double PreparedSampleRate() const { return mPreparedSampleRate; }
  const SingleEngine& Single() const { return mSingleEngine; }
  const ChipRateResampler& Resampler() const { return mResampler; }
  const dsp::EffectChain& Effects() const { return mEffectChain; }
  const ControllerAssignments& Controllers() const { return mControllerAssignments; }
  double ModWheelValue() const { return mModWheelValue; }
  double PressureValue() const { return mPressureValue; }
  double PitchBendValue() const { return mPitchBendValue; }
  double SingleVolumeController() const { return mSingleControllers.volume; }
  // The tempo of the block the render loop processed last.
  double HostTempo() const { return mHostTempo.load(std::memory_order_relaxed); }
  // The target MIDI learn assigns the next controller to; -1 none.
  int MidiLearnTarget() const { return mMidiLearnTarget.load(std::memory_order_acquire); }
  // Tests: a meter peak taken and reset (the idle handler lets them fall).
  float TakeMeterPeakL() { return mMeterPeakL.exchange(0.0f, std::memory_order_relaxed); }
  float TakeMeterPeakR() { return mMeterPeakR.exchange(0.0f, std::memory_order_relaxed); }
  float MeterPeakL() const { return mMeterPeakL.load(std::memory_order_relaxed); }
  float MeterPeakR() const { return mMeterPeakR.load(std::memory_order_relaxed); }
  const std::string& CurrentVoiceName() const { return mCurrentVoiceName; }
  const std::filesystem::path& AppDataFolder() const { return mAppDataFolder; }
  KnobMode GetKnobMode() const { return mKnobMode.load(std::memory_order_relaxed); }
  // Between blocks (tests): the arpeggiator events the render loop played
  // in the block it rendered last (of a host block longer than the
  // prepared size, its last piece), in order, with their offsets in that
  // block; and the notes it started for the arpeggiator and has not
  // released yet. Read-only views of the loop's own state.
  std::span<const ArpEventFor<dsp::EffectChain::Arpeggiator>> ArpEventsPlayed() const {
    return {mArpEvents.data(), static_cast<std::size_t>(mArpEventRead)};
  }
  int ArpNotesStarted() const { return mArpNoteCount; }

  // Audio thread -> idle handler (the idle handler is the only consumer).
  using HostSysExRing = SpscRing<HostSysExRecord, 65, uint32_t>;
  using ParamChangeRing = SpscRing<ParamChangeRecord, 257, uint32_t>;
  using MidiLearnRing = SpscRing<MidiLearnRecord, 65, uint32_t>;
  using CcActionRing = SpscRing<CcActionRecord, 129, uint32_t>;
  using PresetStepRing = SpscRing<int, 33, uint32_t>;
  HostSysExRing& HostSysExRecords() { return mHostSysExRing; }
  ParamChangeRing& ParamChangesOut() { return mParamChangeRing; }
  MidiLearnRing& MidiLearnEvents() { return mMidiLearnRing; }
  CcActionRing& CcActions() { return mCcActionRing; }
  PresetStepRing& PresetSteps() { return mPresetStepRing; }
  // UI side -> audio thread.
  PerformanceEditQueue& EditQueue() { return mEditQueue; }

 private:
  using Arpeggiator = dsp::EffectChain::Arpeggiator;
  using ArpEvent = ArpEventFor<Arpeggiator>;
  struct ArpNote {
    uint8_t note = 0;
    uint8_t channel = 0;
  };
  struct SingleControllers {
    std::atomic<double> volume{1.0};  // also shown by the editor
    double foot = 1.0;
    bool portamentoSwitch = true;
  };
  // The effect snapshots' view of the parameters.
  class EffectParamsOfPlug final : public EffectParamAccess {
   public:
    explicit EffectParamsOfPlug(Tarnwick& plug) : mPlug(plug) {}
    double NormalizedValue(int index) const override;
    double NormalizedDefault(int index) const override;
    void SetNormalizedFromUi(int index, double normalized) override;
    void ResetActiveEffects() override;
    double PatchVolumeDb() const override { return mPlug.GetPatchVolumeDb(); }
    double PatchVolumeDefaultDb() const override { return mPlug.GetPatchVolumeDefaultDb(); }
    void SetPatchVolumeDb(double db, nlohmann::json* record) override { mPlug.SetPatchVolumeDb(db, record); }
    bool FxChainLocked() const override;

   private:
    Tarnwick& mPlug;
  };
  struct SnapshotState {
    uint64_t pickupGeneration = 0;
    uint64_t processedSequence = 0;
    bool snapshotPending = false;
  };

  friend class StateChunkPluginOfPlug;
  friend class SysExReceiverPluginOfPlug;
  friend class PresetActionsOfPlug;
  friend class TransferStateOfPlug;
  friend class HardwareTransfersOfPlug;
  friend class EditorBridgeHostOfPlug;

  // Construction (TarnwickConstruction.cpp).
  void RunDeveloperDumpsAndExit();
  // The editor bridge's opener of web addresses and its setup (TarnwickEditor.cpp).
  static std::unique_ptr<platform::UrlOpener> MakeOwnUrlOpener(const InstanceInfo& info);
  editor::EditorBridgeSetup EditorBridgeSetupFor(const InstanceInfo& info);
  // The editor-initialisation function: runs each time the editor's web
  // view is ready and loads the page through LoadIndexHtml.
  void DeferredLoadIndexHtml();

  // Host state chunk (TarnwickState.cpp).
  bool SaveState(std::vector<uint8_t>& chunk);
  StateChunkLinks ChunkLinks();
  // The controller map again from parameters 160..319, by the audio thread;
  // forced resets every entry's takeover state, else only changed entries'.
  void RequestCcMapResync(bool force);
  void ResyncCcMapOnAudio();

  // Render loop (TarnwickRender.cpp).
  void RenderBlock(double* outLeft, double* outRight, int nFrames, double blockStartPpq);
  void ApplyPendingChanges();
  void ApplyPolyphonyChange();
  int PlanPerformancePickup(int nFrames);
  void PickUpPublishedPerformance();
  void DrainPerformanceEdits();
  void FollowArpeggiator();
  bool ArpeggiatorChangedSinceFollowed();
  // True when the host frames it wrote are all 0.
  bool RenderSubBlock(int from, int to);
  void FlushDeferredNoteOffs();
  void PlayArpEvent(const ArpEvent& event);
  // Effect chain and output stage from the host buffers into the outputs,
  // raising the block's peaks.
  void ProcessOutput(double* outLeft, double* outRight, int nFrames, float& peakL, float& peakR);
  void RaiseMeters(float peakL, float peakR);
  bool OnAudioThread() const { return mRenderThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  Arpeggiator* ActiveArpeggiator();

  // MIDI intake (TarnwickMidi.cpp).
  void DrainMidiQueue(int offset);
  void DispatchMidi(const MidiMessage& message);
  void HandleChannelMessage(const MidiMessage& message);
  void HandleSingleControlChange(int controller, int value);

  // Parameter reactions (TarnwickParams.cpp).
  void ApplyParamOnAudio(int index);
  void ApplyParamToEngine(int index);
  void PushAllParamsToEngine();
  void RefreshParamMirror();
  void NoteEffectParamEdited(int index);

  // Calls into the MIDI mapping, the hardware link and the editor bridge
  // (TarnwickControllerMap.cpp, TarnwickHardwareLink.cpp, TarnwickEditor.cpp
  // and beside them).
  void LogMidiStack(const platform::MidiStackQuery& stack);
  void LoadDefaultMidiMap();
  void RefuseDefaultMidiMap(std::string why);
  void MapControlChange(int controller, int value);
  void MapPartFields(int controller, int value, int mode);
  // MIDI learn (TarnwickMidiLearn.cpp): a learn target's controller (-1 none).
  void AssignLearnTarget(int target, int controller);
  // MIDI map files (TarnwickMidiMaps.cpp): the page's "load", "save" and
  // "setDefault", each answered with a result (tag 220).
  void LoadMidiMapFile();
  void SaveMidiMapFile();
  void SaveDefaultMidiMap();
  void MirrorParamToUnit(int index);
  bool IsLinkOutOpen() const;
  // Hardware link: until when it waits for the unit's reply to a request of
  // its own (0 when it waits for none).
  int64_t ReplyDeadlineMs() const;
  void LoadUIPrefs();
  void ReadKnobMode();
  void LoadWindowState();
  void LoadIndexHtml();

  // The hardware link's view of the plug-in (TarnwickHardwareLink.cpp).
  HardwareLinkHooks LinkHooks();
  // The link's ports (TarnwickLinkPorts.cpp): the list for the editor (tag
  // 208, with the failed selection when both texts are given), a selection
  // from the editor (tag 209), and the standalone build's remembered ports.
  // A refused selection is sent with its reason instead of a failure.
  void SendMidiPortList(const std::string& failedDirection, const std::string& failedName,
                        const std::string& refusal = {});
  void HandleMidiPortSelect(const std::string& payload);
  void LoadStandaloneMidi();
  void SaveStandaloneMidi();

  // Idle handler (TarnwickIdle.cpp, TarnwickHostSysEx.cpp).
  void StepHardwareLink();
  void SendParamChangesToEditor();
  void ApplyMidiLearnEvents();
  void ApplyCcActions();
  void ApplyPresetSteps();
  void ResendAllParamsToEditor();
  void SendControlValues();
  void HostSysExIn();
  void PollHardwareSysEx();
  void ReportDroppedMidi();
  // The host's message is the unit's own, merged back in within a second.
  bool IsEchoOfUnitSysEx(const uint8_t* bytes, int size, int64_t nowMs) const;
  void ForwardHostSysExToUnit(const uint8_t* bytes, int size, int64_t nowMs);
  void SysExIn(const uint8_t* bytes, int size, bool fromUnit);
  void EvaluateInEditor(const char* format, int index, double value);

  // Calls of the idle handler into the hardware link (its transfers, dump
  // jobs, mode switches and channel probe), MIDI learn, the link's ports,
  // the editor bridge and preset stepping, each in the file of its part.
  void StepDumpJob();
  void StepHardwareTransfer();
  void StepModeSwitch();
  bool HardwareDumpJobRuns() const;
  void StepHardwareSendQueue();
  void StepDeferredHardwareSends();
  void CheckDumpRequestTimeout();
  void CheckPerformanceSendTimeout();
  void StepChannelProbe();
  void EndExpiredProbeReplyWait();
  void SendMidiLearnState();
  void MidiPortRestore();
  void AppendPerformanceState(nlohmann::json& object);
  void SendJsonToEditor(int tag, const nlohmann::json& value);
  void StepPreset(int steps);
  // Hardware link: cancels a running Performance import.
  void CancelHardwarePerformanceRead();
  // Hardware transfers (TarnwickVoiceImport.cpp, TarnwickDumpJobs.cpp,
  // TarnwickPerformanceSend.cpp). The voice import writes the files of the
  // unit's bank once the receiver has stored it; a dump job reads the unit's
  // current Performance (no folder) or its performance memory into files,
  // answering the page itself (false when refused).
  void CompleteVoiceImport(std::string_view kind);
  void EndVoiceImportRefused();
  bool StartDumpJob(int channel, const std::filesystem::path& folder);
  // Why no job can talk to the unit (its ports, no unit found); nullptr
  // when one can.
  const char* DumpJobCannotRun() const;
  // Something else still talks to the unit, so a job waits (or is refused).
  bool DumpJobMustWait() const;
  void BeginDumpJob(int channel);
  bool DumpJobSend(const std::vector<uint8_t>& bytes);
  void FinishDumpJob();
  void ApplyReadPerformance(const Performance& performance);
  PerformanceSendHost MakePerformanceSendHost();
  // Editor bridge: the system's file dialogs over the editor's window.
  std::optional<std::filesystem::path> ShowFileDialog(FileDialogKind kind, bool save,
                                                      const std::filesystem::path& startFolder,
                                                      const std::string& proposedName);
  std::optional<std::filesystem::path> PickFolder(const std::filesystem::path& startFolder, const std::string& title);
  void TrackEditorSize();
  void SaveWindowState(bool forced);

  // --- Members, in the order the object is built ----------------------------
  std::string mCurrentVoiceName = "Init";
  EffectSnapshotState mEffectSnapshots;
  EffectParamsOfPlug mEffectParams{*this};
  std::array<std::atomic<double>, 160> mParamMirror;
  bool mApplyingUnitMessage = false;  // the hardware link's applying flag

  SingleEngine mSingleEngine;
  PerformancePlayback mPerformance;  // the active Performance and its engine
  // A publication taken from the hand-off, waiting for the mute ramp's
  // silence before it replaces what plays.
  const PublishedPerformance* mPickupWaiting = nullptr;
  std::atomic<int> mPolyphonyRequested{8};
  int mPolyphonyApplied = 8;
  PerformanceHandoff mPerformanceHandoff;
  PerformanceEditQueue mEditQueue;
  bool mPerformanceModeActive = false;
  double mMasterTuneCents = 0.0;
  std::atomic<int32_t> mSoloPart{-1};

  AnalogOutFilter mAnalogOutFilter;
  std::atomic<bool> mAnalogOutOn{true};
  bool mAnalogOutNeedsReset = false;
  ChipRateResampler mResampler;
  std::vector<float> mChipBufferL;
  std::vector<float> mChipBufferR;
  std::vector<float> mHostBufferL;
  std::vector<float> mHostBufferR;
  int mPreparedBlockSize = 0;
  double mPreparedSampleRate = 0.0;
  bool mStackToTouch = false;  // set by the host reset, for the next render (TouchStack)

  dsp::EffectChain mEffectChain;
  dsp::EffectChainHandover mEffectHandover;
  EngineParamHandover mEngineHandover;
  Arpeggiator* mLastArpeggiator = nullptr;
  uint64_t mLastArpGeneration = 0;
  std::array<ArpEvent, kArpEventCapacity> mArpEvents{};
  int mArpEventCount = 0;
  int mArpEventRead = 0;
  std::array<ArpNote, kArpNoteCapacity> mArpNotes{};
  int mArpNoteCount = 0;

  MidiQueue mMidiQueue;
  bool mDroppedMidiReported = false;  // idle handler only
  // The live values as last sent, and to which page: the idle handler sends
  // only those that changed, and all of them to a new or returning page.
  std::array<double, kControlTagCount> mSentControlValues{};
  const EditorMessages* mControlValuesPage = nullptr;
  uint64_t mControlValuesRefresh = 0;
  SingleControllers mSingleControllers;
  double mMasterGain = 0.0;
  double mPatchGain = 1.0;
  OutputStage mOutputStage;
  int mReportedLatency = -1;
  std::atomic<float> mMeterPeakL{0.0f};
  std::atomic<float> mMeterPeakR{0.0f};
  // Written by the render loop, shown by the idle handler.
  std::atomic<double> mModWheelValue{0.0};
  std::atomic<double> mPressureValue{0.0};
  std::atomic<double> mPitchBendValue{0.0};
  std::atomic<double> mHostTempo{120.0};
  std::atomic<bool> mAllNotesOffRequested{false};
  std::atomic<bool> mSingleNotesOffRequested{false};
  std::atomic<bool> mCcMapResyncRequested{false};
  std::atomic<std::thread::id> mRenderThread{};

  std::mutex mStateMutex;
  PerformanceEditJournal mEditJournal;
  SnapshotHandoff mSnapshotHandoff;
  uint64_t mSnapshotSequence = 0;
  SnapshotState mSnapshotState;
  EmulatedUnitState mUnit;
  ProgramChangeTable mProgramChangeTable;
  PerformanceUiState mPerformanceUi;
  std::atomic<bool> mPushPerformanceState{false};
  std::filesystem::path mAppDataFolder;
  HostSysExRing mHostSysExRing;
  std::atomic<bool> mResendAllParams{false};
  ControllerAssignments mControllerAssignments;
  std::atomic<KnobMode> mKnobMode{KnobMode::kScaling};  // read by the controller mapping
  LearnedControllerHandover mLearnedControllers;
  bool mHostSysExFirstAccepted = false;
  bool mFirstForwardLogged = false;
  SysExSendLog mSysExSendLog;
  HardwareSysExAssembler mHardwareSysExInput;
  std::vector<uint8_t> mPolledChunk;
  SysExFingerprint mHardwareSysExFingerprint;
  std::atomic<bool> mMidiLearnActive{false};  // read by the controller mapping
  std::atomic<int> mMidiLearnTarget{-1};
  MidiLearnRing mMidiLearnRing;
  ParamChangeRing mParamChangeRing;
  CcActionRing mCcActionRing;
  PresetStepRing mPresetStepRing;

  // The editor bridge: the page's messages, preferences and window size.
  std::unique_ptr<platform::UrlOpener> mOwnUrlOpener;
  EditorBridgeHostOfPlug mEditorBridgeHost{*this};
  editor::EditorBridge mEditorBridge;

  // The host state chunk and the TX81Z receiver, over the members above.
  std::mutex mBankStateMutex;
  std::string mBankState;
  PerformancePublishLinks mPublishLinks{mPerformanceHandoff, mEditQueue, mEditJournal,
                                        mProgramChangeTable, mSoloPart,  mPushPerformanceState};
  StateChunkPluginOfPlug mChunkPlugin{*this};
  SysExReceiverPluginOfPlug mReceiverPlugin{*this};
  MidiPortIo mMidiPortIo;
  HardwareLink mHardwareLink;
  LinkPortSelection mLinkPorts;
  bool mStandalone = false;
  // Per-user files read at construction that could not be used.
  std::optional<RefusedFile> mRefusedDefaultMidiMap;
  std::optional<RefusedFile> mRefusedStandaloneMidi;
  HardwareLinkSeam mHardwareLinkSeam{mApplyingUnitMessage, mMidiPortIo, mHardwareLink, mLinkPorts, mHardwareTransfers};
  EditorBridgeSeam mEditorBridgeSeam{mEditorBridge};
  SysExReceiver mSysExReceiver{PatchState(), mEffectParams, mReceiverPlugin, mHardwareLinkSeam, mEditorBridgeSeam};

  // The preset library and the actions the page asks for.
  platform::FileDialogs* mFileDialogs = nullptr;
  PresetLibrary mPresetLibrary;
  PresetActionsOfPlug mPresetActionPlug{*this};
  PresetActions mPresetActions{mPresetActionPlug};
  TransferStateOfPlug mTransferState{*this};

  // Work with the unit that waits for its answers: at most one voice import,
  // one dump job (with the folder of its files) and one Performance send.
  std::optional<PendingHardwareDump> mPendingHardwareDump;
  std::unique_ptr<HardwareDumpJob> mHardwareDumpJob;
  std::filesystem::path mDumpJobFolder;
  // Work asked for while the unit's mode was not known, until the link knows it.
  UnitModeWait mUnitModeWait{mHardwareLink};
  PerformanceSendFlow mPerformanceSend{mHardwareLink, [this] { return mHardwareLink.NowMs(); },
                                       MakePerformanceSendHost()};
  HardwareTransfersOfPlug mHardwareTransfers{*this};
};

// Creates one plug-in object in one allocation, one creation at a time in
// the process; null when the allocation fails.
std::unique_ptr<Tarnwick> MakePlug(const InstanceInfo& info);

}  // namespace tarn
