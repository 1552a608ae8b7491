// The control values the plug-in sends on every idle tick, by control tag.
// Most ticks repeat the last values (an idle editor sends six unchanged
// numbers fifty times a second), so a repeated value leaves the store as it
// is and wakes no subscriber.
import { createStore } from 'zustand/vanilla';

export interface MeterState {
  levels: Record<number, number>;
}

export const meterStore = createStore<MeterState>(() => ({ levels: {} }));

export function updateMeter(tag: number, value: number): void {
  if (!Number.isInteger(tag) || !Number.isFinite(value)) return;
  if (meterStore.getState().levels[tag] === value) return;
  meterStore.setState((s) => ({ levels: { ...s.levels, [tag]: value } }));
}
