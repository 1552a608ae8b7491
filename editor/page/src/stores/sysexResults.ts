// The transfer dialogs: a waiting dialog while the plug-in talks to the
// TX81Z, and the dialog each transfer result opens. A waiting dialog the
// page closes itself (because the transfer ended) never cancels anything;
// a Performance read the player closes is cancelled.
import { createStore } from 'zustand/vanilla';
import { dialogStore, handleClose, showDialog, type DialogOptions } from './dialogStore';
import { uiPrefsStore } from './uiPrefsStore';
import { hostBridge } from '../bridge/hostBridge';
import { lookupText, type TextValues } from '../i18n/lookup';
import type { TextKey } from '../i18n/texts';
import { memoryProtectNote } from './memoryProtectNote';
import { pmemSlotName, slotRange } from '../model/performanceSend';

export interface BankBuilderState {
  open: boolean;
  building: boolean;
}

export const bankBuilderStore = createStore<BankBuilderState>(() => ({ open: false, building: false }));

export const bankBuilderActions = {
  openBuilder: () => bankBuilderStore.setState({ open: true, building: false }),
  closeBuilder: () => bankBuilderStore.setState({ open: false, building: false }),
  setBuilding: (building: boolean) => bankBuilderStore.setState({ building }),
};

const t = (key: TextKey, values?: TextValues) => lookupText(uiPrefsStore.getState().lang, key, values);
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

let waiting: { number: number; options: DialogOptions } | null = null;
let newestWaiting = 0;

export function isWaitingDialogOpen(): boolean {
  return waiting !== null;
}

// onUserClose runs only when the player closes the newest waiting dialog.
export function openWaitingDialog(title: string, body: string, onUserClose?: () => void): void {
  const number = ++newestWaiting;
  const options: DialogOptions = { title, content: body, primaryButton: { text: t('dialogCancel'), variant: 'outlined' } };
  waiting = { number, options };
  void showDialog(options).then(() => {
    if (number !== newestWaiting) return;
    waiting = null;
    onUserClose?.();
  });
}

export function closeWaitingDialog(): void {
  if (!waiting) return;
  const { options } = waiting;
  waiting = null;
  newestWaiting += 1;
  const dialog = dialogStore.getState();
  if (dialog.isOpen && dialog.options === options) handleClose(null);
}

export function openPerformanceReadDialog(): void {
  openWaitingDialog(t('txSysexWaitingTitle'), t('txSysexPerformanceReadBody'),
    () => hostBridge.requestPresetAction({ operation: 'cancelHardwarePerformanceRead' }));
}

const kindName = (kind: unknown) => t(kind === 'pmem' ? 'txSysexKindPerformances' : 'txSysexKindVoices');
const portOf = (result: Record<string, unknown>) => (result.transport === 'port' ? text(result.portName) : t('perfSendDoneHost'));

function show(title: string, lines: string[]): void {
  void showDialog({ title, content: lines.join('\n'), primaryButton: { text: t('dialogOk') } });
}

function importFileLines(r: Record<string, unknown>): string[] {
  const lines: string[] = [];
  if (count(r.voicesWritten) > 0) lines.push(t('txSysexImportVoicesLine', { count: count(r.voicesWritten), folder: text(r.voiceFolder) }));
  if (count(r.performancesWritten) > 0) {
    lines.push(t('txSysexImportPerformancesLine', { count: count(r.performancesWritten), folder: text(r.performanceFolder) }));
  }
  if (count(r.unresolvedVoices) > 0) lines.push(t('txSysexImportUnresolved', { count: count(r.unresolvedVoices) }));
  if (count(r.duplicateVoices) > 0) lines.push(t('txSysexImportDuplicates', { count: count(r.duplicateVoices) }));
  if (count(r.rejected) > 0) lines.push(t('txSysexImportRejected', { count: count(r.rejected) }));
  if (r.outsideLibrary === true) lines.push(t('txSysexImportOutsideLibrary'));
  return lines;
}

