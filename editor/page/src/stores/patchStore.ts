// The page's record of the loaded voice. The plug-in keeps it as the bank
// state (tag 200) and gives it back after a reload (tag 201).
import { createStore } from 'zustand/vanilla';
import { hostBridge } from '../bridge/hostBridge';
import { paramStore } from './paramStore';

export interface FileRef {
  name: string;
  path: string;
}

export interface PatchState {
  patch: FileRef;
  loadedPatchParams: Record<string, number>;
  isLoadingPreset: boolean;
}

// The parameters whose snapshot tells whether the voice has changed: the
// voice, the patch volume and the effect slots.
export const SNAPSHOT_SET: readonly number[] = [
  ...Array.from({ length: 104 }, (_, i) => i),
  106,
  ...Array.from({ length: 45 }, (_, i) => 107 + i),
];

export const patchStore = createStore<PatchState>(() => ({
  patch: { name: 'Init', path: '' },
  loadedPatchParams: {},
  isLoadingPreset: false,
}));

function snapshotOfCurrentValues(): Record<string, number> {
  const { values } = paramStore.getState();
  const snapshot: Record<string, number> = {};
  for (const index of SNAPSHOT_SET) {
    if (values[index] !== undefined) snapshot[String(index)] = values[index];
  }
  return snapshot;
}

function fileRef(ref: unknown): FileRef {
  const r = (ref ?? {}) as Record<string, unknown>;
  return { name: typeof r.name === 'string' ? r.name : '', path: typeof r.path === 'string' ? r.path : '' };
}

let restoring = false;

export const patchActions = {
  setLoadingPreset(loading: boolean): void {
    patchStore.setState({ isLoadingPreset: loading });
  },
  markPatchSaved(ref: unknown): void {
    patchStore.setState({ patch: fileRef(ref), loadedPatchParams: snapshotOfCurrentValues() });
  },
  markPatchLoaded(ref: unknown): void {
    patchStore.setState({ patch: fileRef(ref), loadedPatchParams: snapshotOfCurrentValues() });
  },
  // The schema has arrived: without a snapshot yet, the current values become it.
  snapshotIfEmpty(): void {
    if (Object.keys(patchStore.getState().loadedPatchParams).length === 0) {
      patchStore.setState({ loadedPatchParams: snapshotOfCurrentValues() });
    }
  },
  // Tag 201: replaces the record without sending it back.
  restoreFromHost(doc: Record<string, unknown>): void {
    const params = doc.loadedPatchParams;
    const loaded: Record<string, number> = {};
    if (params && typeof params === 'object' && !Array.isArray(params)) {
      for (const [key, value] of Object.entries(params as Record<string, unknown>)) {
        if (typeof value === 'number' && Number.isFinite(value)) loaded[key] = value;
      }
    }
    restoring = true;
    try {
      patchStore.setState({ patch: fileRef(doc.patch), loadedPatchParams: loaded });
    } finally {
      restoring = false;
    }
  },
};

// Every change of the record goes to the plug-in, except a restore from it.
export function subscribeBankStateEcho(): () => void {
  return patchStore.subscribe((state, previous) => {
    if (restoring) return;
    if (state.patch === previous.patch && state.loadedPatchParams === previous.loadedPatchParams) return;
    hostBridge.sendBankState(JSON.stringify({ patch: state.patch, loadedPatchParams: state.loadedPatchParams }));
  });
}
