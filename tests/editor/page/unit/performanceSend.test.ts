// Sending a Performance to the TX81Z: the unit's share of max notes, shared
// voice slots, LFOs, pan, channels and names; and the transfer dialogs,
// with the one cancel a Performance read sends when the player closes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { unitMaxNotes, unitVoiceName, planPerformanceSend, slotRange } from '../../../../editor/page/src/model/performanceSend';
import { readPart } from '../../../../editor/page/src/model/performance';
import { handleTransferResult, bankBuilderStore, bankBuilderActions } from '../../../../editor/page/src/stores/sysexResults';
import { dialogStore, handleClose } from '../../../../editor/page/src/stores/dialogStore';
import { uiPrefsStore } from '../../../../editor/page/src/stores/uiPrefsStore';
import { recordHost, taggedText } from './support';

test('max notes for the unit: kept when they fit eight, else shared in proportion', () => {
  const cases: Array<[number[], number[]]> = [
    [[8, 8, 8, 8], [2, 2, 2, 2]],
    [[5, 4], [4, 4]],
    [[4, 4], [4, 4]],
    [[9], [8]],
    [[2, 2, 2, 2, 0, 0, 0, 0], [2, 2, 2, 2, 0, 0, 0, 0]],
    [[16, 1, 1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1, 1, 1]],
    [[10, 2, 0], [7, 1, 0]],
  ];
  for (const [notes, expected] of cases) assert.deepEqual(unitMaxNotes(notes), expected, notes.join(','));
});

test('voice names on the unit: printable ASCII, blanks dropped from the right, ten characters', () => {
  const cases: Array<[string, string]> = [
    ['My Lovely Brass Pad', 'MyLovelyBr'], ['E.PIANO 1 ', 'E.PIANO 1'], ['Bass  Deep One', 'BassDeepOn'],
    ['Glöckchen', 'Glckchen'], ['', 'INST3'], ['  ', 'INST3'], ['ÄÖÜ', 'INST3'], ['Abcdefghijklm', 'Abcdefghij'],
  ];
  for (const [name, expected] of cases) assert.equal(unitVoiceName(name, 3), expected, name);
});

test('the plan: shared slots, LFOs of the first two parts, pan by output, channels, fit', () => {
  const voice = (v: number) => Array.from({ length: 104 }, (_, i) => (i === 0 ? v : 0));
  const parts = [
    readPart({ maxNotes: 2, values: voice(1), lfoOwn: true, output: 1, pan: -100, sourceName: 'Lead' }),
    readPart({ maxNotes: 0, values: voice(9) }),
    readPart({ maxNotes: 2, values: voice(1), output: 2, pan: 30, receiveChannel: 4, sourceName: 'Lead' }),
    readPart({ maxNotes: 2, values: voice(2), lfoOwn: true, output: 0, mute: true, pan: -40 }),
    readPart({ maxNotes: 2, values: voice(3), lfoOwn: true, receiveChannel: 16, lfoSelect: 2 }),
  ];
  const plan = planPerformanceSend(parts, false, 29);
  assert.deepEqual(plan.parts.map((p) => [p.number, p.slot, p.sameAs]), [[1, 29, null], [3, 29, 1], [4, 30, null], [5, 31, null]]);
  assert.equal(plan.slotsUsed, 3);
  assert.equal(plan.fits, true);
  assert.deepEqual(plan.parts.map((p) => [p.lfo, p.lfoApproximated]), [['LFO 1', false], ['Vib', false], ['Vib', true], ['Vib', true]]);
  assert.deepEqual(plan.parts.map((p) => [p.pan, p.panRounded, p.muted]), [[-100, false, false], [100, true, false], [-40, false, true], [0, false, false]]);
  assert.deepEqual(plan.parts.map((p) => [p.channel, p.channelReplaced]), [[16, true], [16, true], [16, true], [16, false]]);
  assert.deepEqual(plan.parts.map((p) => p.displayName), ['Lead', 'Lead', 'Inst 4', 'Inst 5']);
  assert.equal(planPerformanceSend(parts, false, 30).fits, false);
  assert.deepEqual(planPerformanceSend(parts, true, 0).parts.map((p) => p.channel), [0, 4, 0, 16]);
  // A second sent part that owns its LFO gets the unit's LFO 2.
  assert.equal(planPerformanceSend([parts[0], parts[3]], true, 0).parts[1].lfo, 'LFO 2');
  assert.deepEqual([slotRange(0, 1), slotRange(0, 0), slotRange(4, 3)], ['I01', 'I01', 'I05–I07']);
});

