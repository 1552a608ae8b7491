// MIDI map files: the page's "load", "save" and "setDefault", and the
// default map every new instance applies. A file that cannot be read, does
// not parse or is no map leaves the assignments as they were.
#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"
#include "editor/bridge/EditorMessageTags.h"
#include "midi/MidiLearnDocuments.h"
#include "midi/MidiMapFile.h"

namespace tarn {

namespace {

using namespace midi_learn;

constexpr const char* kNotAMap = "Not a Tarnwick MIDI map file (.twm)";

// Applies a map's assignments, later entries over earlier ones; setParam
// stores a parameter's controller. Returns the number of entries applied.
template <typename SetParam>
int ApplyMidiMap(Tarnwick& plug, const nlohmann::json& document, SetParam setParam) {
  const std::vector<MapEntry> params = ReadMapParamAssignments(document);
  const std::vector<MapEntry> actions = ReadMapActions(document);
  const std::vector<MapEntry> partFields = ReadMapPartFieldAssignments(document);
  for (const MapEntry& entry : params) setParam(entry.slot, entry.controller);
  for (const MapEntry& entry : actions) plug.SetPresetNavCc(entry.slot, entry.controller);
  for (const MapEntry& entry : partFields) plug.SetPartFieldCc(entry.slot, entry.controller);
  return static_cast<int>(params.size() + actions.size() + partFields.size());
}

nlohmann::json OkWithFile(const char* op, const std::filesystem::path& path) {
  nlohmann::json result = MidiMapResult(op, "ok", "");
  result["filePath"] = PathToUtf8(path);
  return result;
}

// Writes every assignment to path; the result of op either way.
nlohmann::json WriteCurrentMap(const Tarnwick& plug, const char* op, const std::filesystem::path& path) {
  const nlohmann::json document =
      MidiMapDocument(plug.LearnedControllersNow(), [&plug](int index) { return plug.Params().At(index).Name(); });
  std::string error;
  if (!WriteMidiMapFile(path, document, error)) return MidiMapResult(op, "error", error);
  return OkWithFile(op, path);
}

}  // namespace

void Tarnwick::LoadMidiMapFile() {
  const std::optional<std::filesystem::path> path = ShowFileDialog(FileDialogKind::kMidiMap, false, mAppDataFolder, "");
  if (!path) {
    SendJsonToEditor(editor::kMidiLearnActionResult, MidiMapResult("load", "cancel", ""));
    return;
  }
  nlohmann::json document;
  std::string error;
  if (!ReadJsonFile(*path, document, error)) {
    SendJsonToEditor(editor::kMidiLearnActionResult,
                     MidiMapResult("load", "error", error.empty() ? "Failed to read file" : error));
    return;
  }
  if (!IsMidiMapDocument(document)) {
    SendJsonToEditor(editor::kMidiLearnActionResult, MidiMapResult("load", "error", kNotAMap));
    return;
  }
  ClearMidiLearn();
  ApplyMidiMap(*this, document, [this](int index, int controller) {
    SetParameterValueFromEditor(param::CcMapParam(index), (controller + 1) / 128.0);
  });
  SendMidiLearnState();
  SendJsonToEditor(editor::kMidiLearnActionResult, OkWithFile("load", *path));
}

void Tarnwick::SaveMidiMapFile() {
  const std::optional<std::filesystem::path> chosen = ShowFileDialog(FileDialogKind::kMidiMap, true, mAppDataFolder, "MidiMap");
  if (!chosen) {
    SendJsonToEditor(editor::kMidiLearnActionResult, MidiMapResult("save", "cancel", ""));
    return;
  }
  SendJsonToEditor(editor::kMidiLearnActionResult, WriteCurrentMap(*this, "save", WithMidiMapExtension(*chosen)));
}

void Tarnwick::SaveDefaultMidiMap() {
  const std::filesystem::path path = DefaultMidiMapPath(mAppDataFolder);
  if (!SetAsideBeforeWriting(mRefusedDefaultMidiMap, "MidiMap: ")) {
    SendJsonToEditor(editor::kMidiLearnActionResult,
                     MidiMapResult("setDefault", "error", mRefusedDefaultMidiMap->Text()));
    return;
  }
  const nlohmann::json result = WriteCurrentMap(*this, "setDefault", path);
  if (result["status"] == "ok") Log("MidiMap: saved default map to %s", PathToUtf8(path).c_str());
  SendJsonToEditor(editor::kMidiLearnActionResult, result);
}

// The file stays the user's: it is moved aside before "Set as default"
// writes a new one.
void Tarnwick::RefuseDefaultMidiMap(std::string why) {
  mRefusedDefaultMidiMap.emplace(DefaultMidiMapPath(mAppDataFolder), std::move(why));
  mEditorBridge.TellRefusedFile(*mRefusedDefaultMidiMap);
}

void Tarnwick::LoadDefaultMidiMap() {
  const std::filesystem::path path = DefaultMidiMapPath(mAppDataFolder);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || ec) return;
  nlohmann::json document;
  std::string error;
  if (!ReadJsonFile(path, document, error)) {
    Log("MidiMap: default map load failed (%s)", error.c_str());
    RefuseDefaultMidiMap(error);
    return;
  }
  if (!IsMidiMapDocument(document)) {
    Log("MidiMap: %s is not a MIDI map file, ignoring", PathToUtf8(path).c_str());
    RefuseDefaultMidiMap(PathToUtf8(path) + " is not a MIDI map file");
    return;
  }
  // The object is new: nothing to clear, and the constructor builds the
  // controller map from the parameters afterwards.
  const int applied = ApplyMidiMap(*this, document, [this](int index, int controller) {
    Params().At(param::CcMapParam(index)).Set(controller);
  });
  Log("MidiMap: applied default map (%d assignments) from %s", applied, PathToUtf8(path).c_str());
}

}  // namespace tarn
