// The control values the plug-in sends on every idle tick, by control tag.
import { createStore } from 'zustand/vanilla';

export interface MeterState {
  levels: Record<number, number>;
}

export const meterStore = createStore<MeterState>(() => ({ levels: {} }));

export function updateMeter(tag: number, value: number): void {
  if (!Number.isInteger(tag) || !Number.isFinite(value)) return;
  meterStore.setState((s) => ({ levels: { ...s.levels, [tag]: value } }));
}
