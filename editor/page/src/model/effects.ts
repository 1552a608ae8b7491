// The effect types as the effect chain panel shows them: each type's knobs in
// panel order, the slot value each edits, its display range or choices, its
// default (normalised) and its help key.
import { formatNumber, type Curve } from './paramDisplay';

export interface EffectKnobDef {
  param: number; // slot value p0..p7
  label: string; // "\n" breaks a two-line label
  choices?: readonly string[];
  min?: number;
  max?: number;
  center?: number;
  unit?: string;
  curve?: Curve;
  decimals?: number;
  defaultValue?: number;
  helpKey: string;
  visibleWhen?: { param: number; choice: number };
}

export interface EffectTypeDef {
  type: number;
  name: string;
  knobs: readonly EffectKnobDef[];
}

const SYNC_RATES = ['1/64', '1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T', '1/8.', '1/4', '1/4.', '1/2'] as const;

const k = (
  param: number, label: string, helpKey: string, defaultValue: number, rest: Partial<EffectKnobDef> = {},
): EffectKnobDef => ({ param, label, helpKey, defaultValue, ...rest });
const pct = (max = 100, decimals = 0) => ({ min: 0, max, unit: '%', decimals });
const width = { min: 0, max: 200, center: 100, unit: '%', decimals: 0 };
const hzLog = (min: number, max: number, decimals: number) => ({ min, max, unit: 'Hz', curve: 'log' as Curve, decimals });

