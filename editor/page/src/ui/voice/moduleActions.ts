// Copy and paste of a whole module through paramStore.
import { paramActions, paramStore, toNormalized } from '../../stores/paramStore';
import { normalizedToReal, paramDisplay } from '../../model/paramDisplay';
import {
  moduleDocument, modulePasteValues, parseModuleDocument, parseValuesDocument, valuesDocument,
  EG_FIELDS, FREQ_FIELDS, type ModuleKind,
} from '../../model/moduleClipboard';
import { Param } from '../../model/voiceParams';

export function copyModule(kind: ModuleKind, params: number[]): string {
  return moduleDocument(kind, params, paramStore.getState().values);
}

function convertThroughReal(fromId: number, toId: number, n: number): number | null {
  const { metas } = paramStore.getState();
  const from = metas[fromId];
  const to = metas[toId];
  if (!from || !to) return null;
  return toNormalized(to, toId, normalizedToReal(n, from, paramDisplay(fromId)));
}

export function pasteModule(text: string, kind: ModuleKind, params: number[]): boolean {
  const doc = parseModuleDocument(text);
  const writes = doc && modulePasteValues(doc, kind, params, convertThroughReal);
  if (!writes) return false;
  for (const [index, value] of writes) paramActions.commit(index, value);
  return true;
}

function realOf(index: number): number {
  const s = paramStore.getState();
  const meta = s.metas[index];
  if (s.realValues[index] !== undefined) return s.realValues[index];
  return meta ? normalizedToReal(s.values[index] ?? 0, meta, paramDisplay(index)) : 0;
}

export function copyEnvelope(op: number): string {
  return valuesDocument('tarnwick-eg', EG_FIELDS, (k) => realOf(Param.operator(op, k)));
}

export function copyFrequency(op: number): string {
  return valuesDocument('tarnwick-freq', FREQ_FIELDS, (k) => realOf(Param.operator(op, k)));
}

export function pasteValues(text: string, op: number, which: 'eg' | 'freq'): boolean {
  const writes = which === 'eg'
    ? parseValuesDocument(text, 'tarnwick-eg', EG_FIELDS)
    : parseValuesDocument(text, 'tarnwick-freq', FREQ_FIELDS);
  if (!writes) return false;
  for (const [k, value] of writes) paramActions.commit(Param.operator(op, k), value);
  return true;
}
