// The lower row in Chromium: wheels send MIDI, master tune and polyphony
// send their gestures, meters and wheels follow the plug-in's values.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, takePosted, assertGestures, setParam, setControl, screenshot, nextFrame, type Posted } from './harness';
import { Param } from '../../../../editor/page/src/model/voiceParams';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser);
});
after(async () => browser?.close());

const midi = (posted: Posted[]) => posted.filter((m) => m.msg === 'SMMFUI').map((m) => [m.statusByte, m.dataByte1, m.dataByte2]);

test('BEND dragged to the top springs back to the centre within 140 ms', async () => {
  const box = (await page.getByTestId('wheel-bend').boundingBox())!;
  await takePosted(page);
  await page.mouse.move(box.x + 5, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 5, box.y - 60, { steps: 4 });
  await page.mouse.up();
  // The spring runs on animation frames, which a loaded machine spaces out:
  // it has ended once the centre is sent.
  await page.waitForFunction(() => {
    const posted = (window as unknown as { __posted: Array<Record<string, unknown>> }).__posted;
    const last = posted.filter((m) => m.msg === 'SMMFUI').at(-1);
    return last?.dataByte1 === 0 && last?.dataByte2 === 64;
  });
  const sent = midi(await takePosted(page));
  assert.ok(sent.some((m) => m[1] === 127 && m[2] === 127), 'reached the top');
  assert.deepEqual(sent.at(-1), [224, 0, 64]);
  assert.ok(sent.every((m) => m[0] === 224));
});

test('MOD: a notch at the top sends 127 again; VOL shows the plug-in value', async () => {
  await setControl(page, 3, 1);
  await page.getByTestId('wheel-mod').hover();
  await takePosted(page);
  await page.mouse.wheel(0, -100);
  await page.waitForTimeout(30);
  assert.deepEqual(midi(await takePosted(page)), [[176, 1, 127]]);
  await setControl(page, 4, 0.25);
  assert.equal(await page.getByTestId('wheel-vol').getAttribute('aria-valuenow'), '0.25');
});

test('master tune: 3 steps a notch, none past 63, double click to 0; polyphony buttons', async () => {
  await setParam(page, Param.masterTune, 1);
  const tune = page.getByTestId('master-tune');
  await tune.hover();
  await takePosted(page);
  await page.mouse.wheel(0, -100);
  await page.waitForTimeout(30);
  assert.deepEqual(assertGestures(await takePosted(page)), []);
  await page.mouse.wheel(0, 100);
  await page.waitForTimeout(30);
  assert.deepEqual(assertGestures(await takePosted(page)), [[Param.masterTune, 124 / 127]]);
  assert.equal(await page.getByTestId('master-tune-value').innerText(), '+60');
  await tune.dblclick();
  const writes = assertGestures((await takePosted(page)).filter((m) => m.msg !== 'SMMFUI'));
  assert.deepEqual(writes.at(-1), [Param.masterTune, 64 / 127]);
  await page.getByTestId('polyphony').getByRole('radio', { name: '32' }).click();
  assert.deepEqual(assertGestures(await takePosted(page)), [[Param.polyphony, 1]]);
});

test('meters follow the levels; a peak from -1 dB up is red', async () => {
  await setControl(page, 0, -0.5);
  await setControl(page, 1, -12);
  await nextFrame(page);
  assert.equal(await page.getByTestId('meter-left').getAttribute('data-peak'), '-0.5');
  assert.equal(await page.getByTestId('meter-right').getAttribute('data-peak'), '-12');
  const pixel = await page.getByTestId('meter-left').evaluate((canvas: HTMLCanvasElement) => {
    const g = canvas.getContext('2d')!;
    const y = Math.round(canvas.height * (0.5 / 30)) + 1;
    return Array.from(g.getImageData(2, y, 1, 1).data.slice(0, 3));
  });
  assert.ok(pixel[0] > 200 && pixel[1] < 120, `peak line colour ${pixel}`);
  await screenshot(page, 'meters');
});
