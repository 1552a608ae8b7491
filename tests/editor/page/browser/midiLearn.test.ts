// MIDI learn in Chromium: the "CC Learn" entry and the learn controls, a box
// over every learnable control on screen (none over what carries no module
// id or is hidden), selecting, typing and clearing controllers, the
// plug-in's state documents, and presses that never reach the control below.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, takePosted, sendTagged, screenshot, paramMessages, type Posted } from './harness';
import { typeToNormalized } from '../../../../editor/page/src/model/effects';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser);
});
after(async () => browser?.close());

const decoded = (m: Posted) => JSON.parse(Buffer.from(String(m.data), 'base64').toString('utf8'));
const learnRequests = (posted: Posted[]) => posted.filter((m) => m.msgTag === 218).map(decoded);
const box = (moduleId: string) => page.getByTestId(`learn-box-${moduleId}`);
const state = (doc: unknown) => sendTagged(page, 219, JSON.stringify(doc));

test('the entry opens learning; every learnable control on screen gets a box', async () => {
  await takePosted(page);
  await page.getByTestId('learn-open').click();
  assert.deepEqual(learnRequests(await takePosted(page)), [{ op: 'setActive', active: true }]);
  await page.getByTestId('learn-controls').waitFor();
  for (const label of ['MIDI CC Learn', 'SAVE', 'LOAD', 'CLEAR', 'CLOSE', 'SET DEFAULT', 'Knob Mode']) {
    assert.equal(await page.getByTestId('learn-controls').getByText(label, { exact: true }).count(), 1, label);
  }
  const boxed = ['param:op1.attack-rate', 'param:op2.waveform', 'param:op4.output-level', 'param:voice.lfo-speed', 'param:voice.feedback',
    'param:master-volume', 'param:patch-volume', 'effect:slot0:type', 'effect:slot4:bypass', 'action:preset-prev', 'action:preset-next'];
  for (const id of boxed) {
    await box(id).waitFor();
    assert.equal(await box(id).innerText(), '—', id);
  }
  assert.equal(await page.locator('[data-testid^="learn-box-param:polyphony"]').count(), 0);
  assert.equal(await page.locator('[data-testid^="learn-box-param:master-tune"]').count(), 0);
  // A box sits over its control, 2 px larger on each side.
  const control = (await page.locator('[data-module-id="param:master-volume"]').boundingBox())!;
  const drawn = (await box('param:master-volume').boundingBox())!;
  assert.ok(Math.abs(drawn.x - (control.x - 2)) < 0.6 && Math.abs(drawn.width - (control.width + 4)) < 0.6, JSON.stringify([control, drawn]));
  await screenshot(page, 'midi-learn-boxes');
});

test('the boxes of an effect slot follow the knobs it shows', async () => {
  await page.evaluate((n) => (window as any).SPVFD(107, n), typeToNormalized(4));  // Delay: one of the two times is hidden
  await page.waitForTimeout(100);
  const shown = await page.getByTestId('effect-knobs').getByRole('slider').count();
  assert.equal(shown, 7);
  await box('effect:slot0:p6').waitFor();
  assert.equal(await page.locator('[data-testid^="learn-box-effect:slot0:p"]').count(), shown);
  await page.evaluate((n) => (window as any).SPVFD(107, n), typeToNormalized(2));  // Studio Chorus: two knobs
  await page.waitForFunction(() => document.querySelectorAll('[data-testid^="learn-box-effect:slot0:p"]').length === 2);
});

test('a click selects, a second click deselects, and the press never reaches the control', async () => {
  await takePosted(page);
  await box('param:master-volume').click();
  assert.equal(await box('param:master-volume').innerText(), '?');
  await box('param:master-volume').click();
  const posted = await takePosted(page);
  assert.deepEqual(learnRequests(posted), [{ op: 'selectTarget', paramIdx: 104 }, { op: 'selectTarget', paramIdx: null }]);
  assert.deepEqual(paramMessages(posted), []);
});

