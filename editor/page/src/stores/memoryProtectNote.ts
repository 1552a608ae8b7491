// What a write to the TX81Z did to its memory protection, as a transfer's
// result tells it: switched off to write (and on again after, when the
// result says so, or left off when its setting was not known), or nothing
// to say.
import type { TextKey } from '../i18n/texts';

export function memoryProtectNote(result: Record<string, unknown>): TextKey | null {
  if (result.memoryProtectOff !== true) return null;
  if (result.memoryProtectRestored === true) return 'perfSendMemoryProtectRestoredNote';
  return result.memoryProtectUnknown === true ? 'perfSendMemoryProtectUnknownNote' : 'perfSendMemoryProtectNote';
}
