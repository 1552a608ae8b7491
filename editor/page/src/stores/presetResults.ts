// What the page does with the outcome of a preset action (tag 203).
import { paramActions } from './paramStore';
import { patchActions } from './patchStore';
import { showDialog } from './dialogStore';
import { uiPrefsStore } from './uiPrefsStore';
import { lookupText } from '../i18n/lookup';
import { showTableResult } from './performanceResults';
import { handleTransferResult } from './sysexResults';
import { settleClipboardWrite } from '../bridge/hostBridge';

// Operations whose results the Performance, table and transfer panels
// handle; here they only end the loading state.
const PANEL_OPERATIONS = new Set([
  'editPerformancePart', 'editPerformanceCommon', 'setPerformanceSolo', 'loadPartVoice', 'capturePartVoice',
  'savePartVoice', 'initPerformanceTable', 'loadTableFile', 'saveTableFile', 'dumpTableToHardware',
  'importSysExFile', 'importFromHardware', 'importFromHardwareComplete', 'requestHardwareDump', 'exportSysExFile',
  'dumpVoiceToHardware', 'dumpSysExFileToHardware', 'sendPerformanceToHardware', 'exportVoiceBankFile',
]);

// The plug-in answers the manual button only when it could not open the
// PDF: none was found (the folders it looked in), or nothing could show it.
function showManualFailure(result: Record<string, unknown>): void {
  const lang = uiPrefsStore.getState().lang;
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  const searched = Array.isArray(result.searched) ? result.searched.filter((f): f is string => typeof f === 'string') : null;
  const [title, content] = searched !== null
    ? [lookupText(lang, 'manualPdfMissingTitle'),
      [lookupText(lang, 'manualPdfMissingBody', { file: text(result.file) }), ...searched].join('\n')]
    : [lookupText(lang, 'manualPdfOpenFailedTitle'), lookupText(lang, 'manualPdfOpenFailedBody', { path: text(result.path) })];
  void showDialog({ title, content, primaryButton: { text: lookupText(lang, 'dialogOk') } });
}

// The plug-in's own files (preferences, window size, MIDI map ...) that it
// could not use: each is kept, set aside beside itself before a new one is
// written, in the plug-in's words.
function showFilesSetAside(result: Record<string, unknown>): void {
  const lang = uiPrefsStore.getState().lang;
  const files = Array.isArray(result.files) ? result.files.filter((f): f is string => typeof f === 'string') : [];
  void showDialog({
    title: lookupText(lang, 'filesSetAsideTitle'),
    content: [lookupText(lang, 'filesSetAsideBody'), ...files].join('\n\n'),
    primaryButton: { text: lookupText(lang, 'dialogOk') },
  });
}

export function handlePresetActionResult(result: Record<string, unknown>): void {
  const status = result.status;
  const operation = typeof result.operation === 'string' ? result.operation : '';
  // The copy buttons show their own outcome.
  if (operation === 'clipboardWrite') {
    settleClipboardWrite(status === 'ok');
    return;
  }
  if (operation === 'openManualPdf') {
    showManualFailure(result);
    return;
  }
  if (operation === 'filesSetAside') {
    showFilesSetAside(result);
    return;
  }
  if (handleTransferResult(result)) {
    patchActions.setLoadingPreset(false);
    return;
  }
  if (status === 'cancelled' || status === 'rejected') {
    patchActions.setLoadingPreset(false);
    return;
  }
  if (status === 'error') {
    patchActions.setLoadingPreset(false);
    const lang = uiPrefsStore.getState().lang;
    const message = typeof result.message === 'string' && result.message !== ''
      ? result.message
      : lookupText(lang, 'presetErrorFallback');
    void showDialog({
      title: lookupText(lang, 'presetErrorTitle'), content: message, primaryButton: { text: lookupText(lang, 'dialogOk') },
    });
    return;
  }
  const values = result.values;
  if (values && typeof values === 'object' && !Array.isArray(values)) {
    const entries: Record<number, number> = {};
    for (const [key, value] of Object.entries(values as Record<string, unknown>)) {
      if (/^\d+$/.test(key) && typeof value === 'number' && Number.isFinite(value)) entries[Number(key)] = value;
    }
    if (Object.keys(entries).length > 0) paramActions.setManyFromHost(entries);
  }
  if (PANEL_OPERATIONS.has(operation)) {
    patchActions.setLoadingPreset(false);
    showTableResult(result);
    return;
  }
  const fileRef = result.fileRef;
  if (fileRef && typeof fileRef === 'object') {
    if (operation === 'saveVoice') patchActions.markPatchSaved(fileRef);
    else if (operation === 'loadVoice' || operation === 'editPartVoiceInSingle') patchActions.markPatchLoaded(fileRef);
  }
  patchActions.setLoadingPreset(false);
}
