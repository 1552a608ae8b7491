// The actions that change the active Performance in place: one field of a
// part, of the common block or of a part's voice, a tuning or program-change
// table reset, and the solo. Each field edit names the generation the page
// was showing; one made for another generation is refused, so that an edit
// never lands on a Performance the user did not see.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/actions/PresetActionArgs.h"
#include "editor/actions/PresetActions.h"
#include "patch/PerformanceEditPaths.h"
#include "patch/PerformancePublishing.h"
#include "patch/TableFile.h"
#include "patch/Tx81zBanks.h"

namespace tarn {
namespace {

constexpr const char* kInvalidEdit = "Invalid Performance edit";
constexpr const char* kInvalidTable = "Invalid table request";
constexpr int kNoIndex = -1;
// The highest flatIndex accepted for a part-voice parameter edit (0 to 103).
constexpr int kVoiceParamFlatLimit = 103;

// One row of an edit table: the request's field name, the edit kind it becomes, and the inclusive
// upper limits for index and value.
struct EditField {
  std::string_view name;
  PerformanceEditKind kind;
  int indexLimit;  // kNoIndex: the field takes no index
  int valueLimit;
};

// Part fields take only part and value. Most accept values up to 127; voiceNumber accepts up to
// 159 and pan up to 200.
constexpr std::array<EditField, 14> kPartFields{{
    {"output", PerformanceEditKind::OutputAssign, kNoIndex, 127},
    {"volume", PerformanceEditKind::Volume, kNoIndex, 127},
    {"noteShift", PerformanceEditKind::NoteShift, kNoIndex, 127},
    {"detune", PerformanceEditKind::Detune, kNoIndex, 127},
    {"microTune", PerformanceEditKind::MicroTune, kNoIndex, 127},
    {"lfoSelect", PerformanceEditKind::LfoSelect, kNoIndex, 127},
    {"receiveChannel", PerformanceEditKind::ReceiveChannel, kNoIndex, 127},
    {"lowNote", PerformanceEditKind::LowNote, kNoIndex, 127},
    {"highNote", PerformanceEditKind::HighNote, kNoIndex, 127},
    {"maxNotes", PerformanceEditKind::MaxNotes, kNoIndex, 127},
    {"voiceNumber", PerformanceEditKind::InternalVoice, kNoIndex, 159},
    {"pan", PerformanceEditKind::Pan, kNoIndex, 200},
    {"mute", PerformanceEditKind::Mute, kNoIndex, 127},
    {"lfoOwn", PerformanceEditKind::OwnLfo, kNoIndex, 127},
}};

// Rows with an index limit need an index in range: "name" takes 0 to 9 (ten positions) and
// "effectData" takes 0 to 54. The tuning entries take values up to 6975.
constexpr std::array<EditField, 10> kCommonFields{{
    {"microTuneTable", PerformanceEditKind::MicroTuneTable, kNoIndex, 127},
    {"assignMode", PerformanceEditKind::AssignMode, kNoIndex, 127},
    {"effectSelect", PerformanceEditKind::EffectSelect, kNoIndex, 127},
    {"microTuneKey", PerformanceEditKind::MicroTuneKey, kNoIndex, 127},
    {"effectData", PerformanceEditKind::EffectByte, 54, 127},
    {"name", PerformanceEditKind::NameCharacter, 9, 127},
    {"multiTimbral", PerformanceEditKind::MultiTimbral, kNoIndex, 127},
    {"microTuneOctave", PerformanceEditKind::OctaveTuningEntry, 11, 6975},
    {"microTuneFull", PerformanceEditKind::FullTuningEntry, 127, 6975},
    {"programTable", PerformanceEditKind::ProgramTableEntry, 127, 183},
}};

template <std::size_t N>
const EditField* FindField(const std::array<EditField, N>& fields, std::string_view name) {
  // A linear search by name. An unknown field gives nullptr, which BuildEdit treats as invalid.
  const auto found = std::find_if(fields.begin(), fields.end(), [&](const EditField& f) { return f.name == name; });
  return found == fields.end() ? nullptr : &*found;
}

// Full covers a full journal or a full queue. Refused covers a stale generation or any other
// non-accepted push.
enum class EditOutcome { Accepted, Refused, Full };

// The request's edit, or nothing when a member is missing, mistyped or out
// of range.
std::optional<PerformanceEdit> BuildEdit(const PresetActionRequest& request, const std::string& field) {
  const nlohmann::json& body = request.body;
  PerformanceEdit edit;
  // The operation picks the shape. Common edits use part -1. Part edits take a field row. Anything
  // else is a part-voice parameter: {"part": 2, "flatIndex": 40, "value": 99} gives PartVoiceParam
  // with part 2, index 40 and value 99.
  if (request.operation == "editPerformanceCommon") {
    const EditField* row = FindField(kCommonFields, field);
    if (row == nullptr) return std::nullopt;
    // The index is checked only for rows that take one; all other rows get kNoIndex, whatever the
    // request holds.
    if (row->indexLimit != kNoIndex && !JsonIntFieldInRange(body, "index", row->indexLimit)) return std::nullopt;
    if (!JsonIntFieldInRange(body, "value", row->valueLimit)) return std::nullopt;
    edit.kind = static_cast<int32_t>(row->kind);
    edit.part = -1;
    edit.index = row->indexLimit != kNoIndex ? JsonIntField(body, "index", kNoIndex) : kNoIndex;
  } else if (request.operation == "editPerformancePart") {
    const EditField* row = FindField(kPartFields, field);
    // Short-circuit order matters here: the null row is tested before row->valueLimit is read.
    if (!JsonIntFieldInRange(body, "part", kPerformancePartCount - 1) || row == nullptr ||
        !JsonIntFieldInRange(body, "value", row->valueLimit)) {
      return std::nullopt;
    }
    edit.kind = static_cast<int32_t>(row->kind);
    edit.part = JsonIntField(body, "part", 0);
    edit.index = kNoIndex;
  } else {
    if (!JsonIntFieldInRange(body, "part", kPerformancePartCount - 1) ||
        !JsonIntFieldInRange(body, "flatIndex", kVoiceParamFlatLimit) || !JsonIntFieldInRange(body, "value", 127)) {
      return std::nullopt;
    }
    edit.kind = static_cast<int32_t>(PerformanceEditKind::PartVoiceParam);
    edit.part = JsonIntField(body, "part", 0);
    edit.index = JsonIntField(body, "flatIndex", 0);
  }
  edit.value = JsonIntField(body, "value", 0);
  return edit;
}

// The generation check, the push, the journal and the changed mark in one
// section under the state mutex, so that a snapshot re-based meanwhile
// replays exactly the accepted edits.
EditOutcome PushEdit(PresetActionPlug& plug, PerformanceEdit& edit, const std::string& generationText) {
  // The polyphony limit is read before the lock is taken and is passed to the push.
  const int voiceLimit = plug.PolyphonyVoices();
  UiPatchState state = plug.PatchState();
  std::lock_guard<std::mutex> lock(state.stateMutex);
  PerformanceUiState& ui = state.performance;
  // Generations are compared as text, so the request's string must equal the decimal form exactly.
  // "17" matches 17, while "017" or "" is refused.
  if (generationText != std::to_string(ui.mPendingGeneration)) return EditOutcome::Refused;
  edit.generation = ui.mPendingGeneration;
  // An InternalVoice edit that names a bank slot carries that slot's voice from the stored bank.
  // Values of kInternalVoiceCount or above, or a slot VmemBankVoice cannot give, go without a
  // voice.
  if (edit.kind == static_cast<int32_t>(PerformanceEditKind::InternalVoice) && edit.value < kInternalVoiceCount) {
    if (std::optional<VoiceParams> voice = VmemBankVoice(state.unit.mVmemBank, edit.value)) {
      edit.voice = *voice;
      edit.hasVoice = true;
    }
  }
  // A full journal is reported before anything is pushed, so nothing is queued that the journal
  // could not record.
  if (PerformanceEditJournalFull(state.publish.journal)) return EditOutcome::Full;
  const PerformanceEditPushResult result =
      PushPerformanceEdit(state.publish.editQueue, state.publish.journal, edit, ui.mPendingGeneration,
                          ui.mPendingPerformance.active, ui.mPendingPerformance.performance, voiceLimit);
  if (result == PerformanceEditPushResult::QueueFull) return EditOutcome::Full;
  if (result != PerformanceEditPushResult::Accepted) return EditOutcome::Refused;
  // Only accepted edits mark the Performance dirty and reach SetProgramTableEntry.
  ui.mPerformanceDirty = true;
  SetProgramTableEntry(state.publish.programChangeTable, edit);
  return EditOutcome::Accepted;
}

void EditPerformance(PresetActions& actions, const PresetActionRequest& request) {
  PresetActionPlug& plug = actions.Plug();
  // "editPerformanceParameter" has no field name; its edit is picked by flatIndex instead.
  const std::string field =
      request.operation == "editPerformanceParameter" ? std::string() : GetJsonString(request.body, "field", "");
  std::optional<PerformanceEdit> edit = BuildEdit(request, field);
  if (!edit) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kInvalidEdit));
    return;
  }
  const EditOutcome outcome = PushEdit(plug, *edit, GetJsonString(request.body, "generation", ""));
  const int index = JsonIntField(request.body, "index", -1);
  if (outcome == EditOutcome::Full) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "Performance edit queue is full"));
    return;
  }
  UiPatchState state = plug.PatchState();
  // The push flag is raised for accepted and refused edits alike, but never for invalid or full
  // ones, which return earlier.
  state.publish.pushPerformanceState.store(true, std::memory_order_release);
  if (outcome == EditOutcome::Refused) {
    Log("Performance: edit rejected %s field='%s' part=%d index=%d value=%d", request.operation.c_str(), field.c_str(),
        edit->part, index, edit->value);
    actions.SendResult(MakePresetActionStatus(request.operation, "rejected", "Stale or unsupported Performance edit"));
    return;
  }
  Log("Performance: edit accepted %s field='%s' part=%d flatIndex=%d index=%d value=%d", request.operation.c_str(),
      field.c_str(), edit->part, JsonIntField(request.body, "flatIndex", -1), index, edit->value);
  // Mirrored to the unit only after the edit was accepted.
  plug.MirrorPerformanceEditToUnit(*edit);
  actions.SendResult(MakePresetActionStatus(request.operation, "ok", ""));
}

