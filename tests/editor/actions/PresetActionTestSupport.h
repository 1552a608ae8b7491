/*
 * Runs the real plug-in through a headless host whose user folders lie in a temporary directory,
 * and puts PresetActions on top of a LinkStandIn that wraps the plug-in's own PresetActionPlug
 * view. Send and SendOne drive HandlePresetAction and read back the tag-203 results that
 * RecordingPage kept. LinkStandIn forwards every call to the inner view but owns the import state
 * (dumpJobRuns, cancels) and records what is mirrored to the unit. Each of host, plugView, link
 * and actions holds a reference to the one built before it, so the constructor builds them in that
 * order.
 */
#pragma once
// The real plug-in object on a temporary library, with scripted file
// dialogs, a page that records what it is sent, and a stand-in hardware
// link whose Performance import can be made to run.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "core/plugin/PresetActionsOfPlug.h"
#include "editor/actions/PresetActions.h"
#include "framework/PluginHost.h"
#include "platform/fakes/FakeFileDialogs.h"
#include "platform/fakes/FakeMidiStack.h"
#include "tests/base/TempDir.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn::test {

// The page: keeps every tagged JSON document it is sent.
class RecordingPage final : public EditorMessages {
 public:
  // A JSON document is parsed from exactly size bytes, with no terminator needed. Invalid JSON
  // makes parse throw, which fails the test. Binary messages keep only their size, stored as a
  // JSON number.
  void SendArbitraryMsgFromDelegate(int tag, int size, const void* data) override {
    // Tags 203 and 204 carry JSON; the binary ones (parameter values) are
    // kept as their sizes.
    const char* text = static_cast<const char*>(data);
    if (tag == 203 || tag == 204) {
      messages.push_back({tag, nlohmann::json::parse(text, text + size)});
    } else {
      messages.push_back({tag, size});
    }
  }
  void EvaluateJavaScript(const char* /*script*/) override {}

  // Returns copies, in the order they were sent.
  std::vector<nlohmann::json> Tagged(int tag) const {
    std::vector<nlohmann::json> out;
    for (const auto& m : messages) {
      if (m.tag == tag) out.push_back(m.document);
    }
    return out;
  }
  struct Message {
    int tag;
    nlohmann::json document;
  };
  std::vector<Message> messages;
};

// The plug-in's own view, with a hardware import that the test switches on.
class LinkStandIn final : public PresetActionPlug {
 public:
  // Only a reference is kept, so the inner view must outlive this object; the fixture declares
  // plugView before link for this reason.
  explicit LinkStandIn(PresetActionPlug& inner) : mInner(inner) {}
  bool dumpJobRuns = false;
  int cancels = 0;
  std::vector<std::string> unitMirrors;

  void SyncAudioSnapshot() override { mInner.SyncAudioSnapshot(); }
  bool HardwareDumpJobRuns() const override { return dumpJobRuns; }
  // Cancelling counts the call and ends the simulated import, so later requests are no longer
  // refused as busy.
  void CancelHardwarePerformanceRead() override {
    ++cancels;
    dumpJobRuns = false;
  }
  LibraryFolders GetLibraryFolders() override { return mInner.GetLibraryFolders(); }
  void SendPresetLibrary() override { mInner.SendPresetLibrary(); }
  void SendPresetActionResult(const nlohmann::json& result) override { mInner.SendPresetActionResult(result); }
  std::optional<std::filesystem::path> ShowFileDialog(FileDialogKind kind, bool save,
                                                      const std::filesystem::path& startFolder,
                                                      const std::string& proposedName) override {
    // The callback is moved out and cleared before it runs, so it runs at most once even if it
    // opens another dialog or sets a new callback.
    if (duringDialog) {
      std::function<void()> run = std::move(duringDialog);
      duringDialog = nullptr;
      run();
    }
    return mInner.ShowFileDialog(kind, save, startFolder, proposedName);
  }
  std::optional<std::filesystem::path> PickFolder(const std::filesystem::path& startFolder,
                                                  const std::string& title) override {
    return mInner.PickFolder(startFolder, title);
  }
  VoiceParamAccess& VoiceParams() override { return mInner.VoiceParams(); }
  bool PerformanceActive() override { return mInner.PerformanceActive(); }
  void RequestFadeRamp(double seconds) override { mInner.RequestFadeRamp(seconds); }
  void SelectSingle(nlohmann::json& values) override { mInner.SelectSingle(values); }
  void SingleNotesOff() override { mInner.SingleNotesOff(); }
  void SendVoiceToUnit(std::string_view reason) override {
    // Each reason sent to the unit is recorded in call order; table sends are stored as "table:
    // reason".
    unitMirrors.emplace_back(reason);
    mInner.SendVoiceToUnit(reason);
  }
  void SetPatchName(const std::string& name) override { mInner.SetPatchName(name); }
  void SetBankStatePatch(const nlohmann::json& fileRef) override { mInner.SetBankStatePatch(fileRef); }
  std::string BankStateText() override { return mInner.BankStateText(); }

