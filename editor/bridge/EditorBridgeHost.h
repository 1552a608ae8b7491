#pragma once
// What the editor bridge asks of the plug-in object. The plug-in implements
// it; the bridge calls it on the UI thread only, from the page's messages
// and from SendInitialEditorState.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::editor {

class EditorBridgeHost {
 public:
  virtual ~EditorBridgeHost() = default;

  // --- The page's parameter gestures and wheels -------------------------------
  // "SPVFUI": stores the value, informs the host, runs the reactions.
  virtual void SetParameterFromEditor(int index, double normalized) = 0;
  // "BPCFUI" / "EPCFUI": passed to the host.
  virtual void BeginParameterGesture(int index) = 0;
  virtual void EndParameterGesture(int index) = 0;
  // "SMMFUI": a short message into the plug-in's MIDI intake.
  virtual void MidiFromEditor(uint8_t status, uint8_t data1, uint8_t data2) = 0;

  // --- Tagged messages that other parts of the plug-in own -------------------
  // BankState (200): the page's patch snapshot, kept as received; empty
  // clears it. BankState() reads it back for the page's next load.
  virtual void SetBankState(std::string text) = 0;
  virtual std::string BankState() = 0;
  // PresetAction (202) with a non-empty request text.
  virtual void HandlePresetAction(const std::string& request) = 0;
  // MidiPortSelect (209) with a request; the empty one and MidiPortRefresh
  // (210) ask for SendMidiPortList.
  virtual void HandleMidiPortSelect(const std::string& request) = 0;
  virtual void SendMidiPortList() = 0;
  // MidiLearnRequest (218) with a non-empty request.
  virtual void HandleMidiLearnRequest(const std::string& request) = 0;
  // The knob mode read from the preferences: 0 jump, 1 pickup, 2 scaling.
  virtual void SetKnobMode(int mode) = 0;

  // --- The initial state of a loaded page ------------------------------------
  virtual std::string ParameterSchemaJson() = 0;
  // Every parameter's normalised value (what the page's controls show) and
  // real value (what its readouts show), in index order.
  virtual std::vector<double> ParameterNormalizedValues() = 0;
  virtual std::vector<double> ParameterRealValues() = 0;
  virtual void SendPresetLibrary() = 0;
  virtual void SendMidiLearnState() = 0;
};

}  // namespace tarn::editor
