// The preset bar in Chromium against the plug-in's library document: the
// menus, loading, stepping within a folder, the changed mark, saving, the
// mode tabs, and the results the bar shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, sendTagged, screenshot, setParam, takePosted, taggedSent, pluginSchema } from './harness';

let browser: Browser;
let page: Page;

const entry = (path: string, extra: Record<string, unknown> = {}) => ({ name: path.split('/').pop()!.replace(/\.tw[vp]$/, ''), path, ...extra });
const library = {
  presetRoot: '/tmp/Tarnwick',
  voices: [entry('A/x.twv'), entry('A/y.twv'), entry('B/z.twv'), entry('Keys/Soft/Glass.twv'), entry('- Imports/I01 BRASS.twv'),
    entry('Loose.twv'), { name: 'Init', path: 'builtin:init', isBuiltin: true }],
  performances: [entry('Splits/Bass Keys.twp'), entry('Splits/Wide.twp'),
    entry('- Initialize/Init SINGLE.twp', { isBuiltin: true }), entry('- Initialize/Init DUAL.twp', { isBuiltin: true })],
  performanceActive: false, performanceGeneration: '1', polyphony: 16,
};

const takeActions = async () => taggedSent(await takePosted(page), 202);
const nameShown = () => page.getByTestId('preset-name').innerText();
const menu = () => page.getByTestId('preset-menu');
const result = (r: Record<string, unknown>) => sendTagged(page, 203, JSON.stringify(r));

before(async () => {
  browser = await launch();
  page = await openPage(browser);
  await sendTagged(page, 204, JSON.stringify(library));
  await takePosted(page);
});
after(async () => browser?.close());

test('from the start voice Init, next and previous step into the library', async () => {
  assert.equal(await nameShown(), 'Init');
  // With a file beside it at the top, that file is its neighbour.
  await page.getByTestId('preset-next').click();
  // Alone at the top, it steps to the library's first voice and back to its last.
  await sendTagged(page, 204, JSON.stringify({ ...library, voices: library.voices.filter((v) => v.path !== 'Loose.twv') }));
  await page.getByTestId('preset-next').click();
  await page.getByTestId('preset-prev').click();
  assert.deepEqual(await takeActions(), [{ operation: 'loadVoice', path: 'Loose.twv' }, { operation: 'loadVoice', path: 'A/x.twv' },
    { operation: 'loadVoice', path: '- Imports/I01 BRASS.twv' }]);
  await result({ operation: 'loadVoice', status: 'cancelled' });
  await sendTagged(page, 204, JSON.stringify(library));
});

test('the voice menu: refresh first, folders then presets, dashed folders grouped, a choice loads and closes', async () => {
  await page.getByTestId('preset-field').click();
  await menu().waitFor();
  const top = await page.getByTestId('preset-menu-level-0').getByRole('menuitem').allInnerTexts();
  assert.deepEqual(top.map((t) => t.replace(/\s*›$/, '')), ['A', 'B', 'Keys', 'Imports', 'Loose', 'Init']);
  await page.locator('[data-testid="preset-menu-folder"][data-path="Keys"]').hover();
  await page.locator('[data-testid="preset-menu-folder"][data-path="Keys/Soft"]').hover();
  await page.getByTestId('preset-menu-level-2').waitFor();
  await screenshot(page, 'preset-menu');
  await page.locator('[data-testid="preset-menu-item"][data-path="Keys/Soft/Glass.twv"]').click();
  await menu().waitFor({ state: 'detached' });
  assert.deepEqual(await takeActions(), [{ operation: 'refreshLibrary' }, { operation: 'loadVoice', path: 'Keys/Soft/Glass.twv' }]);
  // Escape closes a menu without a choice.
  await page.getByTestId('preset-field').click();
  await menu().waitFor();
  await page.keyboard.press('Escape');
  await menu().waitFor({ state: 'detached' });
  assert.deepEqual(await takeActions(), [{ operation: 'refreshLibrary' }]);
});

test('a loaded voice: its name and folder, previous and next wrap in the folder, the changed mark', async () => {
  const schema = pluginSchema();
  const values = { 0: 0.5, 1: 0.25 };
  await result({ operation: 'loadVoice', status: 'ok', values, fileRef: { name: 'y', path: 'A/y.twv' } });
  assert.equal(await nameShown(), 'y');
  assert.equal(await page.getByTestId('preset-folder').innerText(), 'A');
  assert.equal(await page.getByTestId('preset-prev').getAttribute('aria-label'), 'Previous voice');
  await page.getByTestId('preset-next').click();
  await page.getByTestId('preset-prev').click();
  assert.deepEqual(await takeActions(), [{ operation: 'loadVoice', path: 'A/x.twv' }, { operation: 'loadVoice', path: 'A/x.twv' }]);
  await result({ operation: 'loadVoice', status: 'cancelled' });

  // The values of the result were applied before the snapshot: nothing is changed yet.
  await setParam(page, 0, 0.5 + 0.0000005);
  assert.equal(await nameShown(), 'y');
  await setParam(page, 0, 0.6);
  assert.equal(await nameShown(), 'y *');
  await setParam(page, 0, 0.5);
  assert.equal(await nameShown(), 'y');
  assert.ok(schema.length > 0);

  // The folder button opens the menu at that folder.
  await page.getByTestId('preset-folder').click();
  await menu().waitFor();
  assert.deepEqual(await page.getByTestId('preset-menu-level-0').getByRole('menuitem').allInnerTexts(), ['x', 'y']);
  assert.equal(await page.locator('[data-testid="preset-menu-item"][aria-current="true"]').innerText(), 'y');
  await page.keyboard.press('Escape');
  await menu().waitFor({ state: 'detached' });

  // Alone in its folder: no neighbours.
  await result({ operation: 'loadVoice', status: 'ok', fileRef: { name: 'z', path: 'B/z.twv' } });
  assert.equal(await page.getByTestId('preset-next').isDisabled(), true);
  assert.equal(await page.getByTestId('preset-prev').isDisabled(), true);
  await takeActions();
});