const result = (r: Record<string, unknown>) => handleTransferResult(r);
const shown = () => {
  const { isOpen, options } = dialogStore.getState();
  return isOpen ? `${options?.title}|${options?.content}` : null;
};
const cancels = (posted: Record<string, unknown>[]) =>
  posted.filter((m) => m.msgTag === 202 && JSON.parse(taggedText(m)).operation === 'cancelHardwarePerformanceRead').length;
const settle = () => new Promise((r) => setTimeout(r, 0));

test('result dialogs of the transfers', () => {
  uiPrefsStore.setState({ lang: 'en' });
  const cases: Array<[Record<string, unknown>, string]> = [
    [{ operation: 'importSysExFile', status: 'ok', voicesWritten: 32, voiceFolder: 'Voices/- Imports', performancesWritten: 0, unresolvedVoices: 2, outsideLibrary: true },
      'Import complete|32 voice(s) written to Voices/- Imports\n2 Performance part voice(s) could not be found and use Init.\nThe file lies outside the library; the imported presets were written into the library.'],
    [{ operation: 'exportSysExFile', status: 'ok', sysexMessages: 1, filePath: '/tmp/x.syx' }, 'Export complete|1 messages were written to:\n/tmp/x.syx'],
    [{ operation: 'dumpSysExFileToHardware', status: 'ok', sysexMessages: 3, sourceName: 'bank.syx', transport: 'port', portName: 'UM-ONE' },
      'SysEx file sent|3 messages of bank.syx were sent via UM-ONE.'],
    [{ operation: 'sendPerformanceToHardware', status: 'ok', transport: 'port', portName: 'UM-ONE', channel: 0, startSlot: 4, slotsUsed: 3, pmemSlot: 1 },
      'Performance sent|Sent via UM-ONE (device channel 1): I05–I07 (3 voices), the Performance edit buffer and PF02.\nThe unit kept its memory protection on.'],
    // Unchecked (no MIDI input from the unit), and Memory Protect's setting not known.
    [{ operation: 'sendPerformanceToHardware', status: 'ok', transport: 'port', portName: 'UM-ONE', channel: 0, startSlot: 0, slotsUsed: 1, pmemSlot: -1,
      memoryProtectOff: true, memoryProtectUnknown: true, checked: false },
    'Performance sent|Sent via UM-ONE (device channel 1): I01 (1 voices), the Performance edit buffer.\nThe unit kept its memory protection on.\n'
      + 'Memory protection on the unit was switched off to write. Its setting before was not known (the unit had not answered), so it was left off.\n'
      + 'Sent. The TX81Z\'s copy could not be checked: no MIDI input from it is selected.'],
    [{ operation: 'dumpSysExFileToHardware', status: 'ok', sysexMessages: 2, sourceName: 'bank.syx', transport: 'port', portName: 'UM-ONE',
      memoryProtectOff: true, memoryProtectUnknown: true, checked: false },
    'SysEx file sent|2 messages of bank.syx were sent via UM-ONE.\n'
      + 'Memory protection on the unit was switched off to write. Its setting before was not known (the unit had not answered), so it was left off.\n'
      + 'Sent. The TX81Z\'s copy could not be checked: no MIDI input from it is selected.'],
    [{ operation: 'importFromHardwareComplete', status: 'ok', kind: 'pmem', written: 24, folder: 'Performances/- Imports' },
      'Import complete|Performances PF01–PF24: 24 written to Performances/- Imports'],
    [{ operation: 'importFromHardwareComplete', status: 'error' }, 'Import failed|Preset operation failed.'],
    // A success the plug-in has more to say about.
    [{ operation: 'importFromHardwareComplete', status: 'ok', kind: 'vmem', written: 32, folder: 'Voices/- TX81Z', message: 'Its mode may have changed.' },
      'Import complete|Voices I01–I32: 32 written to Voices/- TX81Z\nIts mode may have changed.'],
    [{ operation: 'requestHardwareDump', status: 'ok', reading: false, kind: 'pced', message: 'Its mode may have changed.' },
      'Performance read|Its mode may have changed.'],
    // A SysEx file refused, and one with nothing to import.
    [{ operation: 'importSysExFile', status: 'error', message: 'Failed to read file: /x/big.syx (5242880 bytes, more than the 1048576 it may hold)' },
      'Import failed|Failed to read file: /x/big.syx (5242880 bytes, more than the 1048576 it may hold)'],
    [{ operation: 'importSysExFile', status: 'error' }, 'Import failed|Preset operation failed.'],
  ];
  for (const [r, expected] of cases) {
    assert.equal(result(r), true, String(r.operation));
    assert.equal(shown(), expected);
    handleClose(null);
  }
  // Failures of the others go to the general handling, and so does a cancelled import.
  assert.equal(result({ operation: 'exportSysExFile', status: 'error', message: 'x' }), false);
  assert.equal(result({ operation: 'importSysExFile', status: 'cancelled' }), false);
  assert.equal(result({ operation: 'dumpVoiceToHardware', status: 'ok' }), true);
  assert.equal(shown(), null);
});

