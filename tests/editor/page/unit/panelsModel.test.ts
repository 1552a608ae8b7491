// The panels' arithmetic: frequencies, envelopes, algorithms, effect
// knobs, the chain's reorder and clipboard, wheels and meters, scales.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { freqReadout, stepFrequency, applyEntry, ratioList, fixedList, parseFrequencyText } from '../../../../editor/page/src/model/frequency';
import { envelopePoints } from '../../../../editor/page/src/model/envelope';
import { ALGORITHMS, algorithmLayout } from '../../../../editor/page/src/model/algorithms';
import { EFFECT_TYPES, effectTypeDef, knobReadout, knobFromReal, visibleKnobs, typeFromNormalized } from '../../../../editor/page/src/model/effects';
import { readSlots, reorderWrites, selectionAfterMove, chainDocument, parseChainDocument, pasteWrites } from '../../../../editor/page/src/model/effectChain';
import { wheelMidi, wheelNotch, springBack, tuneFromNormalized, tuneToNormalized, meterFill, nextPeak } from '../../../../editor/page/src/model/wheels';
import { parseModuleDocument, modulePasteValues, moduleParams, parseValuesDocument, EG_FIELDS } from '../../../../editor/page/src/model/moduleClipboard';
import { paramReadout, parseEntryNumber, wheelAmount } from '../../../../editor/page/src/model/paramDisplay';
import { scalesFor } from '../../../../editor/page/src/stores/viewportStore';
import { Param } from '../../../../editor/page/src/model/voiceParams';

const ratio = (coarse: number, fine: number) => ({ fixed: false, range: 0, coarse, fine });

test('frequency readouts: ratios and fixed frequencies', () => {
  assert.equal(freqReadout(ratio(4, 15)), '1.94');
  assert.equal(freqReadout(ratio(0, 7)), '0.94');
  assert.equal(freqReadout(ratio(0, 15)), '0.94'); // fine clamped to 7 where the multiplier is 0
  assert.equal(freqReadout({ fixed: true, range: 0, coarse: 63, fine: 15 }), '255 Hz');
  assert.equal(freqReadout({ fixed: true, range: 7, coarse: 63, fine: 15 }), '32.64 kHz');
  assert.equal(freqReadout({ fixed: true, range: 7, coarse: 63, fine: 15 }, true), '32.64kHz');
  assert.equal(freqReadout({ fixed: true, range: 0, coarse: 0, fine: 0 }), '8 Hz');
});

test('frequency steps: whole ratios, the finest step, limits, the kept coarse bits', () => {
  const up = stepFrequency(ratio(0, 7), 1, false)!;
  assert.equal(freqReadout({ fixed: false, range: 0, ...applyEntry(ratio(0, 7), up) }), '1.00');
  const down = stepFrequency(ratio(4, 0), -1, false)!;
  assert.equal(down.value, 0.5);
  assert.equal(stepFrequency(ratio(0, 0), -1, true), null);
  const top = ratioList().at(-1)!;
  assert.equal(stepFrequency(ratio(top.coarse, top.fine), 1, false), null);
  const list = ratioList();
  assert.ok(list.every((e, i) => i === 0 || e.value > list[i - 1].value));
  // Fixed: 16 entries' worth per normal step; coarse 5 stays 5 in its group of four.
  const fixed = { fixed: true, range: 0, coarse: 5, fine: 0 };
  const next = stepFrequency(fixed, 1, true)!;
  assert.deepEqual(applyEntry(fixed, next), { coarse: 5, fine: 1 });
  assert.equal(fixedList(0)[0].value, 8);
  assert.equal(parseFrequencyText('1.5kHz', true), 1500);
  assert.equal(parseFrequencyText('abc', false), null);
});

test('envelope: D2R 0 keeps the decay-2 segment flat at D1L', () => {
  const flat = envelopePoints({ ar: 31, d1r: 10, d1l: 9, d2r: 0, rr: 15 }).points;
  assert.equal(flat[2][1], flat[3][1]);
  assert.equal(flat[2][1], 9 / 15);
  const falling = envelopePoints({ ar: 31, d1r: 10, d1l: 9, d2r: 5, rr: 15 }).points;
  assert.equal(falling[3][1], 9 / 30);
  const slowest = envelopePoints({ ar: 0, d1r: 0, d1l: 15, d2r: 1, rr: 1 });
  assert.ok(Math.abs(slowest.points[4][0] - 1) < 1e-9);
});