test('a typed controller is assigned, rounded and clamped to 119; Escape deselects', async () => {
  await box('param:op1.attack-rate').click();
  await page.getByTestId('learn-cc-input').fill('200');
  await page.getByTestId('learn-cc-input').press('Enter');
  assert.deepEqual(learnRequests(await takePosted(page)).at(-1), { op: 'assign', paramIdx: 9, cc: 119 });
  assert.equal(await box('param:op1.attack-rate').innerText(), '119\n×');
  await box('action:preset-next').click();
  assert.ok(await page.getByTestId('learn-cc-input').evaluate((e) => e === document.activeElement));
  await page.getByTestId('learn-cc-input').press('Escape');
  assert.deepEqual(learnRequests(await takePosted(page)), [{ op: 'selectTarget', paramIdx: 10001 }, { op: 'selectTarget', paramIdx: null }]);
  assert.equal(await page.getByTestId('learn-cc-entry').count(), 0);
});

test("the plug-in's state is shown; a bad document changes nothing; × clears", async () => {
  await state({ active: true, selectedParamIdx: null, assignments: { 104: 7, 10000: 21 } });
  await page.waitForFunction(() => document.querySelector('[data-testid="learn-box-param:master-volume"]')?.textContent?.startsWith('7'));
  assert.equal(await box('param:op1.attack-rate').innerText(), '—');
  await state({ active: true, selectedParamIdx: null, assignments: { 104: '9' } });
  await page.waitForTimeout(50);
  assert.equal(await box('param:master-volume').innerText(), '7\n×');
  await screenshot(page, 'midi-learn-assigned');
  await takePosted(page);
  await page.getByTestId('learn-clear-action:preset-prev').click();
  assert.deepEqual(learnRequests(await takePosted(page)), [{ op: 'clearTarget', paramIdx: 10000 }]);
});

test('the algorithm diagram is learned as the algorithm: typed, shown, cleared, and its picker stays shut', async () => {
  await takePosted(page);
  const diagram = (await page.getByTestId('algorithm-diagram').boundingBox())!;
  const drawn = (await box('param:voice.algorithm').boundingBox())!;
  assert.ok(Math.abs(drawn.y - (diagram.y - 2)) < 0.6 && Math.abs(drawn.height - (diagram.height + 4)) < 0.6,
    JSON.stringify([diagram, drawn]));
  await box('param:voice.algorithm').click();
  assert.equal(await box('param:voice.algorithm').innerText(), '?');
  await page.getByTestId('learn-cc-input').fill('21.6');
  await screenshot(page, 'midi-learn-algorithm-selected');
  await page.getByTestId('learn-cc-entry').getByText('SET', { exact: true }).click();
  const posted = await takePosted(page);
  // The algorithm is voice parameter 0: target 76.
  assert.deepEqual(learnRequests(posted), [{ op: 'selectTarget', paramIdx: 76 }, { op: 'assign', paramIdx: 76, cc: 22 }]);
  assert.deepEqual(paramMessages(posted), []);
  assert.equal(await page.getByTestId('algorithm-picker').count(), 0);
  assert.equal(await box('param:voice.algorithm').innerText(), '22\n×');
  await screenshot(page, 'midi-learn-algorithm-assigned');
  await page.getByTestId('learn-clear-param:voice.algorithm').click();
  assert.deepEqual(learnRequests(await takePosted(page)), [{ op: 'clearTarget', paramIdx: 76 }]);
  await state({ active: true, selectedParamIdx: null, assignments: { 104: 7 } });
  await page.waitForFunction(() => document.querySelector('[data-testid="learn-box-param:voice.algorithm"]')?.textContent === '—');
});

test('the knob mode and the map operations; CLOSE ends learning', async () => {
  await takePosted(page);
  await page.getByTestId('learn-knob-mode').click();
  await page.getByRole('menuitem').filter({ hasText: 'Jump' }).click();
  const prefs = (await takePosted(page)).filter((m) => m.msgTag === 205).map(decoded);
  assert.equal(prefs.at(-1)?.knobMode, 'jump');
  for (const label of ['SAVE', 'LOAD', 'CLEAR', 'SET DEFAULT']) {
    await page.getByTestId('learn-controls').getByText(label, { exact: true }).click();
  }
  await page.getByTestId('learn-close').click();
  assert.deepEqual(learnRequests(await takePosted(page)),
    [{ op: 'save' }, { op: 'load' }, { op: 'clearAll' }, { op: 'setDefault' }, { op: 'setActive', active: false }]);
  assert.equal(await page.getByTestId('learn-overlay').count(), 0);
  await page.getByTestId('learn-open').waitFor();
});
