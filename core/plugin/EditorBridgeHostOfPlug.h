/*
 * Implements the editor bridge's host interface on top of the plug-in object, covering parameter
 * edits and gestures, editor MIDI, bank state, preset, port and MIDI-learn requests, and the
 * schema and value lists the editor reads. It holds only a reference, so the plug-in object must
 * outlive it.
 */
#pragma once
// The plug-in object as the editor bridge sees it.

#include "editor/bridge/EditorBridgeHost.h"

namespace tarn {

class Tarnwick;

class EditorBridgeHostOfPlug final : public editor::EditorBridgeHost {
 public:
  explicit EditorBridgeHostOfPlug(Tarnwick& plug) : mPlug(plug) {}

  void SetParameterFromEditor(int index, double normalized) override;
  void BeginParameterGesture(int index) override;
  void EndParameterGesture(int index) override;
  void MidiFromEditor(uint8_t status, uint8_t data1, uint8_t data2) override;
  void SetBankState(std::string text) override;
  std::string BankState() override;
  void HandlePresetAction(const std::string& request) override;
  void HandleMidiPortSelect(const std::string& request) override;
  void SendMidiPortList() override;
  void HandleMidiLearnRequest(const std::string& request) override;
  void SetKnobMode(int mode) override;
  std::string ParameterSchemaJson() override;
  std::vector<double> ParameterNormalizedValues() override;
  std::vector<double> ParameterRealValues() override;
  void SendPresetLibrary() override;
  void SendMidiLearnState() override;

 private:
  // Bound once at construction: the reference member means the adapter cannot be re-pointed, and
  // it has no copy assignment.
  Tarnwick& mPlug;
};

}  // namespace tarn
