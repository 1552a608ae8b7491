// The Performance panel's arithmetic: display formats, defaults of a part
// and of the common block, the limit of max notes and the edit rate.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  noteName, voiceNumberName, programDestinationName, channelName, detuneText, shiftText, chordNoteText, delayPitchText, panText,
  delayTimeText, lfoText, tuningEntry, maxNotesLimit, readPart, readCommon, partVoiceLabel, chordIndex, tableUsesKey,
} from '../../../../editor/page/src/model/performance';
import { EditLimiter, type Clock } from '../../../../editor/page/src/stores/performanceEdits';

test('display formats', () => {
  const cases: Array<[string, string, string]> = [
    [noteName(60), 'C3', 'note 60'], [noteName(0), 'C-2', 'note 0'], [noteName(127), 'G8', 'note 127'],
    [noteName(-4), 'C-2', 'clamped low'], [noteName(300), 'G8', 'clamped high'], [noteName(61), 'C#3', 'note 61'],
    [voiceNumberName(0), 'I01', 'I01'], [voiceNumberName(31), 'I32', 'I32'], [voiceNumberName(32), 'A01', 'A01'],
    [voiceNumberName(63), 'A32', 'A32'], [voiceNumberName(64), 'B01', 'B01'], [voiceNumberName(159), 'D32', 'D32'],
    [programDestinationName(159), 'D32', 'pc 159'], [programDestinationName(160), 'PF01', 'pc 160'],
    [programDestinationName(161), 'PF02', 'pc 161'], [programDestinationName(183), 'PF24', 'pc 183'],
    [channelName(0), '1', 'ch 0'], [channelName(15), '16', 'ch 15'], [channelName(16), 'OMNI', 'ch 16'],
    [detuneText(0), '-7', 'detune 0'], [detuneText(7), '0', 'detune 7'], [detuneText(14), '+7', 'detune 14'],
    [shiftText(0), '-24', 'shift 0'], [shiftText(48), '+24', 'shift 48'], [delayPitchText(30), '+6', 'pitch 30'],
    [chordNoteText(24), '0', 'chord 24'], [chordNoteText(0), '-24', 'chord 0'], [chordNoteText(48), '+24', 'chord 48'],
    [chordNoteText(49), '—', 'chord 49'],
    [panText(0), 'C', 'pan 0'], [panText(-100), 'L100', 'pan -100'], [panText(37), 'R37', 'pan 37'],
    [delayTimeText(0), '0.01 s', 'delay 0'], [delayTimeText(99), '1.00 s', 'delay 99'], [delayTimeText(127), '1.28 s', 'delay 127'],
    [lfoText(0, false), 'Off', 'lfo 0'], [lfoText(3, false), 'Vib', 'lfo 3'], [lfoText(1, true), 'Own', 'lfo own'],
  ];
  for (const [actual, expected, what] of cases) assert.equal(actual, expected, what);
});

test('tuning entries: note, fine and cents from the reference note', () => {
  const cases: Array<[number, number, string, string, string]> = [
    [4224, 60, 'F#3', '+00', '+600.0¢'],
    [3840, 60, 'C3', '+00', '0.0¢'],
    [3830, 60, 'B2', '+54', '-15.6¢'],
    [832, 13, 'C#-1', '+00', '0.0¢'],
    [6975, 108, 'C7', '+63', '+98.4¢'],
  ];
  for (const [value, reference, note, fine, cents] of cases) {
    const e = tuningEntry(value, reference);
    assert.deepEqual([e.noteText, e.fineText, e.centsText], [note, fine, cents], String(value));
    assert.equal(e.note * 64 + e.fine, value);
  }
});