test('algorithm layouts: rows above the targets, algorithm 8 in one row', () => {
  assert.deepEqual(algorithmLayout(ALGORITHMS[0]).map((b) => b.row), [0, 1, 2, 3]);
  assert.deepEqual(algorithmLayout(ALGORITHMS[7]).map((b) => [b.row, b.col]), [[0, 0], [0, 1], [0, 2], [0, 3]]);
  const alg6 = algorithmLayout(ALGORITHMS[5]);
  assert.equal(alg6[3].row, 1);
  assert.equal(alg6[3].col, 1); // mean of the columns of its three targets
  const alg2 = algorithmLayout(ALGORITHMS[1]);
  assert.equal(alg2[1].row, 1);
  assert.equal(alg2[2].row, 2);
  assert.equal(alg2[2].col, alg2[3].col - 1); // 3 and 4 share a target: the second moves right
});

test('effect knobs: centre scales, log curves, choices and the delay time swap', () => {
  const eq = effectTypeDef(7).knobs[0];
  assert.equal(knobReadout(eq, 0), '-36.0 dB');
  assert.equal(knobReadout(eq, 0.5), '0.0 dB');
  assert.equal(knobReadout(eq, 1), '12.0 dB');
  assert.equal(knobFromReal(eq, -18), 0.25);
  const tone = effectTypeDef(4).knobs[5];
  assert.equal(knobReadout(tone, 0), '500 Hz');
  assert.equal(knobReadout(tone, 1), '18000 Hz');
  assert.ok(Math.abs(knobFromReal(tone, 3000) - Math.log(6) / Math.log(36)) < 1e-12);
  assert.deepEqual(visibleKnobs(4, [0, 0, 0, 0, 0, 0, 0, 0]).map((k) => k.param), [0, 1, 3, 4, 5, 6, 7]);
  assert.deepEqual(visibleKnobs(4, [1, 0, 0, 0, 0, 0, 0, 0]).map((k) => k.param), [0, 2, 3, 4, 5, 6, 7]);
  assert.equal(typeFromNormalized(14 / 15), 14);
  assert.equal(effectTypeDef(14).name, 'Off');
  assert.equal(EFFECT_TYPES.length, 13);
});

test('reorder: slot 1 onto slot 4 gives 2, 3, 4, 1, 5 and leaves slot 5 alone', () => {
  const values: Record<number, number> = {};
  for (let s = 0; s < 5; ++s) {
    values[Param.slotType(s)] = (s + 1) / 15;
    for (let p = 0; p < 8; ++p) values[Param.slotValue(s, p)] = (s * 8 + p) / 40;
    values[Param.slotBypass(s)] = s === 0 ? 1 : 0;
  }
  const writes = reorderWrites(readSlots(values), 0, 3);
  assert.equal(writes.length, 40);
  const after: Record<number, number> = { ...values, ...Object.fromEntries(writes) };
  assert.deepEqual([0, 1, 2, 3, 4].map((s) => Math.round(after[Param.slotType(s)] * 15)), [2, 3, 4, 1, 5]);
  assert.equal(after[Param.slotBypass(3)], 1);
  assert.ok(writes.every(([index]) => index < Param.slotType(4) || index > Param.slotValue(4, 7)) && writes.every(([i]) => i !== Param.slotBypass(4)));
  assert.deepEqual([0, 1, 2, 3, 4].map((s) => selectionAfterMove(s, 0, 3)), [3, 0, 1, 2, 4]);
  assert.deepEqual([0, 1, 2, 3, 4].map((s) => selectionAfterMove(s, 3, 0)), [1, 2, 3, 0, 4]);
});

test('chain documents: copy writes velloch, paste takes both formats and refuses the rest', () => {
  const doc = JSON.parse(chainDocument(readSlots({ [Param.slotType(0)]: 4 / 15, [Param.slotBypass(0)]: 1, [Param.slotValue(0, 1)]: 2 })));
  assert.equal(doc.format, 'velloch-effect-chain');
  assert.deepEqual(doc.slots[0], { type: 4, bypass: true, params: [0, 1, 0, 0, 0, 0, 0, 0] });
  const three = { format: 'tarnwick-effect-chain', slots: [{ type: 10.4, params: [0.5, 'x', 2] }, { type: 1, params: [], bypass: 'yes' }, { type: 99, params: [] }] };
  const slots = parseChainDocument(JSON.stringify(three))!;
  assert.deepEqual(slots[0], { type: 10, bypass: false, params: [0.5, 0, 1, 0, 0, 0, 0, 0] });
  assert.equal(slots[2].type, 15);
  const writes = pasteWrites(slots);
  assert.equal(writes.length, 30);
  const untouched = [3, 4].flatMap((s) => [Param.slotType(s), Param.slotBypass(s), ...[0, 1, 2, 3, 4, 5, 6, 7].map((p) => Param.slotValue(s, p))]);
  assert.ok(writes.every(([i]) => !untouched.includes(i)));
  for (const bad of ['nope', '[]', '{"format":"x","slots":[{"type":1,"params":[]}]}', '{"format":"velloch-effect-chain","slots":[]}',
    '{"format":"velloch-effect-chain","slots":[{"type":"1","params":[]}]}']) {
    assert.equal(parseChainDocument(bad), null, bad);
  }
});

