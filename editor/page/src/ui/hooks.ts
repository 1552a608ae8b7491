// React bindings of the page's stores: a component re-renders only when the
// slice it selects changes.
import { useState } from 'react';
import { useStore } from 'zustand';
import { paramStore, type ParamState } from '../stores/paramStore';
import { viewportStore, type ViewportState } from '../stores/viewportStore';
import { meterStore, type MeterState } from '../stores/meterStore';
import { uiPrefsStore } from '../stores/uiPrefsStore';
import { lookupText, type TextValues } from '../i18n/lookup';
import type { TextKey } from '../i18n/texts';

export const useParams = <T>(select: (s: ParamState) => T): T => useStore(paramStore, select);
export const useViewport = <T>(select: (s: ViewportState) => T): T => useStore(viewportStore, select);
export const useMeters = <T>(select: (s: MeterState) => T): T => useStore(meterStore, select);

export function useParamValue(index: number): number | undefined {
  return useStore(paramStore, (s) => s.values[index]);
}

export function useText(): (key: TextKey, values?: TextValues) => string {
  const lang = useStore(uiPrefsStore, (s) => s.lang);
  return (key, values) => lookupText(lang, key, values);
}

// True from the first time `open` is: a popover that was never opened is
// not built at all (the page has one under every label and value), and one
// that has been open stays built, so that its closing transition runs.
export function useOpenedOnce(open: boolean): boolean {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened || open;
}