test('the bank builder: cancelled keeps it open, done closes it, an error ends building', () => {
  bankBuilderActions.openBuilder();
  bankBuilderActions.setBuilding(true);
  assert.equal(result({ operation: 'exportVoiceBankFile', status: 'cancelled' }), true);
  assert.deepEqual(bankBuilderStore.getState(), { open: true, building: false });
  bankBuilderActions.setBuilding(true);
  assert.equal(result({ operation: 'exportVoiceBankFile', status: 'error', message: 'disk full' }), false);
  assert.deepEqual(bankBuilderStore.getState(), { open: true, building: false });
  assert.equal(result({ operation: 'exportVoiceBankFile', status: 'ok', voices: 32, filePath: '/b.syx' }), true);
  assert.deepEqual(bankBuilderStore.getState(), { open: false, building: false });
  assert.equal(shown(), 'Export complete|A bank of 32 voices was written to:\n/b.syx');
  handleClose(null);
});

test('a Performance read: closed by the player it sends one cancel, closed by its result none', async () => {
  const posted = recordHost();
  assert.equal(result({ operation: 'requestHardwareDump', status: 'ok', reading: true }), true);
  assert.equal(shown(), 'Waiting for the TX81Z|Reading the Performance and its voices from the TX81Z…');
  handleClose(null);
  await settle();
  assert.equal(cancels(posted), 1);

  result({ operation: 'importFromHardware', status: 'ok', reading: true });
  result({ operation: 'requestHardwareDump', status: 'ok', reading: false });
  assert.equal(shown(), null);
  await settle();
  assert.equal(cancels(posted), 1);

  // A voice import waits without cancelling; its completion closes the wait.
  result({ operation: 'importFromHardware', status: 'ok', kind: 'vmem', transport: 'host' });
  assert.equal(shown(), 'Waiting for the TX81Z|Requested Voices I01–I32 via the host MIDI out. Waiting for the dump (up to 6 seconds)…');
  result({ operation: 'importFromHardwareComplete', status: 'cancelled' });
  assert.equal(shown(), null);
  await settle();
  assert.equal(cancels(posted), 1);
});
