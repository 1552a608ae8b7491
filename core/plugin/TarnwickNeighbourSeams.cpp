// Small calls of the plug-in object into the MIDI stack log and the preset
// library that need no file of their own: each only hands over to the
// owner of the work.
#include "core/plugin/Tarnwick.h"
#include "editor/actions/PresetStepping.h"
#include "midi/MidiStackLog.h"

namespace tarn {

// MIDI I/O: logs the machine's MIDI stack ("MidiStack:").
void Tarnwick::LogMidiStack(const platform::MidiStackQuery& stack) { tarn::LogMidiStack(stack); }

// Preset library: the library document with the Performance state.
void Tarnwick::SendPresetLibrary() {
  nlohmann::json document = mPresetLibrary.BuildDocument();
  if (const std::optional<RefusedFile> refused = mPresetLibrary.TakeRefusedFactoryState()) {
    mEditorBridge.TellRefusedFile(*refused);
  }
  AppendPerformanceState(document);
  SendJsonToEditor(204, document);
}

// Preset library: loads the voice or Performance that many places away in
// its folder.
void Tarnwick::StepPreset(int steps) { tarn::StepPreset(mPresetActions, mPresetLibrary, steps); }

}  // namespace tarn
