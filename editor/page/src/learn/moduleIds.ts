// The names the page's learnable controls go by (module ids) and the MIDI
// learn target each one stands for (the plug-in's target ids).
import { COMMON_PARAMS, OPERATOR_PARAMS, Param, voiceParamRow } from '../model/voiceParams';

export const PRESET_PREV_TARGET = 10000;
export const PRESET_NEXT_TARGET = 10001;
export const FIRST_PART_FIELD_TARGET = 20000;
export const PART_FIELDS = ['pan', 'volume', 'mute', 'solo'] as const;
export type PartField = (typeof PART_FIELDS)[number];

const NAMED_PARAMS: ReadonlyArray<[string, number]> = [
  ['master-volume', Param.masterVolume],
  ['master-tune', Param.masterTune],
  ['patch-volume', Param.patchVolume],
  ['effect-chain-lock', Param.chainLock],
  ['output-stage', Param.outputStage],
  ['polyphony', Param.polyphony],
];

const dashed = (id: string) => id.replace(/_/g, '-');

// The module id of a parameter control, or undefined for a parameter that
// has none (the effect slots go by their place in the chain).
export function knownParamModuleId(paramIdx: number): string | undefined {
  const voice = voiceParamRow(paramIdx);
  if (voice) {
    return voice.operator > 0 ? `param:op${voice.operator}.${dashed(voice.row.id)}` : `param:voice.${dashed(voice.row.id)}`;
  }
  const named = NAMED_PARAMS.find(([, index]) => index === paramIdx);
  return named ? `param:${named[0]}` : undefined;
}

export function paramModuleId(paramIdx: number): string {
  const id = knownParamModuleId(paramIdx);
  if (id === undefined) throw new Error(`paramModuleId: paramIdx ${paramIdx} is not a known param`);
  return id;
}

export function assertSlotIdx(slotIdx: number): void {
  if (!Number.isInteger(slotIdx) || slotIdx < 0 || slotIdx > 4) {
    throw new Error(`assertSlotIdx: slotIdx ${slotIdx} out of range [0, 4]`);
  }
}

export function effectParamModuleId(slotIdx: number, displayPos: number): string {
  assertSlotIdx(slotIdx);
  if (!Number.isInteger(displayPos) || displayPos < 0 || displayPos > 7) {
    throw new Error(`effectParamModuleId: displayPos ${displayPos} out of range [0, 7]`);
  }
  return `effect:slot${slotIdx}:p${displayPos}`;
}

export function effectTypeModuleId(slotIdx: number): string {
  assertSlotIdx(slotIdx);
  return `effect:slot${slotIdx}:type`;
}

export function effectBypassModuleId(slotIdx: number): string {
  assertSlotIdx(slotIdx);
  return `effect:slot${slotIdx}:bypass`;
}

// part 0..7.
export function perfPartModuleId(part: number, field: PartField): string {
  if (!Number.isInteger(part) || part < 0 || part > 7) {
    throw new Error(`perfPartModuleId: part ${part} out of range [0, 7]`);
  }
  return `perf:part${part + 1}:${field}`;
}

const OPERATOR_IDS = new Map(OPERATOR_PARAMS.map((row, k) => [dashed(row.id), k]));
const COMMON_IDS = new Map(COMMON_PARAMS.map((row, k) => [dashed(row.id), k]));

// The learn target a module id stands for; null for sections and unknown ids.
export function learnTargetOf(moduleId: string): number | null {
  let m = /^param:op([1-4])\.([a-z0-9-]+)$/.exec(moduleId);
  if (m) {
    const k = OPERATOR_IDS.get(m[2]);
    return k === undefined ? null : Param.operator(Number(m[1]), k);
  }
  m = /^param:voice\.([a-z0-9-]+)$/.exec(moduleId);
  if (m) {
    const k = COMMON_IDS.get(m[1]);
    return k === undefined ? null : Param.common(k);
  }
  m = /^param:([a-z-]+)$/.exec(moduleId);
  if (m) return NAMED_PARAMS.find(([name]) => name === m![1])?.[1] ?? null;
  m = /^effect:slot([0-4]):(type|bypass|p([0-7]))$/.exec(moduleId);
  if (m) {
    const slot = Number(m[1]);
    if (m[2] === 'type') return Param.slotType(slot);
    if (m[2] === 'bypass') return Param.slotBypass(slot);
    return Param.slotValue(slot, Number(m[3]));
  }
  if (moduleId === 'action:preset-prev') return PRESET_PREV_TARGET;
  if (moduleId === 'action:preset-next') return PRESET_NEXT_TARGET;
  m = /^perf:part([1-8]):(pan|volume|mute|solo)$/.exec(moduleId);
  if (m) return FIRST_PART_FIELD_TARGET + (Number(m[1]) - 1) * 4 + PART_FIELDS.indexOf(m[2] as PartField);
  return null;
}

export type ModuleKind = 'param' | 'effect-param' | 'section';

export function moduleKindOf(moduleId: string): ModuleKind {
  if (moduleId.startsWith('effect:')) return 'effect-param';
  return learnTargetOf(moduleId) === null ? 'section' : 'param';
}
