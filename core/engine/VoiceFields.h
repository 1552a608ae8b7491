#pragma once
// Named access to the values of a VoiceParams record, so the engines read
// "the algorithm" rather than "value 76".

#include <cstddef>

#include "patch/VoiceParams.h"

namespace tarn {

// Row names live in their own namespace: short names such as kAlgorithm or
// kSustain would otherwise crowd the project namespace. Users write
// `using namespace tarn::voice_row;` in their .cpp files.
namespace voice_row {

// Operator rows (0..18), in record order.
enum OperatorRow : int {
  kOpEnable = 0,
  kOpWaveform,
  kOpFixedFrequency,
  kOpFixedRange,
  kOpFrequency,
  kOpFrequencyFine,
  kOpDetune,
  kOpOutputLevel,
  kOpVelocitySensitivity,
  kOpAttackRate,
  kOpDecay1Rate,
  kOpDecay1Level,
  kOpDecay2Rate,
  kOpReleaseRate,
  kOpEgShift,
  kOpRateScaling,
  kOpLevelScaling,
  kOpEgBiasSensitivity,
  kOpAmEnable,
};

// Voice-common rows (0..27), in record order.
enum CommonRow : int {
  kAlgorithm = 0,
  kFeedback,
  kLfoWave,
  kLfoSync,
  kLfoSpeed,
  kLfoDelay,
  kLfoPitchModDepth,
  kPitchModSensitivity,
  kLfoAmpModDepth,
  kAmpModSensitivity,
  kModWheelPitch,
  kModWheelAmplitude,
  kFootPitch,
  kFootAmplitude,
  kBreathPitch,
  kBreathAmplitude,
  kBreathPitchBias,
  kBreathEgBias,
  kPolyMono,
  kPortamentoMode,
  kPortamentoTime,
  kPortamentoFootSwitch,
  kSustain,
  kPitchBendRange,
  kTranspose,
  kReverbRate,
  kChorus,
  kFootVolume,
};

}  // namespace voice_row

// Value of operator n (1..4) in operator row k.
inline int OpValue(const VoiceParams& voice, int op, voice_row::OperatorRow row) {
  return voice.values[static_cast<std::size_t>(OperatorParamIndex(op, row))];
}

inline int CommonValue(const VoiceParams& voice, voice_row::CommonRow row) {
  return voice.values[static_cast<std::size_t>(CommonParamIndex(row))];
}

// The sample-and-hold LFO wave.
inline constexpr int kLfoWaveSampleAndHold = 3;

}  // namespace tarn
