// Whole voices between the parts of the active Performance, voice files and
// the Single: a file or the Init voice into a part, the Single's voice into
// a part, a part's voice into the Single, a part's voice saved as a file
// that becomes the part's source. A part's voice changes only through
// Performance edits, so the render loop and the UI side stay in step.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/actions/PresetActionArgs.h"
#include "editor/actions/PresetActions.h"
#include "editor/library/LibraryListing.h"
#include "editor/library/LibraryPaths.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceEdit.h"
#include "patch/VoiceFile.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr double kVoiceChangeRampSeconds = 0.04;

// Sends a bare status answer. The message stays empty for "ok" and "cancelled".
void Answer(PresetActions& actions, const PresetActionRequest& request, std::string_view status,
            std::string_view message = "") {
  actions.SendResult(MakePresetActionStatus(request.operation, status, message));
}

// The request's part 0..7; nothing (with the answer sent) otherwise.
std::optional<int> RequestPart(PresetActions& actions, const PresetActionRequest& request) {
  if (!JsonIntFieldInRange(request.body, "part", kPerformancePartCount - 1)) {
    Answer(actions, request, "error", "Invalid part");
    return std::nullopt;
  }
  // The fallback 0 is never used, because the field was range-checked just above.
  return JsonIntField(request.body, "part", 0);
}

// The display name for a part that has no source file: part 2 gives "Inst 3".
std::string InstrumentName(int part) { return "Inst " + std::to_string(part + 1); }

// The voice a "loadPartVoice" names: the Init voice or a voice file.
std::optional<VoiceParams> ReadPartVoiceFile(PresetActions& actions, const PresetActionRequest& request,
                                             const std::string& path) {
  nlohmann::json document;
  // The built-in Init voice is parsed from embedded text rather than read from disk. Parsing with
  // exceptions off returns a discarded value instead of throwing.
  if (path == kBuiltinInitVoicePath) {
    document = nlohmann::json::parse(BuiltinInitVoiceText(), nullptr, false);
  } else {
    fs::path file;
    std::string error;
    if (!ResolveVoicePath(path, request.folders.voices, file) || !ReadJsonFile(file, document, error)) {
      // Resolution fails without a message, so "Invalid voice path" covers that case; a failed
      // read gives the reader's own error.
      Answer(actions, request, "error", error.empty() ? "Invalid voice path" : error);
      return std::nullopt;
    }
  }
  if (!IsVoiceDocument(document)) {
    Answer(actions, request, "error", "Not a Tarnwick voice file (.twv)");
    return std::nullopt;
  }
  return ReadVoiceJson(GetJsonObject(document, "voice"));
}

// Serves two operations. "loadPartVoice" takes a file or the Init voice and uses the requested
// path as the source. "capturePartVoice" takes the Single's current voice and uses the request's
// sourcePath. In both cases the voice reaches the part only as a queued Performance edit.
void PutVoiceIntoPart(PresetActions& actions, const PresetActionRequest& request) {
  const std::optional<int> part = RequestPart(actions, request);
  if (!part) return;
  PresetActionPlug& plug = actions.Plug();
  std::optional<VoiceParams> voice;
  std::string source;
  if (request.operation == "loadPartVoice") {
    source = GetJsonString(request.body, "path", "");
    voice = ReadPartVoiceFile(actions, request, source);
    if (!voice) return;
  } else {
    source = GetJsonString(request.body, "sourcePath", "");
    voice = VoiceParamsFromParams(plug.VoiceParams());
  }

  PerformanceEdit edit;
  edit.part = *part;
  // This edit kind carries its data in voice and source, so index and value stay unused.
  edit.index = -1;
  edit.value = 0;
  edit.kind = static_cast<int32_t>(PerformanceEditKind::LoadPartVoice);
  edit.voice = *voice;
  edit.hasVoice = true;
  // A path too long for the record leaves the part without a source.
  SetPartSourcePath(edit.source.path, source);

  // The request's generation is passed with the edit. Any result other than Accepted is answered
  // as an error with PerformanceEditPushMessage.
  const PerformanceEditPushResult result =
      plug.QueuePerformanceEdit(edit, GetJsonString(request.body, "generation", ""));
  if (result == PerformanceEditPushResult::Accepted) {
    // Logs the source as stored in the record, which is empty when the path did not fit.
    Log("Performance: %s part=%d source='%s'", request.operation.c_str(), *part,
        std::string(PartSourcePath(edit.source)).c_str());
    Answer(actions, request, "ok");
    return;
  }
  Answer(actions, request, "error", PerformanceEditPushMessage(result));
}

