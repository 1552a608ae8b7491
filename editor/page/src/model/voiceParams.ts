// The 76 operator and 28 voice-common parameters as the page shows them:
// ids, labels, short names, groups, TX81Z ranges, defaults and the offset
// between the stored and the displayed value.

export interface VoiceParamRow {
  id: string;
  label: string;
  short: string;
  group: string;
  min: number;
  max: number;
  displayOffset: number;
  labels?: readonly string[];
}

export interface OperatorParamRow extends VoiceParamRow {
  defaults: readonly [number, number, number, number];
}

export interface CommonParamRow extends VoiceParamRow {
  defaultValue: number;
}

const OFF_ON = ['Off', 'On'] as const;

function op(
  id: string, label: string, short: string, group: string, min: number, max: number,
  defaults: [number, number, number, number], displayOffset = 0, labels?: readonly string[],
): OperatorParamRow {
  return { id, label, short, group, min, max, defaults, displayOffset, labels };
}

function common(
  id: string, label: string, short: string, group: string, min: number, max: number,
  defaultValue: number, displayOffset = 0, labels?: readonly string[],
): CommonParamRow {
  return { id, label, short, group, min, max, defaultValue, displayOffset, labels };
}

export const OPERATOR_PARAMS: readonly OperatorParamRow[] = [
  op('operator_enable', 'On/Off', 'ON', 'OP', 0, 1, [1, 1, 1, 1], 0, OFF_ON),
  op('waveform', 'Wave Form', 'OSW', 'OP', 0, 7, [0, 0, 0, 0], 0, ['W1', 'W2', 'W3', 'W4', 'W5', 'W6', 'W7', 'W8']),
  op('fixed_frequency', 'Fixed', 'FIX', 'OP', 0, 1, [0, 0, 0, 0], 0, OFF_ON),
  op('fixed_frequency_range', 'Fixed Range', 'FIXRG', 'OP', 0, 7, [0, 0, 0, 0], 0,
    ['255Hz', '510Hz', '1kHz', '2kHz', '4kHz', '8kHz', '16kHz', '32kHz']),
  op('frequency', 'Coarse', 'F', 'OP', 0, 63, [4, 4, 4, 4]),
  op('frequency_fine', 'Fine', 'FINE', 'OP', 0, 15, [0, 0, 0, 0]),
  op('detune', 'Detune', 'DET', 'OP', 0, 6, [3, 3, 3, 3], -3),
  op('output_level', 'Output', 'OUT', 'OP', 0, 99, [99, 0, 0, 0]),
  op('key_velocity_sensitivity', 'Velocity Sens', 'KVS', 'OP', 0, 7, [0, 0, 0, 0]),
  op('attack_rate', 'AR', 'AR', 'OP EG', 0, 31, [31, 31, 31, 31]),
  op('decay1_rate', 'D1R', 'D1R', 'OP EG', 0, 31, [0, 0, 0, 0]),
  op('decay1_level', 'D1L', 'D1L', 'OP EG', 0, 15, [0, 0, 0, 0]),
  op('decay2_rate', 'D2R', 'D2R', 'OP EG', 0, 31, [0, 0, 0, 0]),
  op('release_rate', 'RR', 'RR', 'OP EG', 1, 15, [15, 15, 15, 15]),
  op('eg_shift', 'EG Shift', 'EFSFT', 'OP EG', 0, 3, [0, 0, 0, 0], 0, ['Off', '48dB', '24dB', '12dB']),
  op('rate_scaling', 'Key Rate Scaling', 'RS', 'OP Scaling', 0, 3, [0, 0, 0, 0]),
  op('level_scaling', 'Key Level Scaling', 'LS', 'OP Scaling', 0, 99, [0, 0, 0, 0]),
  op('eg_bias_sensitivity', 'Breath EG Bias Sens', 'EBS', 'OP Scaling', 0, 7, [0, 0, 0, 0]),
  op('amplitude_mod_enable', 'Amp Mod Enable', 'AME', 'LFO', 0, 1, [0, 0, 0, 0], 0, OFF_ON),
];

