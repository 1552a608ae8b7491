// The Performance panel in Chromium, fed the plug-in's Performance state
// document: every part field, common field and table is shown with its
// display value and sends its edit with the document's generation.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, sendTagged, screenshot, stopClock, takePosted, taggedSent, type Posted } from './harness';
import { GENERATION, stateDocument } from './performanceState';

let browser: Browser;
let page: Page;

async function sendState(extra: Record<string, unknown> = {}, parts: Record<string, unknown>[] = []) {
  await sendTagged(page, 204, JSON.stringify(stateDocument(extra, parts)));
}

const prefsSent = (posted: Posted[]) => taggedSent(posted, 205);
const takeActions = async () => taggedSent(await takePosted(page), 202);
const text = (id: string) => page.getByTestId(id).innerText();
const valueText = (id: string) => page.getByTestId(id).getAttribute('aria-valuetext');

const editPart = (part: number, field: string, value: number) => ({ operation: 'editPerformancePart', generation: GENERATION, part, field, value });
const editCommon = (field: string, value: number, index?: number) => ({
  operation: 'editPerformanceCommon', generation: GENERATION, field, value, ...(index === undefined ? {} : { index }),
});

before(async () => {
  browser = await launch();
  page = await openPage(browser, { clock: true });
  await sendState();
  await page.getByTestId('performance-panel').waitFor();
  await takePosted(page);
});
after(async () => browser?.close());

test('each part row shows the document with the display values', async () => {
  assert.equal(await page.getByTestId('voice-editor').count(), 0);
  const expected: Array<[string, string]> = [
    ['part1-lowNote', 'C1'], ['part1-highNote', 'C6'], ['part1-detune', '+3'], ['part1-noteShift', '-12'], ['part1-maxNotes', '8'],
    ['part2-detune', '0'], ['part2-noteShift', '0'], ['part4-lowNote', 'C-2'], ['part4-highNote', 'G8'],
  ];
  for (const [id, value] of expected) assert.equal(await valueText(id), value, id);
  assert.equal(await text('part1-pan-text'), 'L30');
  assert.equal(await text('part3-pan-text'), 'R100');
  assert.equal(await text('part1-volume-text'), '90');
  assert.equal(await text('part1-voice'), 'Fat *');
  assert.equal(await text('part2-voice'), 'I06 E.PIANO');
  assert.equal(await text('part3-voice'), 'D32');
  assert.equal(await page.getByTestId('part4-mute').getAttribute('aria-pressed'), 'true');
  assert.equal(await text('perf-voice-count'), 'Voices 16 / 16');
  // Polyphony 16, parts 8, 4, 4, 0: part 4 can take none, part 1 keeps its 8.
  assert.equal(await page.getByTestId('part4-maxNotes').getAttribute('aria-valuemax'), '0');
  assert.equal(await page.getByTestId('part1-maxNotes').getAttribute('aria-valuemax'), '8');
  assert.equal(await page.getByTestId('part-row-4').evaluate((e) => getComputedStyle(e).opacity), '0.6');
  assert.equal(await page.locator('[data-module-id="perf:part1:mute"]').count(), 1);
  assert.equal(await page.locator('[data-module-id="perf:part8:volume"]').count(), 1);
  await screenshot(page, 'performance-mixer');
});

test('number boxes: arrow keys and the wheel step by one, a double click resets, a drag ends with a final value', async () => {
  await stopClock(page);
  await page.getByTestId('part1-detune').focus();
  await page.keyboard.press('ArrowUp');
  await page.getByTestId('part2-noteShift').focus();
  await page.keyboard.press('ArrowDown');
  await page.getByTestId('part1-highNote').dblclick();
  await page.getByTestId('part1-lowNote').hover();
  await page.mouse.wheel(0, -100);
  assert.deepEqual(await takeActions(), [
    editPart(0, 'detune', 11), editPart(1, 'noteShift', 23), editPart(0, 'highNote', 127), editPart(0, 'lowNote', 37),
  ]);
  // The box shows the player's value until the plug-in confirms it, or for
  // 1500 ms.
  assert.equal(await valueText('part1-detune'), '+4');
  await page.clock.runFor(1499);
  assert.equal(await valueText('part1-detune'), '+4');
  await page.clock.runFor(1);
  assert.equal(await valueText('part1-detune'), '+3');
  await page.clock.resume();

  const box = (await page.getByTestId('part2-lowNote').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  for (let dy = 4; dy <= 40; dy += 4) await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - dy);
  await page.mouse.up();
  const sent = await takeActions();
  // At most one edit a move (fewer when moves come faster than 40 ms), then the final value.
  assert.ok(sent.length >= 2 && sent.length <= 11, JSON.stringify(sent));
  assert.ok(sent.every((a) => a.field === 'lowNote' && a.part === 1));
  assert.equal(sent.at(-1).value, 10);
  assert.equal(await valueText('part2-lowNote'), 'A#-2');
  // Clamped at the maximum: part 4 has no room.
  await page.getByTestId('part4-maxNotes').focus();
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await takeActions(), []);
});