// A number member cut to an integer, checked against lo..hi before the cut
// so that no value outside int's range is ever converted. Absent: fallback.
bool ReadCutNumber(const nlohmann::json& body, std::string_view key, int fallback, int lo, int hi, int& out) {
  const nlohmann::json* member = FindJsonMember(body, key);
  if (member == nullptr) {
    out = fallback;
    return true;
  }
  if (!member->is_number()) return false;
  // Truncated toward zero before the range check: a preset of 12.7 becomes 12 and is accepted,
  // while 13.2 becomes 13 and is refused.
  const double value = std::trunc(member->get<double>());
  if (!std::isfinite(value) || value < lo || value > hi) return false;
  out = static_cast<int>(value);
  return true;
}

// A tuning table of the copy reset to equal temperament, or to a built-in
// micro-tuning for the tonic key.
void ResetTuningTable(PresetActionPlug& plug, Performance& copy, TableKind kind, int preset, int key) {
  // The table is always reset to equal temperament first. Preset -1 stops there, and presets 2 to
  // 12 then overwrite every entry.
  ResetMicroTuneTable(copy.tuning, kind);
  if (preset < 2) return;
  const int size = TuningTableSize(kind);
  for (int i = 0; i < size; ++i) {
    // Octave-table entry i is computed at pitch 60 + i; full-table entry i at pitch i.
    const double pitch = kind == kTableKindOctave ? 60.0 + i : static_cast<double>(i);
    // The pitch is scaled by 64, rounded and clamped to the entry range: a pitch of 60.5 gives
    // 3872.
    const double scaled = std::round(plug.MicroTunePresetPitch(preset, pitch, key) * 64.0);
    const int entry = static_cast<int>(std::clamp(scaled, double{kMinMicroTunePitch}, double{kMaxMicroTunePitch}));
    SetMicroTuneEntry(copy.tuning, kind, i, entry);
  }
}

