// How the page converts between normalised values (what the parameter
// messages carry) and the values it shows, per parameter 0..159.
import { voiceParamRow, Param } from './voiceParams';

export type Curve = 'linear' | 'log' | 'cube' | 'square';

export interface ParamDisplay {
  steps?: number;
  labels?: readonly string[];
  unit?: string;
  decimals: number;
  signed?: boolean;
  wheelStep?: number;
  fineWheelStep?: number;
  displayOffset: number;
  curve?: Curve;
}

// What the page uses of a parameter's schema record (tag -1).
export interface ParamMeta {
  id: number;
  name: string;
  min: number;
  max: number;
  default: number;
}

const OFF_ON = ['Off', 'On'] as const;
const FALLBACK: ParamDisplay = { decimals: 2, displayOffset: 0 };

function buildDisplayTable(): Map<number, ParamDisplay> {
  const table = new Map<number, ParamDisplay>();
  for (let index = 0; index < 104; ++index) {
    const { row } = voiceParamRow(index)!;
    table.set(index, {
      decimals: 0,
      wheelStep: 1,
      fineWheelStep: 1,
      displayOffset: row.displayOffset,
      signed: row.min + row.displayOffset < 0,
      labels: row.labels,
      steps: row.labels?.length,
    });
  }
  table.set(Param.masterVolume, { unit: 'dB', decimals: 1, wheelStep: 1, fineWheelStep: 0.1, displayOffset: 0 });
  table.set(Param.masterTune, { decimals: 0, signed: true, wheelStep: 1, fineWheelStep: 1, displayOffset: 0 });
  table.set(Param.patchVolume, {
    unit: 'dB', decimals: 1, signed: true, wheelStep: 1, fineWheelStep: 0.1, displayOffset: 0,
  });
  const offOn: ParamDisplay = { steps: 2, labels: OFF_ON, decimals: 0, displayOffset: 0 };
  table.set(Param.chainLock, offOn);
  table.set(Param.outputStage, offOn);
  for (let s = 0; s < 5; ++s) {
    table.set(Param.slotBypass(s), offOn);
    table.set(Param.slotType(s), { steps: 16, decimals: 0, displayOffset: 0 });
  }
  table.set(Param.polyphony, { steps: 4, labels: ['8', '16', '24', '32'], decimals: 0, displayOffset: 0 });
  return table;
}

const DISPLAY_TABLE = buildDisplayTable();

export function paramDisplay(index: number): ParamDisplay {
  return DISPLAY_TABLE.get(index) ?? FALLBACK;
}

export function hasDisplayEntry(index: number): boolean {
  return DISPLAY_TABLE.has(index);
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function clamp01(n: number): number {
  return Number.isFinite(n) ? clamp(n, 0, 1) : 0;
}

export interface Range {
  min: number;
  max: number;
}

export function normalizedToReal(n: number, range: Range, display: ParamDisplay = FALLBACK): number {
  const x = clamp01(n);
  const { min, max } = range;
  const q = display.steps ?? 0;
  if (q > 1) return min + Math.round(x * (q - 1));
  return curveToReal(x, min, max, display.curve);
}

export function curveToReal(x: number, min: number, max: number, curve: Curve | undefined): number {
  const r = max - min;
  switch (curve) {
    case 'log':
      if (min > 0 && max > min) return min * Math.pow(max / min, x);
      return min + r * x;
    case 'cube':
      return min + r * x * x * x;
    case 'square':
      return min + r * x * x;
    default:
      return min + r * x;
  }
}

export function realToNormalized(real: number, range: Range, display: ParamDisplay = FALLBACK): number {
  const { min, max } = range;
  const r = max - min;
  if (!(r > 0) || !Number.isFinite(real)) return 0;
  const q = display.steps ?? 0;
  if (q > 1) return clamp(Math.round(real - min), 0, q - 1) / (q - 1);
  return curveToNormalized(real, min, max, display.curve);
}

export function curveToNormalized(real: number, min: number, max: number, curve: Curve | undefined): number {
  const linear = clamp((real - min) / (max - min), 0, 1);
  switch (curve) {
    case 'log':
      if (min > 0 && max > min && real > 0) return clamp(Math.log(real / min) / Math.log(max / min), 0, 1);
      return linear;
    case 'cube':
      return Math.cbrt(linear);
    case 'square':
      return Math.sqrt(linear);
    default:
      return linear;
  }
}

export function formatNumber(value: number, decimals: number): string {
  const text = value.toFixed(decimals);
  return /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
}

export interface Readout {
  value: string;
  unit: string;
}

// The readout under a control: a label, or the real value (the plug-in's
// when it sent one) with the display offset, decimals, sign and unit.
export function paramReadout(index: number, n: number, real: number | undefined, meta: Range | undefined): Readout {
  const display = paramDisplay(index);
  if (display.labels && display.labels.length > 0) {
    const count = display.labels.length;
    return { value: display.labels[clamp(Math.round(clamp01(n) * (count - 1)), 0, count - 1)], unit: '' };
  }
  const base = real ?? (meta ? normalizedToReal(n, meta, display) : clamp01(n));
  return formatReadout(base + display.displayOffset, display.decimals, display.unit ?? '', !!display.signed);
}

export function formatReadout(value: number, decimals: number, unit: string, signed: boolean): Readout {
  if (unit === 'Hz' && value >= 1000) {
    return { value: formatNumber(value / 1000, decimals > 0 ? decimals : 1) + 'k', unit: 'Hz' };
  }
  let text = formatNumber(value, Math.abs(value) >= 10000 ? 0 : decimals);
  if (signed && Number(text) > 0) text = '+' + text;
  return { value: text, unit };
}

// Number typed into a value entry: a number, optionally followed by k or K
// (thousands); null when empty or not a finite number.
export function parseEntryNumber(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const thousands = /[kK]$/.test(trimmed);
  const body = thousands ? trimmed.slice(0, -1).trim() : trimmed;
  if (body === '' || !/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(body)) return null;
  const value = Number(body) * (thousands ? 1000 : 1);
  return Number.isFinite(value) ? value : null;
}

// The hint under a value entry: "min..max" with the display offset, "+"
// before max when the range spans zero, and the unit.
export function rangeHint(min: number, max: number, unit: string): string {
  const show = (v: number) => (Number.isInteger(v) ? String(v) : String(Math.round(v * 100) / 100));
  const plus = min < 0 && max > 0 ? '+' : '';
  return `${show(min)}..${plus}${show(max)}${unit ? ' ' + unit : ''}`;
}

// Amount of one wheel notch as a normalised value.
export function wheelAmount(index: number, range: Range | undefined, fine: boolean): number {
  const display = paramDisplay(index);
  const step = fine ? display.fineWheelStep : display.wheelStep;
  if (step === undefined || !range || !(range.max - range.min > 0)) return fine ? 0.004 : 0.02;
  return step / (range.max - range.min);
}
