// The SYSEX panel in Chromium: the MIDI ports menu, the Import, Export and
// Dump menus of both modes, the Performance send dialog with its preview,
// the waiting and result dialogs, and the bank builder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, sendTagged, screenshot, takePosted, taggedSent } from './harness';
import { part, stateDocument } from './performanceState';

let browser: Browser;
let page: Page;

before(async () => {
  browser = await launch();
  page = await openPage(browser);
  await takePosted(page);
});
after(async () => browser?.close());

const takeActions = async () => taggedSent(await takePosted(page), 202);
const single = { performanceActive: false, performanceGeneration: '3', polyphony: 16 };

async function menuItems(name: string): Promise<string[]> {
  await page.getByTestId(`sysex-${name}`).click();
  const menu = page.getByTestId('sysex-menu');
  await menu.waitFor();
  return menu.getByRole('menuitem').allInnerTexts();
}

// Closed as a person sees it close: the next button is reached for once the
// menu has faded out, not clicked through its backdrop.
async function closeMenu(): Promise<void> {
  await page.keyboard.press('Escape');
  await page.getByTestId('sysex-menu').waitFor({ state: 'detached' });
}

async function choose(name: string, key: string): Promise<void> {
  await page.getByTestId(`sysex-${name}`).click();
  await page.getByTestId(`sysex-item-${key}`).click();
  await page.getByTestId('sysex-menu').waitFor({ state: 'detached' });
}

async function dialogText(): Promise<string> {
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  return dialog.innerText();
}

// Dialogs and menus fade in: a picture is taken once they stand still.
async function settled(): Promise<void> {
  await page.waitForFunction(() => [...document.querySelectorAll('.MuiDialog-container, .MuiPopover-paper')]
    .every((e) => getComputedStyle(e).opacity === '1'));
}

async function closeDialog(button: string): Promise<void> {
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('button', { name: button }).click();
  await dialog.waitFor({ state: 'detached' });
}

test('Single mode: the menus and their requests', async () => {
  assert.deepEqual(await menuItems('import'), ['Import SysEx file…', 'Import voices from TX81Z', 'Get the current voice from TX81Z']);
  await screenshot(page, 'sysex-import-menu');
  await closeMenu();
  assert.deepEqual(await menuItems('export'), ['Export voice as SysEx…', 'Build a voice bank…']);
  await closeMenu();
  assert.deepEqual(await menuItems('dump'), ['Send voice to TX81Z', 'Send SysEx file to TX81Z…']);
  await closeMenu();
  await choose('import', 'txSysexImportFromFile');
  await choose('import', 'txSysexImportVoicesFromHardware');
  await choose('import', 'txSysexImportCurrentVoice');
  await choose('export', 'txSysexExportVoice');
  await choose('dump', 'txSysexDumpVoice');
  await choose('dump', 'txSysexDumpFile');
  assert.deepEqual(await takeActions(), [
    { operation: 'importSysExFile', what: 'voices' },
    { operation: 'importFromHardware', kind: 'vmem' },
    { operation: 'requestHardwareDump', kind: 'vced' },
    { operation: 'exportSysExFile', what: 'voice', name: 'Init' },
    { operation: 'dumpVoiceToHardware', name: 'Init' },
    { operation: 'dumpSysExFileToHardware' },
  ]);
});

