#pragma once
// The two read-only tables that describe every value of a voice: its JSON key,
// display label, range, default and where the TX81Z keeps it. Everything that
// touches voice values (parameters, engines, files, System Exclusive packing)
// is driven from here, so a range is stated exactly once.

#include <array>
#include <cstdint>

namespace tarn {

// Where the TX81Z stores a value: the voice edit buffer (VCED), the additional
// voice edit buffer (ACED), or the operator on/off mask (VCED parameter 93).
enum class Tx81zBlock : uint8_t { Vced, Aced, OperatorMask };

struct OperatorParamDescriptor {
  const char* key;    // JSON key, e.g. "attack_rate"
  const char* label;  // display label; the parameter name is "OP<n> <label>"
  Tx81zBlock block;
  int offset;         // position in the TX81Z per-operator block; -1 for the on/off row
  int min;
  int max;
  std::array<int, 4> defaults;  // OP1, OP2, OP3, OP4
};

struct CommonParamDescriptor {
  const char* key;
  const char* label;  // also the parameter name
  const char* group;  // parameter group for the host's list
  Tx81zBlock block;
  int number;         // TX81Z parameter number within the block
  int min;
  int max;
  int defaultValue;
};

inline constexpr int kOperatorParamRows = 19;
inline constexpr int kCommonParamRows = 28;

// Row order is the record's order; it is not the TX81Z's order.
inline constexpr std::array<OperatorParamDescriptor, kOperatorParamRows> OperatorParamTable{{
    {"operator_enable", "On/Off", Tx81zBlock::OperatorMask, -1, 0, 1, {1, 1, 1, 1}},
    {"waveform", "Wave Form", Tx81zBlock::Aced, 3, 0, 7, {0, 0, 0, 0}},
    {"fixed_frequency", "Fixed", Tx81zBlock::Aced, 0, 0, 1, {0, 0, 0, 0}},
    {"fixed_frequency_range", "Fixed Range", Tx81zBlock::Aced, 1, 0, 7, {0, 0, 0, 0}},
    {"frequency", "Coarse", Tx81zBlock::Vced, 11, 0, 63, {4, 4, 4, 4}},
    {"frequency_fine", "Fine", Tx81zBlock::Aced, 2, 0, 15, {0, 0, 0, 0}},
    {"detune", "Detune", Tx81zBlock::Vced, 12, 0, 6, {3, 3, 3, 3}},
    // The default voice sounds OP1 alone.
    {"output_level", "Output", Tx81zBlock::Vced, 10, 0, 99, {99, 0, 0, 0}},
    {"key_velocity_sensitivity", "Velocity Sens", Tx81zBlock::Vced, 9, 0, 7, {0, 0, 0, 0}},
    {"attack_rate", "AR", Tx81zBlock::Vced, 0, 0, 31, {31, 31, 31, 31}},
    {"decay1_rate", "D1R", Tx81zBlock::Vced, 1, 0, 31, {0, 0, 0, 0}},
    {"decay1_level", "D1L", Tx81zBlock::Vced, 4, 0, 15, {0, 0, 0, 0}},
    {"decay2_rate", "D2R", Tx81zBlock::Vced, 2, 0, 31, {0, 0, 0, 0}},
    // A release rate of 0 would hold a note forever; the instrument starts at 1.
    {"release_rate", "RR", Tx81zBlock::Vced, 3, 1, 15, {15, 15, 15, 15}},
    {"eg_shift", "EG Shift", Tx81zBlock::Aced, 4, 0, 3, {0, 0, 0, 0}},
    {"rate_scaling", "Key Rate Scaling", Tx81zBlock::Vced, 6, 0, 3, {0, 0, 0, 0}},
    {"level_scaling", "Key Level Scaling", Tx81zBlock::Vced, 5, 0, 99, {0, 0, 0, 0}},
    {"eg_bias_sensitivity", "Breath EG Bias Sens", Tx81zBlock::Vced, 7, 0, 7, {0, 0, 0, 0}},
    {"amplitude_mod_enable", "Amp Mod Enable", Tx81zBlock::Vced, 8, 0, 1, {0, 0, 0, 0}},
}};

inline constexpr std::array<CommonParamDescriptor, kCommonParamRows> CommonParamTable{{
    {"algorithm", "Algorithm", "Algorithm", Tx81zBlock::Vced, 52, 0, 7, 0},
    {"feedback", "Feedback", "Algorithm", Tx81zBlock::Vced, 53, 0, 7, 0},
    {"lfo_wave", "LFO Wave", "LFO", Tx81zBlock::Vced, 59, 0, 3, 0},
    {"lfo_sync", "LFO Sync", "LFO", Tx81zBlock::Vced, 58, 0, 1, 0},
    {"lfo_speed", "LFO Speed", "LFO", Tx81zBlock::Vced, 54, 0, 99, 0},
    {"lfo_delay", "LFO Delay", "LFO", Tx81zBlock::Vced, 55, 0, 99, 0},
    {"lfo_pitch_mod_depth", "LFO Pitch Depth", "LFO", Tx81zBlock::Vced, 56, 0, 99, 0},
    {"pitch_mod_sensitivity", "LFO Pitch Sens", "LFO", Tx81zBlock::Vced, 60, 0, 7, 0},
    {"lfo_amp_mod_depth", "LFO Amp Depth", "LFO", Tx81zBlock::Vced, 57, 0, 99, 0},
    {"amp_mod_sensitivity", "LFO Amp Sens", "LFO", Tx81zBlock::Vced, 61, 0, 3, 0},
    {"mod_wheel_pitch", "MW Pitch Range", "Mod Wheel", Tx81zBlock::Vced, 71, 0, 99, 0},
    {"mod_wheel_amplitude", "MW Amp Range", "Mod Wheel", Tx81zBlock::Vced, 72, 0, 99, 0},
    {"foot_pitch", "FC Pitch Range", "Foot Control", Tx81zBlock::Aced, 21, 0, 99, 0},
    {"foot_amplitude", "FC Amp Range", "Foot Control", Tx81zBlock::Aced, 22, 0, 99, 0},
    {"breath_pitch", "BC Pitch Range", "Breath Control", Tx81zBlock::Vced, 73, 0, 99, 0},
    {"breath_amplitude", "BC Amp Range", "Breath Control", Tx81zBlock::Vced, 74, 0, 99, 0},
    {"breath_pitch_bias", "BC Pitch Bias", "Breath Control", Tx81zBlock::Vced, 75, 0, 99, 50},
    {"breath_eg_bias", "BC EG Bias", "Breath Control", Tx81zBlock::Vced, 76, 0, 99, 0},
    {"poly_mono", "Poly/Mono", "Portamento", Tx81zBlock::Vced, 63, 0, 1, 0},
    {"portamento_mode", "Porta Mode", "Portamento", Tx81zBlock::Vced, 65, 0, 1, 0},
    {"portamento_time", "Porta Time", "Portamento", Tx81zBlock::Vced, 66, 0, 99, 0},
    {"portamento_foot_switch", "Porta Foot SW", "Portamento", Tx81zBlock::Vced, 69, 0, 1, 0},
    {"sustain", "Sustain", "Portamento", Tx81zBlock::Vced, 68, 0, 1, 0},
    {"pitch_bend_range", "Bend Range", "Misc", Tx81zBlock::Vced, 64, 0, 12, 2},
    {"transpose", "Transpose Middle C", "Misc", Tx81zBlock::Vced, 62, 0, 48, 24},
    {"reverb_rate", "Reverb Rate", "Misc", Tx81zBlock::Aced, 20, 0, 7, 0},
    {"chorus", "Chorus", "Misc", Tx81zBlock::Vced, 70, 0, 1, 0},
    {"foot_volume", "Foot Volume", "Misc", Tx81zBlock::Vced, 67, 0, 99, 99},
}};

// The TX81Z keeps its operator blocks in the order OP4, OP2, OP3, OP1; this is
// the position s of operator n (1..4) among them.
constexpr int Tx81zOperatorBlockPosition(int operatorNumber) {
  constexpr int kPositions[4] = {3, 1, 2, 0};
  return kPositions[operatorNumber - 1];
}

// Width of one operator block in each TX81Z buffer.
inline constexpr int kVcedOperatorBlockSize = 13;
inline constexpr int kAcedOperatorBlockSize = 5;

// The VCED parameter that carries the four operator switches as a mask.
inline constexpr int kVcedOperatorEnableParam = 93;

}  // namespace tarn
