// The Performance and hardware state keys of a tag-204 document: what the
// editor shows of the eight-part set-up, the internal memories, the
// polyphony and the hardware link. Rebuilt whole each time. UI thread.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/base/FileIo.h"
#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"
#include "editor/library/LibraryPaths.h"
#include "patch/InitPerformances.h"
#include "patch/Tx81zTablePacking.h"

namespace tarn {
namespace {

// A unit master tune below -99 is reported as null.
constexpr int kUnknownTuneBelow = -99;

// Reads a fixed-size field up to its first NUL; a field with no NUL yields all size characters.
std::string ZeroPadded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// The built-in row's path for a path that names one, else the path itself.
std::string BuiltinRowPath(const std::string& path) {
  // A path naming a built-in Performance is replaced by that table row's path.
  const std::optional<int> row = FindInitPerformance(path);
  return row ? InitPerformanceTable()[static_cast<std::size_t>(*row)].path : path;
}

// The path as the page names Performances: a built-in row's path, else the
// library path of the file (relative to the Performances folder, or
// absolute for a file outside it).
std::string ReportedPath(const std::string& path, const std::filesystem::path& performancesFolder) {
  if (FindInitPerformance(path)) return BuiltinRowPath(path);
  return LibraryPathFor(Utf8ToPath(path), performancesFolder);
}

std::string PerformanceDisplayName(const std::string& path, const Performance& performance) {
  // Without a path, the name comes from the fixed-width name field, using all of its bytes.
  if (!path.empty()) return PresetDisplayName(BuiltinRowPath(path));
  return std::string(performance.common.name.data(), performance.common.name.size());
}

nlohmann::json PartStateJson(const Performance& performance, int part, const nlohmann::json& selectableVoices) {
  const PerformancePart& record = performance.common.parts[static_cast<std::size_t>(part)];
  const PartSource& source = performance.sources[static_cast<std::size_t>(part)];
  const std::string sourcePath = ZeroPadded(source.path.data(), source.path.size());
  std::string sourceName;
  // The source name is "Init" for the built-in init voice. Otherwise it is the preset's display
  // name, or the hardware voice name when there is no path.
  if (sourcePath == "builtin:init") {
    sourceName = "Init";
  } else if (!sourcePath.empty()) {
    sourceName = PresetDisplayName(sourcePath);
  } else {
    sourceName = ZeroPadded(source.hardwareName.data(), source.hardwareName.size());
  }
  nlohmann::json values = nlohmann::json::array();
  for (int32_t value : performance.partVoices[static_cast<std::size_t>(part)].values) values.push_back(value);
  // "mute" is derived from output assignment 0, "pan" from EffectivePartPan, and "microTune" is
  // reported as a boolean.
  return {{"maxNotes", record.maxNotes},
          {"voiceNumber", record.voiceNumber},
          {"selectableVoices", selectableVoices},
          {"receiveChannel", record.receiveChannel},
          {"output", record.outputAssign},
          {"volume", record.volume},
          {"pan", EffectivePartPan(performance, part)},
          {"mute", record.outputAssign == 0},
          {"sourcePath", sourcePath},
          {"sourceName", sourceName},
          {"edited", source.edited},
          {"lfoOwn", performance.lfoOwn[static_cast<std::size_t>(part)]},
          {"noteShift", record.noteShift},
          {"detune", record.detune},
          {"lowNote", record.lowNote},
          {"highNote", record.highNote},
          {"microTune", record.microTune != 0},
          {"lfoSelect", record.lfoSelect},
          {"values", values}};
}

nlohmann::json CommonStateJson(const Performance& performance) {
  std::array<uint8_t, kEffectBlockSize> effect{};
  // The effect data is reported in its SysEx byte form.
  EffectDataToSysEx(performance.effectData, effect);
  nlohmann::json octave = nullptr;
  // Each micro-tune table stays null unless MicroTuneTableValid accepts it: index 0 checks the
  // octave table, index 1 the full one.
  if (MicroTuneTableValid(performance.tuning, 0)) octave = performance.tuning.microTuneOctave;
  nlohmann::json full = nullptr;
  if (MicroTuneTableValid(performance.tuning, 1)) full = performance.tuning.microTuneFull;
  return {{"microTuneTable", performance.common.microTuneTable},
          {"assignMode", performance.common.assignMode},
          {"effectSelect", performance.common.effectSelect},
          {"microTuneKey", performance.common.microTuneKey},
          {"effectData", effect},
          {"microTuneOctave", octave},
          {"microTuneFull", full},
          {"programTable", performance.programTable}};
}

// Voice parameter indices the page may edit while a Performance is active.
nlohmann::json EditableParameters() {
  nlohmann::json indices = nlohmann::json::array();
  for (int index = 0; index < param::kVoiceParamCount; ++index) {
    // Poly/Mono, Porta Foot SW, Sustain and Chorus belong to the Performance.
    if (index == 94 || index == 97 || index == 98 || index == 102) continue;
    indices.push_back(index);
  }
  return indices;
}

// Over capacity when any single part, or the parts' total, exceeds the polyphony. With polyphony
// 8, parts of 4, 4 and 1 sum to 9, which is over.
bool OverCapacity(const Performance& performance, int polyphony) {
  int sum = 0;
  for (const PerformancePart& part : performance.common.parts) {
    if (part.maxNotes > polyphony) return true;
    sum += part.maxNotes;
  }
  return sum > polyphony;
}

}  // namespace

// Everything read from state shared with the audio side is read under mStateMutex. The path is
// copied out so that ReportedPath can run after the lock is released.
void Tarnwick::AppendPerformanceState(nlohmann::json& object) {
  // Creates the library's folders when missing.
  const std::filesystem::path performancesFolder = mPresetLibrary.Folders().performances;
  const int polyphony = GetPolyphonyVoices();
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    const PendingPerformance& pending = mPerformanceUi.mPendingPerformance;
    const DormantPerformance& dormant = mPerformanceUi.mDormantPerformance;
    path = mPerformanceUi.mPerformancePath;
    const bool active = pending.active;
    // A dormant Performance is reported only while none is active.
    const bool dormantHeld = !active && dormant.held;
    object["performanceActive"] = active;
    // The generation is sent as a decimal string.
    object["performanceGeneration"] = std::to_string(mPerformanceUi.mPendingGeneration);
    object["polyphony"] = polyphony;
    // Capacity is checked only for an active Performance.
    object["performanceOverCapacity"] = active && OverCapacity(pending.performance, polyphony);
    object["performanceDormant"] = dormantHeld;
    if (dormantHeld) object["performanceDormantName"] = PerformanceDisplayName(path, dormant.performance);
    const bool effectsEdited =
        active && mEffectSnapshots.mPerformanceEffectsEdited.load(std::memory_order_acquire);
    // "Dirty" is set by an explicit edit, or by effect edits made while a Performance is active.
    object["performanceDirty"] = mPerformanceUi.mPerformanceDirty || effectsEdited;
    object["hardwareVmemReceived"] = mUnit.mVmemBank.present;
    object["hardwarePmemReceived"] = mUnit.mPmemBank.present;
    object["hardwareBasicChannel"] = mUnit.mSystemSetup.receiveChannel;
    if (active) {
      const Performance& performance = pending.performance;
      object["performanceName"] = PerformanceDisplayName(path, performance);
      object["performanceMultiTimbral"] = performance.multiTimbral;
      object["performanceSolo"] = mSoloPart.load(std::memory_order_acquire);
      nlohmann::json selectable = nlohmann::json::array();
      // Every voice slot of the bank becomes selectable once a VMEM bank has been received; until
      // then the list is empty.
      if (mUnit.mVmemBank.present) {
        for (int slot = 0; slot < static_cast<int>(kVmemVoiceCount); ++slot) selectable.push_back(slot);
      }
      nlohmann::json parts = nlohmann::json::array();
      // Every part receives the same list of selectable voices.
      for (int part = 0; part < kPerformancePartCount; ++part) parts.push_back(PartStateJson(performance, part, selectable));
      object["performanceParts"] = std::move(parts);
      object["performanceCommon"] = CommonStateJson(performance);
      object["performanceEditableParameters"] = EditableParameters();
    }
  }
  // Outside the lock: the library path is found on the file system.
  if (!path.empty()) object["performancePath"] = ReportedPath(path, performancesFolder);
  // A closed port is reported as an empty name.
  object["hardwareOutPort"] = mMidiPortIo.IsOutOpen() ? mMidiPortIo.OutName() : std::string();
  object["hardwareInPort"] = mMidiPortIo.IsInOpen() ? mMidiPortIo.InName() : std::string();
  object["hardwareMode"] = UnitModeName(mHardwareLink.Mode());
  const int tune = mHardwareLink.UnitMasterTune();
  // Tune values below the unknown threshold are sent as null; all others are sent as numbers.
  object["hardwareMasterTune"] = tune < kUnknownTuneBelow ? nlohmann::json(nullptr) : nlohmann::json(tune);
}

}  // namespace tarn