test('the MIDI ports menu: refresh on opening, None first, a choice sent and shown', async () => {
  await sendTagged(page, 208, JSON.stringify({ inputs: ['UM-ONE', 'Port <b>2</b>'], outputs: [], selectedIn: '', selectedOut: '' }));
  await page.getByTestId('midi-ports-button').click();
  await page.getByTestId('midi-port-menu').waitFor();
  assert.equal((await takePosted(page)).filter((m) => m.msg === 'SAMFUI' && m.msgTag === 210).length, 1);
  await page.getByTestId('midi-port-in').hover();
  const list = page.getByTestId('midi-port-list-in');
  await list.waitFor();
  assert.deepEqual(await list.getByRole('menuitem').allInnerTexts(), ['✓ None', 'UM-ONE', 'Port <b>2</b>']);
  await screenshot(page, 'sysex-port-menu');
  await page.getByTestId('midi-port-out').hover();
  await page.getByTestId('midi-port-list-out').waitFor();
  assert.deepEqual(await page.getByTestId('midi-port-list-out').getByRole('menuitem').allInnerTexts(), ['✓ None', 'No MIDI devices found']);
  await page.getByTestId('midi-port-in').hover();
  await page.locator('[data-testid="midi-port-item"][data-name="UM-ONE"]').click();
  await page.getByTestId('midi-port-menu').waitFor({ state: 'detached' });
  assert.deepEqual(taggedSent(await takePosted(page), 209), [{ direction: 'in', name: 'UM-ONE' }]);
  await page.getByTestId('midi-ports-button').click();
  await page.getByTestId('midi-port-in').click();
  assert.deepEqual(await page.getByTestId('midi-port-list-in').getByRole('menuitem').allInnerTexts(), ['None', '✓ UM-ONE', 'Port <b>2</b>']);
  await page.getByTestId('midi-port-none').click();
  await page.getByTestId('midi-port-menu').waitFor({ state: 'detached' });
  assert.deepEqual(taggedSent(await takePosted(page), 209), [{ direction: 'in', name: '' }]);
});

test('no TX81Z answering on the chosen ports: said once in a dialog, then in the ports menu until it answers', async () => {
  const list = (unitNotFound: boolean) =>
    JSON.stringify({ inputs: ['UM-ONE'], outputs: ['UM-ONE'], selectedIn: 'UM-ONE', selectedOut: 'UM-ONE', ...(unitNotFound ? { unitNotFound } : {}) });
  await sendTagged(page, 208, list(true));
  const shown = await dialogText();
  assert.ok(shown.includes('TX81Z not found') && shown.includes('choose the ports again to search at once'), shown);
  await settled();
  await screenshot(page, 'sysex-unit-not-found');
  await closeDialog('OK');
  // The line makes the menu too tall to open below its button, so it opens
  // over it: an entry passing under the pointer that clicked would open its
  // list, or not, as the frames of the fade-in fall. Clicked with the pointer
  // aside, the menu shows alone and one Escape closes it.
  await page.mouse.move(0, 0);
  await page.getByTestId('midi-ports-button').dispatchEvent('click');
  await page.getByTestId('midi-port-menu').waitFor();
  assert.equal(await page.getByTestId('midi-port-unit-not-found').innerText(),
    'No TX81Z answers on these ports: choose them again to search');
  await settled();
  await screenshot(page, 'sysex-port-menu-unit-not-found');
  await page.keyboard.press('Escape');
  await page.getByTestId('midi-port-menu').waitFor({ state: 'detached' });
  await sendTagged(page, 208, list(false));
  await page.getByTestId('midi-ports-button').click();
  await page.getByTestId('midi-port-menu').waitFor();
  assert.equal(await page.getByTestId('midi-port-unit-not-found').count(), 0);
  await page.keyboard.press('Escape');
  await page.getByTestId('midi-port-menu').waitFor({ state: 'detached' });
  await takePosted(page);
});

test('Performance mode: the menus; sending needs both ports', async () => {
  await sendTagged(page, 204, JSON.stringify(stateDocument()));
  assert.deepEqual(await menuItems('import'), ['Import SysEx file…', 'Import Performances from TX81Z', 'Get the current Performance from TX81Z']);
  await closeMenu();
  assert.deepEqual(await menuItems('export'), ['Export Performance as SysEx…']);
  await closeMenu();
  await choose('import', 'txSysexImportFromFile');
  await choose('import', 'txSysexImportPerformancesFromHardware');
  await choose('import', 'txSysexImportCurrentPerformance');
  await choose('export', 'txSysexExportPerformance');
  await choose('dump', 'txSysexDumpFile');
  assert.deepEqual(await takeActions(), [
    { operation: 'importSysExFile', what: 'performances' },
    { operation: 'importFromHardware', kind: 'pmem' },
    { operation: 'requestHardwareDump', kind: 'pced' },
    { operation: 'exportSysExFile', what: 'performance', name: 'Bass Keys' },
    { operation: 'dumpSysExFileToHardware' },
  ]);
  await sendTagged(page, 208, JSON.stringify({ inputs: ['UM-ONE'], outputs: ['UM-ONE'], selectedIn: '', selectedOut: 'UM-ONE' }));
  await choose('dump', 'txSysexDumpPerformance');
  const shown = await dialogText();
  assert.ok(shown.includes('MIDI ports needed') && shown.includes('Choose the MIDI IN and OUT ports of the TX81Z first.'), shown);
  await closeDialog('OK');
});

