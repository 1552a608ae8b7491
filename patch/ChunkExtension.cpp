/*
 * Writes and reads the JSON extension of the plugin's saved state. It holds the emulated unit's
 * system setup, program change table, PMEM and VMEM banks and selected single voice, plus the
 * active or dormant Performance with its path and dirty flag, the effect settings of the mode that
 * is not live, learned controllers, and two parameters with their controller mappings.
 * BuildChunkExt takes plugin values first, then the unit and Performance state under the state
 * mutex. ChunkExt restores the unit, the Performance and the effects under that mutex, and the
 * controllers after it. A missing field resets to its default; for the setup, table and banks, a
 * present but unreadable field is logged and the old value kept.
 */
#include "patch/ChunkExtension.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "core/base/JsonIo.h"
#include "core/base/JsonText.h"
#include "core/base/Log.h"
#include "patch/PerformanceFile.h"
#include "patch/PerformancePublishing.h"

namespace tarn {

namespace {

using nlohmann::json;

// The two parameters the doubles leave out, under their document names.
struct ExtensionParam {
  // Parameter index; its controller mapping is the parameter at index + kFirstCcMapParam.
  int index;
  const char* name;
};
constexpr std::array<ExtensionParam, 2> kExtensionParams{{
    {kAnalogOutParam, "output.stage"},
    {kPolyphonyParam, "polyphony"},
}};

// Indexed by slot % 4: slot 5 is part 2's "volume", named "part2.volume" by PartFieldSlotName.
constexpr const char* kPartFieldNames[4] = {"pan", "volume", "mute", "solo"};
// Saving keeps controllers 0..127, but restoring part-field and preset-navigation controllers
// accepts only 0..119. Any other number comes back as -1.
constexpr int kMaxStoredController = 127;  // what the document keeps
constexpr int kMaxLearnedController = 119;  // what a learned assignment takes

// A JSON integer (signed or unsigned) inside lo..hi.
std::optional<int> IntegerIn(const json& value, int lo, int hi) {
  // An unsigned value is checked against hi before the cast, so a huge number cannot wrap into
  // range. Floats, strings and null give nullopt: IntegerIn(200, 0, 127) and IntegerIn(3.0, 0,
  // 127) both fail, while IntegerIn(-1, -1, 183) gives -1.
  int64_t v = 0;
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) return std::nullopt;
    v = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    v = value.get<int64_t>();
  } else {
    return std::nullopt;
  }
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

// The member under key when the value is an object holding it, else null.
const json& Member(const json& object, const char* key) {
  // Static so the returned reference outlives the call; callers treat a null as the field being
  // absent.
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

// An object member; one that is not an object counts as absent.
const json& ObjectMember(const json& object, const char* key) {
  // Every Member lookup on this empty object gives null, so a non-object section reads as one with
  // nothing in it.
  static const json kEmpty = json::object();
  const json& member = Member(object, key);
  return member.is_object() ? member : kEmpty;
}

// A controller number rounded half away from zero, or -1 when it is no number 0..limit.
int RoundedController(double value, int limit) {
  // 64.5 gives 65, -0.4 rounds to -0.0 and gives 0, and 127.6 gives 128 and so -1. NaN fails both
  // comparisons and gives -1.
  const double rounded = std::round(value);
  return rounded >= 0.0 && rounded <= limit ? static_cast<int>(rounded) : -1;
}

template <size_t N>
bool BankFromJson(const json& value, std::array<std::uint8_t, N>& image) {
  // The block must have "format" exactly kBankBlockFormat and "data" as exactly N integers 0..127.
  // Callers pass a local image, because a failure may leave it half written.
  if (!value.is_object()) return false;
  const json& format = Member(value, "format");
  // A missing or non-integer format gives nullopt, which never equals kBankBlockFormat.
  if (IntegerIn(format, kBankBlockFormat, kBankBlockFormat) != kBankBlockFormat) return false;
  const json& data = Member(value, "data");
  if (!data.is_array() || data.size() != N) return false;
  for (size_t i = 0; i < N; ++i) {
    const std::optional<int> byte = IntegerIn(data[i], 0, 127);
    if (!byte) return false;
    image[i] = static_cast<std::uint8_t>(*byte);
  }
  return true;
}

template <size_t N>
json BankBlock(const std::array<std::uint8_t, N>& image) {
  json data = json::array();
  for (std::uint8_t byte : image) data.push_back(byte);
  return json{{"data", std::move(data)}, {"format", kBankBlockFormat}};
}

double ClampedPatchVolume(const StateChunkPlugin& plugin, const json& value) {
  // Anything but a number gives the default level; a number is clamped to the limits of
  // kPatchVolumeParam.
  if (!value.is_number()) return plugin.PatchVolumeDefaultDb();
  return std::clamp(value.get<double>(), plugin.Minimum(kPatchVolumeParam), plugin.Maximum(kPatchVolumeParam));
}

StoredEffectSettings DefaultStoredEffects(const StateChunkPlugin& plugin) {
  return StoredEffectSettings{DefaultEffectSnapshot(plugin), plugin.PatchVolumeDefaultDb()};
}

// "programReceive": [channel 0..16, program change mode 0..2] with optionally
// [exclusive, memory protect]. False leaves the setup for the caller to keep.
bool ReadProgramReceive(const json& value, SystemSetup& setup) {
  // Only two or four elements are accepted; any other length keeps the caller's setup.
  if (!value.is_array() || (value.size() != 2 && value.size() != 4)) return false;
  const std::optional<int> channel = IntegerIn(value[0], 0, kOmniReceiveChannel);
  const std::optional<int> mode = IntegerIn(value[1], 0, 2);
  if (!channel || !mode) return false;
  // Built from a default setup, so exclusive and memory protect keep their defaults when they are
  // missing or not integers. The caller's setup is replaced only once channel and mode have
  // passed.
  SystemSetup read;
  SetSystemSetupField(read, kSystemParamReceiveChannel, *channel);
  read.programChangeMode = *mode;
  if (value.size() == 4 && value[2].is_number_integer() && value[3].is_number_integer()) {
    read.exclusive = value[2].get<int64_t>() != 0;
    read.memoryProtect = value[3].get<int64_t>() != 0;
  }
  setup = read;
  return true;
}

bool ReadProgramChangeTable(const json& value, ProgramChangeTable& table) {
  // Any entry out of -1..kMaxProgramTableEntry rejects the whole table; -1 leaves that entry
  // unset.
  if (!value.is_array() || value.size() != kProgramTableSize) return false;
  std::array<int, kProgramTableSize> ints{};
  for (int i = 0; i < kProgramTableSize; ++i) {
    const std::optional<int> entry = IntegerIn(value[i], -1, kMaxProgramTableEntry);
    if (!entry) return false;
    ints[i] = *entry;
  }
  return ProgramTableFromInts(table, ints);
}

// Replaces the Performance state from the document. Returns the
// ReadChunkPerformance result. Caller holds the state mutex.
int RestorePerformanceState(const json& document, UiPatchState& state, StateChunkPlugin& plugin) {
  // The dormant copy, dirty flag, path and effects-edited flag are cleared for every result,
  // including a Performance that does not read.
  PerformanceUiState& ui = state.performance;
  ui.mDormantPerformance.held = false;
  ui.mPerformanceDirty = false;
  ui.mPerformancePath.clear();
  state.effects.mPerformanceEffectsEdited = false;

  auto performance = std::make_unique<Performance>();
  const int result = ReadChunkPerformance(document, *performance);
  // 2: the active Performance becomes the pending one and is published as active, with the
  // generation that publishing returns.
  if (result == 2) {
    ui.mPendingPerformance.performance = *performance;
    ui.mPendingPerformance.active = true;
    state.publish.pushPerformanceState.store(true, std::memory_order_release);
    ui.mPendingGeneration = PublishPerformance(ui, state.publish, ui.mPendingPerformance.performance, true);
    ui.mUiPerformanceActive = true;
  } else if (result == 0 || result == 3) {
    ui.mPendingPerformance.performance = Performance();
    ui.mPendingPerformance.active = false;
    state.publish.pushPerformanceState.store(true, std::memory_order_release);
    ui.mPendingGeneration = PublishPerformance(ui, state.publish, ui.mPendingPerformance.performance, false);
    ui.mUiPerformanceActive = false;
    if (result == 3) {
      ui.mDormantPerformance.performance = *performance;
      ui.mDormantPerformance.held = true;
    } else {
      LoadInitSinglePerformance(ui, plugin, state.effects);
    }
  } else {
    Log("ChunkExt: the stored Performance does not read; the Performance that was live is kept");
  }
  // The path and dirty flag apply only to a Performance that was read. Dirty is true only when
  // stored as the boolean true.
  if (result == 2 || result == 3) {
    const json& path = Member(document, "performancePath");
    if (path.is_string()) ui.mPerformancePath = path.get<std::string>();
    const json& dirty = Member(document, "performanceDirty");
    ui.mPerformanceDirty = dirty.is_boolean() && dirty.get<bool>();
  }
  return result;
}

void RestoreEffectSettings(const json& document, int performanceResult, UiPatchState& state,
                           const StateChunkPlugin& plugin) {
  EffectSnapshotState& effects = state.effects;
  // Follows the pending Performance's active flag, so RestorePerformanceState must have run first.
  effects.mLiveSnapshotIsPerformance = state.performance.mPendingPerformance.active;
  const StoredEffectSettings defaults = DefaultStoredEffects(plugin);

  // The dormant effects fall back to defaults unless a dormant Performance was read (result 3)
  // with its effects stored.
  effects.mDormantEffects = defaults;
  if (performanceResult == 3) {
    const json& stored = Member(document, "dormantPerformanceEffects");
    if (!stored.is_null()) effects.mDormantEffects.snapshot = EffectSnapshotFromJson(stored, defaults.snapshot);
    const json& volume = Member(document, "dormantPerformancePatchVolumeDb");
    if (volume.is_number()) effects.mDormantEffects.patchVolumeDb = ClampedPatchVolume(plugin, volume);
  }

  // The parked single-mode effects are read for every result; a missing snapshot or volume gives
  // the defaults.
  const json& parked = Member(document, "parkedSingleEffects");
  effects.mParkedEffects.snapshot =
      parked.is_null() ? defaults.snapshot : EffectSnapshotFromJson(parked, defaults.snapshot);
  effects.mParkedEffects.patchVolumeDb = ClampedPatchVolume(plugin, Member(document, "parkedSinglePatchVolumeDb"));
}

// The learned controllers and parameters 158, 159, 318, 319; without the
// state mutex (parameter values are atomic).
void RestoreControllers(const json& document, StateChunkPlugin& plugin) {
  const json& partFields = ObjectMember(document, "ccPerformance");
  // Every slot is set, so a slot missing from the document becomes -1 rather than keeping its old
  // controller.
  for (int slot = 0; slot < kPartFieldSlotCount; ++slot) {
    const std::optional<int> cc = IntegerIn(Member(partFields, PartFieldSlotName(slot).c_str()), 0,
                                            kMaxLearnedController);
    plugin.SetPartFieldController(slot, cc.value_or(-1));
  }
  const json& actions = ObjectMember(document, "ccActions");
  plugin.SetPresetNavController(0, IntegerIn(Member(actions, "presetPrev"), 0, kMaxLearnedController).value_or(-1));
  plugin.SetPresetNavController(1, IntegerIn(Member(actions, "presetNext"), 0, kMaxLearnedController).value_or(-1));

  const json& params = ObjectMember(document, "params");
  const json& ccMap = ObjectMember(document, "ccMap");
  for (const ExtensionParam& row : kExtensionParams) {
    const json& stored = Member(params, row.name);
    // A stored value is clamped to 0..1; anything else gives the parameter's normalized default.
    // Each value is set quietly and then applied to the engine.
    const double normalized =
        stored.is_number() ? std::clamp(stored.get<double>(), 0.0, 1.0) : plugin.NormalizedDefault(row.index);
    plugin.SetParamNormalizedQuietly(row.index, normalized);
    plugin.ApplyParamToEngine(row.index);
    const std::optional<int> cc = IntegerIn(Member(ccMap, row.name), 0, kMaxStoredController);
    // The mapping accepts 0..127, unlike the learned controllers above; a missing mapping is -1.
    plugin.SetParamRealQuietly(row.index + kFirstCcMapParam, cc.value_or(-1));
  }
  for (const ExtensionParam& row : kExtensionParams) {
    Log("ChunkExt: %s=%g (normalized %.3f, cc=%d)", row.name, plugin.RealValue(row.index),
        plugin.NormalizedValue(row.index), static_cast<int>(plugin.RealValue(row.index + kFirstCcMapParam)));
  }
  // Runs once, after both parameters and their mappings are set.
  plugin.ResyncCcMap(false);
}

}  // namespace

std::string PartFieldSlotName(int slot) {
  // An out-of-range slot gives an empty name.
  if (slot < 0 || slot >= kPartFieldSlotCount) return {};
  return "part" + std::to_string(slot / 4 + 1) + "." + kPartFieldNames[slot % 4];
}

// An absent bank gives null, which BuildChunkExt leaves out of the document.
json PmemBankToJson(const PmemBank& bank) { return bank.present ? BankBlock(bank.image) : json(); }

json VmemBankToJson(const VmemBank& bank) { return bank.present ? BankBlock(bank.image) : json(); }

bool PmemBankFromJson(PmemBank& bank, const json& value) {
  // Null means no bank was saved: the bank is reset and this counts as success.
  if (value.is_null()) {
    bank = PmemBank();
    return true;
  }
  std::array<std::uint8_t, kPmemImageSize> image{};
  // A malformed block returns false before the bank is touched; only a well-formed image reaches
  // LoadPmemImage.
  if (!BankFromJson(value, image)) return false;
  return LoadPmemImage(bank, image.data(), image.size());
}

bool VmemBankFromJson(VmemBank& bank, const json& value) {
  if (value.is_null()) {
    bank = VmemBank();
    return true;
  }
  std::array<std::uint8_t, kVmemImageSize> image{};
  if (!BankFromJson(value, image)) return false;
  return LoadVmemImage(bank, image.data(), image.size());
}

bool ProgramTableFromInts(ProgramChangeTable& table, const std::array<int, kProgramTableSize>& values) {
  // Filled in a local table and copied out only when every entry passes. For example, values[3] =
  // 5 sets entry 3 to 5 and marks it set.
  ProgramChangeTable built;
  for (int i = 0; i < kProgramTableSize; ++i) {
    if (values[i] == -1) continue;
    if (values[i] < 0 || values[i] > kMaxProgramTableEntry) return false;
    built.values[i] = static_cast<uint8_t>(values[i]);
    built.set[i] = true;
  }
  table = built;
  return true;
}

int ReadChunkPerformance(const json& document, Performance& out) {
  // Results: 0 for no object or no Performance stored, 1 for one that does not read, 2 for an
  // active one read, 3 for a dormant one read. "performance" wins when both keys are present.
  if (!document.is_object()) return 0;
  if (const auto active = document.find("performance"); active != document.end()) {
    return ReadPerformanceJson(*active, out) ? 2 : 1;
  }
  if (const auto dormant = document.find("dormantPerformance"); dormant != document.end()) {
    return ReadPerformanceJson(*dormant, out) ? 3 : 1;
  }
  return 0;
}

// Removing the other key keeps a document from holding both. A Performance that cannot be written
// leaves the document unchanged.
bool WriteChunkPerformance(const Performance& performance, bool active, json& document) {
  json written;
  if (!WritePerformanceJson(performance, written)) return false;
  if (!document.is_object()) document = json::object();
  document[active ? "performance" : "dormantPerformance"] = std::move(written);
  document.erase(active ? "dormantPerformance" : "performance");
  return true;
}

std::string BuildChunkExt(UiPatchState& state, StateChunkPlugin& plugin) {
  // A path from the file system may hold bytes that are no UTF-8; they are
  // replaced rather than failing the whole save. The long runs of numbers
  // (the Performance's data, the program tables) go straight into the text.
  JsonObjectText document(json::error_handler_t::replace);
  document.Add("v", kChunkExtensionVersion);

  json params = json::object();
  json ccMap = json::object();
  for (const ExtensionParam& row : kExtensionParams) {
    params[row.name] = plugin.NormalizedValue(row.index);
    // The mapping's real value is rounded; one outside 0..127 is left out of "ccMap".
    const int cc = RoundedController(plugin.RealValue(row.index + kFirstCcMapParam), kMaxStoredController);
    if (cc >= 0) ccMap[row.name] = cc;
  }
  document.Add("params", params);
  if (!ccMap.empty()) document.Add("ccMap", ccMap);

  json actions = json::object();
  const int previous = plugin.PresetNavController(0);
  const int next = plugin.PresetNavController(1);
  // Only controllers 0..127 are saved; unassigned ones (negative) are left out.
  if (previous >= 0 && previous <= kMaxStoredController) actions["presetPrev"] = previous;
  if (next >= 0 && next <= kMaxStoredController) actions["presetNext"] = next;
  if (!actions.empty()) document.Add("ccActions", actions);

  json partFields = json::object();
  for (int slot = 0; slot < kPartFieldSlotCount; ++slot) {
    const int cc = plugin.PartFieldController(slot);
    if (cc >= 0 && cc <= kMaxStoredController) partFields[PartFieldSlotName(slot)] = cc;
  }
  if (!partFields.empty()) document.Add("ccPerformance", partFields);

  {
    // The unit, Performance and table state is read under the mutex that ChunkExt also holds when
    // it restores them.
    const std::lock_guard<std::mutex> lock(state.stateMutex);
    const PerformanceUiState& ui = state.performance;
    const EmulatedUnitState& unit = state.unit;
    document.Add("selectedSingleVoiceNumber", unit.mSelectedSingleVoiceNumber);
    if (!ui.mPerformancePath.empty()) document.Add("performancePath", ui.mPerformancePath);
    const SystemSetup& setup = unit.mSystemSetup;
    // Always written as four elements, with the two flags as 0 or 1, which matches what
    // ReadProgramReceive accepts.
    document.Add("programReceive", json::array({setup.receiveChannel, setup.programChangeMode, setup.exclusive ? 1 : 0,
                                                setup.memoryProtect ? 1 : 0}));
    std::array<int, kProgramTableSize> table{};
    ProgramTableToInts(state.publish.programChangeTable, table);
    document.AddWritten("programChangeTable", JsonIntegerArrayText(table));
    const json pmem = PmemBankToJson(unit.mPmemBank);
    if (!pmem.is_null()) document.Add("pmemBank", pmem);
    const json vmem = VmemBankToJson(unit.mVmemBank);
    if (!vmem.is_null()) document.Add("internalVmemBank", vmem);

    // An active Performance is saved in preference to a dormant one; the dormant one is saved only
    // when none is active.
    const bool active = ui.mPendingPerformance.active;
    if (active || ui.mDormantPerformance.held) {
      const Performance& stored = active ? ui.mPendingPerformance.performance : ui.mDormantPerformance.performance;
      std::string written;
      if (WritePerformanceJsonText(stored, json::error_handler_t::replace, written)) {
        document.AddWritten(active ? "performance" : "dormantPerformance", std::move(written));
      } else {
        Log("ChunkExt: the %s Performance cannot be written; the state is saved without it",
            active ? "active" : "dormant");
      }
      // Written whenever a Performance is held, even one that failed to write; it is also true
      // when only its effects were edited.
      document.Add("performanceDirty", ui.mPerformanceDirty || state.effects.mPerformanceEffectsEdited);
    }
  }

  const EffectSnapshotState& effects = state.effects;
  // Saves the effects of the mode that is not live: the parked single effects while a Performance
  // is live, otherwise the dormant Performance's effects.
  if (effects.mLiveSnapshotIsPerformance) {
    document.Add("parkedSingleEffects", EffectSnapshotToJson(effects.mParkedEffects.snapshot));
    document.Add("parkedSinglePatchVolumeDb", effects.mParkedEffects.patchVolumeDb);
  } else {
    document.Add("dormantPerformanceEffects", EffectSnapshotToJson(effects.mDormantEffects.snapshot));
    document.Add("dormantPerformancePatchVolumeDb", effects.mDormantEffects.patchVolumeDb);
  }
  return document.Text();
}

void ChunkExt(std::optional<std::string_view> text, UiPatchState& state, StateChunkPlugin& plugin) {
  json document;
  // With no text, the document stays null, so every field reads as absent and gets its default.
  if (text) {
    document = ParseJsonText(*text);
    if (!document.is_object()) Log("ChunkExt: the extension is no JSON object; it is read as empty");
  }

  {
    const std::lock_guard<std::mutex> lock(state.stateMutex);
    EmulatedUnitState& unit = state.unit;

    const json& receive = Member(document, "programReceive");
    // An absent setup resets to the default; one that fails ReadProgramReceive keeps the current
    // setup.
    if (receive.is_null()) {
      unit.mSystemSetup = SystemSetup();
    } else if (!ReadProgramReceive(receive, unit.mSystemSetup)) {
      Log("ChunkExt: \"programReceive\" out of range; the system setup is kept");
    }

    const json& table = Member(document, "programChangeTable");
    if (table.is_null()) {
      state.publish.programChangeTable = ProgramChangeTable();
    } else if (!ReadProgramChangeTable(table, state.publish.programChangeTable)) {
      Log("ChunkExt: \"programChangeTable\" is not 128 entries -1..183; the table is kept");
    }

    // A missing or out-of-range number gives kNoSelectedSingleVoice.
    unit.mSelectedSingleVoiceNumber = IntegerIn(Member(document, "selectedSingleVoiceNumber"), kNoSelectedSingleVoice,
                                                kMaxSelectedSingleVoice)
                                          .value_or(kNoSelectedSingleVoice);

    if (!PmemBankFromJson(unit.mPmemBank, Member(document, "pmemBank"))) {
      Log("ChunkExt: \"pmemBank\" is no PMEM image; the bank is kept");
    }
    if (!VmemBankFromJson(unit.mVmemBank, Member(document, "internalVmemBank"))) {
      Log("ChunkExt: \"internalVmemBank\" is no VMEM image; the bank is kept");
    }

    // Must come before RestoreEffectSettings, which reads the active flag this sets and its result
    // code.
    const int result = RestorePerformanceState(document, state, plugin);
    RestoreEffectSettings(document, result, state, plugin);
  }

  {
    // Locked again only to read the restored values for the log.
    const std::lock_guard<std::mutex> lock(state.stateMutex);
    Log("ChunkExt: %s, performance=%s generation=%llu, selectedSingleVoice=%d, programReceive ch=%d mode=%d",
        text ? "present" : "absent (legacy)", state.performance.mPendingPerformance.active ? "yes" : "no",
        static_cast<unsigned long long>(state.performance.mPendingGeneration), state.unit.mSelectedSingleVoiceNumber,
        state.unit.mSystemSetup.receiveChannel, state.unit.mSystemSetup.programChangeMode);
  }

  // Runs outside the mutex; parameter values are atomic.
  RestoreControllers(document, plugin);
}

}  // namespace tarn
