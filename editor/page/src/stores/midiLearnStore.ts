// MIDI learn: the state the plug-in reports (tags 219 and 220) and the
// requests the learn mode sends (tag 218). The plug-in's documents are
// authoritative; the page's own changes only show until the next one.
import { createStore } from 'zustand/vanilla';
import { hostBridge } from '../bridge/hostBridge';

export interface MidiLearnResult {
  op: 'save' | 'load' | 'setDefault';
  status: 'ok' | 'error' | 'cancel';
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

const isObject = (value: unknown): value is Record<string, unknown> =>
  !!value && typeof value === 'object' && !Array.isArray(value);

// A state document: "active" a boolean, "selectedParamIdx" null or a
// number, "assignments" an object of numbers; anything else is refused as a
// whole. Kept: whole-number targets with a controller 0..127.
export function applyMidiLearnState(doc: unknown): boolean {
  if (!isObject(doc) || typeof doc.active !== 'boolean') return false;
  const selected = doc.selectedParamIdx;
  if (selected !== null && typeof selected !== 'number') return false;
  if (!isObject(doc.assignments)) return false;
  const entries = Object.entries(doc.assignments);
  if (entries.some(([, value]) => typeof value !== 'number')) return false;
  const assignments: Record<string, number> = {};
  for (const [key, value] of entries as Array<[string, number]>) {
    if (/^\d+$/.test(key) && Number.isInteger(value) && value >= 0 && value <= 127) assignments[key] = value;
  }
  midiLearnStore.setState({ active: doc.active, selectedParamIdx: selected, assignments });
  return true;
}

// A result of saving, loading or making the default map: stored, not shown.
export function keepMidiLearnResult(doc: unknown): boolean {
  if (!isObject(doc)) return false;
  const { op, status, message, filePath } = doc;
  if (op !== 'save' && op !== 'load' && op !== 'setDefault') return false;
  if (status !== 'ok' && status !== 'error' && status !== 'cancel') return false;
  if ((message !== undefined && typeof message !== 'string') || (filePath !== undefined && typeof filePath !== 'string')) return false;
  const result: MidiLearnResult = { op, status };
  if (message !== undefined) result.message = message;
  if (filePath !== undefined) result.filePath = filePath;
  midiLearnStore.setState({ lastResult: result });
  return true;
}

const send = (request: Record<string, unknown>) => hostBridge.sendMidiLearnRequest(request);

export const midiLearnActions = {
  open(): void {
    send({ op: 'setActive', active: true });
    midiLearnStore.setState({ active: true });
  },
  close(): void {
    send({ op: 'setActive', active: false });
    midiLearnStore.setState({ active: false, selectedParamIdx: null });
  },
  // Selecting the selected target again selects none.
  selectTarget(id: number | null): void {
    const next = id !== null && id === midiLearnStore.getState().selectedParamIdx ? null : id;
    send({ op: 'selectTarget', paramIdx: next });
    midiLearnStore.setState({ selectedParamIdx: next });
  },
  assignTarget(id: number, cc: number): void {
    const controller = Math.min(127, Math.max(0, Math.round(cc)));
    send({ op: 'assign', paramIdx: id, cc: controller });
    const assignments = { ...midiLearnStore.getState().assignments, [String(id)]: controller };
    midiLearnStore.setState({ assignments, selectedParamIdx: null });
  },
  clearTarget(id: number): void {
    send({ op: 'clearTarget', paramIdx: id });
  },
  clearAll(): void {
    send({ op: 'clearAll' });
  },
  save(): void {
    send({ op: 'save' });
  },
  load(): void {
    send({ op: 'load' });
  },
  setAsDefault(): void {
    send({ op: 'setDefault' });
  },
};