test('the Performance send dialog: destination, overwrite warning, preview, request and waiting', async () => {
  const voice = (v: number) => Array.from({ length: 104 }, (_, i) => (i === 0 ? v : 0));
  const parts = [
    { maxNotes: 5, values: voice(1), sourceName: 'My Lovely Brass Pad', lfoOwn: true, output: 1, pan: -100, receiveChannel: 0 },
    { maxNotes: 4, values: voice(1), sourceName: 'My Lovely Brass Pad', edited: true, output: 3, pan: 40, receiveChannel: 1 },
    { maxNotes: 0 },
    { maxNotes: 0, output: 0 },
  ].map((p) => part(p));
  await sendTagged(page, 204, JSON.stringify(stateDocument({ performanceMultiTimbral: false }, parts)));
  await sendTagged(page, 208, JSON.stringify({ inputs: ['UM-ONE'], outputs: ['UM-ONE'], selectedIn: 'UM-ONE', selectedOut: 'UM-ONE' }));
  await choose('dump', 'txSysexDumpPerformance');
  const dialog = page.getByTestId('perf-send-dialog');
  await dialog.waitFor();
  const preview = await page.getByTestId('perf-send-preview').innerText();
  assert.match(preview, /INST1 → I01 My Lovely Brass Pad\n/);
  assert.match(preview, /named MyLovelyBr on the unit · LFO taken from part 1 · receives on every channel · Max Notes 5 → 4/);
  assert.match(preview, /INST2 → I01 My Lovely Brass Pad \* \(same as part 1\)/);
  assert.match(preview, /pan rounded to C/);
  assert.match(preview, /Stored as PF01/);
  assert.match(await page.getByTestId('perf-send-overwrite').innerText(), /Overwrite: I01 \(1 voices\)/);
  await screenshot(page, 'sysex-performance-send');

  await page.getByTestId('perf-send-start').selectOption('5');
  await page.getByTestId('perf-send-pmem').selectOption('23');
  await page.getByTestId('perf-send-store').uncheck();
  assert.equal(await page.getByTestId('perf-send-pmem').isDisabled(), true);
  assert.match(await page.getByTestId('perf-send-preview').innerText(), /edit buffer only/);
  await page.getByTestId('perf-send-confirm').click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await takeActions(), [{ operation: 'sendPerformanceToHardware', startSlot: 5, storePmem: false, pmemSlot: 23 }]);
  assert.match(await dialogText(), /Sending the Performance to the TX81Z/);
  await sendTagged(page, 203, JSON.stringify({
    operation: 'sendPerformanceToHardware', status: 'ok', transport: 'port', portName: 'UM-ONE', channel: 0, startSlot: 5, slotsUsed: 1,
    pmemSlot: -1, memoryProtectOff: true, memoryProtectRestored: true,
  }));
  await page.getByText('Performance sent').waitFor();
  const done = await dialogText();
  assert.ok(done.includes('Sent via UM-ONE (device channel 1): I06 (1 voices), the Performance edit buffer.'), done);
  assert.ok(done.includes('Memory protection on the unit was switched off to write and on again after.'), done);
  await closeDialog('OK');
  assert.deepEqual(await takeActions(), []);
  // The unit's setting was not known: left off, and said so.
  await sendTagged(page, 203, JSON.stringify({
    operation: 'sendPerformanceToHardware', status: 'ok', transport: 'port', portName: 'UM-ONE', channel: 0, startSlot: 5, slotsUsed: 1,
    pmemSlot: -1, memoryProtectOff: true, memoryProtectRestored: false, memoryProtectUnknown: true,
  }));
  await page.getByText('Performance sent').waitFor();
  const unknown = await dialogText();
  assert.ok(unknown.includes('Its setting before was not known (the unit had not answered), so it was left off.'), unknown);
  await closeDialog('OK');
});

