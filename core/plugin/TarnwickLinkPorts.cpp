// The hardware link's two ports as the editor chooses them: the selection
// and refresh messages, the port list sent back, the selection kept in the
// host state and (standalone build) in "standalone-midi.json", and the idle
// step that reopens remembered ports. UI thread.
#include <utility>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "core/plugin/Tarnwick.h"

namespace tarn {
namespace {

constexpr int kMidiPortListTag = 208;
constexpr const char* kStandaloneMidiFile = "standalone-midi.json";

std::string StringKey(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

void Tarnwick::SendMidiPortList(const std::string& failedDirection, const std::string& failedName,
                                const std::string& refusal) {
  // Listing the ports connects to the MIDI system; without an editor to
  // show them nobody asked for that (the editor lists them when it opens).
  if (Editor() == nullptr) return;
  nlohmann::json list = nlohmann::json::object();
  list["inputs"] = mMidiPortIo.ListInputs();
  list["outputs"] = mMidiPortIo.ListOutputs();
  list["selectedIn"] = mMidiPortIo.IsInOpen() ? mMidiPortIo.InName() : std::string();
  list["selectedOut"] = mMidiPortIo.IsOutOpen() ? mMidiPortIo.OutName() : std::string();
  if (!refusal.empty()) {
    list["selectRefused"] = {{"direction", failedDirection}, {"name", failedName}, {"message", refusal}};
  } else if (!failedDirection.empty() && !failedName.empty()) {
    list["openFailed"] = {{"direction", failedDirection}, {"name", failedName}};
  }
  if (mHardwareLink.UnitNotFound()) list["unitNotFound"] = true;
  SendJsonToEditor(kMidiPortListTag, list);
}

void Tarnwick::HandleMidiPortSelect(const std::string& payload) {
  const nlohmann::json request = ParseJsonText(payload);
  const std::string direction = request.is_object() ? StringKey(request, "direction") : std::string();
  const std::string name = request.is_object() ? StringKey(request, "name") : std::string();
  if (HardwareDumpJobRuns()) {
    // The ports stay the job's; the page hears that its selection was
    // refused (the job itself goes on and answers for itself).
    Log("MidiPortSelect[%s]: '%s' refused while a hardware dump job runs", direction.c_str(), name.c_str());
    SendMidiPortList(direction, name,
                     "Wait for the Performance import and hardware restoration before changing MIDI ports.");
    return;
  }
  std::string failedDirection;
  std::string failedName;
  if (request.is_object()) {
    if (direction == "in" || direction == "out") {
      const bool input = direction == "in";
      // One of the program's own ports (a page that listed the ports before
      // it came): opened as none, and not kept for the next start.
      const bool own = !name.empty() && mMidiPortIo.IsOwnPort(name);
      if (own) {
        Log("MidiPortSelect[%s]: '%s' is one of this program's own ports: left out", direction.c_str(), name.c_str());
      }
      if (name.empty() || own) {
        input ? mMidiPortIo.CloseIn() : mMidiPortIo.CloseOut();
      } else {
        input ? mMidiPortIo.OpenIn(name) : mMidiPortIo.OpenOut(name);
      }
      const bool open = input ? mMidiPortIo.IsInOpen() : mMidiPortIo.IsOutOpen();
      Log("MidiPortSelect[%s]: '%s' -> open=%d", direction.c_str(), name.c_str(), open ? 1 : 0);
      if (!name.empty() && !open) {
        failedDirection = direction;
        failedName = name;
      }
      (input ? mLinkPorts.selectedIn : mLinkPorts.selectedOut) = own ? std::string() : name;
    }
  }
  SendMidiPortList(failedDirection, failedName);
  mHardwareLink.OnPortSelection();
  if (mStandalone) SaveStandaloneMidi();
  for (int index = 0; index < kNumParams; ++index) InformHostOfParamChange(index, Params().At(index).Normalized());
}

void Tarnwick::MidiPortRestore() {
  if (!mLinkPorts.restorePending) return;
  mLinkPorts.restorePending = false;
  // A remembered port of the program's own (a file or a state of an older
  // version) is forgotten, not opened.
  bool forgotten = false;
  for (auto [requested, selected] : {std::pair{&mLinkPorts.requestedIn, &mLinkPorts.selectedIn},
                                     std::pair{&mLinkPorts.requestedOut, &mLinkPorts.selectedOut}}) {
    if (requested->empty() || !mMidiPortIo.IsOwnPort(*requested)) continue;
    Log("MidiPortRestore: '%s' is one of this program's own ports: left out", requested->c_str());
    if (*selected == *requested) selected->clear();
    requested->clear();
    forgotten = true;
  }
  const std::string& in = mLinkPorts.requestedIn;
  const std::string& out = mLinkPorts.requestedOut;
  in.empty() ? mMidiPortIo.CloseIn() : static_cast<void>(mMidiPortIo.OpenIn(in));
  out.empty() ? mMidiPortIo.CloseOut() : static_cast<void>(mMidiPortIo.OpenOut(out));
  Log("MidiPortRestore: in='%s' -> open=%d, out='%s' -> open=%d", in.c_str(), mMidiPortIo.IsInOpen() ? 1 : 0,
      out.c_str(), mMidiPortIo.IsOutOpen() ? 1 : 0);
  if (mStandalone) {
    // A port found by its base name keeps the name it has now.
    bool changed = forgotten;
    if (mMidiPortIo.IsInOpen() && mMidiPortIo.InName() != mLinkPorts.selectedIn) {
      mLinkPorts.selectedIn = mMidiPortIo.InName();
      changed = true;
    }
    if (mMidiPortIo.IsOutOpen() && mMidiPortIo.OutName() != mLinkPorts.selectedOut) {
      mLinkPorts.selectedOut = mMidiPortIo.OutName();
      changed = true;
    }
    if (changed) SaveStandaloneMidi();
  }
  SendMidiPortList({}, {});
  mHardwareLink.OnLinkPortsChanged();
}

void Tarnwick::LoadStandaloneMidi() {
  const std::filesystem::path path = mAppDataFolder / kStandaloneMidiFile;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || ec) return;
  nlohmann::json document;
  std::string error;
  // Two port names; anything much larger is not ours.
  constexpr std::size_t kMaxFileBytes = 64 * 1024;
  if (!ReadJsonFile(path, document, error, kMaxFileBytes) || !document.is_object()) {
    Log("StandaloneMidi: load failed/invalid (%s)", error.c_str());
    // The file stays the user's: it is moved aside before a new one is written.
    mRefusedStandaloneMidi.emplace(path, error.empty() ? PathToUtf8(path) + " is not a JSON object" : error);
    mEditorBridge.TellRefusedFile(*mRefusedStandaloneMidi);
    return;
  }
  mLinkPorts.selectedIn = StringKey(document, "in");
  mLinkPorts.selectedOut = StringKey(document, "out");
  if (mLinkPorts.selectedIn.empty() && mLinkPorts.selectedOut.empty()) return;
  mLinkPorts.requestedIn = mLinkPorts.selectedIn;
  mLinkPorts.requestedOut = mLinkPorts.selectedOut;
  mLinkPorts.restorePending = true;
  Log("StandaloneMidi: restore pending in='%s' out='%s'", mLinkPorts.selectedIn.c_str(),
      mLinkPorts.selectedOut.c_str());
}

void Tarnwick::SaveStandaloneMidi() {
  if (!SetAsideBeforeWriting(mRefusedStandaloneMidi, "StandaloneMidi: ")) return;
  const nlohmann::json document = {{"in", mLinkPorts.selectedIn}, {"out", mLinkPorts.selectedOut}};
  std::string error;
  if (!WriteJsonFile(mAppDataFolder / kStandaloneMidiFile, document, error)) {
    Log("StandaloneMidi: save failed (%s)", error.c_str());
  }
}

}  // namespace tarn