test('pan and volume: wheel steps of 4 and 2, 1 with Shift; double click resets', async () => {
  await stopClock(page);
  await page.getByTestId('part1-pan').hover();
  await page.mouse.wheel(0, -100);
  await page.getByTestId('part1-volume').hover();
  await page.mouse.wheel(0, 100);
  await page.keyboard.down('Shift');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Shift');
  await page.getByTestId('part3-pan-text').dblclick();
  assert.deepEqual(await takeActions(), [
    editPart(0, 'pan', 74), editPart(0, 'volume', 88), editPart(0, 'volume', 87), editPart(2, 'pan', 100),
  ]);
  assert.equal(await text('part1-pan-text'), 'L26');
  await page.clock.resume();
});

test('mute and solo', async () => {
  await page.getByTestId('part1-mute').click();
  await page.getByTestId('part4-mute').click();
  await page.getByTestId('part2-solo').click();
  await sendState({ performanceSolo: 1 });
  await page.getByTestId('part2-solo').click();
  assert.deepEqual(await takeActions(), [
    editPart(0, 'mute', 1), editPart(3, 'mute', 0),
    { operation: 'setPerformanceSolo', part: 1 }, { operation: 'setPerformanceSolo', part: -1 },
  ]);
});

test('the part voice menu: library voices, previous and next, the Single voice, edit in Single, export', async () => {
  await page.getByTestId('part1-next').click();
  await page.getByTestId('part1-voice').click();
  await page.getByTestId('preset-menu').waitFor();
  await page.locator('[data-testid="preset-menu-folder"][data-path="Keys"]').hover();
  await page.locator('[data-testid="preset-menu-item"][data-path="Keys/Glass.twv"]').click();
  await page.getByTestId('part2-voice').click();
  await page.getByTestId('part-voice-use-single').click();
  await page.getByTestId('part2-voice').click();
  await page.getByTestId('part-voice-export').click();
  assert.deepEqual(await takeActions(), [
    { operation: 'loadPartVoice', part: 0, path: 'Bass/Sub.twv', generation: GENERATION },
    { operation: 'refreshLibrary' },
    { operation: 'loadPartVoice', part: 0, path: 'Keys/Glass.twv', generation: GENERATION },
    { operation: 'refreshLibrary' },
    { operation: 'capturePartVoice', part: 1, generation: GENERATION },
    { operation: 'refreshLibrary' },
    { operation: 'savePartVoice', part: 1, defaultName: 'I06 E.PIANO' },
  ]);
  assert.equal(await page.getByTestId('part2-prev').isDisabled(), true);

  await page.getByTestId('part3-voice').click();
  await page.getByTestId('part-voice-edit-in-single').click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  assert.match(await dialog.innerText(), /load the voice D32 of part 3 for editing/);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByTestId('part3-voice').click();
  await page.getByTestId('part-voice-edit-in-single').click();
  await page.getByRole('dialog').getByRole('button', { name: 'Edit in Single' }).click();
  assert.deepEqual(await takeActions(), [
    { operation: 'refreshLibrary' }, { operation: 'refreshLibrary' }, { operation: 'editPartVoiceInSingle', part: 2 },
  ]);
});

test('over capacity: the parts with notes and the count in the error colour', async () => {
  await sendState({ polyphony: 8, performanceOverCapacity: true });
  assert.equal(await page.getByTestId('part1-number').getAttribute('aria-label'), 'Over capacity');
  assert.equal(await page.getByTestId('part4-number').getAttribute('aria-label'), null);
  const colour = (id: string) => page.getByTestId(id).evaluate((e) => getComputedStyle(e).color);
  assert.equal(await colour('part1-number'), 'rgb(245, 124, 0)');
  assert.equal(await colour('perf-voice-count'), 'rgb(245, 124, 0)');
  await sendState();
});

