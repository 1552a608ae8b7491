#pragma once
// The extension document: the last item of the host state chunk, one compact
// JSON object with sorted keys that carries what the parameter doubles do not:
// the UI-side Performance (active or dormant) with its path and dirty flag,
// the emulated TX81Z's setup, program-change mirror and memories, the effect
// settings of the side that is not live, "Analog Out" and "Polyphony" with
// their controllers, and the learned preset and part-field controllers.
// Reading never refuses the document: each member falls back on its own.
// Host save/restore thread, never the audio thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "patch/StateChunkModel.h"
#include "patch/VoiceFile.h"

namespace tarn {

inline constexpr int kChunkExtensionVersion = 2;
inline constexpr int kBankBlockFormat = 1;
inline constexpr int kAnalogOutParam = 158;
inline constexpr int kPolyphonyParam = 159;
inline constexpr int kFirstCcMapParam = 160;
inline constexpr int kPartFieldSlotCount = 32;  // part x 4 + field (pan, volume, mute, solo)
inline constexpr int kPresetNavSlotCount = 2;   // 0 previous preset, 1 next preset

// What the state operations need of the plug-in object beyond the voice and
// effect parameters: quiet parameter stores, the reactions, and the learned
// controllers. The plug-in object fills it; none of it takes the state mutex.
class StateChunkPlugin : public VoiceParamAccess {
 public:
  // Stores a real value constrained to the parameter (clamped, rounded to its
  // step) atomically; no reaction, the host is not told.
  virtual void SetParamRealQuietly(int index, double real) = 0;
  // Stores a normalised value through the parameter's shape, constrained;
  // no reaction, the host is not told.
  virtual void SetParamNormalizedQuietly(int index, double normalized) = 0;
  virtual void ApplyParamToEngine(int index) = 0;
  virtual void OnParamChange(int index) = 0;
  virtual void RefreshParamMirror() = 0;

  // mPresetNavCc: slot 0 previous, 1 next; setting also resets the slot's last value to -1.
  virtual int PresetNavController(int slot) const = 0;
  virtual void SetPresetNavController(int slot, int controller) = 0;
  // mPartFieldCc: slot part x 4 + field; setting also resets the slot's takeover state.
  virtual int PartFieldController(int slot) const = 0;
  virtual void SetPartFieldController(int slot, int controller) = 0;
  // mCcMap from parameters 160..319 (the MIDI mapping's ResyncCcMap).
  virtual void ResyncCcMap(bool force) = 0;

  // Filled by the lock-free hand-offs: takes in the audio thread's latest
  // snapshot of the active Performance. Called with the state mutex held.
  virtual void SyncAudioSnapshot() {}
  // Filled by the deliverable: the editor size a restore leaves (the
  // standalone's default 1420 x 900; the plug-in adapters their own).
  virtual void ResetEditorSizeAfterRestore() {}
};

// "part1.pan" .. "part8.solo": the name of part-field slot 0..31.
std::string PartFieldSlotName(int slot);

// {"data": [...], "format": 1} of a present bank, else null.
nlohmann::json PmemBankToJson(const PmemBank& bank);
nlohmann::json VmemBankToJson(const VmemBank& bank);
// Null resets the bank to a new, not-present one (true). A block whose
// "format" is the integer 1 and whose "data" holds exactly the image's
// integers 0..127 is loaded (the loader's result). Anything else: false,
// the bank unchanged.
bool PmemBankFromJson(PmemBank& bank, const nlohmann::json& value);
bool VmemBankFromJson(VmemBank& bank, const nlohmann::json& value);

// -1 leaves an entry not set, 0..183 sets it; any other value: false and the
// table unchanged.
bool ProgramTableFromInts(ProgramChangeTable& table, const std::array<int, kProgramTableSize>& values);

// 0: not an object, or neither "performance" nor "dormantPerformance";
// 1: the one present ("performance" first, no fall-back) does not read;
// 2: "performance" read; 3: "dormantPerformance" read. out changes only on 2 and 3.
int ReadChunkPerformance(const nlohmann::json& document, Performance& out);
// Stores the Performance document under "performance" (active) or
// "dormantPerformance" and removes the other key; false, nothing changed,
// when the Performance cannot be written.
bool WriteChunkPerformance(const Performance& performance, bool active, nlohmann::json& document);

// The compact document. Takes the state mutex for the Performance state, the
// setup, the mirror and the banks.
std::string BuildChunkExt(UiPatchState& state, StateChunkPlugin& plugin);

// Applies a document, or without one (an older chunk) resets all it would
// carry. Takes the state mutex itself; the caller must not hold it.
void ChunkExt(std::optional<std::string_view> text, UiPatchState& state, StateChunkPlugin& plugin);

}  // namespace tarn