test('module documents: same kind and length only; envelope values clamped to their ranges', () => {
  const lfo = JSON.stringify({ format: 'tarnwick-module', version: 1, kind: 'lfo', params: moduleParams('lfo').map((id) => ({ id, value: 0.5 })) });
  const doc = parseModuleDocument(lfo)!;
  assert.equal(modulePasteValues(doc, 'algorithm', moduleParams('algorithm'), () => null), null);
  assert.equal(modulePasteValues(doc, 'lfo', moduleParams('lfo'), () => null)!.length, 8);
  const op2 = JSON.stringify({ format: 'tarnwick-module', version: 1, kind: 'op', params: moduleParams('op', 2).map((id) => ({ id, value: 7 })) });
  const onto4 = modulePasteValues(parseModuleDocument(op2)!, 'op', moduleParams('op', 4), () => 0.123)!;
  assert.equal(onto4[0][0], Param.operator(4, 0));
  assert.equal(onto4[0][1], 0.123); // different ids go through the conversion given
  assert.equal(parseModuleDocument('{"format":"tarnwick-module","kind":"op","params":[{"id":"1"}]}'), null);
  const eg = parseValuesDocument(JSON.stringify({ format: 'tarnwick-eg', values: { attackRate: 40, decay1Rate: 3.6, decay1Level: -2, decay2Rate: 0, releaseRate: 0 } }), 'tarnwick-eg', EG_FIELDS)!;
  assert.deepEqual(eg.map(([, n]) => n), [1, 4 / 31, 0, 0, 0]);
  assert.equal(parseValuesDocument('{"format":"tarnwick-eg","values":{"attackRate":"x"}}', 'tarnwick-eg', EG_FIELDS), null);
});

test('wheels send MIDI on channel 1; the bend springs back to 8192', () => {
  assert.deepEqual(wheelMidi('bend', 0.5), [224, 0, 64]);
  assert.deepEqual(wheelMidi('bend', 1), [224, 127, 127]);
  assert.deepEqual(wheelMidi('bend', 0), [224, 0, 0]);
  assert.deepEqual(wheelMidi('mod', 1 + wheelNotch('mod', false)), [176, 1, 127]);
  assert.deepEqual(wheelMidi('vol', 0.5), [176, 7, 64]);
  assert.equal(wheelNotch('bend', true), 8 / 16383);
  assert.equal(springBack(1, 1), 0.5);
  assert.ok(springBack(1, 0.5) < 0.6);
  assert.equal(tuneFromNormalized(tuneToNormalized(63)), 63);
  assert.equal(tuneFromNormalized(1.2), 63);
  assert.equal(tuneToNormalized(-64), 0);
});

test('meters: -30 dB empty, 0 dB full; a peak is held for 2 s', () => {
  assert.equal(meterFill(-60), 0);
  assert.equal(meterFill(-15), 0.5);
  assert.equal(meterFill(3), 1);
  let peak = nextPeak(null, -0.5, 0);
  peak = nextPeak(peak, -10, 1000);
  assert.equal(peak.db, -0.5);
  peak = nextPeak(peak, -10, 2500);
  assert.equal(peak.db, -10);
});

test('readouts, entries, wheel steps and scales', () => {
  const range = (min: number, max: number) => ({ min, max });
  assert.deepEqual(paramReadout(Param.operator(1, 6), 0, undefined, range(0, 6)), { value: '-3', unit: '' });
  assert.deepEqual(paramReadout(100, 0.5, 24, range(0, 48)), { value: '0', unit: '' });
  assert.deepEqual(paramReadout(100, 1, 48, range(0, 48)), { value: '+24', unit: '' });
  assert.deepEqual(paramReadout(76, 1, undefined, range(0, 7)), { value: '8', unit: '' });
  assert.equal(parseEntryNumber('1.5k'), 1500);
  assert.equal(wheelAmount(Param.operator(1, 7), range(0, 99), false), 1 / 99);
  assert.equal(wheelAmount(Param.operator(1, 7), range(0, 99), true), 1 / 99);
  assert.equal(scalesFor(1020, 620).uiScale, 0);
  assert.equal(scalesFor(1300, 820).uiScale, 1);
});