test('hardware columns: LFO ownership, receive channel by routing, micro tuning', async () => {
  await page.getByTestId('perf-hardware-toggle').click();
  assert.deepEqual(prefsSent(await takePosted(page)).map((p) => p.performanceHardwareOpen), [true]);
  await page.getByTestId('part2-lfo').waitFor();
  assert.equal(await page.getByTestId('part2-lfo').inputValue(), '1');
  await page.getByTestId('part2-lfo').selectOption('own');
  assert.deepEqual(await takeActions(), [editPart(1, 'lfoOwn', 1)]);
  await sendState({}, [{}, { lfoOwn: true, lfoSelect: 1 }]);
  assert.equal(await page.getByTestId('part2-lfo').inputValue(), 'own');
  await page.getByTestId('part2-lfo').selectOption('3');
  assert.deepEqual(await takeActions(), [editPart(1, 'lfoOwn', 0), editPart(1, 'lfoSelect', 3)]);
  await sendState({}, [{}, { lfoOwn: true, lfoSelect: 3 }]);
  await page.getByTestId('part2-lfo').selectOption('3');
  assert.deepEqual(await takeActions(), [editPart(1, 'lfoOwn', 0)]);

  assert.equal(await page.getByTestId('part1-receiveChannel').inputValue(), '2');
  await page.getByTestId('part1-receiveChannel').selectOption({ value: '16' });
  await page.getByTestId('part1-microTune').selectOption('1');
  assert.deepEqual(await takeActions(), [editPart(0, 'receiveChannel', 16), editPart(0, 'microTune', 1)]);
  await sendState({ performanceMultiTimbral: false, hardwareBasicChannel: 4 });
  assert.equal(await text('part1-receiveChannel'), 'All');
  await screenshot(page, 'performance-hardware');
  await page.setViewportSize({ width: 1020, height: 620 });
  await screenshot(page, 'performance-hardware-minimum');
  await page.setViewportSize({ width: 1420, height: 900 });
  await sendState();
});

test('common settings: tables, key, assign, routing, effect and its data', async () => {
  await page.getByTestId('hardware-panel').waitFor();
  // The octave table holds no data and part 3 plays micro-tuned: it cannot be chosen.
  const octave = page.getByTestId('hw-microTuneTable').locator('option[value="0"]');
  assert.equal(await octave.innerText(), 'Oct (user) — empty');
  assert.equal(await octave.isDisabled(), true);
  assert.equal(await page.getByTestId('hw-edit-octave').innerText(), 'Empty…');
  assert.equal(await page.getByTestId('hw-edit-full').innerText(), 'Edit…');
  await page.getByTestId('hw-microTuneTable').selectOption('4');
  await page.getByTestId('hw-microTuneKey').selectOption('9');
  await page.getByTestId('hw-assignMode').selectOption('1');
  await page.getByTestId('hw-multiTimbral').selectOption('0');
  await page.getByTestId('hw-retrigger').click();
  assert.equal(await valueText('effect-data-0'), '0.01 s');
  assert.equal(await valueText('effect-data-1'), '0');
  assert.equal(await valueText('effect-data-2'), '3');
  assert.equal(await valueText('effect-data-3'), '50');
  await page.getByTestId('effect-data-0').focus();
  await page.keyboard.press('ArrowUp');
  await page.getByTestId('effect-data-1').dblclick();
  await page.getByTestId('hw-effectSelect').selectOption('2');
  assert.deepEqual(await takeActions(), [
    editCommon('microTuneTable', 4), editCommon('microTuneKey', 9), editCommon('assignMode', 1), editCommon('multiTimbral', 0),
    editCommon('effectSelect', 1), editCommon('effectData', 1, 0), editCommon('effectSelect', 2),
  ]);
  await sendState({}, []);
  await sendTagged(page, 204, JSON.stringify(stateDocument({ performanceCommon: { ...stateDocument().performanceCommon, effectSelect: 2 } })));
  assert.equal(await page.getByTestId('effect-data-5').inputValue(), '0');
  assert.equal(await page.getByTestId('effect-data-4').locator('option:checked').innerText(), 'Velocity');
  assert.equal(await valueText('effect-data-6'), '80');
  await page.getByTestId('effect-data-5').selectOption('1');
  assert.deepEqual(await takeActions(), [editCommon('effectData', 1, 5)]);
  await sendState();
});