test('max notes: never above what the polyphony leaves, never below the current value', () => {
  // Polyphony 16, parts 8, 4, 4, 0.
  assert.equal(maxNotesLimit(0, 16, 16), 0);
  assert.equal(maxNotesLimit(8, 16, 16), 8);
  assert.equal(maxNotesLimit(4, 16, 16), 4);
  // Room left: a part may take it all.
  assert.equal(maxNotesLimit(2, 6, 16), 12);
  // Over capacity already: the current value stays reachable.
  assert.equal(maxNotesLimit(9, 20, 16), 9);
  assert.equal(maxNotesLimit(0, 0, 32), 32);
});

test('defaults of a part and of the common block for missing keys', () => {
  const bare = readPart({});
  assert.deepEqual(
    [bare.lowNote, bare.highNote, bare.detune, bare.noteShift, bare.volume, bare.lfoSelect, bare.pan, bare.mute],
    [0, 127, 7, 24, 99, 3, 0, false]);
  assert.deepEqual([readPart({ output: 1 }).pan, readPart({ output: 2 }).pan, readPart({ output: 3 }).pan], [-100, 100, 0]);
  assert.equal(readPart({ output: 0 }).mute, true);
  assert.equal(readPart({ output: 0, mute: false }).mute, false);
  const common = readCommon({ microTuneOctave: [900], effectData: [1, 2, 3] });
  assert.deepEqual(common.effectData.slice(0, 8), [1, 2, 3, 0, 0, 0, 0, 49]);
  assert.equal(common.effectData[54], 49);
  assert.equal(common.effectData.length, 55);
  assert.deepEqual(common.microTuneOctave!.slice(0, 3), [900, 3840, 3840]);
  assert.equal(common.microTuneFull, null);
  assert.equal(common.programTable[0], 0);
  assert.equal(common.programTable[127], 127);
  assert.equal(chordIndex(0, 0), 7);
  assert.equal(chordIndex(11, 3), 54);
  assert.deepEqual([2, 3, 6, 7].map(tableUsesKey), [false, true, true, false]);
});

test('the voice label of a part', () => {
  const part = (extra: Record<string, unknown>) => readPart({ voiceNumber: 33, ...extra });
  assert.equal(partVoiceLabel(part({ sourcePath: 'Bass/Fat.twv', sourceName: 'Fat' })), 'Fat');
  assert.equal(partVoiceLabel(part({ sourceName: 'E.PIANO' })), 'A02 E.PIANO');
  assert.equal(partVoiceLabel(part({})), 'A02');
});

class FakeClock implements Clock {
  time = 0;
  timers: Array<{ at: number; fn: () => void; id: number }> = [];
  private next = 1;
  now() { return this.time; }
  setTimeout(fn: () => void, ms: number) { const id = this.next++; this.timers.push({ at: this.time + ms, fn, id }); return id; }
  clearTimeout(id: unknown) { this.timers = this.timers.filter((t) => t.id !== id); }
  advance(to: number) {
    for (;;) {
      const due = this.timers.filter((t) => t.at <= to).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.timers = this.timers.filter((t) => t !== due);
      this.time = due.at;
      due.fn();
    }
    this.time = to;
  }
}

test('a drag sends at most one edit per 40 ms, the newest held value, and a final value at once', () => {
  const clock = new FakeClock();
  const limiter = new EditLimiter(clock);
  const sent: Array<[number, number]> = [];
  const send = (v: number) => sent.push([clock.time, v]);
  const moves: Array<[number, number]> = [[0, 1], [10, 2], [20, 3], [30, 4], [45, 5], [60, 6], [70, 7]];
  for (const [at, v] of moves) {
    clock.advance(at);
    limiter.edit('a', v, false, send);
  }
  clock.advance(75);
  limiter.edit('a', 8, true, send);
  clock.advance(500);
  // 5, 6 and 7 were held for 80 ms; the final 8 replaced them.
  assert.deepEqual(sent, [[0, 1], [40, 4], [75, 8]]);
  // Fields are independent: another field sends at once.
  limiter.edit('b', 1, false, send);
  assert.deepEqual(sent.at(-1), [500, 1]);
});