void EditPartVoiceInSingle(PresetActions& actions, const PresetActionRequest& request) {
  const std::optional<int> part = RequestPart(actions, request);
  if (!part) return;
  PresetActionPlug& plug = actions.Plug();
  UiPatchState state = plug.PatchState();
  VoiceParams voice;
  std::string source;
  bool active = false;
  {
    // The part's voice and source are copied under the lock, and the plug calls below run on the
    // copies without holding it.
    std::lock_guard<std::mutex> lock(state.stateMutex);
    const PendingPerformance& pending = state.performance.mPendingPerformance;
    active = pending.active;
    if (active) {
      voice = pending.performance.partVoices[static_cast<std::size_t>(*part)];
      source = std::string(PartSourcePath(pending.performance.sources[static_cast<std::size_t>(*part)]));
    }
  }
  if (!active) {
    Answer(actions, request, "error", "No Performance is active");
    return;
  }

  // Order: the fade is requested, the Single is selected and its notes stopped, and only then are
  // the parameters replaced. values gathers the parameter values that go back in the result.
  plug.RequestFadeRamp(kVoiceChangeRampSeconds);
  nlohmann::json values = nlohmann::json::object();
  plug.SelectSingle(values);
  plug.SingleNotesOff();
  ApplyVoiceParams(plug.VoiceParams(), voice.values, values);

  nlohmann::json fileRef;
  // The name and fileRef depend on the source. The Init path gives "Init"; a path gives the file's
  // display name and library entry; no source gives "Inst N" with a null path, so part 0 gives
  // "Inst 1".
  if (source == kBuiltinInitVoicePath) {
    plug.SetPatchName("Init");
    fileRef = BuiltinInitVoiceEntry();
  } else if (!source.empty()) {
    // A library path joins the Voices folder; an absolute one stays as it is.
    const fs::path file = request.folders.voices / Utf8ToPath(source);
    plug.SetPatchName(PresetDisplayName(file));
    fileRef = MakeLibraryEntry(file, request.folders.voices);
  } else {
    plug.SetPatchName(InstrumentName(*part));
    fileRef = {{"name", InstrumentName(*part)}, {"path", nullptr}};
  }
  plug.SendVoiceToUnit("part voice edited in Single");

  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["fileRef"] = std::move(fileRef);
  result["values"] = std::move(values);
  actions.SendResult(result);
  // The library is re-sent after the result, so the patch name set above is part of it.
  plug.SendPresetLibrary();
}

void SavePartVoice(PresetActions& actions, const PresetActionRequest& request) {
  const std::optional<int> part = RequestPart(actions, request);
  if (!part) return;
  PresetActionPlug& plug = actions.Plug();
  UiPatchState state = plug.PatchState();
  VoiceParams voice;
  std::string generation;
  PresetActions::PerformanceStamp stamp;
  {
    // The generation and the stamp are read together under one lock. An empty generation
    // afterwards means no Performance was active.
    std::lock_guard<std::mutex> lock(state.stateMutex);
    const PerformanceUiState& ui = state.performance;
    if (ui.mPendingPerformance.active) {
      voice = ui.mPendingPerformance.performance.partVoices[static_cast<std::size_t>(*part)];
      generation = std::to_string(ui.mPendingGeneration);
      stamp = actions.StampPerformanceLocked();
    }
  }
  if (generation.empty()) {
    Answer(actions, request, "error", "No Performance is active");
    return;
  }
  std::optional<fs::path> chosen = plug.ShowFileDialog(FileDialogKind::kVoice, true, request.folders.voices,
                                                       GetJsonString(request.body, "defaultName", "Voice"));
  if (!chosen) {
    Answer(actions, request, "cancelled");
    return;
  }
  // The part's voice may have changed while the dialog was open.
  if (actions.StampPerformance() != stamp) {
    Answer(actions, request, "error", kPerformanceChangedMessage);
    return;
  }
  fs::path file = *chosen;
  // The extension is forced on the chosen path before writing, and the name stored inside the file
  // is the display name of that final path.
  ForcePresetExtension(file, true);
  const nlohmann::json document = WriteVoiceFileFromParams(plug.VoiceParams(), voice, PresetDisplayName(file));
  std::string error;
  if (!WriteJsonFile(file, document, error)) {
    Answer(actions, request, "error", error);
    return;
  }
  // Remembered only after a successful write.
  actions.RememberWritablePath(file);
  nlohmann::json entry = MakeLibraryEntry(file, request.folders.voices);

  PerformanceEdit edit;
  edit.part = *part;
  edit.index = -1;
  edit.value = 0;
  edit.kind = static_cast<int32_t>(PerformanceEditKind::PartSourceUpdate);
  // Only a file inside the library becomes the source. For an external file the source path is
  // left empty, so the part no longer names a file.
  if (!JsonBoolField(entry, "isExternal", false)) SetPartSourcePath(edit.source.path, GetJsonString(entry, "path", ""));
  // Pushed with the generation read before the dialog.
  const PerformanceEditPushResult pushed = plug.QueuePerformanceEdit(edit, generation);

  // The file is written either way; the answer says whether the part now
  // names it as its source.
  nlohmann::json result =
      pushed == PerformanceEditPushResult::Accepted
          ? MakePresetActionStatus(request.operation, "ok", "")
          : MakePresetActionStatus(request.operation, "error",
                                   std::string("The voice was saved, but the part could not take the file as its "
                                               "source: ") +
                                       PerformanceEditPushMessage(pushed));
  result["fileRef"] = std::move(entry);
  actions.SendResult(result);
  plug.SendPresetLibrary();
}

}  // namespace

void RegisterPartVoiceActions(PresetActions& actions) {
  // Both operations share PutVoiceIntoPart, which tells them apart by request.operation. The
  // lambdas hold actions by reference, so actions must outlive its registrations.
  actions.Register("loadPartVoice", [&actions](const PresetActionRequest& r) { PutVoiceIntoPart(actions, r); });
  actions.Register("capturePartVoice", [&actions](const PresetActionRequest& r) { PutVoiceIntoPart(actions, r); });
  actions.Register("editPartVoiceInSingle",
                   [&actions](const PresetActionRequest& r) { EditPartVoiceInSingle(actions, r); });
  actions.Register("savePartVoice", [&actions](const PresetActionRequest& r) { SavePartVoice(actions, r); });
}

}  // namespace tarn