void InitPerformanceTable(PresetActions& actions, const PresetActionRequest& request) {
  PresetActionPlug& plug = actions.Plug();
  const std::string table = GetJsonString(request.body, "table", "");
  const TableKind kind = TableKindFromName(table);
  int preset = -1;
  int key = 0;
  // Valid only for the three table kinds, with preset -1 or 2 to 12 and key 0 to 11. The program
  // table reads both but ignores them.
  const bool valid = (kind == kTableKindOctave || kind == kTableKindFull || kind == kTableKindProgram) &&
                     ReadCutNumber(request.body, "preset", -1, -1, 12, preset) && preset != 0 && preset != 1 &&
                     ReadCutNumber(request.body, "key", 0, 0, 11, key);
  if (!valid) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kInvalidTable));
    return;
  }
  UiPatchState state = plug.PatchState();
  {
    // A unique_lock, so the lock can be released before the error answer is sent.
    std::unique_lock<std::mutex> lock(state.stateMutex);
    plug.SyncAudioSnapshotLocked();
    PerformanceUiState& ui = state.performance;
    if (!ui.mPendingPerformance.active) {
      lock.unlock();
      actions.SendResult(MakePresetActionStatus(request.operation, "error", "No Performance is active"));
      return;
    }
    // Works on a copy, then stores it back and publishes it. The new generation replaces
    // mPendingGeneration, so field edits still naming the old generation are refused from then on.
    Performance copy = ui.mPendingPerformance.performance;
    if (kind == kTableKindProgram) {
      IdentityProgramTable(copy.programTable);
    } else {
      ResetTuningTable(plug, copy, kind, preset, key);
    }
    ui.mPendingPerformance.performance = copy;
    ui.mPendingGeneration = PublishPerformance(ui, state.publish, ui.mPendingPerformance.performance, true);
    ui.mPerformanceDirty = true;
    state.publish.pushPerformanceState.store(true, std::memory_order_release);
  }
  Log("Performance: %s table initialised (preset %d, key %d)", table.c_str(), preset, key);
  // Sent to the unit after the lock is released.
  plug.SendTableToUnit(table, "table initialised");
  actions.SendResult(MakePresetActionStatus(request.operation, "ok", ""));
}

