// The help texts' small markup and the language an entry is shown in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseHelpMarkup } from '../../../../editor/page/src/i18n/helpMarkup';
import { findHelpEntry, helpPartFor, helpRefForParam, type HelpEntry } from '../../../../editor/page/src/i18n/helpTexts';
import { EFFECT_TYPES } from '../../../../editor/page/src/model/effects';
import { CommonK, OpK, Param } from '../../../../editor/page/src/model/voiceParams';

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

// The keys a label may name, as the help table lists them.
const HELP_KEYS = [
  'patch', 'performance', 'sysex', 'hardwareParams', 'masterTune',
  'polyphony', 'hintLanguage', 'opFreq', 'opEnvelope', 'perfVoice',
  'perfVoices', 'perfKeyLow', 'perfKeyHigh', 'perfDetune', 'perfShift',
  'perfPan', 'perfVolume', 'perfLfo', 'perfRcvCh', 'perfMicroTune',
  'fx.synthChorus.model', 'fx.synthChorus.mode', 'fx.synthChorus.width', 'fx.synthChorus.amount', 'fx.studioChorus.mode',
  'fx.studioChorus.width', 'fx.phaser.rate', 'fx.phaser.depth', 'fx.phaser.feedback', 'fx.phaser.stages',
  'fx.phaser.center', 'fx.phaser.stereo', 'fx.phaser.mix', 'fx.phaser.sharp', 'fx.flanger.rate',
  'fx.flanger.depth', 'fx.flanger.feedback', 'fx.flanger.manual', 'fx.flanger.stereo', 'fx.flanger.mix',
  'fx.flanger.color', 'fx.flanger.tzf', 'fx.pitchChorus.pitchA', 'fx.pitchChorus.pitchB', 'fx.pitchChorus.delayA',
  'fx.pitchChorus.delayB', 'fx.pitchChorus.modDepth', 'fx.pitchChorus.modRate', 'fx.pitchChorus.feedback', 'fx.pitchChorus.mix',
  'fx.digitalChorus.rate', 'fx.digitalChorus.depth', 'fx.digitalChorus.voices', 'fx.digitalChorus.detune', 'fx.digitalChorus.width',
  'fx.digitalChorus.feedback', 'fx.digitalChorus.mix', 'fx.delay.mode', 'fx.delay.timeSync', 'fx.delay.timeFree',
  'fx.delay.stereo', 'fx.delay.feedback', 'fx.delay.tone', 'fx.delay.width', 'fx.delay.mix',
  'fx.eq3band.lowGain', 'fx.eq3band.lowFreq', 'fx.eq3band.midGain', 'fx.eq3band.midFreq', 'fx.eq3band.highGain',
  'fx.eq3band.highFreq', 'fx.reverb.mode', 'fx.reverb.preDelay', 'fx.reverb.decay', 'fx.reverb.damping',
  'fx.reverb.diffusion', 'fx.reverb.tone', 'fx.reverb.width', 'fx.reverb.mix', 'fx.distortion.algo',
  'fx.distortion.drive', 'fx.distortion.output', 'fx.distortion.mix', 'fx.compressor.mode', 'fx.compressor.thresh',
  'fx.compressor.ratio', 'fx.compressor.knee', 'fx.compressor.attack', 'fx.compressor.release', 'fx.compressor.mix',
  'fx.arp.mode', 'fx.arp.range', 'fx.arp.rate', 'fx.arp.gate', 'fx.arp.swing',
  'fx.arp.hold',
];

test('help entries: every key, operator row and voice-common row has a title and text in both languages', () => {
  assert.equal(HELP_KEYS.length, 96);
  const refs = [
    ...HELP_KEYS.map((key) => ({ key })),
    ...Array.from({ length: 19 }, (_, k) => ({ operatorK: k })),
    ...Array.from({ length: 28 }, (_, k) => ({ commonK: k })),
  ];
  for (const ref of refs) {
    const entry = findHelpEntry(ref);
    assert.ok(entry, JSON.stringify(ref));
    for (const lang of ['en', 'ja'] as const) {
      const own = entry[lang];
      assert.ok(own?.fullName && own.description?.length, `${JSON.stringify(ref)} ${lang}`);
      // A Japanese part is written in Japanese, not copied from the English.
      if (lang === 'ja') assert.match(own.description!.join(''), /[\u3040-\u30ff\u4e00-\u9fff]/, JSON.stringify(ref));
    }
  }
  // Every effect knob names one of these keys.
  for (const type of EFFECT_TYPES) for (const knob of type.knobs) assert.ok(HELP_KEYS.includes(knob.helpKey), knob.helpKey);
});

test('help entries: a parameter index finds its row, shared by the four operators', () => {
  const cases: Array<[number, ReturnType<typeof helpRefForParam>]> = [
    [Param.operator(1, OpK.detune), { operatorK: 6 }],
    [Param.operator(4, OpK.detune), { operatorK: 6 }],
    [(3 - 1) * 19 + 18, { operatorK: 18 }],
    [76, { commonK: 0 }],
    [76 + 27, { commonK: 27 }],
    [104, undefined],
    [-1, undefined],
  ];
  for (const [index, ref] of cases) assert.deepEqual(helpRefForParam(index), ref, String(index));
  assert.equal(helpPartFor(findHelpEntry(helpRefForParam(Param.operator(2, OpK.detune))!)!, 'en').fullName, 'DET — Detune');
});

test('help entries: the LFO wave modes carry the toggle\'s wave drawings', () => {
  const lfo = helpPartFor(findHelpEntry({ commonK: CommonK.lfo_wave })!, 'ja');
  assert.deepEqual(lfo.modes!.map((m) => [m.label, m.icon]),
    [['Saw Up', 'Saw Up'], ['Square', 'Square'], ['Triangle', 'Triangle'], ['S/Hold', 'S/Hold']]);
});