test('start slots the plan would run past I32 are disabled; no parts, nothing to send', async () => {
  const voice = (v: number) => Array.from({ length: 104 }, (_, i) => (i === 0 ? v : 0));
  const three = [1, 2, 3].map((v) => part({ maxNotes: 2, values: voice(v) }));
  await sendTagged(page, 204, JSON.stringify(stateDocument({}, [...three, part({}), part({})])));
  await choose('dump', 'txSysexDumpPerformance');
  await page.getByTestId('perf-send-dialog').waitFor();
  const start = page.getByTestId('perf-send-start');
  assert.equal(await start.locator('option[value="29"]').isDisabled(), false);
  assert.equal(await start.locator('option[value="30"]').isDisabled(), true);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await page.getByTestId('perf-send-dialog').waitFor({ state: 'detached' });

  await sendTagged(page, 204, JSON.stringify(stateDocument({}, [0, 1, 2, 3].map(() => part({ maxNotes: 0 })))));
  await choose('dump', 'txSysexDumpPerformance');
  assert.match(await page.getByTestId('perf-send-preview').innerText(), /No part has notes/);
  assert.equal(await page.getByTestId('perf-send-confirm').isDisabled(), true);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await page.getByTestId('perf-send-dialog').waitFor({ state: 'detached' });
  assert.deepEqual(await takeActions(), []);
});

test('waiting dialogs: a Performance read closed by the player is cancelled once, one closed by its result is not', async () => {
  await sendTagged(page, 203, JSON.stringify({ operation: 'requestHardwareDump', status: 'ok', reading: true }));
  assert.match(await dialogText(), /Reading the Performance and its voices from the TX81Z/);
  await screenshot(page, 'sysex-waiting');
  await closeDialog('Cancel');
  assert.deepEqual(await takeActions(), [{ operation: 'cancelHardwarePerformanceRead' }]);

  await sendTagged(page, 203, JSON.stringify({ operation: 'importFromHardware', status: 'ok', kind: 'pmem', transport: 'port', portName: 'UM-ONE' }));
  assert.match(await dialogText(), /Requested Performances PF01–PF24 via UM-ONE/);
  await sendTagged(page, 203, JSON.stringify({ operation: 'importFromHardwareComplete', status: 'ok', kind: 'pmem', written: 24, folder: 'Performances/- TX81Z' }));
  await page.getByText('Import complete').waitFor();
  assert.match(await dialogText(), /Performances PF01–PF24: 24 written to Performances\/- TX81Z/);
  await closeDialog('OK');
  assert.deepEqual(await takeActions(), []);
});

test('a Performance read that ended well but may have moved the unit says so when its wait closes', async () => {
  await sendTagged(page, 203, JSON.stringify({ operation: 'requestHardwareDump', status: 'ok', reading: true }));
  assert.match(await dialogText(), /Reading the Performance and its voices from the TX81Z/);
  const note = "A PLAY press, or the TX81Z's word on it, was lost while its mode was learned, so whether it took that "
    + "press cannot be told: the TX81Z's mode may have changed; check its display.";
  await sendTagged(page, 203, JSON.stringify({ operation: 'requestHardwareDump', status: 'ok', reading: false, kind: 'pced', message: note }));
  await page.getByText('Performance read').waitFor();
  const shown = await dialogText();
  assert.ok(shown.includes(note), shown);
  await settled();
  await screenshot(page, 'sysex-read-mode-may-have-changed');
  await closeDialog('OK');
  assert.deepEqual(await takeActions(), []);
});

