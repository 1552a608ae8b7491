#pragma once
// One TX81Z voice: 104 integers in the instrument's own raw ranges (a detune
// of 0..6, an algorithm of 0..7). Operator values come first, 19 per operator
// in the order OP1..OP4, then the 28 voice-common values. A plain value that
// is copied whole into Performances, edits, banks and engine state.

#include <array>
#include <cstdint>
#include <string>

#include "patch/VoiceParamDescriptors.h"

namespace tarn {

inline constexpr int kVoiceOperatorCount = 4;
inline constexpr int kOperatorValueCount = kOperatorParamRows * kVoiceOperatorCount;  // 76
inline constexpr int kVoiceParamCount = kOperatorValueCount + kCommonParamRows;      // 104

struct VoiceParams;
void SetVoiceDefaults(VoiceParams& voice);

struct VoiceParams {
  // There is no empty voice: a new one holds the defaults.
  VoiceParams() { SetVoiceDefaults(*this); }

  std::array<int32_t, kVoiceParamCount> values{};

  friend bool operator==(const VoiceParams&, const VoiceParams&) = default;
};

// Index of operator n's (1..4) value of operator row k (0..18).
constexpr int OperatorParamIndex(int operatorNumber, int row) {
  return (operatorNumber - 1) * kOperatorParamRows + row;
}

// Index of voice-common row j (0..27).
constexpr int CommonParamIndex(int row) { return kOperatorValueCount + row; }

// Range and default of value i; i must be 0..103 (callers check it first;
// any other index gives 0).
int VoiceParamMin(int index);
int VoiceParamMax(int index);
int VoiceParamDefault(int index);

// Clamps value into the row's range and stores it. False for an index outside
// 0..103 (nothing changes) and when the stored value equals the one held before.
bool SetVoiceParamClamped(VoiceParams& voice, int index, int value);

// Whether a Performance part's voice may be edited at index i. Poly/mono,
// portamento foot switch, sustain and chorus belong to the Single voice only.
bool IsPartVoiceParam(int index);

// Dotted key used in files and by the editor: "op1.attack_rate", "voice.algorithm";
// empty for an index outside 0..103.
std::string VoiceParamKey(int index);

// Operator switches as VCED parameter 93: bit 3 OP1, bit 2 OP2, bit 1 OP3, bit 0 OP4.
int OperatorEnableMask(const VoiceParams& voice);

// Where the TX81Z keeps value i: operator rows are spread over the TX81Z's
// operator blocks (stored OP4, OP2, OP3, OP1); the on/off row has no number of
// its own (it travels in the mask, VCED parameter 93) and gives number -1.
struct Tx81zParamAddress {
  Tx81zBlock block;
  int number;
};
Tx81zParamAddress VoiceParamTx81zAddress(int index);

}  // namespace tarn
