// The player's page preferences; the plug-in keeps them in its preferences
// file and sends them back after every load.
import { createStore } from 'zustand/vanilla';
import { hasHostBridge, hostBridge } from '../bridge/hostBridge';

export type Lang = 'en' | 'ja';
export type KnobMode = 'jump' | 'pickup' | 'scaling';

export interface UiPrefsState {
  lang: Lang;
  knobMode: KnobMode;
  performanceHardwareOpen: boolean;
  presetMenuPinned: boolean;
}

export const LOCAL_STORAGE_KEY = 'tarnwick.ui-prefs.dev';

export function validKnobMode(value: unknown): KnobMode {
  return value === 'jump' || value === 'pickup' || value === 'scaling' ? value : 'scaling';
}

function browserLang(): Lang {
  const langs = typeof navigator !== 'undefined' ? (navigator.languages ?? [navigator.language]) : [];
  return langs.some((l) => typeof l === 'string' && l.toLowerCase().startsWith('ja')) ? 'ja' : 'en';
}

export function defaultPrefs(): UiPrefsState {
  const prefs: UiPrefsState = {
    lang: browserLang(), knobMode: 'scaling', performanceHardwareOpen: false, presetMenuPinned: false,
  };
  if (hasHostBridge()) return prefs;
  try {
    const stored = JSON.parse(globalThis.localStorage?.getItem(LOCAL_STORAGE_KEY) ?? 'null');
    if (stored && (stored.lang === 'en' || stored.lang === 'ja')) {
      return {
        lang: stored.lang,
        knobMode: validKnobMode(stored.knobMode),
        performanceHardwareOpen: stored.performanceHardwareOpen === true,
        presetMenuPinned: stored.presetMenuPinned === true,
      };
    }
  } catch {
    // No storage or nothing valid in it: the defaults stand.
  }
  return prefs;
}

export const uiPrefsStore = createStore<UiPrefsState>(() => defaultPrefs());

function persist(): void {
  const { lang, knobMode, performanceHardwareOpen, presetMenuPinned } = uiPrefsStore.getState();
  const prefs = { lang, knobMode, performanceHardwareOpen, presetMenuPinned };
  if (hasHostBridge()) {
    hostBridge.sendUIPrefs(prefs);
    return;
  }
  try {
    globalThis.localStorage?.setItem(LOCAL_STORAGE_KEY, JSON.stringify(prefs));
  } catch {
    // A browser without storage keeps the choice for this page only.
  }
}

function change(patch: Partial<UiPrefsState>): void {
  const state = uiPrefsStore.getState();
  const differs = (Object.keys(patch) as (keyof UiPrefsState)[]).some((k) => state[k] !== patch[k]);
  if (!differs) return;
  uiPrefsStore.setState(patch);
  persist();
}

export const uiPrefsActions = {
  setLang(lang: Lang): void {
    change({ lang });
  },
  setKnobMode(mode: string): void {
    change({ knobMode: validKnobMode(mode) });
  },
  setPerformanceHardwareOpen(open: boolean): void {
    change({ performanceHardwareOpen: open });
  },
  setPresetMenuPinned(pinned: boolean): void {
    change({ presetMenuPinned: pinned });
  },
  // The stored preferences from the plug-in (tag 205): applied, never echoed.
  hydrateFromHost(text: string): void {
    let doc: Record<string, unknown>;
    try {
      doc = JSON.parse(text);
    } catch {
      console.error('[uiPrefsStore] failed to parse host prefs JSON');
      return;
    }
    if (!doc || typeof doc !== 'object' || Array.isArray(doc)) {
      console.error('[uiPrefsStore] failed to parse host prefs JSON');
      return;
    }
    const state = uiPrefsStore.getState();
    const patch: Partial<UiPrefsState> = {};
    if ((doc.lang === 'en' || doc.lang === 'ja') && doc.lang !== state.lang) patch.lang = doc.lang;
    if ('knobMode' in doc) {
      const mode = validKnobMode(doc.knobMode);
      if (mode !== state.knobMode) patch.knobMode = mode;
    }
    if (typeof doc.performanceHardwareOpen === 'boolean' && doc.performanceHardwareOpen !== state.performanceHardwareOpen) {
      patch.performanceHardwareOpen = doc.performanceHardwareOpen;
    }
    if (typeof doc.presetMenuPinned === 'boolean' && doc.presetMenuPinned !== state.presetMenuPinned) {
      patch.presetMenuPinned = doc.presetMenuPinned;
    }
    if (Object.keys(patch).length > 0) uiPrefsStore.setState(patch);
  },
};
