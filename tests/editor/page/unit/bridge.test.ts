// The page's half of the message protocol: what it posts and how it takes
// what the plug-in evaluates in it.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { hostBridge, resolveClipboardRead } from '../../../../editor/page/src/bridge/hostBridge';
import { onTaggedMessage, installPageGlobals } from '../../../../editor/page/src/bridge/dispatch';
import { paramStore, paramActions } from '../../../../editor/page/src/stores/paramStore';
import { meterStore } from '../../../../editor/page/src/stores/meterStore';
import { uiPrefsStore } from '../../../../editor/page/src/stores/uiPrefsStore';
import { dialogStore, handleClose } from '../../../../editor/page/src/stores/dialogStore';
import { midiPortStore } from '../../../../editor/page/src/stores/midiPortStore';
import { recordHost, jsonPayload, taggedText, realValueRecords, schemaRecord, type Posted } from './support';

let posted: Posted[];
beforeEach(() => {
  posted = recordHost();
  paramActions.reset();
  if (dialogStore.getState().isOpen) handleClose(null);
});

test('gestures and values go out as the messages the plug-in reads', () => {
  paramActions.registerParams([schemaRecord(7, 0, 99, 99)]);
  paramActions.commit(7, 0.25);
  hostBridge.sendMidi(224, 0, 64);
  assert.deepEqual(posted, [
    { msg: 'BPCFUI', paramIdx: 7 },
    { msg: 'SPVFUI', paramIdx: 7, value: 0.25 },
    { msg: 'EPCFUI', paramIdx: 7 },
    { msg: 'SMMFUI', statusByte: 224, dataByte1: 0, dataByte2: 64 },
  ]);
});

test('tagged messages carry their tag, ctrlTag -1 and base64 data', () => {
  hostBridge.requestInit();
  hostBridge.requestPresetAction({ operation: 'refreshLibrary' });
  hostBridge.requestEditorResize(1420.4, 899.6);
  hostBridge.openManualPdf('ja-JP');
  assert.deepEqual(posted[0], { msg: 'SAMFUI', msgTag: 222, ctrlTag: -1, data: '' });
  assert.equal(posted[1].msgTag, 202);
  assert.equal(taggedText(posted[1]), '{"operation":"refreshLibrary"}');
  assert.equal(posted[2].msgTag, 100);
  // 1420 = 0x058C, 900 = 0x0384, little-endian int32 each.
  assert.equal(posted[2].data, btoa(String.fromCharCode(0x8c, 0x05, 0, 0, 0x84, 0x03, 0, 0)));
  assert.equal(taggedText(posted[3]), 'en');
});

test('text payloads are UTF-8 before base64', () => {
  hostBridge.writeClipboard('音色 ✓').catch(() => {});
  assert.equal(posted[0].msgTag, 215);
  assert.equal(posted[0].data, '6Z+z6ImyIOKckw==');
});

test('ParamRealValue: 12-byte records; a 25-byte payload carries two, the last byte ignored', () => {
  onTaggedMessage(207, realValueRecords([[105, -12], [159, 3]], 1));
  assert.equal(paramStore.getState().realValues[105], -12);
  assert.equal(paramStore.getState().realValues[159], 3);
  onTaggedMessage(207, realValueRecords([[7, 42.5]]));
  assert.equal(paramStore.getState().realValues[7], 42.5);
  onTaggedMessage(207, realValueRecords([], 11));
  assert.deepEqual(Object.keys(paramStore.getState().realValues).sort(), ['105', '159', '7']);
});

test('the schema registers every record with its default; a malformed one changes nothing', () => {
  onTaggedMessage(-1, jsonPayload({ id: 'params', params: [schemaRecord(100, 0, 48, 24), schemaRecord(159, 0, 3, 1)] }));
  const state = paramStore.getState();
  assert.equal(state.isInitialized, true);
  assert.equal(state.values[100], 0.5);
  assert.equal(state.values[159], 1 / 3);
  assert.equal(state.realValues[100], 24);
  const before = paramStore.getState();
  onTaggedMessage(-1, 'not base64 at all!');
  onTaggedMessage(-1, jsonPayload({ id: 'other', params: [] }));
  assert.equal(paramStore.getState(), before);
});

