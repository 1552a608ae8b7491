// MIDI learn as the plug-in reports it (tags 219 and 220).
import { createStore } from 'zustand/vanilla';

export interface MidiLearnResult {
  op: string;
  status: string;
  message?: string;
  filePath?: string;
}

export interface MidiLearnStoreState {
  active: boolean;
  selectedParamIdx: number | null;
  assignments: Record<string, number>;
  lastResult: MidiLearnResult | null;
}

export const midiLearnStore = createStore<MidiLearnStoreState>(() => ({
  active: false, selectedParamIdx: null, assignments: {}, lastResult: null,
}));

// A state document: "active" a boolean, "selectedParamIdx" an integer or
// null, "assignments" an object of controller numbers. Anything else is refused.
export function applyMidiLearnState(doc: unknown): boolean {
  const d = doc as Record<string, unknown>;
  if (!d || typeof d !== 'object' || Array.isArray(d) || typeof d.active !== 'boolean') return false;
  const selected = d.selectedParamIdx ?? null;
  if (selected !== null && !Number.isInteger(selected)) return false;
  const assignments: Record<string, number> = {};
  if (d.assignments !== undefined) {
    if (!d.assignments || typeof d.assignments !== 'object' || Array.isArray(d.assignments)) return false;
    for (const [key, value] of Object.entries(d.assignments as Record<string, unknown>)) {
      if (!Number.isInteger(value)) return false;
      assignments[key] = value as number;
    }
  }
  midiLearnStore.setState({ active: d.active, selectedParamIdx: selected as number | null, assignments });
  return true;
}

export function keepMidiLearnResult(doc: unknown): boolean {
  const d = doc as Record<string, unknown>;
  if (!d || typeof d !== 'object' || typeof d.op !== 'string' || typeof d.status !== 'string') return false;
  const result: MidiLearnResult = { op: d.op, status: d.status };
  if (typeof d.message === 'string') result.message = d.message;
  if (typeof d.filePath === 'string') result.filePath = d.filePath;
  midiLearnStore.setState({ lastResult: result });
  return true;
}