function performanceSentLines(r: Record<string, unknown>): string[] {
  const pmemSlot = typeof r.pmemSlot === 'number' ? r.pmemSlot : -1;
  const lines = [
    t('perfSendDoneBody', {
      target: portOf(r), channel: count(r.channel) + 1, slots: slotRange(count(r.startSlot), count(r.slotsUsed)), count: count(r.slotsUsed),
      pmem: pmemSlot >= 0 ? t('perfSendDoneBodyPmem', { slot: pmemSlotName(pmemSlot) }) : '',
    }),
    t('perfSendDoneKept'),
  ];
  const protectNote = memoryProtectNote(r);
  if (protectNote) lines.push(t(protectNote));
  if (r.transport !== 'port') lines.push(t('perfSendDoneHostNote'));
  if (r.checked === false) lines.push(t('txSendNotCheckedNote'));
  return lines;
}

// Handles the results of the transfers; true when nothing more is to be
// done with the result, false when the general handling follows.
export function handleTransferResult(r: Record<string, unknown>): boolean {
  const ok = r.status === 'ok';
  switch (r.operation) {
    case 'importSysExFile':
      // A file refused, or nothing in it to import: told under the import's own title.
      if (r.status === 'error') {
        show(t('txSysexImportErrorTitle'), [text(r.message) || t('presetErrorFallback')]);
        return true;
      }
      if (!ok) return false;
      show(t('txSysexImportCompleteTitle'), importFileLines(r));
      return true;
    case 'importFromHardware':
      if (!ok) return false;
      if (r.reading === true) openPerformanceReadDialog();
      else openWaitingDialog(t('txSysexWaitingTitle'), t('txSysexWaitingBody', { kind: kindName(r.kind), port: portOf(r) }));
      return true;
    case 'importFromHardwareComplete': {
      closeWaitingDialog();
      if (r.status === 'cancelled') return true;
      if (!ok) {
        show(t('txSysexImportErrorTitle'), [text(r.message) || t('presetErrorFallback')]);
        return true;
      }
      const lines = [t('txSysexHardwareImportLine', { kind: kindName(r.kind), count: count(r.written), folder: text(r.folder) })];
      if (count(r.unresolvedVoices) > 0) lines.push(t('txSysexImportUnresolved', { count: count(r.unresolvedVoices) }));
      // What the plug-in adds to a success (the unit's mode may have changed).
      if (text(r.message)) lines.push(text(r.message));
      show(t('txSysexImportCompleteTitle'), lines);
      return true;
    }
    case 'exportSysExFile':
      if (!ok) return false;
      show(t('txSysexExportCompleteTitle'), [t('txSysexExportCompleteBody', { count: count(r.sysexMessages), path: text(r.filePath) })]);
      return true;
    case 'dumpSysExFileToHardware': {
      if (!ok) return false;
      const lines = [t('txSysexDumpFileDoneBody', { count: count(r.sysexMessages), file: text(r.sourceName), port: portOf(r) })];
      if (r.memoryProtectUnknown === true) lines.push(t('perfSendMemoryProtectUnknownNote'));
      else if (r.memoryProtectOff === true) lines.push(t('txSysexDumpFileProtectNote'));
      if (r.transport !== 'port') lines.push(t('perfSendDoneHostNote'));
      if (r.checked === false) lines.push(t('txSendNotCheckedNote'));
      show(t('txSysexDumpFileDoneTitle'), lines);
      return true;
    }
    case 'exportVoiceBankFile':
      if (r.status === 'cancelled') {
        bankBuilderActions.setBuilding(false);
        return true;
      }
      if (ok) {
        bankBuilderActions.closeBuilder();
        show(t('txSysexExportCompleteTitle'), [t('bankBuilderDoneBody', { count: count(r.voices), path: text(r.filePath) })]);
        return true;
      }
      bankBuilderActions.setBuilding(false);
      return false;
    case 'sendPerformanceToHardware':
      closeWaitingDialog();
      if (!ok) return false;
      show(t('perfSendDoneTitle'), performanceSentLines(r));
      return true;
    case 'requestHardwareDump':
      if (r.reading === true) openPerformanceReadDialog();
      else if (r.reading === false) closeWaitingDialog();
      // A read that ended well but has something to say (the unit's mode may have changed).
      if (ok && r.reading === false && text(r.message)) show(t('txSysexPerformanceReadTitle'), [text(r.message)]);
      return ok || r.status === 'cancelled';
    case 'dumpVoiceToHardware':
      return ok;
    default:
      return false;
  }
}