  UiPatchState PatchState() override { return mInner.PatchState(); }
  EffectParamAccess& EffectParams() override { return mInner.EffectParams(); }
  void SyncAudioSnapshotLocked() override { mInner.SyncAudioSnapshotLocked(); }
  int PolyphonyVoices() override { return mInner.PolyphonyVoices(); }
  PerformanceEditPushResult QueuePerformanceEdit(const PerformanceEdit& edit,
                                                 std::string_view generationText) override {
    const PerformanceEditPushResult result = mInner.QueuePerformanceEdit(edit, generationText);
    // Only accepted edits are recorded here; rejected or dropped edits never reach editMirrors.
    if (result == PerformanceEditPushResult::Accepted) editMirrors.push_back(edit);
    return result;
  }
  void MirrorPerformanceEditToUnit(const PerformanceEdit& edit) override {
    editMirrors.push_back(edit);
    mInner.MirrorPerformanceEditToUnit(edit);
  }
  void SendPcedToUnit(std::string_view reason) override {
    unitMirrors.emplace_back(reason);
    mInner.SendPcedToUnit(reason);
  }
  void SendTableToUnit(std::string_view table, std::string_view reason) override {
    unitMirrors.push_back(std::string(table) + ": " + std::string(reason));
    mInner.SendTableToUnit(table, reason);
  }
  double MicroTunePresetPitch(int preset, double pitch, int key) override {
    return mInner.MicroTunePresetPitch(preset, pitch, key);
  }

  // Runs while a file dialog is open, as the window's loop would run other
  // work meanwhile.
  std::function<void()> duringDialog;
  // Edits mirrored to the unit (by the action itself or by the general path).
  std::vector<PerformanceEdit> editMirrors;

 private:
  PresetActionPlug& mInner;
};

class PresetActionFixture {
 public:
  // The folders are rooted in the temp directory, so Voices(), Performances() and Tunings() all
  // lie inside it. The one static MIDI stack is shared by every fixture in the process. info holds
  // pointers to folders, stack and dialogs, and those must outlive host.
  PresetActionFixture() : folders(temp.Path()) {
    static const platform::FakeMidiStack stack;
    InstanceInfo info;
    info.userFolders = &folders;
    info.midiStack = &stack;
    info.fileDialogs = &dialogs;
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 256);
    // Registering the page sends every editor message the plug-in makes into the RecordingPage.
    host->Plug().SetEditorMessages(&page);
    plugView = std::make_unique<PresetActionsOfPlug>(host->Plug());
    link = std::make_unique<LinkStandIn>(*plugView);
    actions = std::make_unique<PresetActions>(*link);
  }

  // Sends one request; the results it answered with.
  std::vector<nlohmann::json> Send(const std::string& payload) {
    // Clearing first means the result holds only the answers to this one request.
    page.messages.clear();
    actions->HandlePresetAction(payload);
    return page.Tagged(203);
  }
  nlohmann::json SendOne(const std::string& payload) {
    const std::vector<nlohmann::json> results = Send(payload);
    // Any count other than one comes back as {"results": n}, so a comparison fails and shows the
    // count.
    return results.size() == 1 ? results[0] : nlohmann::json{{"results", results.size()}};
  }

  Tarnwick& Plug() { return host->Plug(); }
  // The UI side's Performance: what edits and loads change, and its mark.
  Performance Pending() {
    // Reads the UI state under the plug-in's state mutex and returns a copy taken while the lock
    // is held.
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    return Plug().PerformanceUi().mPendingPerformance.performance;
  }
  bool Dirty() {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    return Plug().PerformanceUi().mPerformanceDirty;
  }

  std::filesystem::path Voices() const { return folders.DocumentsFolder() / "Tarnwick" / "Voices"; }
  std::filesystem::path Performances() const { return folders.DocumentsFolder() / "Tarnwick" / "Performances"; }
  std::filesystem::path Tunings() const { return folders.DocumentsFolder() / "Tarnwick" / "Tunings"; }

  // Members are destroyed in reverse order, so temp, folders, dialogs and page outlive the host
  // that points to them, and actions goes first.
  TempDir temp;
  FakeUserFolders folders;
  platform::FakeFileDialogs dialogs;
  RecordingPage page;
  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<PresetActionsOfPlug> plugView;
  std::unique_ptr<LinkStandIn> link;
  std::unique_ptr<PresetActions> actions;
};

}  // namespace tarn::test
