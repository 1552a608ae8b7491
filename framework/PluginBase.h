#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "framework/MidiMessage.h"
#include "framework/ParameterSet.h"
#include "framework/PluginConfig.h"
#include "framework/PluginHost.h"
#include "framework/UiMidiQueues.h"

namespace tarn {

// The plug-in base: the parameters and the entry points that a host (or a
// plug-in format's wrapper) calls, and the calls back to the host and the
// editor. A plug-in overrides the entry points it needs.
//
// Threads: ProcessMidiMsg, ProcessSysEx and ProcessBlock come on the audio
// thread (MIDI and System Exclusive for a block before the block itself);
// OnReset while no block is processed; parameter changes on whichever thread
// makes them; state and editor calls on the UI thread or a host thread.
class PluginBase {
 public:
  // The configuration must outlive the plug-in (it is a constant table).
  explicit PluginBase(const PluginConfig& config);
  virtual ~PluginBase() = default;
  PluginBase(const PluginBase&) = delete;
  PluginBase& operator=(const PluginBase&) = delete;

  // --- Processing ----------------------------------------------------------
  // outputs: two channels of nFrames doubles; this instrument reads no input.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) = 0;
  virtual void ProcessMidiMsg(const MidiMessage&) {}
  virtual void ProcessSysEx(const SysExMessage&) {}
  // Processing (re)starts at SampleRate() with blocks of at most BlockSize().
  virtual void OnReset() {}

  // --- Parameters ------------------------------------------------------------
  // After a parameter's value was set, on the thread that set it.
  virtual void OnParamChange(int) {}
  // After a change that came through the editor delegate (or the host's
  // change of a value the editor shows).
  virtual void OnParamChangeUI(int, ParamSource) {}
  // After every value was replaced (state load, preset recall).
  virtual void OnParamReset(ParamSource) {}

  // --- State -----------------------------------------------------------------
  // Appends the plug-in's state to chunk; false when it cannot.
  virtual bool SerializeState(std::vector<uint8_t>&) const { return true; }
  // Reads the state from chunk at startPos; returns the position after it,
  // or -1, having changed nothing, when the chunk cannot be read.
  virtual int UnserializeState(const std::vector<uint8_t>&, int startPos) { return startPos; }
  // A plug-in format's state load: UnserializeState from startPos and, when
  // the chunk was accepted, the restore notification (OnParamReset with
  // kPresetRecall). Returns what UnserializeState returned. A refused chunk
  // (negative) gets no notification: nothing changed, so the notes that
  // sound play on.
  int RestoreState(const std::vector<uint8_t>& chunk, int startPos);

  // --- Editor ----------------------------------------------------------------
  // The framework's idle timer (every 20 ms on the UI thread).
  virtual void OnIdle() {}
  // The function to run each time the editor's web view has been created
  // and is ready (each opening of the editor); the plug-in loads its page
  // there rather than at construction.
  void SetEditorInitFunc(std::function<void()> func) { mEditorInitFunc = std::move(func); }
  // The editor calls this when its web view is ready: runs the init function.
  void OnWebViewReady() {
    if (mEditorInitFunc) mEditorInitFunc();
  }

  // --- Host side -------------------------------------------------------------
  void SetHost(PluginHost* host) { mHost = host; }
  void SetEditorMessages(EditorMessages* editor) { mEditor = editor; }
  // Set by the host before OnReset.
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  void SetBlockSize(int blockSize) { mBlockSize = blockSize; }
  // Set by the host before each ProcessBlock.
  void SetTimeInfo(const TimeInfo& info) { mTimeInfo = info; }

  // The host sets a parameter (normalised): the value is stored, then
  // OnParamChange runs on the calling thread.
  void SetParameterValueFromHost(int index, double normalized);
  // The host replaced every value (real values, index order): then
  // OnParamReset(source).
  void RestoreParameterValues(const std::vector<double>& realValues, ParamSource source);
  // The editor's set-value gesture ("SPVFUI"): the value is stored, the host
  // informed, then OnParamChange and OnParamChangeUI(index, kEditor).
  void SetParameterValueFromEditor(int index, double normalized);
  // The editor's gesture begins ("BPCFUI") or ends ("EPCFUI"): passed to the host.
  void BeginParameterGestureFromEditor(int index);
  void EndParameterGestureFromEditor(int index);
  // The plug-in sets a value on the UI side: stored, the host informed, then
  // OnParamChange (the editor is not told).
  void SetParameterValueFromUi(int index, double normalized);

  const PluginConfig& Config() const { return mConfig; }
  double SampleRate() const { return mSampleRate; }
  int BlockSize() const { return mBlockSize; }
  const TimeInfo& GetTimeInfo() const { return mTimeInfo; }
  ParameterSet& Params() { return mParams; }
  const ParameterSet& Params() const { return mParams; }
  int Latency() const { return mLatency.load(std::memory_order_relaxed); }

  // --- MIDI from the UI side (one UI thread) ----------------------------------
  // A short message that enters the plug-in's MIDI intake at the start of
  // the next block (offset 0), exactly as the editor's messages do; false
  // when the queue is full.
  bool SendMidiMsgFromUI(const MidiMessage& message);
  // A System Exclusive message for the plug-in's MIDI output, handed to the
  // host at the start of the next block; false when it does not fit.
  bool SendSysEx(const SysExMessage& message);

 protected:
  // Audio thread, first thing in ProcessBlock: the UI side's short messages
  // go through ProcessMidiMsg, its System Exclusive to the host.
  void DeliverUiMidi();
  // Reports a new latency to the host.
  void SetLatency(int samples);
  // Audio thread: passes a message to the plug-in's MIDI output.
  void SendMidiMsg(const MidiMessage& message);
  void InformHostOfParamChange(int index, double normalized);
  EditorMessages* Editor() const { return mEditor; }

 private:
  const PluginConfig& mConfig;
  ParameterSet mParams;
  PluginHost* mHost = nullptr;
  EditorMessages* mEditor = nullptr;
  double mSampleRate = 0.0;
  int mBlockSize = 0;
  TimeInfo mTimeInfo;
  std::atomic<int> mLatency;
  std::function<void()> mEditorInitFunc;
  UiMidiQueue mUiMidi;
  SysExOutQueue mUiSysEx;
};

}  // namespace tarn
