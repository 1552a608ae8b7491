// MIDI learn: the page's requests (tag 218) and the learn state it is sent
// back (tag 219). UI thread; the audio thread only reads the learn flag and
// target and pushes what it captured on the learn ring.
#include "core/plugin/Tarnwick.h"
#include "editor/bridge/EditorMessageTags.h"
#include "midi/MidiLearnDocuments.h"

namespace tarn {

namespace {

using namespace midi_learn;

}  // namespace

// An unparsable request is ignored. "save", "load" and "setDefault" return before the closing
// state message, because they report through their own result messages. An unknown op returns
// without any reply.
void Tarnwick::HandleMidiLearnRequest(std::string_view payload) {
  const std::optional<LearnRequest> request = ParseLearnRequest(payload);
  if (!request) return;
  const std::string& op = request->op;
  if (op == "setActive") {
    mMidiLearnActive.store(request->active, std::memory_order_relaxed);
    // Switching learn off also clears the target; -1 means no target.
    if (!request->active) mMidiLearnTarget.store(-1, std::memory_order_release);
  } else if (op == "selectTarget") {
    const int target = request->target.value_or(-1);
    // An invalid or missing target is stored as -1.
    mMidiLearnTarget.store(IsValidTarget(target) ? target : -1, std::memory_order_release);
  } else if (op == "assign") {
    if (request->target && request->controller && IsLearnableController(*request->controller)) {
      AssignLearnTarget(*request->target, *request->controller);
    }
    // The target is cleared after an "assign" whether or not the controller was accepted.
    mMidiLearnTarget.store(-1, std::memory_order_release);
  } else if (op == "clearTarget") {
    // Controller -1 removes the target's assignment.
    if (request->target) AssignLearnTarget(*request->target, -1);
  } else if (op == "clearAll") {
    ClearMidiLearn();
  } else if (op == "save") {
    SaveMidiMapFile();
    return;
  } else if (op == "load") {
    LoadMidiMapFile();
    return;
  } else if (op == "setDefault") {
    SaveDefaultMidiMap();
    return;
  } else {
    return;
  }
  SendMidiLearnState();
}

void Tarnwick::AssignLearnTarget(int target, int controller) {
  // Preset-navigation targets are made relative to kPreviousPreset and part fields to
  // kFirstPartField, while parameter targets are used as they stand. A target in none of these
  // ranges is ignored.
  if (IsPresetNavTarget(target)) {
    SetPresetNavCc(target - kPreviousPreset, controller);
  } else if (IsPartFieldTarget(target)) {
    SetPartFieldCc(target - kFirstPartField, controller);
  } else if (IsParamTarget(target)) {
    SetParamCc(target, controller);
  }
}

void Tarnwick::SendMidiLearnState() {
  SendJsonToEditor(editor::kMidiLearnState,
                   LearnStateDocument(mMidiLearnActive.load(std::memory_order_relaxed),
                                      mMidiLearnTarget.load(std::memory_order_acquire), LearnedControllersNow()));
}

}  // namespace tarn