test('tuning editor: entries with note, fine and cents; buttons send the table actions', async () => {
  await page.getByTestId('hw-edit-full').click();
  const editor = page.getByTestId('table-editor-full');
  await editor.waitFor();
  assert.equal(await valueText('tuning-note-60'), 'F#3');
  assert.equal(await valueText('tuning-fine-60'), '+00');
  assert.equal(await text('tuning-cents-60'), '+600.0¢');
  await page.getByTestId('tuning-fine-60').focus();
  await page.keyboard.press('ArrowUp');
  await page.getByTestId('tuning-note-5').dblclick();
  await page.getByTestId('table-preset').selectOption('5');
  await page.getByTestId('table-preset-key').selectOption('2');
  await page.getByTestId('table-copy-preset').click();
  await page.getByTestId('table-preset').selectOption('2');
  assert.equal(await page.getByTestId('table-preset-key').count(), 0);
  await page.getByTestId('table-copy-preset').click();
  for (const id of ['table-init-equal', 'table-receive', 'table-send', 'table-load-file', 'table-save-file']) await page.getByTestId(id).click();
  assert.deepEqual(await takeActions(), [
    editCommon('microTuneFull', 4225, 60), editCommon('microTuneFull', 13 * 64, 5),
    { operation: 'initPerformanceTable', table: 'full', preset: 5, key: 2 },
    { operation: 'initPerformanceTable', table: 'full', preset: 2, key: 0 },
    { operation: 'initPerformanceTable', table: 'full' },
    { operation: 'requestHardwareDump', kind: 'microTuneFull' },
    { operation: 'dumpTableToHardware', table: 'full' },
    { operation: 'loadTableFile', table: 'full' },
    { operation: 'saveTableFile', table: 'full' },
  ]);
  assert.equal(await page.getByTestId('table-no-port').count(), 1);
  await screenshot(page, 'performance-tuning-full');
  await page.keyboard.press('Escape');
  await editor.waitFor({ state: 'detached' });

  await page.getByTestId('hw-edit-octave').click();
  await page.getByTestId('tuning-empty').waitFor();
  assert.equal(await page.getByTestId('table-send').isDisabled(), true);
  assert.equal(await page.getByTestId('table-save-file').isDisabled(), true);
  await page.keyboard.press('Escape');
  await page.getByTestId('table-editor-octave').waitFor({ state: 'detached' });
});

test('chord and program change editors', async () => {
  await sendTagged(page, 204, JSON.stringify(stateDocument({ performanceCommon: { ...stateDocument().performanceCommon, effectSelect: 3 } })));
  await page.getByTestId('hw-edit-chord').click();
  await page.getByTestId('table-editor-chord').waitFor();
  assert.equal(await valueText('chord-0-0'), '0');
  assert.equal(await valueText('chord-0-1'), '+4');
  assert.equal(await valueText('chord-0-2'), '—');
  // Clear takes the entry just set while it still shows the player's value.
  await stopClock(page);
  await page.getByTestId('chord-1-0').dblclick();
  await page.getByTestId('chord-clear').click();
  assert.deepEqual(await takeActions(), [
    editCommon('effectData', 24, 11), editCommon('effectData', 49, 7), editCommon('effectData', 49, 8), editCommon('effectData', 49, 11),
  ]);
  await page.clock.resume();
  await screenshot(page, 'performance-chord');
  await page.keyboard.press('Escape');
  await page.getByTestId('table-editor-chord').waitFor({ state: 'detached' });

  await page.getByTestId('hw-edit-program').click();
  await page.getByTestId('table-editor-program').waitFor();
  assert.equal(await valueText('program-1'), 'PF02');
  assert.equal(await valueText('program-0'), 'I01');
  assert.equal(await valueText('program-127'), 'C32');
  await page.getByTestId('program-1').focus();
  await page.keyboard.press('ArrowUp');
  await page.getByTestId('program-5').dblclick();
  const box = (await page.getByTestId('program-10').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 20, { steps: 5 });
  await page.mouse.up();
  await page.getByTestId('table-init-identity').click();
  const sent = await takeActions();
  assert.deepEqual(sent.slice(0, 1), [editCommon('programTable', 162, 1)]);
  assert.ok(sent.slice(1, -1).every((a) => a.field === 'programTable' && a.index === 10));
  // Two pixels a step: 20 pixels up is ten steps.
  assert.deepEqual(sent.at(-2), editCommon('programTable', 20, 10));
  assert.deepEqual(sent.at(-1), { operation: 'initPerformanceTable', table: 'program' });
  await screenshot(page, 'performance-program');
  await page.keyboard.press('Escape');
  await page.getByTestId('table-editor-program').waitFor({ state: 'detached' });
  await sendState();
});

