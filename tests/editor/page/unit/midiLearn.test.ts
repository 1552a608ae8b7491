// MIDI learn's page logic: the module ids of the learnable controls and the
// targets they stand for, the requests the store's operations send, and
// which state and result documents the store takes.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  effectParamModuleId, learnTargetOf, paramModuleId, perfPartModuleId, assertSlotIdx, moduleKindOf,
} from '../../../../editor/page/src/learn/moduleIds';
import {
  applyMidiLearnState, keepMidiLearnResult, midiLearnActions, midiLearnStore,
} from '../../../../editor/page/src/stores/midiLearnStore';
import { recordHost, taggedText, type Posted } from './support';

let posted: Posted[];
beforeEach(() => {
  posted = recordHost();
  midiLearnStore.setState({ active: false, selectedParamIdx: null, assignments: {}, lastResult: null });
});

const requests = () => posted.filter((m) => m.msgTag === 218).map((m) => JSON.parse(taggedText(m)));

test('module ids name the targets the plug-in knows', () => {
  const cases: Array<[string, number | null]> = [
    [paramModuleId(9), 9],
    ['param:op1.attack-rate', 9],
    ['param:op4.amplitude-mod-enable', 75],
    ['param:voice.lfo-speed', 80],
    ['param:voice.algorithm', 76],
    ['param:master-volume', 104],
    ['param:master-tune', 105],
    ['param:patch-volume', 106],
    ['param:effect-chain-lock', 152],
    ['param:output-stage', 158],
    ['param:polyphony', 159],
    ['effect:slot0:type', 107],
    ['effect:slot4:type', 143],
    [effectParamModuleId(2, 3), 108 + 18 + 3],
    ['effect:slot4:p7', 151],
    ['effect:slot3:bypass', 156],
    ['action:preset-prev', 10000],
    ['action:preset-next', 10001],
    [perfPartModuleId(0, 'pan'), 20000],
    ['perf:part3:volume', 20009],
    ['perf:part8:solo', 20031],
    ['op-1', null],
    ['lfo', null],
    ['portamento', null],
    ['param:op5.attack-rate', null],
    ['effect:slot5:p0', null],
    ['perf:part9:pan', null],
  ];
  for (const [id, target] of cases) assert.equal(learnTargetOf(id), target, id);
  assert.equal(paramModuleId(9), 'param:op1.attack-rate');
  assert.equal(paramModuleId(80), 'param:voice.lfo-speed');
  assert.equal(perfPartModuleId(2, 'volume'), 'perf:part3:volume');
  assert.equal(moduleKindOf('effect:slot0:p1'), 'effect-param');
  assert.equal(moduleKindOf('param:master-volume'), 'param');
  assert.equal(moduleKindOf('algorithm'), 'section');
});

test('an id for something that does not exist is a programming error that says which', () => {
  assert.throws(() => paramModuleId(110), /paramModuleId: paramIdx 110 is not a known param/);
  assert.throws(() => assertSlotIdx(5), /assertSlotIdx: slotIdx 5 out of range \[0, 4\]/);
  assert.throws(() => effectParamModuleId(0, 8), /effectParamModuleId: displayPos 8 out of range \[0, 7\]/);
  assert.throws(() => effectParamModuleId(-1, 0), /assertSlotIdx: slotIdx -1 out of range \[0, 4\]/);
  assert.throws(() => perfPartModuleId(8, 'pan'), /perfPartModuleId: part 8 out of range \[0, 7\]/);
});

test("the store's operations send their requests", () => {
  midiLearnActions.open();
  midiLearnActions.selectTarget(104);
  midiLearnActions.selectTarget(104);
  midiLearnActions.selectTarget(20009);
  midiLearnActions.assignTarget(20009, 200.4);
  midiLearnActions.clearTarget(104);
  midiLearnActions.clearAll();
  midiLearnActions.save();
  midiLearnActions.load();
  midiLearnActions.setAsDefault();
  midiLearnActions.close();
  assert.deepEqual(requests(), [
    { op: 'setActive', active: true },
    { op: 'selectTarget', paramIdx: 104 },
    { op: 'selectTarget', paramIdx: null },
    { op: 'selectTarget', paramIdx: 20009 },
    { op: 'assign', paramIdx: 20009, cc: 127 },
    { op: 'clearTarget', paramIdx: 104 },
    { op: 'clearAll' },
    { op: 'save' },
    { op: 'load' },
    { op: 'setDefault' },
    { op: 'setActive', active: false },
  ]);
  const state = midiLearnStore.getState();
  assert.equal(state.active, false);
  assert.equal(state.selectedParamIdx, null);
  assert.deepEqual(state.assignments, { 20009: 127 });
});

test('state documents are taken whole or not at all', () => {
  assert.equal(applyMidiLearnState({ active: true, selectedParamIdx: 5, assignments: { 104: 7, 10000: 1, x: 3, 20001: 130 } }), true);
  assert.deepEqual(midiLearnStore.getState().assignments, { 104: 7, 10000: 1 });
  assert.equal(midiLearnStore.getState().selectedParamIdx, 5);
  const refused: unknown[] = [
    { active: true, selectedParamIdx: null, assignments: { 104: '7' } },
    { active: 'yes', selectedParamIdx: null, assignments: {} },
    { active: true, selectedParamIdx: '5', assignments: {} },
    { active: true, selectedParamIdx: null },
    { active: true, selectedParamIdx: null, assignments: [7] },
    [1, 2],
    null,
  ];
  for (const doc of refused) assert.equal(applyMidiLearnState(doc), false, JSON.stringify(doc));
  assert.deepEqual(midiLearnStore.getState().assignments, { 104: 7, 10000: 1 });
});

test('results of the map files are kept only when they are well formed', () => {
  assert.equal(keepMidiLearnResult({ op: 'save', status: 'ok', filePath: '/maps/a.twm' }), true);
  assert.deepEqual(midiLearnStore.getState().lastResult, { op: 'save', status: 'ok', filePath: '/maps/a.twm' });
  const refused: unknown[] = [
    { op: 'delete', status: 'ok' },
    { op: 'load', status: 'fine' },
    { op: 'load', status: 'error', message: 5 },
    { op: 'load', status: 'ok', filePath: null },
  ];
  for (const doc of refused) assert.equal(keepMidiLearnResult(doc), false, JSON.stringify(doc));
  assert.equal(keepMidiLearnResult({ op: 'load', status: 'error', message: 'Not a Tarnwick MIDI map file (.twm)' }), true);
  assert.equal(midiLearnStore.getState().lastResult?.message, 'Not a Tarnwick MIDI map file (.twm)');
});
