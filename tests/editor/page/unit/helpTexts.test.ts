// The help texts' small markup and the language an entry is shown in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseHelpMarkup } from '../../../../editor/page/src/i18n/helpMarkup';
import { findHelpEntry, helpPartFor, type HelpEntry } from '../../../../editor/page/src/i18n/helpTexts';
import { CommonK, OpK } from '../../../../editor/page/src/model/voiceParams';

test('help markup: bold and mono pairs, empty pairs dropped, unmatched markers kept', () => {
  const cases: Array<[string, ReturnType<typeof parseHelpMarkup>]> = [
    ['plain', [{ kind: 'text', text: 'plain' }]],
    ['a **b** c', [{ kind: 'text', text: 'a ' }, { kind: 'bold', text: 'b' }, { kind: 'text', text: ' c' }]],
    ['set `0` here', [{ kind: 'text', text: 'set ' }, { kind: 'mono', text: '0' }, { kind: 'text', text: ' here' }]],
    ['x****y', [{ kind: 'text', text: 'xy' }]],
    ['x``y', [{ kind: 'text', text: 'xy' }]],
    ['2 ** 3', [{ kind: 'text', text: '2 ** 3' }]],
    ['a `b', [{ kind: 'text', text: 'a `b' }]],
    ['**`code`**', [{ kind: 'bold', text: '`code`' }]],
    ['<b>not html</b>', [{ kind: 'text', text: '<b>not html</b>' }]],
  ];
  for (const [source, spans] of cases) assert.deepEqual(parseHelpMarkup(source), spans, source);
});

test('help entries: the quoted titles and first paragraphs in both languages', () => {
  const detune = findHelpEntry({ operatorK: OpK.detune })!;
  assert.equal(helpPartFor(detune, 'en').fullName, 'DET — Detune');
  assert.equal(helpPartFor(detune, 'ja').fullName, 'DET — デチューン');
  assert.equal(helpPartFor(detune, 'en').description![0],
    'Shifts the operator a few cents up or down, in seven steps from -3 to +3 (0 = no shift).');
  const alg = findHelpEntry({ commonK: CommonK.algorithm })!;
  assert.equal(helpPartFor(alg, 'en').fullName, 'ALG — Algorithm (operator routing)');
  assert.equal(helpPartFor(alg, 'ja').fullName, 'ALG — アルゴリズム (オペレータの結線)');
  const tune = findHelpEntry({ key: 'masterTune' })!;
  assert.equal(helpPartFor(tune, 'en').fullName, 'MASTER TUNE — global tuning (−64 … +63)');
  assert.equal(helpPartFor(tune, 'ja').fullName, 'MASTER TUNE — 全体のチューニング (−64 … +63)');
  assert.equal(helpPartFor(tune, 'en').description![0],
    'Shifts the pitch of everything the plug-in plays. 0 = A440, one step = 1/64 semitone, ±64 ≈ ±1 semitone.');
  assert.equal(findHelpEntry({ key: 'noSuchKey' }), undefined);
});

test('help entries: a missing Japanese part shows the English one, field by field', () => {
  const entry: HelpEntry = { en: { fullName: 'Mix', description: ['English text'] }, ja: { description: ['日本語の説明'] } };
  assert.deepEqual(helpPartFor(entry, 'ja'), { fullName: 'Mix', description: ['日本語の説明'], modes: undefined });
  assert.deepEqual(helpPartFor(entry, 'en'), { fullName: 'Mix', description: ['English text'], modes: undefined });
  assert.equal(helpPartFor({ en: { fullName: 'Only English' } }, 'ja').fullName, 'Only English');
});