void SetPerformanceSolo(PresetActions& actions, const PresetActionRequest& request) {
  const nlohmann::json* member = FindJsonMember(request.body, "part");
  int64_t part = 0;
  // Accepts -1 as well as 0 to kPerformancePartCount - 1.
  if (member == nullptr || !JsonIntegerInRange(*member, -1, kPerformancePartCount - 1, part)) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "Invalid part"));
    return;
  }
  // Stored atomically with release ordering, without the state mutex or any generation check.
  actions.Plug().PatchState().publish.soloPart.store(static_cast<int32_t>(part), std::memory_order_release);
  actions.SendResult(MakePresetActionStatus(request.operation, "ok", ""));
  actions.Plug().SendPresetLibrary();
}

}  // namespace

void RegisterPerformanceEditActions(PresetActions& actions) {
  // The three edit operations share EditPerformance, and BuildEdit branches on the operation name.
  for (const char* name : {"editPerformancePart", "editPerformanceCommon", "editPerformanceParameter"}) {
    actions.Register(name, [&actions](const PresetActionRequest& r) { EditPerformance(actions, r); });
  }
  actions.Register("initPerformanceTable", [&actions](const PresetActionRequest& r) { InitPerformanceTable(actions, r); });
  actions.Register("setPerformanceSolo", [&actions](const PresetActionRequest& r) { SetPerformanceSolo(actions, r); });
}

}  // namespace tarn