// In the order the type menu lists them.
export const EFFECT_TYPES: readonly EffectTypeDef[] = [
  { type: 0, name: 'Off', knobs: [] },
  {
    type: 1, name: 'Synth Chorus', knobs: [
      k(0, 'Model', 'fx.synthChorus.model', 0, { choices: ['60', '106'] }),
      k(1, 'Mode', 'fx.synthChorus.mode', 0, { choices: ['I', 'II', 'I+II'] }),
      k(2, 'Width', 'fx.synthChorus.width', 0.5, width),
      k(3, 'Amount', 'fx.synthChorus.amount', 1, pct()),
    ],
  },
  {
    type: 2, name: 'Studio Chorus', knobs: [
      k(0, 'Mode', 'fx.studioChorus.mode', 0.3333, { choices: ['1', '2', '3', '4'] }),
      k(1, 'Width', 'fx.studioChorus.width', 0.5, width),
    ],
  },
  {
    type: 11, name: 'Pitch Chorus', knobs: [
      k(0, 'Pitch A', 'fx.pitchChorus.pitchA', 0.59, { min: -50, max: 50, center: 0, unit: 'cent', decimals: 1 }),
      k(1, 'Pitch B', 'fx.pitchChorus.pitchB', 0.41, { min: -50, max: 50, center: 0, unit: 'cent', decimals: 1 }),
      k(2, 'Delay A', 'fx.pitchChorus.delayA', 0, { min: 0, max: 500, unit: 'ms', decimals: 1 }),
      k(3, 'Delay B', 'fx.pitchChorus.delayB', 0.05, { min: 0, max: 500, unit: 'ms', decimals: 1 }),
      k(4, 'Mod Depth', 'fx.pitchChorus.modDepth', 0.1, pct()),
      k(5, 'Mod Rate', 'fx.pitchChorus.modRate', 0.481, hzLog(0.05, 6, 2)),
      k(6, 'Feedback', 'fx.pitchChorus.feedback', 0, pct()),
      k(7, 'Mix', 'fx.pitchChorus.mix', 0.5, pct()),
    ],
  },
  {
    type: 3, name: 'Digital Chorus', knobs: [
      k(0, 'Rate', 'fx.digitalChorus.rate', 0.7132, hzLog(0.05, 6, 2)),
      k(1, 'Depth', 'fx.digitalChorus.depth', 0.05, pct()),
      k(5, 'Voices', 'fx.digitalChorus.voices', 0.3333, { choices: ['1', '2', '3', '4'] }),
      k(6, 'Detune', 'fx.digitalChorus.detune', 0.3, pct()),
      k(2, 'Width', 'fx.digitalChorus.width', 0.5, width),
      k(3, 'Feedback', 'fx.digitalChorus.feedback', 0.5, pct()),
      k(4, 'Mix', 'fx.digitalChorus.mix', 0.5, pct()),
    ],
  },
  {
    type: 4, name: 'Delay', knobs: [
      k(0, 'Mode', 'fx.delay.mode', 0, { choices: ['Sync', 'Free'] }),
      k(1, 'Time', 'fx.delay.timeSync', 0.5455, { choices: SYNC_RATES, visibleWhen: { param: 0, choice: 0 } }),
      k(2, 'Time', 'fx.delay.timeFree', 0.7707, {
        min: 1, max: 2000, unit: 'ms', curve: 'log', decimals: 0, visibleWhen: { param: 0, choice: 1 },
      }),
      k(3, 'Stereo', 'fx.delay.stereo', 0, { choices: ['Mono', 'Ping-Pong'] }),
      k(4, 'Feedback', 'fx.delay.feedback', 0.4, pct(95)),
      k(5, 'Tone', 'fx.delay.tone', 0.7738, hzLog(500, 18000, 0)),
      k(6, 'Width', 'fx.delay.width', 0.5, width),
      k(7, 'Mix', 'fx.delay.mix', 0.3, pct()),
    ],
  },
  {
    type: 5, name: 'Phaser', knobs: [
      k(0, 'Rate', 'fx.phaser.rate', 0.1803, hzLog(0.05, 10, 2)),
      k(1, 'Depth', 'fx.phaser.depth', 0.85, pct()),
      k(2, 'Feedback', 'fx.phaser.feedback', 0.7216, pct(97)),
      k(3, 'Stages', 'fx.phaser.stages', 0.6667, { choices: ['4', '6', '8', '12'] }),
      k(4, 'Center', 'fx.phaser.center', 0.5981, hzLog(200, 4000, 0)),
      k(5, 'Stereo', 'fx.phaser.stereo', 1, { choices: ['Mono', 'Stereo'] }),
      k(6, 'Mix', 'fx.phaser.mix', 1, pct()),
      k(7, 'Sharp', 'fx.phaser.sharp', 0.4, { min: 0.5, max: 4, curve: 'log', decimals: 2 }),
    ],
  },
  {
    type: 6, name: 'Flanger', knobs: [
      k(0, 'Rate', 'fx.flanger.rate', 0.3531, hzLog(0.05, 8, 2)),
      k(1, 'Depth', 'fx.flanger.depth', 0.6, pct()),
      k(2, 'Feedback', 'fx.flanger.feedback', 0.8247, pct(97)),
      k(3, 'Manual', 'fx.flanger.manual', 0.4362, { min: 0.5, max: 12, unit: 'ms', curve: 'log', decimals: 2 }),
      k(4, 'Stereo', 'fx.flanger.stereo', 1, { choices: ['Mono', 'Stereo'] }),
      k(5, 'Mix', 'fx.flanger.mix', 1, pct()),
      k(6, 'Color', 'fx.flanger.color', 0, { choices: ['Normal', 'Inv'] }),
      k(7, 'TZF', 'fx.flanger.tzf', 0, { choices: ['Off', 'On'] }),
    ],
  },
  {
    type: 7, name: 'EQ', knobs: [
      k(0, 'Low\nGain', 'fx.eq3band.lowGain', 0.5, { min: -36, max: 12, center: 0, unit: 'dB', decimals: 1 }),
      k(1, 'Low\nFreq', 'fx.eq3band.lowFreq', 0.602, hzLog(50, 500, 0)),
      k(2, 'Mid\nGain', 'fx.eq3band.midGain', 0.5, { min: -36, max: 12, center: 0, unit: 'dB', decimals: 1 }),
      k(3, 'Mid\nFreq', 'fx.eq3band.midFreq', 0.5, hzLog(200, 5000, 0)),
      k(4, 'High\nGain', 'fx.eq3band.highGain', 0.5, { min: -36, max: 12, center: 0, unit: 'dB', decimals: 1 }),
      k(5, 'High\nFreq', 'fx.eq3band.highFreq', 0.5114, hzLog(2000, 12000, 0)),
    ],
  },
  {
    type: 8, name: 'Compressor', knobs: [
      k(5, 'Mode', 'fx.compressor.mode', 0, { choices: ['Clean', 'Opto', 'FET', 'Vari-Mu'] }),
      k(0, 'Thresh', 'fx.compressor.thresh', 0.8, { min: -60, max: 0, unit: 'dB', decimals: 1 }),
      k(1, 'Ratio', 'fx.compressor.ratio', 0.397, { min: 1, max: 20, unit: ':1', curve: 'square', decimals: 1 }),
      k(6, 'Knee', 'fx.compressor.knee', 0.25, { min: 0, max: 24, unit: 'dB', decimals: 0 }),
      k(2, 'Attack', 'fx.compressor.attack', 0.6062, { min: 0.1, max: 200, unit: 'ms', curve: 'log', decimals: 1 }),
      k(3, 'Release', 'fx.compressor.release', 0.5654, { min: 5, max: 1000, unit: 'ms', curve: 'log', decimals: 0 }),
      k(4, 'Mix', 'fx.compressor.mix', 1, pct()),
    ],
  },
  {
    type: 9, name: 'Distortion', knobs: [
      k(0, 'Algo', 'fx.distortion.algo', 0.25, { choices: ['Clip', 'Overdrive', 'Waveshaper', 'Tube', 'Tape'] }),
      k(1, 'Drive', 'fx.distortion.drive', 0.1667, { min: 0, max: 36, unit: 'dB', decimals: 1 }),
      k(2, 'Output', 'fx.distortion.output', 0.5, { min: -24, max: 12, center: 0, unit: 'dB', decimals: 1 }),
      k(3, 'Mix', 'fx.distortion.mix', 1, pct()),
    ],
  },
  {
    type: 10, name: 'Reverb', knobs: [
      k(0, 'Mode', 'fx.reverb.mode', 0.5, { choices: ['Hall', 'Plate', 'Room'] }),
      k(1, 'Pre-\nDelay', 'fx.reverb.preDelay', 0.175, { min: 0, max: 200, unit: 'ms', decimals: 0 }),
      k(2, 'Decay', 'fx.reverb.decay', 0.6266, { min: 0.3, max: 10, unit: 's', curve: 'log', decimals: 1 }),
      k(3, 'Damping', 'fx.reverb.damping', 0.35, pct()),
      k(4, 'Diffusion', 'fx.reverb.diffusion', 0.5, pct()),
      k(5, 'Tone', 'fx.reverb.tone', 0.5, pct()),
      k(6, 'Width', 'fx.reverb.width', 0.5, width),
      k(7, 'Mix', 'fx.reverb.mix', 0.15, pct()),
    ],
  },
  {
    type: 12, name: 'Arpeggiator', knobs: [
      k(0, 'Mode', 'fx.arp.mode', 0, { choices: ['Up', 'Down', 'Up-Down', 'Random', 'Played', 'Chord'] }),
      k(1, 'Range', 'fx.arp.range', 0, { choices: ['1 Oct', '2 Oct', '3 Oct', '4 Oct'] }),
      k(2, 'Rate', 'fx.arp.rate', 0.2727, { choices: SYNC_RATES }),
      k(3, 'Gate', 'fx.arp.gate', 0.4737, { min: 5, max: 100, unit: '%', decimals: 0 }),
      k(4, 'Swing', 'fx.arp.swing', 0, { min: 50, max: 75, unit: '%', decimals: 0 }),
      k(5, 'Hold', 'fx.arp.hold', 0, { choices: ['Off', 'On'] }),
    ],
  },
];

