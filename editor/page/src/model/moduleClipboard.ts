// The clipboard documents of the voice editor: a whole module, an envelope
// or a frequency. Copy writes the current values; paste checks the text
// and gives the values to write, or null when the text is refused.
import { CommonK, OpK, Param } from './voiceParams';

export type ModuleKind =
  | 'op' | 'algorithm' | 'lfo' | 'mod-wheel' | 'foot-control' | 'breath-control' | 'portamento' | 'function';

const common = (id: string) => Param.common(CommonK[id]);

// The parameters of a module kind, in document order.
export function moduleParams(kind: ModuleKind, operator = 1): number[] {
  switch (kind) {
    case 'op':
      return Array.from({ length: 19 }, (_, k) => Param.operator(operator, k));
    case 'algorithm':
      return ['algorithm', 'feedback'].map(common);
    case 'lfo':
      return ['lfo_wave', 'lfo_speed', 'lfo_delay', 'lfo_sync', 'lfo_pitch_mod_depth', 'pitch_mod_sensitivity',
        'lfo_amp_mod_depth', 'amp_mod_sensitivity'].map(common);
    case 'mod-wheel':
      return ['mod_wheel_pitch', 'mod_wheel_amplitude'].map(common);
    case 'foot-control':
      return ['foot_pitch', 'foot_amplitude', 'foot_volume'].map(common);
    case 'breath-control':
      return ['breath_pitch', 'breath_amplitude', 'breath_pitch_bias', 'breath_eg_bias'].map(common);
    case 'portamento':
      return ['poly_mono', 'portamento_mode', 'portamento_time', 'portamento_foot_switch'].map(common);
    case 'function':
      return ['pitch_bend_range', 'transpose', 'sustain', 'reverb_rate', 'chorus'].map(common);
  }
}

export function moduleDocument(kind: ModuleKind, params: number[], values: Record<number, number>): string {
  return JSON.stringify(
    { format: 'tarnwick-module', version: 1, kind, params: params.map((id) => ({ id, value: values[id] ?? 0 })) },
    null, 2,
  );
}

const clamp01 = (n: number) => Math.min(1, Math.max(0, n));

function parseJson(text: string): Record<string, unknown> | null {
  try {
    const doc = JSON.parse(text);
    return doc && typeof doc === 'object' && !Array.isArray(doc) ? doc : null;
  } catch {
    return null;
  }
}

export interface ModuleDocument {
  kind: string;
  params: Array<{ id: number; value: number }>;
}

export function parseModuleDocument(text: string): ModuleDocument | null {
  const doc = parseJson(text);
  if (!doc || doc.format !== 'tarnwick-module') return null;
  if (typeof doc.kind !== 'string' || doc.kind === '' || !Array.isArray(doc.params) || doc.params.length === 0) return null;
  const params: Array<{ id: number; value: number }> = [];
  for (const p of doc.params as unknown[]) {
    if (!p || typeof p !== 'object' || Array.isArray(p)) return null;
    const { id, value } = p as { id: unknown; value: unknown };
    if (typeof id !== 'number' || !Number.isFinite(id)) return null;
    params.push({ id: Math.round(id), value: typeof value === 'number' && Number.isFinite(value) ? clamp01(value) : 0 });
  }
  return { kind: doc.kind, params };
}

// Values to write into a module from a pasted document, by position: the
// same parameter takes the value as it is; a different one with a schema
// record on both sides goes through the real value. null: refused.
export function modulePasteValues(
  doc: ModuleDocument, kind: ModuleKind, targets: number[],
  convert: (fromId: number, toId: number, n: number) => number | null,
): Array<[number, number]> | null {
  if (doc.kind !== kind || doc.params.length !== targets.length) return null;
  return targets.map((to, i) => {
    const { id, value } = doc.params[i];
    if (id === to) return [to, value];
    const converted = convert(id, to, value);
    return [to, converted ?? value];
  });
}

// Envelope and frequency documents carry values in their own ranges.
export const EG_FIELDS = [
  ['attackRate', OpK.attack_rate, 0, 31],
  ['decay1Rate', OpK.decay1_rate, 0, 31],
  ['decay1Level', OpK.decay1_level, 0, 15],
  ['decay2Rate', OpK.decay2_rate, 0, 31],
  ['releaseRate', OpK.release_rate, 1, 15],
] as const;

export const FREQ_FIELDS = [
  ['fixed', OpK.fixed_frequency, 0, 1],
  ['fixedRange', OpK.fixed_frequency_range, 0, 7],
  ['coarse', OpK.frequency, 0, 63],
  ['fine', OpK.frequency_fine, 0, 15],
] as const;

type Fields = typeof EG_FIELDS | typeof FREQ_FIELDS;

export function valuesDocument(format: 'tarnwick-eg' | 'tarnwick-freq', fields: Fields, real: (k: number) => number): string {
  const values: Record<string, number> = {};
  for (const [key, k] of fields) values[key] = Math.round(real(k));
  return JSON.stringify({ format, version: 1, values }, null, 2);
}

// Operator parameter k and its normalised value for each field; null when
// the text is refused.
export function parseValuesDocument(
  text: string, format: 'tarnwick-eg' | 'tarnwick-freq', fields: Fields,
): Array<[number, number]> | null {
  const doc = parseJson(text);
  if (!doc || doc.format !== format) return null;
  const values = doc.values as Record<string, unknown> | undefined;
  if (!values || typeof values !== 'object' || Array.isArray(values)) return null;
  if (!Object.values(values).every((v) => typeof v === 'number' && Number.isFinite(v))) return null;
  const out: Array<[number, number]> = [];
  for (const [key, k, min, max] of fields) {
    const v = values[key];
    if (typeof v !== 'number') return null;
    const real = Math.min(max, Math.max(min, Math.round(v)));
    out.push([k, (real - min) / (max - min)]);
  }
  return out;
}
