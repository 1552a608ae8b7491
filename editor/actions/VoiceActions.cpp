// The Single's actions: switching to it, loading a voice file or the Init
// voice into it, saving it as a voice file.
#include <exception>
#include <string>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "editor/actions/PresetActionArgs.h"
#include "editor/actions/PresetActions.h"
#include "editor/library/LibraryListing.h"
#include "editor/library/LibraryPaths.h"
#include "patch/EffectSnapshot.h"
#include "patch/VoiceFile.h"

namespace tarn {
namespace {

// Length in seconds of the fade ramp requested before every switch into the Single and every voice
// load: 0.04 s, or 40 ms.
constexpr double kVoiceChangeRampSeconds = 0.04;

// The switch happens only while a Performance plays. When the Single already plays, the page still
// gets an "ok" status, with an empty "values" object. values collects the parameter changes that
// SelectSingle reports, so that the page can show them.
void SelectSingle(PresetActions& actions, const PresetActionRequest& request) {
  PresetActionPlug& plug = actions.Plug();
  nlohmann::json values = nlohmann::json::object();
  if (plug.PerformanceActive()) {
    plug.RequestFadeRamp(kVoiceChangeRampSeconds);
    plug.SelectSingle(values);
    plug.SendVoiceToUnit("Single selected");
  }
  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["values"] = std::move(values);
  actions.SendResult(result);
}

// Every check is done before this: from here on the voice replaces the
// Single's. With the effect chain locked only the voice itself changes.
nlohmann::json ApplyVoiceDocument(PresetActionPlug& plug, const nlohmann::json& document) {
  // The ramp, the switch to the Single and the notes-off all come before any parameter is written.
  // This way the held notes do not sound through the change.
  nlohmann::json values = nlohmann::json::object();
  VoiceParamAccess& params = plug.VoiceParams();
  const bool locked = params.FxChainLocked();
  plug.RequestFadeRamp(kVoiceChangeRampSeconds);
  plug.SelectSingle(values);
  plug.SingleNotesOff();
  // Resetting before the document is applied means that effects the document leaves out end up
  // reset, not carried over from the previous voice. A document with an empty or absent "effects"
  // object therefore leaves the chain reset.
  if (!locked) params.ResetActiveEffects();
  ApplyVoiceJson(params, GetJsonObject(document, "voice"), values);
  if (!locked) {
    const nlohmann::json effects = GetJsonObject(document, "effects");
    if (!effects.empty()) ApplyEffectsJson(params, effects, values);
    params.SetPatchVolumeDb(VoiceDocumentVolume(params, document), &values);
  }
  return values;
}

// Every failure answers "error" and returns before ApplyVoiceDocument, so the Single is untouched
// unless the document has loaded and passed its checks. The path "builtin:init" selects the
// embedded Init voice. Any other path goes through ResolveVoicePath against the voices folder.
void LoadVoice(PresetActions& actions, const PresetActionRequest& request) {
  PresetActionPlug& plug = actions.Plug();
  const std::string path = GetJsonString(request.body, "path", "");
  nlohmann::json fileRef;
  nlohmann::json values;

  if (path == "builtin:init") {
    nlohmann::json document;
    try {
      // The embedded text is parsed on every load, and any exception from the parser becomes an
      // error answer instead of escaping the handler.
      document = nlohmann::json::parse(BuiltinInitVoiceText());
    } catch (const std::exception& error) {
      actions.SendResult(MakePresetActionStatus(request.operation, "error",
                                                std::string("Embedded Init.twv parse failed: ") + error.what()));
      return;
    }
    if (!IsVoiceDocument(document)) {
      actions.SendResult(
          MakePresetActionStatus(request.operation, "error", "Embedded Init.twv is not a Tarnwick voice document"));
      return;
    }
    values = ApplyVoiceDocument(plug, document);
    plug.SetPatchName("Init");
    plug.SendVoiceToUnit("Init voice loaded");
    fileRef = BuiltinInitVoiceEntry();
  } else {
    std::filesystem::path file;
    if (!ResolveVoicePath(path, request.folders.voices, file)) {
      actions.SendResult(MakePresetActionStatus(request.operation, "error", "Invalid patch path"));
      return;
    }
    nlohmann::json document;
    std::string error;
    if (!LoadVoiceFile(file, document, error)) {
      actions.SendResult(MakePresetActionStatus(request.operation, "error", error));
      return;
    }
    values = ApplyVoiceDocument(plug, document);
    const std::string displayName = PresetDisplayName(file);
    const std::string documentName = GetJsonString(document, "name", "");
    // The document's own "name" wins when it is non-empty. Otherwise the display name from the
    // file name is used.
    plug.SetPatchName(documentName.empty() ? displayName : documentName);
    plug.SendVoiceToUnit("voice loaded");
    // Unlike the builtin entry, this fileRef keeps the path exactly as the page sent it.
    fileRef = {{"name", displayName}, {"path", path}};
  }

  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["fileRef"] = fileRef;
  result["values"] = std::move(values);
  // The current voice path, "builtin:init" included, is recorded only after a successful load, and
  // before the result is sent.
  actions.SetCurrentVoicePath(path);
  plug.SetBankStatePatch(fileRef);
  actions.SendResult(result);
}

// A dismissed dialog answers "cancelled" and writes nothing. The name stored in the document is
// taken from the file after its extension has been forced, so the name matches the file that is
// written.
void SaveVoice(PresetActions& actions, const PresetActionRequest& request) {
  PresetActionPlug& plug = actions.Plug();
  const std::string defaultName = GetJsonString(request.body, "defaultName", "Init");
  std::optional<std::filesystem::path> chosen =
      actions.ChooseSaveFile(request.body, "path", FileDialogKind::kVoice, request.folders.voices, defaultName,
                             request.folders);
  if (!chosen) {
    actions.SendResult(MakePresetActionStatus(request.operation, "cancelled", ""));
    return;
  }
  std::filesystem::path file = *chosen;
  ForcePresetExtension(file, true);

  const nlohmann::json document = WriteVoiceFile(plug.VoiceParams(), PresetDisplayName(file));
  std::string error;
  if (!WriteJsonFile(file, document, error)) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", error));
    return;
  }
  // The path is remembered, and the current voice path set, only after the write succeeded. The
  // library goes out after the result, so the page's list then contains the new file.
  actions.RememberWritablePath(file);
  nlohmann::json fileRef = MakeLibraryEntry(file, request.folders.voices);
  actions.SetCurrentVoicePath(GetJsonString(fileRef, "path", ""));
  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["fileRef"] = std::move(fileRef);
  actions.SendResult(result);
  plug.SendPresetLibrary();
}

}  // namespace

// Each lambda captures actions by reference, so actions must outlive the handlers it holds.
void RegisterVoiceActions(PresetActions& actions) {
  actions.Register("selectSingle", [&actions](const PresetActionRequest& r) { SelectSingle(actions, r); });
  actions.Register("loadVoice", [&actions](const PresetActionRequest& r) { LoadVoice(actions, r); });
  actions.Register("saveVoice", [&actions](const PresetActionRequest& r) { SaveVoice(actions, r); });
}

}  // namespace tarn