export const COMMON_PARAMS: readonly CommonParamRow[] = [
  common('algorithm', 'Algorithm', 'ALG', 'Algorithm', 0, 7, 0, 1, ['1', '2', '3', '4', '5', '6', '7', '8']),
  common('feedback', 'Feedback', 'FBL', 'Algorithm', 0, 7, 0),
  common('lfo_wave', 'LFO Wave', 'LFW', 'LFO', 0, 3, 0, 0, ['Saw Up', 'Square', 'Triangle', 'S/Hold']),
  common('lfo_sync', 'LFO Sync', 'SY', 'LFO', 0, 1, 0, 0, OFF_ON),
  common('lfo_speed', 'LFO Speed', 'LFS', 'LFO', 0, 99, 0),
  common('lfo_delay', 'LFO Delay', 'LFD', 'LFO', 0, 99, 0),
  common('lfo_pitch_mod_depth', 'LFO Pitch Depth', 'PMD', 'LFO', 0, 99, 0),
  common('pitch_mod_sensitivity', 'LFO Pitch Sens', 'PMS', 'LFO', 0, 7, 0),
  common('lfo_amp_mod_depth', 'LFO Amp Depth', 'AMD', 'LFO', 0, 99, 0),
  common('amp_mod_sensitivity', 'LFO Amp Sens', 'AMS', 'LFO', 0, 3, 0),
  common('mod_wheel_pitch', 'MW Pitch Range', 'MW PITCH', 'Mod Wheel', 0, 99, 0),
  common('mod_wheel_amplitude', 'MW Amp Range', 'MW AMPLI', 'Mod Wheel', 0, 99, 0),
  common('foot_pitch', 'FC Pitch Range', 'FC PITCH', 'Foot Control', 0, 99, 0),
  common('foot_amplitude', 'FC Amp Range', 'FC AMPLI', 'Foot Control', 0, 99, 0),
  common('breath_pitch', 'BC Pitch Range', 'BC PITCH', 'Breath Control', 0, 99, 0),
  common('breath_amplitude', 'BC Amp Range', 'BC AMPLI', 'Breath Control', 0, 99, 0),
  common('breath_pitch_bias', 'BC Pitch Bias', 'BC P BIAS', 'Breath Control', 0, 99, 50),
  common('breath_eg_bias', 'BC EG Bias', 'BC E BIAS', 'Breath Control', 0, 99, 0),
  common('poly_mono', 'Poly/Mono', 'MO', 'Portamento', 0, 1, 0, 0, ['Poly', 'Mono']),
  common('portamento_mode', 'Porta Mode', 'PM', 'Portamento', 0, 1, 0, 0, ['Full Time', 'Fingered']),
  common('portamento_time', 'Porta Time', 'PORT', 'Portamento', 0, 99, 0),
  common('portamento_foot_switch', 'Porta Foot SW', 'PO', 'Portamento', 0, 1, 0, 0, OFF_ON),
  common('sustain', 'Sustain', 'SU', 'Portamento', 0, 1, 0, 0, OFF_ON),
  common('pitch_bend_range', 'Bend Range', 'PBR', 'Misc', 0, 12, 2),
  common('transpose', 'Transpose Middle C', 'TRPS', 'Misc', 0, 48, 24, -24),
  common('reverb_rate', 'Reverb Rate', 'REV', 'Misc', 0, 7, 0, 0, ['Off', '1', '2', '3', '4', '5', '6', '7']),
  common('chorus', 'Chorus', 'CH', 'Misc', 0, 1, 0, 0, OFF_ON),
  common('foot_volume', 'Foot Volume', 'FC VOL', 'Misc', 0, 99, 99),
];

export const OPERATOR_PARAM_COUNT = 19;
export const FIRST_COMMON_PARAM = 76;

// Parameter index layout.
export const Param = {
  operator: (n: number, k: number) => (n - 1) * OPERATOR_PARAM_COUNT + k,
  common: (k: number) => FIRST_COMMON_PARAM + k,
  masterVolume: 104,
  masterTune: 105,
  patchVolume: 106,
  slotType: (s: number) => 107 + 9 * s,
  slotValue: (s: number, p: number) => 108 + 9 * s + p,
  chainLock: 152,
  slotBypass: (s: number) => 153 + s,
  outputStage: 158,
  polyphony: 159,
} as const;

// Operator parameter k by id, for the panels.
export const OpK = Object.fromEntries(OPERATOR_PARAMS.map((row, k) => [row.id, k])) as Record<string, number>;
export const CommonK = Object.fromEntries(COMMON_PARAMS.map((row, k) => [row.id, k])) as Record<string, number>;

// The row behind a voice parameter 0..103 and the operator it belongs to
// (0 for voice-common parameters).
export function voiceParamRow(index: number): { row: VoiceParamRow; operator: number; k: number } | null {
  if (index >= 0 && index < FIRST_COMMON_PARAM) {
    const k = index % OPERATOR_PARAM_COUNT;
    return { row: OPERATOR_PARAMS[k], operator: Math.floor(index / OPERATOR_PARAM_COUNT) + 1, k };
  }
  if (index >= FIRST_COMMON_PARAM && index < FIRST_COMMON_PARAM + COMMON_PARAMS.length) {
    const k = index - FIRST_COMMON_PARAM;
    return { row: COMMON_PARAMS[k], operator: 0, k };
  }
  return null;
}

export function voiceParamDefault(index: number): number | null {
  const found = voiceParamRow(index);
  if (!found) return null;
  return found.operator > 0
    ? (found.row as OperatorParamRow).defaults[found.operator - 1]
    : (found.row as CommonParamRow).defaultValue;
}
