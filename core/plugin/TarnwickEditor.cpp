// The plug-in object's side of the editor: the bridge's calls into the
// plug-in, the editor's opening and closing, and the construction-time and
// idle-time calls of the bridge.
#include <cstdlib>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"
#include "core/plugin/Tarnwick.h"
#include "editor/bridge/ManualFolders.h"
#include "editor/page/EmbeddedPage.h"
#include "platform/OwnModule.h"
#include "platform/UrlOpenerLinux.h"

namespace tarn {

// Connects the plug-in object to its editor bridge. The bridge's setup is built from the instance
// info, and anything the creator left null falls back to the system's folders, the system's
// screen, or a URL opener of the object's own. Opening the editor makes the bridge the receiver of
// editor messages, and closing it takes that role away. Window and preference calls pass straight
// to the bridge. EditorBridgeHostOfPlug carries the bridge's requests back into the plug-in:
// parameters, gestures, MIDI, bank state, presets, port selection, learn and knob mode.
std::unique_ptr<platform::UrlOpener> Tarnwick::MakeOwnUrlOpener(const InstanceInfo& info) {
  if (info.urlOpener != nullptr) return nullptr;
  return std::make_unique<platform::LinuxUrlOpener>(ProcessLogSink());
}

editor::EditorBridgeSetup Tarnwick::EditorBridgeSetupFor(const InstanceInfo& info) {
  const platform::UserFolders& folders = info.userFolders != nullptr ? *info.userFolders : platform::SystemUserFolders();
  editor::EditorBridgeSetup setup;
  setup.appDataFolder = folders.AppDataFolder();
  setup.documentsFolder = folders.DocumentsFolder();
  setup.urls = info.urlOpener != nullptr ? info.urlOpener : mOwnUrlOpener.get();
  setup.screen = info.screen != nullptr ? info.screen : &platform::SystemDisplayScreen();
  setup.physicalSizes = info.physicalEditorSizes;
  setup.osLanguage = editor::OsLanguage([](const char* name) { return std::getenv(name); });
  setup.manualFolders = editor::ManualFolders(platform::OwnModulePath(), TARN_INSTALL_PREFIX);
  return setup;
}

// The bridge is opened first and only then made the message receiver, so what OnWebViewReady sends
// through Editor() finds an open bridge.
void Tarnwick::OpenEditor(editor::EditorSession session) {
  mEditorBridge.Open(std::move(session));
  SetEditorMessages(&mEditorBridge);
  OnWebViewReady();
}

void Tarnwick::CloseEditor() {
  // The receiver is detached only while it is still the bridge, so a receiver set by someone else,
  // such as a test's recorder, stays in place.
  if (Editor() == &mEditorBridge) SetEditorMessages(nullptr);
  mEditorBridge.Close();
}

void Tarnwick::LoadUIPrefs() { mEditorBridge.LoadUIPrefs(); }
void Tarnwick::ReadKnobMode() { mEditorBridge.ReadKnobMode(); }
void Tarnwick::LoadWindowState() { mEditorBridge.LoadWindowState(); }
void Tarnwick::LoadIndexHtml() { mEditorBridge.LoadIndexHtml(EmbeddedIndexHtml()); }
void Tarnwick::TrackEditorSize() { mEditorBridge.TrackEditorSize(); }
void Tarnwick::SaveWindowState(bool forced) { mEditorBridge.SaveWindowState(forced); }

void Tarnwick::SendJsonToEditor(int tag, const nlohmann::json& value) {
  // Through whatever receives the editor's messages (the bridge while an
  // editor is open, or a test's recorder).
  EditorMessages* editor = Editor();
  if (editor == nullptr) return;
  // Compact output with no indentation, and invalid UTF-8 is replaced rather than thrown, so a bad
  // string cannot abort the send.
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  editor->SendArbitraryMsgFromDelegate(tag, static_cast<int>(text.size()), text.data());
}

// --- The bridge's calls into the plug-in ---------------------------------------

void EditorBridgeHostOfPlug::SetParameterFromEditor(int index, double normalized) {
  mPlug.SetParameterValueFromEditor(index, normalized);
}
void EditorBridgeHostOfPlug::BeginParameterGesture(int index) { mPlug.BeginParameterGestureFromEditor(index); }
void EditorBridgeHostOfPlug::EndParameterGesture(int index) { mPlug.EndParameterGestureFromEditor(index); }

void EditorBridgeHostOfPlug::MidiFromEditor(uint8_t status, uint8_t data1, uint8_t data2) {
  MidiMessage message;
  message.status = status;
  message.data1 = data1;
  message.data2 = data2;
  // A false return means the MIDI intake was full, so the message is lost and only logged.
  if (!mPlug.SendMidiMsgFromUI(message)) Log("OnMessage[SMMFUI]: MIDI intake full, message dropped");
}

void EditorBridgeHostOfPlug::SetBankState(std::string text) { mPlug.SetBankState(std::move(text)); }
std::string EditorBridgeHostOfPlug::BankState() { return mPlug.BankState(); }

void EditorBridgeHostOfPlug::HandlePresetAction(const std::string& request) { mPlug.HandlePresetAction(request); }

void EditorBridgeHostOfPlug::HandleMidiPortSelect(const std::string& request) { mPlug.HandleMidiPortSelect(request); }
// Empty direction and name mean neither openFailed nor selectRefused is added to the list.
void EditorBridgeHostOfPlug::SendMidiPortList() { mPlug.SendMidiPortList({}, {}); }
void EditorBridgeHostOfPlug::HandleMidiLearnRequest(const std::string& request) {
  mPlug.HandleMidiLearnRequest(request);
}
void EditorBridgeHostOfPlug::SendMidiLearnState() { mPlug.SendMidiLearnState(); }

void EditorBridgeHostOfPlug::SendPresetLibrary() { mPlug.SendPresetLibrary(); }

void EditorBridgeHostOfPlug::SetKnobMode(int mode) {
  // 0 maps to jump and 1 to pickup; any other value, for example 2, -1 or 7, maps to scaling.
  const KnobMode knobMode = mode == 0 ? KnobMode::kJump : mode == 1 ? KnobMode::kPickup : KnobMode::kScaling;
  mPlug.mKnobMode.store(knobMode, std::memory_order_relaxed);
}

std::string EditorBridgeHostOfPlug::ParameterSchemaJson() { return mPlug.Params().SchemaJson(); }

std::vector<double> EditorBridgeHostOfPlug::ParameterNormalizedValues() {
  // One entry per parameter, in index order, with each value in the normalized 0..1 form.
  std::vector<double> values(static_cast<std::size_t>(Tarnwick::kNumParams));
  for (int index = 0; index < Tarnwick::kNumParams; ++index) {
    values[static_cast<std::size_t>(index)] = mPlug.Params().At(index).Normalized();
  }
  return values;
}

std::vector<double> EditorBridgeHostOfPlug::ParameterRealValues() {
  std::vector<double> values(static_cast<std::size_t>(Tarnwick::kNumParams));
  for (int index = 0; index < Tarnwick::kNumParams; ++index) {
    // The same walk as above, but it collects each parameter's real value instead of its
    // normalized one.
    values[static_cast<std::size_t>(index)] = mPlug.Params().At(index).Value();
  }
  return values;
}

}  // namespace tarn
