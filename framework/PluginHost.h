#pragma once

#include <cstdint>

#include "framework/MidiMessage.h"

namespace tarn {

// Who changed a parameter, as the framework tells the plug-in.
enum class ParamSource : int {
  kReset = 0,
  kHost = 1,
  kPresetRecall = 2,
  kEditor = 3,
};

// The host's musical position for the block being processed.
struct TimeInfo {
  double tempo = 120.0;  // beats per minute
  double ppqPos = 0.0;   // quarter notes at the block's first sample
  bool transportIsRunning = false;
};

// What the plug-in tells its host. A host adapter (a plug-in format's
// wrapper, the standalone, the headless harness) implements it.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // A parameter changed on the plug-in's side (the editor's gestures).
  virtual void InformHostOfParamChange(int index, double normalized) = 0;
  // The editor's gesture on a parameter begins and ends (automation
  // recording groups the changes between them).
  virtual void BeginInformHostOfParamChange(int /*index*/) {}
  virtual void EndInformHostOfParamChange(int /*index*/) {}
  // The processing latency changed, in samples.
  virtual void SetLatency(int samples) = 0;
  // Audio thread: one message for the plug-in's MIDI output. Must not
  // allocate, lock or wait.
  virtual void SendMidiMsg(const MidiMessage& message) = 0;
  // Audio thread: one System Exclusive message for the plug-in's MIDI
  // output; the bytes are valid only during the call, so an adapter whose
  // host reads them later copies them (into room it holds, without
  // allocating, locking or waiting). A host without a MIDI output drops it.
  virtual void SendSysEx(const SysExMessage& /*message*/) {}
};

// The editor delegate's outgoing messages, which the editor bridge fills.
class EditorMessages {
 public:
  virtual ~EditorMessages() = default;
  // A tagged binary message for the editor page.
  virtual void SendArbitraryMsgFromDelegate(int tag, int size, const void* data) = 0;
  // A script to evaluate in the editor page.
  virtual void EvaluateJavaScript(const char* script) = 0;
  // Whether the page can be seen: a hidden one is sent no live values
  // (meters, wheels), which change nothing but what it draws.
  virtual bool PageVisible() const { return true; }
  // Counts the page's loads and its returns to the screen: after each the
  // live values go out whole, since the page lost or missed them.
  virtual uint64_t PageRefreshes() const { return 0; }
};

}  // namespace tarn