export const SLOT_COUNT = 5;
export const TYPE_STEPS = 15; // type / 15 in normalised form

export function effectTypeDef(type: number): EffectTypeDef {
  return EFFECT_TYPES.find((t) => t.type === type) ?? EFFECT_TYPES[0];
}

export function typeFromNormalized(n: number): number {
  const type = Math.round((Number.isFinite(n) ? n : 0) * TYPE_STEPS);
  return Math.min(TYPE_STEPS, Math.max(0, type));
}

export function typeToNormalized(type: number): number {
  return type / TYPE_STEPS;
}

const clamp01 = (n: number) => (Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0);

export function choiceIndex(knob: EffectKnobDef, n: number): number {
  const count = knob.choices?.length ?? 0;
  if (count <= 1) return 0;
  return Math.min(count - 1, Math.max(0, Math.round(clamp01(n) * (count - 1))));
}

export function knobToReal(knob: EffectKnobDef, n: number): number {
  const x = clamp01(n);
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  if (knob.choices) return choiceIndex(knob, x);
  if (knob.center !== undefined) {
    const c = knob.center;
    return x < 0.5 ? min + (c - min) * 2 * x : c + (max - c) * (x - 0.5) * 2;
  }
  if (knob.curve === 'log' && min > 0 && max > min) return min * Math.pow(max / min, x);
  if (knob.curve === 'square') return min + (max - min) * x * x;
  return min + (max - min) * x;
}

export function knobFromReal(knob: EffectKnobDef, real: number): number {
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  if (knob.choices) {
    const count = knob.choices.length;
    return count <= 1 ? 0 : Math.min(count - 1, Math.max(0, Math.round(real))) / (count - 1);
  }
  if (!Number.isFinite(real)) return 0;
  if (knob.center !== undefined) {
    const c = knob.center;
    if (real <= c) return c > min ? clamp01((real - min) / (c - min)) * 0.5 : 0.5;
    return max > c ? 0.5 + clamp01((real - c) / (max - c)) * 0.5 : 0.5;
  }
  if (!(max > min)) return 0;
  if (knob.curve === 'log' && min > 0 && real > 0) return clamp01(Math.log(real / min) / Math.log(max / min));
  const linear = clamp01((real - min) / (max - min));
  return knob.curve === 'square' ? Math.sqrt(linear) : linear;
}

export function knobReadout(knob: EffectKnobDef, n: number): string {
  if (knob.choices) return knob.choices[choiceIndex(knob, n)];
  const text = formatNumber(knobToReal(knob, n), knob.decimals ?? 2);
  return knob.unit ? `${text} ${knob.unit}` : text;
}

// The knobs a slot shows now: a knob with a condition only while the knob it
// names shows the given choice. values are the slot's p0..p7, normalised.
export function visibleKnobs(type: number, values: readonly number[]): EffectKnobDef[] {
  const def = effectTypeDef(type);
  return def.knobs.filter((knob) => {
    if (!knob.visibleWhen) return true;
    const selector = def.knobs.find((other) => other.param === knob.visibleWhen!.param && other.choices);
    if (!selector) return true;
    return choiceIndex(selector, values[knob.visibleWhen.param] ?? 0) === knob.visibleWhen.choice;
  });
}
