#pragma once

#include <cstdint>

namespace tarn {

class ParameterSet;

// The plug-in's 320 parameters. The index is a parameter's identity
// everywhere: host automation, editor messages, the state chunk, MIDI maps.
inline constexpr int kParamCount = 320;

namespace param {
// 0..75: operator n (1..4), row k (0..18) at (n - 1) x 19 + k; 76..103: the
// voice-common rows. Their values are the Single voice's raw TX81Z values.
inline constexpr int kVoiceParamCount = 104;
inline constexpr int kMasterVolume = 104;  // dB, -30..12
inline constexpr int kMasterTune = 105;    // steps of 1.5625 cents, -64..63
inline constexpr int kPatchVolume = 106;   // dB, -12..12
inline constexpr int kFirstEffectSlot = 107;
inline constexpr int kEffectSlotStride = 9;  // type, then p0..p7
inline constexpr int kEffectSlotCount = 5;
inline constexpr int kFxChainLock = 152;
inline constexpr int kFirstBypass = 153;
inline constexpr int kAnalogOut = 158;
inline constexpr int kPolyphony = 159;  // voices = 8 x (index + 1)
inline constexpr int kFirstCcMap = 160;  // 160 + m: the controller learned for parameter m
inline constexpr int kMappableCount = 160;

constexpr int EffectTypeParam(int slot) { return kFirstEffectSlot + kEffectSlotStride * slot; }
constexpr int EffectValueParam(int slot, int k) { return EffectTypeParam(slot) + 1 + k; }
constexpr int BypassParam(int slot) { return kFirstBypass + slot; }
constexpr int CcMapParam(int target) { return kFirstCcMap + target; }
}  // namespace param

// What the parameter information table holds for one parameter: range,
// default, a step of 1 in every record (the definitions pass their own
// steps) and, for the enumerations, their value count.
struct ParamInfo {
  double minimum = 0.0;
  double maximum = 0.0;
  double defaultValue = 0.0;
  double step = 0.0;
  bool isEnum = false;
  std::int32_t enumCount = 0;
};

// The record of a parameter; an index outside 0..319 gives a record of
// zeros. The table is built once per process on first use.
const ParamInfo& GetParamInfo(int index);

// Defines parameters 0..319 of params (which must hold at least 320) with
// their names, groups, kinds, ranges, steps and defaults, and sets each to
// its default.
void DefineParameters(ParameterSet& params);

// The controller number that a controller-map value names: the value rounded
// half away from zero, when that is 0..119; else -1 (none).
int CcMapController(double value);

}  // namespace tarn
