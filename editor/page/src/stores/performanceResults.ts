// The dialogs of table results: a saved table file and a table sent to the
// TX81Z (with what the send did to the unit's memory protection). Other
// table and Performance edit results need none.
import { showDialog } from './dialogStore';
import { memoryProtectNote } from './memoryProtectNote';
import { uiPrefsStore } from './uiPrefsStore';
import { lookupText } from '../i18n/lookup';
import type { TextKey } from '../i18n/texts';

const TABLE_NAMES: Record<string, TextKey> = {
  octave: 'perfTableNameOctave', full: 'perfTableNameFull', chord: 'perfTableNameChord', program: 'perfTableNameProgram',
};

const text = (v: unknown) => (typeof v === 'string' ? v : '');

// True when the result was shown here.
export function showTableResult(result: Record<string, unknown>): boolean {
  if (result.status !== 'ok') return false;
  const lang = uiPrefsStore.getState().lang;
  const t = (key: TextKey, values?: Record<string, string | number>) => lookupText(lang, key, values);
  const nameKey = TABLE_NAMES[text(result.table)];
  const table = nameKey ? t(nameKey) : text(result.table);
  const ok = { text: t('dialogOk') };
  if (result.operation === 'saveTableFile') {
    void showDialog({ title: t('perfTableSavedTitle'), content: t('perfTableSavedBody', { table, path: text(result.filePath) }), primaryButton: ok });
    return true;
  }
  if (result.operation === 'dumpTableToHardware') {
    const target = result.transport === 'port' ? text(result.portName) : t('perfTableDoneHost');
    const lines = [t('perfTableDoneBody', { table, target }), t('perfTableSendNote')];
    const protectNote = memoryProtectNote(result);
    if (protectNote) lines.push(t(protectNote));
    if (result.checked === false) lines.push(t('txSendNotCheckedNote'));
    void showDialog({ title: t('perfTableDoneTitle'), content: lines.join('\n'), primaryButton: ok });
    return true;
  }
  return false;
}
