// Looks a text up by key in the current language and fills its "{name}"
// placeholders; a placeholder without a value stays as written.
import { TEXTS, type TextKey } from './texts';
import type { Lang } from '../stores/uiPrefsStore';

export type TextValues = Record<string, string | number>;

export function fillPlaceholders(text: string, values?: TextValues): string {
  if (!values) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

export function lookupText(lang: Lang, key: TextKey, values?: TextValues): string {
  const entry = TEXTS[key];
  return fillPlaceholders(entry ? entry[lang] : key, values);
}