test('SPVFD and SCVFD reach the stores; a tag not in the table changes nothing', () => {
  const page: Record<string, (...a: unknown[]) => void> = {};
  installPageGlobals(page);
  onTaggedMessage(-1, jsonPayload({ id: 'params', params: [schemaRecord(104, -30, 12, 0)] }));
  page.SPVFD(104, 0.5);
  assert.equal(paramStore.getState().values[104], 0.5);
  assert.equal(paramStore.getState().realValues[104], -9);
  assert.equal(paramStore.getState().lastChangeSource, 'host');
  page.SPVFD(3, 0.25);  // no schema record: the value only
  assert.equal(paramStore.getState().values[3], 0.25);
  assert.equal(paramStore.getState().realValues[3], undefined);
  page.SCVFD(0, -12.5);
  assert.equal(meterStore.getState().levels[0], -12.5);
  const before = { params: paramStore.getState(), meters: meterStore.getState(), prefs: uiPrefsStore.getState() };
  page.SAMFD(211, 4, jsonPayload({ x: 1 }));
  page.SCMFD(1, 2, 3);
  page.SMMFD(1, 2, 3);
  assert.equal(paramStore.getState(), before.params);
  assert.equal(meterStore.getState(), before.meters);
  assert.equal(uiPrefsStore.getState(), before.prefs);
  assert.equal(posted.length, 0);
});

test('a MIDI port list reporting a failed opening shows the busy dialog', () => {
  onTaggedMessage(208, jsonPayload({ inputs: ['A'], outputs: ['B'], selectedIn: '', selectedOut: 'B' }));
  assert.equal(dialogStore.getState().isOpen, false);
  onTaggedMessage(208, jsonPayload({ inputs: ['A'], outputs: [], selectedIn: '', selectedOut: '', openFailed: { direction: 'in', name: 'A' } }));
  assert.equal(dialogStore.getState().isOpen, true);
  assert.equal(dialogStore.getState().options?.title, uiPrefsStore.getState().lang === 'ja' ? 'MIDI ポート' : 'MIDI Port');
});

test('a MIDI port list saying no TX81Z answered shows it once, and the store keeps it until a list says otherwise', () => {
  const lists = (unitNotFound?: boolean) =>
    jsonPayload({ inputs: ['A'], outputs: ['B'], selectedIn: 'A', selectedOut: 'B', ...(unitNotFound ? { unitNotFound } : {}) });
  if (dialogStore.getState().isOpen) handleClose(null);
  onTaggedMessage(208, lists());
  assert.equal(midiPortStore.getState().unitNotFound, false);
  onTaggedMessage(208, lists(true));
  assert.equal(midiPortStore.getState().unitNotFound, true);
  assert.equal(dialogStore.getState().isOpen, true);
  const english = uiPrefsStore.getState().lang !== 'ja';
  assert.equal(dialogStore.getState().options?.title, english ? 'TX81Z not found' : 'TX81Z が見つかりません');
  handleClose(null);
  // A refresh while it is still not found says nothing again.
  onTaggedMessage(208, lists(true));
  assert.equal(dialogStore.getState().isOpen, false);
  onTaggedMessage(208, lists());
  assert.equal(midiPortStore.getState().unitNotFound, false);
});

test('clipboard reads: the answer resolves the read; a second read answers the first with empty text', async () => {
  const first = hostBridge.readClipboardViaHost();
  const second = hostBridge.readClipboardViaHost();
  assert.equal(await first, '');
  onTaggedMessage(217, jsonPayload('ignored').slice(0, 0) + btoa('hello'));
  assert.equal(await second, 'hello');
  resolveClipboardRead('late');  // nothing pending: ignored
  assert.equal(posted.filter((m) => m.msgTag === 216).length, 2);
});

test('clipboard writes: settled by the plug-in\'s results in order; an unanswered write fails after 1500 ms', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const result = (status: string) => jsonPayload({ operation: 'clipboardWrite', status });
  const first = hostBridge.writeClipboard('one');
  const second = hostBridge.writeClipboard('two');
  onTaggedMessage(203, result('ok'));
  onTaggedMessage(203, result('error'));
  await first;
  await assert.rejects(second, /clipboard write failed/);
  // A failed copy is the copy button's to report, not a preset error.
  assert.equal(dialogStore.getState().isOpen, false);

  const late = hostBridge.writeClipboard('three');
  t.mock.timers.tick(1500);
  await assert.rejects(late, /clipboard write timeout/);
  const next = hostBridge.writeClipboard('four');
  onTaggedMessage(203, result('ok'));  // the late answer to 'three'
  onTaggedMessage(203, result('ok'));
  await next;
  assert.deepEqual(posted.filter((m) => m.msgTag === 215).map(taggedText), ['one', 'two', 'three', 'four']);
});

test('a clipboard read without an answer fails after 1500 ms', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const read = hostBridge.readClipboardViaHost();
  t.mock.timers.tick(1499);
  t.mock.timers.tick(1);
  await assert.rejects(read, /clipboard read timeout/);
  onTaggedMessage(217, btoa('too late'));
});