test('a pinned menu stays open after a choice', async () => {
  await page.getByTestId('preset-field').click();
  await menu().waitFor();
  await page.getByTestId('preset-menu-pin').click();
  await page.locator('[data-testid="preset-menu-item"][data-path="Loose.twv"]').click();
  await page.locator('[data-testid="preset-menu-item"][data-path="builtin:init"]').click();
  assert.equal(await menu().count(), 1);
  await page.getByTestId('preset-menu-pin').click();
  await page.keyboard.press('Escape');
  await menu().waitFor({ state: 'detached' });
  const posted = await takePosted(page);
  assert.deepEqual(taggedSent(posted, 205).map((p) => p.presetMenuPinned), [true, false]);
  assert.deepEqual(taggedSent(posted, 202), [
    { operation: 'refreshLibrary' }, { operation: 'loadVoice', path: 'Loose.twv' }, { operation: 'loadVoice', path: 'builtin:init' },
  ]);
});

test('saving a voice, the answer with its file, and an error', async () => {
  await page.getByTestId('preset-save').click();
  assert.deepEqual(await takeActions(), [{ operation: 'saveVoice', defaultName: 'z' }]);
  await result({ operation: 'saveVoice', status: 'ok', fileRef: { name: 'Mine', path: 'Keys/Mine.twv' } });
  assert.equal(await nameShown(), 'Mine');
  assert.equal(await page.getByTestId('preset-folder').innerText(), 'Keys');
  await result({ operation: 'saveVoice', status: 'error', message: 'Failed to write file: /x (disk full)' });
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  const text = await dialog.innerText();
  assert.ok(text.includes('Preset error') && text.includes('Failed to write file: /x (disk full)'), text);
  await screenshot(page, 'preset-error');
  await dialog.getByRole('button', { name: 'OK' }).click();
  await dialog.waitFor({ state: 'detached' });
  await result({ operation: 'saveVoice', status: 'cancelled' });
  await page.waitForTimeout(100);
  assert.equal(await page.getByRole('dialog').count(), 0);
});

test('the mode tabs send the switch; the bar follows the plug-in into Performance mode', async () => {
  await page.getByRole('tab', { name: 'Single mode' }).click();
  await page.getByRole('tab', { name: 'Performance mode' }).click();
  assert.deepEqual(await takeActions(), [{ operation: 'selectPerformance' }]);
  assert.equal(await page.getByRole('tab', { name: 'Single mode' }).getAttribute('aria-selected'), 'true');
  await sendTagged(page, 204, JSON.stringify({ ...library, performanceActive: true, performanceName: 'Bass Keys  ', performanceDirty: true,
    performancePath: 'Splits/Bass Keys.twp', performanceParts: [], performanceCommon: {} }));
  assert.equal(await page.getByRole('tab', { name: 'Performance mode' }).getAttribute('aria-selected'), 'true');
  assert.equal(await nameShown(), 'Bass Keys *');
  assert.equal(await page.getByTestId('preset-folder').innerText(), 'Splits');
  await page.getByTestId('preset-next').click();
  await page.getByTestId('preset-save').click();
  await page.getByRole('tab', { name: 'Single mode' }).click();
  assert.deepEqual(await takeActions(), [
    { operation: 'loadPerformance', path: 'Splits/Wide.twp' },
    { operation: 'savePerformance', defaultName: 'Bass Keys' },
    { operation: 'selectSingle' },
  ]);
  // The Initialize folder of built-in Performances comes last.
  await page.getByTestId('preset-field').click();
  await menu().waitFor();
  const top = await page.getByTestId('preset-menu-level-0').getByRole('menuitem').allInnerTexts();
  assert.deepEqual(top.map((t) => t.replace(/\s*›$/, '')), ['Splits', 'Initialize']);
  await page.keyboard.press('Escape');
  await menu().waitFor({ state: 'detached' });

  // Over capacity: saving is refused in the page, with the reason.
  await sendTagged(page, 204, JSON.stringify({ ...library, performanceActive: true, performanceName: 'Bass Keys', performanceOverCapacity: true,
    polyphony: 8, performancePath: 'Splits/Bass Keys.twp', performanceParts: [], performanceCommon: {} }));
  assert.equal(await page.getByTestId('preset-save').isDisabled(), true);
  await page.getByTestId('preset-save').locator('xpath=..').hover();
  await page.getByRole('tooltip').waitFor();
  assert.match(await page.getByRole('tooltip').innerText(), /Polyphony \(8\)/);
  await sendTagged(page, 204, JSON.stringify({ ...library, performances: [] , performanceActive: true, performanceName: 'X', performanceParts: [], performanceCommon: {} }));
  await page.getByTestId('preset-field').click();
  assert.equal(await page.getByTestId('preset-menu-empty').innerText(), 'No performances in Documents/Tarnwick/Performances');
  await page.keyboard.press('Escape');
  await sendTagged(page, 204, JSON.stringify(library));
  await takeActions();
});
