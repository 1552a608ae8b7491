// MIDI learn in Performance mode, in Chromium: the pan, volume, mute and
// solo controls of all eight part rows get boxes that select, assign and
// clear their part-field targets, and a press on a box never edits the part.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, sendTagged, screenshot, takePosted, taggedSent, type Posted } from './harness';
import { stateDocument } from './performanceState';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser);
  await sendTagged(page, 204, JSON.stringify(stateDocument()));
  await page.getByTestId('performance-panel').waitFor();
  await takePosted(page);
});
after(async () => browser?.close());

const decoded = (m: Posted) => JSON.parse(Buffer.from(String(m.data), 'base64').toString('utf8'));
const learnRequests = (posted: Posted[]) => posted.filter((m) => m.msgTag === 218).map(decoded);
const box = (moduleId: string) => page.getByTestId(`learn-box-${moduleId}`);
const FIELDS = ['pan', 'volume', 'mute', 'solo'];

test('every part row gets a box over its pan, volume, mute and solo, each over its own control', async () => {
  await page.getByTestId('learn-open').click();
  assert.deepEqual(learnRequests(await takePosted(page)), [{ op: 'setActive', active: true }]);
  await box('perf:part8:solo').waitFor();
  const ids = Array.from({ length: 8 }, (_, p) => FIELDS.map((field) => `perf:part${p + 1}:${field}`)).flat();
  const drawn = await page.evaluate((all) => all.map((id) => {
    const rect = (selector: string) => {
      const r = document.querySelector(selector)?.getBoundingClientRect();
      return r ? [r.x, r.y, r.width, r.height] : null;
    };
    return { id, control: rect(`[data-module-id="${id}"]`), box: rect(`[data-testid="learn-box-${id}"]`),
      text: document.querySelector(`[data-testid="learn-box-${id}"]`)?.textContent ?? null };
  }), ids);
  for (const { id, control, box: shown, text } of drawn) {
    assert.ok(control && shown, id);
    assert.equal(text, '—', id);
    // 2 px larger on each side.
    const expected = [control[0] - 2, control[1] - 2, control[2] + 4, control[3] + 4];
    assert.ok(expected.every((v, i) => Math.abs(v - shown[i]) < 0.6), `${id} ${JSON.stringify([control, shown])}`);
  }
  // Fields that have no target (the key range, the voice) get none.
  assert.equal(await page.locator('[data-testid^="learn-box-perf:"]').count(), 32);
  await screenshot(page, 'midi-learn-performance-boxes');
});

test('a part field is selected, assigned and cleared by its target id; the part is never edited', async () => {
  // (part - 1) x 4 + field: part 3's volume is 20009, part 8's solo 20031.
  const cases: Array<[string, number, number]> = [
    ['perf:part1:pan', 20000, 10], ['perf:part3:volume', 20009, 12], ['perf:part4:mute', 20014, 64], ['perf:part8:solo', 20031, 119],
  ];
  for (const [id, target, cc] of cases) {
    await box(id).click();
    assert.equal(await box(id).innerText(), '?', id);
    await page.getByTestId('learn-cc-input').fill(String(cc));
    await page.getByTestId('learn-cc-input').press('Enter');
    const posted = await takePosted(page);
    assert.deepEqual(learnRequests(posted), [{ op: 'selectTarget', paramIdx: target }, { op: 'assign', paramIdx: target, cc }], id);
    assert.deepEqual(taggedSent(posted, 202), [], `${id}: a press on the box reached the part`);
    assert.equal(await box(id).innerText(), `${cc}\n×`, id);
  }
  // The plug-in's state is what stays: a controller captured from a device.
  await sendTagged(page, 219, JSON.stringify({ active: true, selectedParamIdx: null, assignments: { 20005: 33, 20031: 119 } }));
  await page.waitForFunction(() => document.querySelector('[data-testid="learn-box-perf:part2:volume"]')?.textContent?.startsWith('33'));
  assert.equal(await box('perf:part1:pan').innerText(), '—');
  await screenshot(page, 'midi-learn-performance-assigned');
  await page.getByTestId('learn-clear-perf:part8:solo').click();
  assert.deepEqual(learnRequests(await takePosted(page)), [{ op: 'clearTarget', paramIdx: 20031 }]);
});
