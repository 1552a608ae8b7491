/*
 * Answers range, default, key and TX81Z address for each of the 104 voice indices by mapping the
 * index onto a row of the descriptor tables. Operator indices 0..75 use row index % 19 and
 * operator index / 19 + 1; common indices 76..103 use row index - 76. Defaults are gathered once
 * into a static array that every VoiceParams copies whole.
 */
#include "patch/VoiceParams.h"

#include <algorithm>

namespace tarn {

namespace {

// There is no lower bound here: every caller has already rejected negative indices.
bool IsOperatorIndex(int index) { return index < kOperatorValueCount; }
// Callers check the index; one that slipped through reads as 0 rather than
// outside the tables.
bool IsVoiceIndex(int index) { return index >= 0 && index < kVoiceParamCount; }
// Index 28 gives row 28 % 19 = 9 (attack_rate) and operator 28 / 19 + 1 = 2.
const OperatorParamDescriptor& OperatorRow(int index) { return OperatorParamTable[index % kOperatorParamRows]; }
const CommonParamDescriptor& CommonRow(int index) { return CommonParamTable[index - kOperatorValueCount]; }

}  // namespace

void SetVoiceDefaults(VoiceParams& voice) {
  // Every voice a Performance, a bank or a queued edit holds starts here:
  // the defaults are looked up once and then copied whole.
  static const std::array<int32_t, kVoiceParamCount> defaults = [] {
    std::array<int32_t, kVoiceParamCount> values{};
    for (int i = 0; i < kVoiceParamCount; ++i) values[static_cast<std::size_t>(i)] = VoiceParamDefault(i);
    return values;
  }();
  voice.values = defaults;
}

int VoiceParamMin(int index) {
  if (!IsVoiceIndex(index)) return 0;
  return IsOperatorIndex(index) ? OperatorRow(index).min : CommonRow(index).min;
}

int VoiceParamMax(int index) {
  if (!IsVoiceIndex(index)) return 0;
  return IsOperatorIndex(index) ? OperatorRow(index).max : CommonRow(index).max;
}

int VoiceParamDefault(int index) {
  if (!IsVoiceIndex(index)) return 0;
  // The operator number picks the column of defaults: index 7 is OP1's output_level, giving 99,
  // while index 26 is OP2's and gives 0.
  if (IsOperatorIndex(index)) return OperatorRow(index).defaults[index / kOperatorParamRows];
  return CommonRow(index).defaultValue;
}

bool SetVoiceParamClamped(VoiceParams& voice, int index, int value) {
  if (index < 0 || index >= kVoiceParamCount) return false;
  // A release rate of 0 comes back as 1, the row's minimum.
  const int32_t clamped = std::clamp(value, VoiceParamMin(index), VoiceParamMax(index));
  // An unchanged value reports false, so the caller can tell whether anything was actually stored.
  if (voice.values[index] == clamped) return false;
  voice.values[index] = clamped;
  return true;
}

bool IsPartVoiceParam(int index) {
  if (index < 0 || index >= kVoiceParamCount) return false;
  switch (index) {
    // CommonParamIndex is constexpr, which lets it serve as a case label.
    case CommonParamIndex(18):  // poly_mono
    case CommonParamIndex(21):  // portamento_foot_switch
    case CommonParamIndex(22):  // sustain
    case CommonParamIndex(26):  // chorus
      return false;
    default:
      return true;
  }
}

std::string VoiceParamKey(int index) {
  if (!IsVoiceIndex(index)) return {};
  if (IsOperatorIndex(index)) {
    // Index 28 yields "op2.attack_rate"; index 76 yields "voice.algorithm" below.
    return "op" + std::to_string(index / kOperatorParamRows + 1) + "." + OperatorRow(index).key;
  }
  return std::string("voice.") + CommonRow(index).key;
}

int OperatorEnableMask(const VoiceParams& voice) {
  int mask = 0;
  for (int op = 1; op <= kVoiceOperatorCount; ++op) {
    // Row 0 is operator_enable: OP1 sets bit 3 (8) and OP4 sets bit 0, so all four on gives 15.
    if (voice.values[OperatorParamIndex(op, 0)] != 0) mask |= 1 << (kVoiceOperatorCount - op);
  }
  return mask;
}

Tx81zParamAddress VoiceParamTx81zAddress(int index) {
  if (!IsVoiceIndex(index)) return {Tx81zBlock::OperatorMask, -1};
  if (!IsOperatorIndex(index)) return {CommonRow(index).block, CommonRow(index).number};
  const OperatorParamDescriptor& row = OperatorRow(index);
  // For OP1 the position is 3, so its VCED attack_rate (offset 0) becomes number 39 and its ACED
  // waveform (offset 3) becomes 3 + 5 * 3 = 18.
  const int position = Tx81zOperatorBlockPosition(index / kOperatorParamRows + 1);
  switch (row.block) {
    case Tx81zBlock::Vced:
      return {row.block, row.offset + kVcedOperatorBlockSize * position};
    case Tx81zBlock::Aced:
      return {row.block, row.offset + kAcedOperatorBlockSize * position};
    // The on/off row has no address of its own and falls through to number -1.
    case Tx81zBlock::OperatorMask:
      break;
  }
  return {Tx81zBlock::OperatorMask, -1};
}

}  // namespace tarn