test('the bank builder: slots from the library, reset, create, cancelled and done', async () => {
  await sendTagged(page, 204, JSON.stringify(single));
  await choose('export', 'txSysexExportBankBuilder');
  const builder = page.getByTestId('bank-builder');
  await builder.waitFor();
  assert.deepEqual(await takeActions(), [{ operation: 'refreshLibrary' }]);
  assert.equal(await page.getByTestId('bank-slot-31').innerText(), 'Init');
  assert.equal(await page.getByTestId('bank-slot-reset-0').isDisabled(), true);
  await page.getByTestId('bank-slot-0').click();
  await page.locator('[data-testid="preset-menu-folder"][data-path="Bass"]').hover();
  await page.locator('[data-testid="preset-menu-item"][data-path="Bass/Sub.twv"]').click();
  await page.getByTestId('bank-slot-5').click();
  await page.locator('[data-testid="preset-menu-folder"][data-path="Keys"]').hover();
  await page.locator('[data-testid="preset-menu-item"][data-path="Keys/Glass.twv"]').click();
  await page.getByTestId('bank-slot-6').click();
  await page.locator('[data-testid="preset-menu-folder"][data-path="Keys"]').hover();
  await page.locator('[data-testid="preset-menu-item"][data-path="Keys/Glass.twv"]').click();
  await page.getByTestId('bank-slot-reset-6').click();
  assert.equal(await page.getByTestId('bank-slot-0').innerText(), 'Sub');
  assert.equal(await page.getByTestId('bank-slot-6').innerText(), 'Init');
  await screenshot(page, 'sysex-bank-builder');
  await page.getByTestId('bank-create').click();
  await page.getByTestId('bank-building').waitFor();
  assert.equal(await page.getByTestId('bank-create').isDisabled(), true);
  const slots: Array<string | null> = Array.from({ length: 32 }, () => null);
  slots[0] = 'Bass/Sub.twv';
  slots[5] = 'Keys/Glass.twv';
  assert.deepEqual(await takeActions(), [{ operation: 'exportVoiceBankFile', slots, name: 'TX81Z Bank' }]);
  await sendTagged(page, 203, JSON.stringify({ operation: 'exportVoiceBankFile', status: 'cancelled' }));
  await page.getByTestId('bank-building').waitFor({ state: 'detached' });
  assert.equal(await page.getByTestId('bank-create').isDisabled(), false);
  await page.getByTestId('bank-create').click();
  await sendTagged(page, 203, JSON.stringify({ operation: 'exportVoiceBankFile', status: 'ok', voices: 32, filePath: '/tmp/Tarnwick/TX81Z Bank.syx' }));
  await builder.waitFor({ state: 'detached' });
  await page.getByText('Export complete').waitFor();
  assert.match(await dialogText(), /A bank of 32 voices was written to:\n\/tmp\/Tarnwick\/TX81Z Bank\.syx/);
  await closeDialog('OK');
  // Every opening starts from Init.
  await choose('export', 'txSysexExportBankBuilder');
  await builder.waitFor();
  assert.equal(await page.getByTestId('bank-slot-0').innerText(), 'Init');
  await page.getByRole('button', { name: 'Cancel' }).click();
  await builder.waitFor({ state: 'detached' });
});

test('a send that could not be checked says so; a port change refused while the unit is read says why', async () => {
  await sendTagged(page, 203, JSON.stringify({
    operation: 'sendPerformanceToHardware', status: 'ok', transport: 'host', portName: '', channel: 0, startSlot: 0, slotsUsed: 1,
    pmemSlot: 0, memoryProtectOff: true, memoryProtectRestored: false, memoryProtectUnknown: true, checked: false,
  }));
  await page.getByText('Performance sent').waitFor();
  const sent = await dialogText();
  assert.ok(sent.includes("Sent. The TX81Z's copy could not be checked: no MIDI input from it is selected."), sent);
  await settled();
  await screenshot(page, 'sysex-send-not-checked');
  await closeDialog('OK');
  await sendTagged(page, 208, JSON.stringify({
    inputs: ['UM-ONE'], outputs: ['UM-ONE'], selectedIn: 'UM-ONE', selectedOut: 'UM-ONE',
    selectRefused: { direction: 'out', name: '', message: 'Wait for the Performance import and hardware restoration before changing MIDI ports.' },
  }));
  const refused = await dialogText();
  assert.ok(refused.includes('Wait for the Performance import and hardware restoration before changing MIDI ports.'), refused);
  await settled();
  await screenshot(page, 'sysex-port-change-refused');
  await closeDialog('OK');
});