test('table results: a saved file and a table sent to the unit', async () => {
  const cases: Array<[Record<string, unknown>, string, string]> = [
    [{ operation: 'saveTableFile', status: 'ok', table: 'chord', filePath: '/tmp/Tarnwick/Tunings/Chord.twchord' },
      'Table saved', 'The chord table was saved to:\n/tmp/Tarnwick/Tunings/Chord.twchord'],
    [{ operation: 'dumpTableToHardware', status: 'ok', table: 'octave', transport: 'port', portName: 'UM-ONE', memoryProtectOff: true },
      'Table sent',
      'The octave tuning table was sent via UM-ONE.\nSends the table to the TX81Z through the MIDI OUT port\n'
        + 'Memory protection on the unit was switched off to write.'],
    [{
      operation: 'dumpTableToHardware', status: 'ok', table: 'chord', transport: 'port', portName: 'UM-ONE', memoryProtectOff: true,
      memoryProtectRestored: true, sysexMessages: 3,
    },
    'Table sent',
    'The chord table was sent via UM-ONE.\nSends the table to the TX81Z through the MIDI OUT port\n'
      + 'Memory protection on the unit was switched off to write and on again after.'],
    [{ operation: 'dumpTableToHardware', status: 'ok', table: 'program', transport: 'host', portName: '' },
      'Table sent', 'The program change table was sent via the host MIDI output.'],
  ];
  for (const [result, title, body] of cases) {
    await sendTagged(page, 203, JSON.stringify(result));
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    const shown = await dialog.innerText();
    assert.ok(shown.includes(title) && shown.includes(body), shown);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await dialog.waitFor({ state: 'detached' });
  }
  // A rejected edit is silent; a loaded table needs no dialog.
  await sendTagged(page, 203, JSON.stringify({ operation: 'editPerformancePart', status: 'rejected', message: 'Stale or unsupported Performance edit' }));
  await sendTagged(page, 203, JSON.stringify({ operation: 'loadTableFile', status: 'ok', table: 'full', filePath: '/x.twfulltune', name: 'x' }));
  await page.waitForTimeout(200);
  assert.equal(await page.getByRole('dialog').count(), 0);
});

test('the panel leaves with the Performance; nothing is sent for it in Single mode', async () => {
  // The Single takes over in the middle of a drag.
  await takePosted(page);
  const start = Number(await page.getByTestId('part2-lowNote').getAttribute('aria-valuenow'));
  const box = (await page.getByTestId('part2-lowNote').boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const dy of [4, 8, 12]) await page.mouse.move(x, y - dy);
  await sendTagged(page, 204, JSON.stringify({ performanceActive: false, performanceGeneration: '7', polyphony: 16 }));
  await page.getByTestId('performance-panel').waitFor({ state: 'detached' });
  await page.getByTestId('voice-editor').waitFor();
  await page.mouse.move(x, y - 40);
  await page.mouse.up();
  // Longer than an edit the rate limit holds back may wait.
  await page.waitForTimeout(200);
  const sent = await takeActions();
  assert.ok(sent.length >= 1, 'the drag was heard while the Performance played');
  assert.ok(sent.every((a) => a.operation === 'editPerformancePart' && a.part === 1 && a.generation === GENERATION), JSON.stringify(sent));
  assert.ok(sent.every((a) => a.value <= start + 3), 'nothing of the drag after the Performance left');

  await sendState();
  await page.getByTestId('performance-panel').waitFor();
  assert.deepEqual(await takeActions(), []);
});

test('in Japanese: the mixer with the hardware panel and a table editor', async () => {
  await sendTagged(page, 205, JSON.stringify({ lang: 'ja', knobMode: 'scaling', performanceHardwareOpen: true, presetMenuPinned: false }));
  await page.getByTestId('hardware-panel').waitFor();
  await screenshot(page, 'performance-hardware-ja');
  await page.getByTestId('hw-edit-program').click();
  await page.getByTestId('table-editor-program').waitFor();
  assert.match(await page.getByTestId('table-editor-program').innerText(), /プログラムチェンジテーブル/);
  await screenshot(page, 'performance-program-ja');
  await page.keyboard.press('Escape');
  await page.getByTestId('table-editor-program').waitFor({ state: 'detached' });
  await sendTagged(page, 205, JSON.stringify({ lang: 'en', knobMode: 'scaling', performanceHardwareOpen: true, presetMenuPinned: false }));
});
