// The plug-in's library and Performance state document (tag 204).
import { createStore } from 'zustand/vanilla';

export interface LibraryEntry {
  name: string;
  path: string;
  isBuiltin?: boolean;
  isExternal?: boolean;
}

export interface LibraryState {
  hasReceivedHostState: boolean;
  presetRoot: string;
  voices: LibraryEntry[];
  performances: LibraryEntry[];
  accessError: boolean;
  accessErrorDetail: string;
  performanceGeneration: string;
  performanceParts: unknown[];
  performanceCommon: unknown;
  performanceEditableParameters: unknown[];
  performanceActive: boolean;
  performanceName: string;
  performanceDormant: boolean;
  performanceDormantName: string;
  performancePath: string;
  performanceDirty: boolean;
  performanceMultiTimbral: boolean;
  performanceSolo: number;
  polyphony: number;
  performanceOverCapacity: boolean;
  hardwareVmemReceived: boolean;
  hardwarePmemReceived: boolean;
  hardwareBasicChannel: number;
  hardwareOutPort: string;
  hardwareInPort: string;
  hardwareMode: string;
  hardwareMasterTune: number | null;
}

export const BUILTIN_INIT_VOICE: LibraryEntry = { name: 'Init', path: 'builtin:init', isBuiltin: true };

export const libraryStore = createStore<LibraryState>(() => ({
  hasReceivedHostState: false,
  presetRoot: '',
  voices: [BUILTIN_INIT_VOICE],
  performances: [],
  accessError: false,
  accessErrorDetail: '',
  performanceGeneration: '0',
  performanceParts: [],
  performanceCommon: null,
  performanceEditableParameters: [],
  performanceActive: false,
  performanceName: '',
  performanceDormant: false,
  performanceDormantName: '',
  performancePath: '',
  performanceDirty: false,
  performanceMultiTimbral: true,
  performanceSolo: -1,
  polyphony: 16,
  performanceOverCapacity: false,
  hardwareVmemReceived: false,
  hardwarePmemReceived: false,
  hardwareBasicChannel: 16,
  hardwareOutPort: '',
  hardwareInPort: '',
  hardwareMode: 'unknown',
  hardwareMasterTune: null,
}));

function entries(list: unknown): LibraryEntry[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((e) => e && typeof e === 'object' && typeof e.name === 'string' && typeof e.path === 'string')
    .map((e) => ({ ...e }) as LibraryEntry);
}

const text = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

export function setLibraryFromHost(doc: Record<string, unknown>): void {
  const active = doc.performanceActive === true;
  const patch: Partial<LibraryState> = {
    hasReceivedHostState: true,
    performanceGeneration: doc.performanceGeneration === undefined ? '0' : String(doc.performanceGeneration),
    performanceActive: active,
    performanceParts: active && Array.isArray(doc.performanceParts) ? doc.performanceParts : [],
    performanceCommon: active ? (doc.performanceCommon ?? null) : null,
    performanceEditableParameters:
      active && Array.isArray(doc.performanceEditableParameters) ? doc.performanceEditableParameters : [],
    performanceName: text(doc.performanceName).trim(),
    performanceDormant: !active && doc.performanceDormant === true,
    performanceDormantName: text(doc.performanceDormantName).trim(),
    performancePath: text(doc.performancePath),
    performanceDirty: doc.performanceDirty === true,
    performanceMultiTimbral: doc.performanceMultiTimbral === undefined ? true : doc.performanceMultiTimbral === true,
    performanceSolo: active ? num(doc.performanceSolo, -1) : -1,
    polyphony: num(doc.polyphony, 8),
    performanceOverCapacity: active && doc.performanceOverCapacity === true,
    hardwareVmemReceived: doc.hardwareVmemReceived === true,
    hardwarePmemReceived: doc.hardwarePmemReceived === true,
    hardwareBasicChannel: num(doc.hardwareBasicChannel, 16),
    hardwareOutPort: text(doc.hardwareOutPort),
    hardwareInPort: text(doc.hardwareInPort),
    hardwareMode: text(doc.hardwareMode, 'unknown'),
    hardwareMasterTune: typeof doc.hardwareMasterTune === 'number' ? doc.hardwareMasterTune : null,
  };
  if ('voices' in doc) {
    patch.presetRoot = text(doc.presetRoot);
    patch.performances = entries(doc.performances);
    patch.accessError = doc.accessError === true;
    patch.accessErrorDetail = text(doc.accessErrorDetail);
    patch.voices = [...entries(doc.voices).filter((e) => e.path !== 'builtin:init'), BUILTIN_INIT_VOICE];
  }
  libraryStore.setState(patch);
}
