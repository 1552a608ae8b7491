// React bindings of the page's stores: a component re-renders only when the
// slice it selects changes.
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
