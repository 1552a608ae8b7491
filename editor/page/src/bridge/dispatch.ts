// What the plug-in evaluates in the page: SPVFD, SCVFD, SAMFD (and the
// ignored SCMFD, SMMFD). A payload that cannot be decoded or parsed is
// dropped with a console line; the state already held stays.
import { base64ToBytes, base64ToText } from './base64';
import { MessageTag } from './tags';
import { resolveClipboardRead } from './hostBridge';
import { paramActions } from '../stores/paramStore';
import { updateMeter } from '../stores/meterStore';
import { patchActions } from '../stores/patchStore';
import { libraryStore, setLibraryFromHost } from '../stores/libraryStore';
import { midiPortStore, setMidiPortsFromHost } from '../stores/midiPortStore';
import { uiPrefsActions, uiPrefsStore } from '../stores/uiPrefsStore';
import { applyMidiLearnState, keepMidiLearnResult } from '../stores/midiLearnStore';
import { showDialog } from '../stores/dialogStore';
import { handlePresetActionResult } from '../stores/presetResults';
import { lookupText } from '../i18n/lookup';

const TAG_NAMES: Record<number, string> = Object.fromEntries(
  Object.entries(MessageTag).map(([name, tag]) => [tag, name]),
);

export const SCHEMA_SNAPSHOT_DELAY_MS = 50;

function t(key: Parameters<typeof lookupText>[1], values?: Record<string, string | number>): string {
  return lookupText(uiPrefsStore.getState().lang, key, values);
}

function parseObject(tag: number, payload: string): Record<string, unknown> | null {
  try {
    const doc = JSON.parse(base64ToText(payload));
    if (doc && typeof doc === 'object' && !Array.isArray(doc)) return doc;
    throw new Error('not a JSON object');
  } catch (error) {
    const name = tag === MessageTag.ParamSchema ? 'SAMFD param JSON' : TAG_NAMES[tag] ?? String(tag);
    console.error('failed to parse ' + name, error);
    return null;
  }
}

// Records of 12 bytes: int32 index, float64 real value, little-endian.
export function decodeRealValues(bytes: Uint8Array): Array<[number, number]> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const records: Array<[number, number]> = [];
  for (let at = 0; at + 12 <= bytes.length; at += 12) {
    records.push([view.getInt32(at, true), view.getFloat64(at + 4, true)]);
  }
  return records;
}

export function onTaggedMessage(tag: number, payload: string): void {
  switch (tag) {
    case MessageTag.ParamSchema: {
      const doc = parseObject(tag, payload);
      if (!doc || doc.id !== 'params' || !Array.isArray(doc.params)) return;
      paramActions.registerParams(doc.params);
      setTimeout(() => patchActions.snapshotIfEmpty(), SCHEMA_SNAPSHOT_DELAY_MS);
      return;
    }
    case MessageTag.ParamRealValue: {
      let bytes: Uint8Array;
      try {
        bytes = base64ToBytes(payload);
      } catch (error) {
        console.error('failed to parse ParamRealValue', error);
        return;
      }
      const records = decodeRealValues(bytes);
      if (records.length === 1) paramActions.setRealValueFromHost(records[0][0], records[0][1]);
      else if (records.length > 1) paramActions.setManyRealValuesFromHost(Object.fromEntries(records));
      return;
    }
    case MessageTag.BankStateRestore: {
      const doc = parseObject(tag, payload);
      if (doc) patchActions.restoreFromHost(doc);
      return;
    }
    case MessageTag.PresetLibrary: {
      const doc = parseObject(tag, payload);
      if (!doc) return;
      const hadError = libraryStore.getState().accessError;
      setLibraryFromHost(doc);
      const now = libraryStore.getState();
      if (now.accessError && !hadError) {
        let body = t('presetLibraryAccessErrorBody', { root: now.presetRoot });
        if (typeof navigator !== 'undefined' && /Mac/.test(navigator.userAgent)) {
          body += '\n\n' + t('presetLibraryAccessErrorMacSteps');
        }
        if (now.accessErrorDetail) body += '\n\n(' + now.accessErrorDetail + ')';
        void showDialog({ title: t('presetLibraryAccessErrorTitle'), content: body, primaryButton: { text: t('dialogOk') } });
      }
      return;
    }
    case MessageTag.PresetActionResult: {
      const doc = parseObject(tag, payload);
      if (doc) handlePresetActionResult(doc);
      return;
    }
    case MessageTag.ClipboardReadResult: {
      let text = '';
      try {
        text = base64ToText(payload);
      } catch {
        text = '';
      }
      resolveClipboardRead(text);
      return;
    }
    case MessageTag.MidiPortList: {
      const doc = parseObject(tag, payload);
      if (!doc) return;
      const wasNotFound = midiPortStore.getState().unitNotFound;
      setMidiPortsFromHost(doc);
      const failed = doc.openFailed as Record<string, unknown> | undefined;
      if (doc.selectRefused && typeof doc.selectRefused === 'object') {
        // The ports stay as they are while the plug-in reads the unit.
        void showDialog({
          title: t('midiPortBusyTitle'), content: t('midiPortRefusedWhileReading'), primaryButton: { text: t('dialogOk') },
        });
      } else if (failed && typeof failed === 'object' && typeof failed.name === 'string' && failed.name !== '') {
        void showDialog({
          title: t('midiPortBusyTitle'), content: t('midiPortOpenFailed'), primaryButton: { text: t('dialogOk') },
        });
      } else if (midiPortStore.getState().unitNotFound && !wasNotFound) {
        // Said once when the search gives up; the ports menu keeps saying it.
        void showDialog({
          title: t('midiPortUnitNotFoundTitle'), content: t('midiPortUnitNotFoundBody'), primaryButton: { text: t('dialogOk') },
        });
      }
      return;
    }
    case MessageTag.UIPrefs: {
      let text: string;
      try {
        text = base64ToText(payload);
      } catch (error) {
        console.error('failed to parse UIPrefs', error);
        return;
      }
      uiPrefsActions.hydrateFromHost(text);
      return;
    }
    case MessageTag.MidiLearnState: {
      const doc = parseObject(tag, payload);
      if (doc && !applyMidiLearnState(doc)) console.error('failed to parse MidiLearnState: invalid document');
      return;
    }
    case MessageTag.MidiLearnActionResult: {
      const doc = parseObject(tag, payload);
      if (doc && !keepMidiLearnResult(doc)) console.error('failed to parse MidiLearnActionResult: invalid document');
      return;
    }
    default:
      return;
  }
}

interface PageGlobals {
  SPVFD: (paramIdx: number, value: number) => void;
  SCVFD: (ctrlTag: number, value: number) => void;
  SAMFD: (msgTag: number, dataSize: number, payload: string) => void;
  SCMFD: (...args: unknown[]) => void;
  SMMFD: (...args: unknown[]) => void;
}

export function installPageGlobals(target: object = globalThis): void {
  const globals: PageGlobals = {
    SPVFD: (paramIdx, value) => paramActions.setFromHost(Number(paramIdx), Number(value)),
    SCVFD: (ctrlTag, value) => updateMeter(Number(ctrlTag), Number(value)),
    SAMFD: (msgTag, _dataSize, payload) => onTaggedMessage(Number(msgTag), typeof payload === 'string' ? payload : ''),
    SCMFD: () => {},
    SMMFD: () => {},
  };
  Object.assign(target, globals);
}
