// Every value the page shows or edits for parameters 0..159.
import { createStore } from 'zustand/vanilla';
import { hostBridge } from '../bridge/hostBridge';
import { clamp01, normalizedToReal, paramDisplay, realToNormalized, type ParamMeta } from '../model/paramDisplay';

export interface ParamState {
  metas: Record<number, ParamMeta>;
  values: Record<number, number>;
  realValues: Record<number, number>;
  isInitialized: boolean;
  lastChangeSource: string;
}

const initialState: ParamState = {
  metas: {},
  values: {},
  realValues: {},
  isInitialized: false,
  lastChangeSource: 'user',
};

export const paramStore = createStore<ParamState>(() => ({ ...initialState }));

function toReal(meta: ParamMeta, index: number, n: number): number {
  return normalizedToReal(n, meta, paramDisplay(index));
}

export function toNormalized(meta: ParamMeta, index: number, real: number): number {
  return realToNormalized(real, meta, paramDisplay(index));
}

function isSchemaRecord(value: unknown): value is ParamMeta {
  const r = value as ParamMeta;
  return !!r && typeof r === 'object' && Number.isInteger(r.id) && Number.isFinite(r.min) &&
    Number.isFinite(r.max) && Number.isFinite(r.default);
}

export const paramActions = {
  registerParams(records: unknown[]): void {
    const metas: Record<number, ParamMeta> = {};
    const values: Record<number, number> = {};
    const realValues: Record<number, number> = {};
    for (const record of records) {
      if (!isSchemaRecord(record)) continue;
      const meta: ParamMeta = {
        id: record.id, name: String(record.name ?? ''), min: record.min, max: record.max, default: record.default,
      };
      metas[meta.id] = meta;
      values[meta.id] = toNormalized(meta, meta.id, meta.default);
      realValues[meta.id] = meta.default;
    }
    paramStore.setState({ metas, values, realValues, isInitialized: true, lastChangeSource: 'host' });
  },

  setFromHost(index: number, normalized: number): void {
    paramActions.setManyFromHost({ [index]: normalized });
  },

  setManyFromHost(entries: Record<number, number>): void {
    const { metas, values, realValues } = paramStore.getState();
    const nextValues = { ...values };
    const nextReal = { ...realValues };
    for (const [key, raw] of Object.entries(entries)) {
      const index = Number(key);
      if (!Number.isInteger(index) || !Number.isFinite(raw)) continue;
      const n = clamp01(raw);
      nextValues[index] = n;
      const meta = metas[index];
      if (meta) nextReal[index] = toReal(meta, index, n);
    }
    paramStore.setState({ values: nextValues, realValues: nextReal, lastChangeSource: 'host' });
  },

  setRealValueFromHost(index: number, real: number): void {
    paramActions.setManyRealValuesFromHost({ [index]: real });
  },

  setManyRealValuesFromHost(entries: Record<number, number>): void {
    const nextReal = { ...paramStore.getState().realValues };
    for (const [key, real] of Object.entries(entries)) {
      if (Number.isFinite(real)) nextReal[Number(key)] = real;
    }
    paramStore.setState({ realValues: nextReal });
  },

  setFromUI(index: number, normalized: number, source = 'user'): void {
    const n = clamp01(normalized);
    const { metas, values, realValues } = paramStore.getState();
    const meta = metas[index];
    paramStore.setState({
      values: { ...values, [index]: n },
      realValues: meta ? { ...realValues, [index]: toReal(meta, index, n) } : realValues,
      lastChangeSource: source,
    });
    hostBridge.setParamValue(index, n);
  },

  setFromUIRaw(index: number, normalized: number, source = 'user'): void {
    paramActions.setFromUI(index, normalized, source);
  },

  beginGesture(index: number): void {
    hostBridge.beginParamChange(index);
  },

  endGesture(index: number): void {
    hostBridge.endParamChange(index);
  },

  // One complete edit outside a continuous drag: begin, value, end.
  commit(index: number, normalized: number, source = 'user'): void {
    paramActions.beginGesture(index);
    paramActions.setFromUI(index, normalized, source);
    paramActions.endGesture(index);
  },

  // The schema default of a parameter, normalised (null before the schema).
  defaultNormalized(index: number): number | null {
    const meta = paramStore.getState().metas[index];
    return meta ? toNormalized(meta, index, meta.default) : null;
  },

  reset(): void {
    paramStore.setState({ ...initialState });
  },
};

export function getValue(index: number): number {
  return paramStore.getState().values[index] ?? 0;
}
