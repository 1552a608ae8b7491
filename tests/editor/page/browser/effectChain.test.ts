// The effect chain panel in Chromium: types, defaults, knobs, bypass,
// reorder by dragging, lock, and the chain's copy and paste.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import {
  launch, openPage, stopClock, pluginEffectLayout, takePosted, assertGestures, valuesSent, paramMessages, setParam, sendTagged, screenshot, near,
} from './harness';
import { EFFECT_TYPES, knobReadout, visibleKnobs } from '../../../../editor/page/src/model/effects';
import { Param } from '../../../../editor/page/src/model/voiceParams';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { clock: true });
});
after(async () => browser?.close());

test("each type's knobs are the plug-in's effect knob layout", () => {
  const layout = pluginEffectLayout();
  assert.equal(layout.numTypes, EFFECT_TYPES.length);
  for (const row of layout.layouts) {
    const def = EFFECT_TYPES.find((t) => t.type === row.type)!;
    assert.ok(def, `type ${row.type}`);
    assert.deepEqual(def.knobs.map((k) => k.param), row.knobs.map((k) => k.offset), `knobs of ${def.name}`);
    row.knobs.forEach((k, i) => {
      const page = def.knobs[i].visibleWhen;
      if (!k.visibleWhen) return assert.equal(page, undefined, `${def.name} knob ${i}`);
      assert.deepEqual([page?.param, page?.choice], [k.visibleWhen.paramOffset, k.visibleWhen.enumIdx], `${def.name} knob ${i}`);
      const selector = def.knobs.find((other) => other.param === k.visibleWhen!.paramOffset);
      assert.equal(selector?.choices?.length, k.visibleWhen.enumCount);
    });
  }
});

test('every type shows its knobs with their default readouts, each reachable by keyboard', async () => {
  for (const def of EFFECT_TYPES) {
    await page.getByTestId('slot-menu-2').click();
    await page.getByRole('menuitem', { name: def.name, exact: true }).click();
    const writes = assertGestures(await takePosted(page));
    for (const [i, v] of writes) await setParam(page, i, v);
    const defaults = Array.from({ length: 8 }, (_, p) => writes.find(([i]) => i === Param.slotValue(2, p))?.[1] ?? 0);
    const shown = visibleKnobs(def.type, defaults);
    const knobs = page.getByTestId('effect-knobs').getByRole('slider');
    assert.equal(await knobs.count(), shown.length, def.name);
    for (let position = 0; position < shown.length; ++position) {
      const knob = page.getByTestId(`effect-2-p${position}`);
      assert.equal(await knob.getAttribute('aria-valuetext'), knobReadout(shown[position], defaults[shown[position].param]), `${def.name} knob ${position}`);
      assert.equal(await page.locator(`[data-module-id="effect:slot2:p${position}"]`).count(), 1);
    }
    if (shown.length > 0) {
      await page.getByTestId('effect-2-p0').focus();
      await page.keyboard.press('End');
      assert.deepEqual(assertGestures(await takePosted(page)).map(([i]) => i), defaults[shown[0].param] === 1 ? [] : [Param.slotValue(2, shown[0].param)]);
    }
  }
  for (let p = -1; p < 8; ++p) await setParam(page, p < 0 ? Param.slotType(2) : Param.slotValue(2, p), 0);
});

test('choosing Delay sets the type and its defaults, and Mode swaps the Time knob', async () => {
  await takePosted(page);
  await page.getByTestId('slot-menu-1').click();
  await page.getByRole('menuitem', { name: 'Delay', exact: true }).click();
  const writes = assertGestures(await takePosted(page));
  assert.deepEqual(writes[0], [Param.slotType(1), 4 / 15]);
  assert.deepEqual(writes.slice(1).map(([i, v]) => [i - Param.slotValue(1, 0), v]),
    [[0, 0], [1, 0.5455], [2, 0.7707], [3, 0], [4, 0.4], [5, 0.7738], [6, 0.5], [7, 0.3]]);
  for (const [i, v] of writes) await setParam(page, i, v);
  assert.equal(await page.getByTestId('slot-chip-1').getAttribute('data-selected'), 'true');
  assert.equal(await page.getByTestId('effect-1-p1').getAttribute('aria-valuetext'), '1/8');
  await page.getByTestId('effect-1-p0').focus();
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(assertGestures(await takePosted(page)), [[Param.slotValue(1, 0), 1]]);
  assert.equal(await page.getByTestId('effect-1-p1').getAttribute('aria-valuetext'), '350 ms');
  await screenshot(page, 'effect-delay');
});

test('effect knobs: wheel 0.02 of the range, Ctrl-click resets to the default, typed values convert back', async () => {
  const mix = page.getByTestId('effect-1-p6');
  await mix.hover();
  await takePosted(page);
  await page.mouse.wheel(0, -100);
  await page.waitForTimeout(50);
  const [[index, value]] = valuesSent(await takePosted(page));
  assert.equal(index, Param.slotValue(1, 7));
  assert.ok(near(value, 0.32), String(value));
  await mix.click({ modifiers: ['Control'] });
  assert.deepEqual(assertGestures(await takePosted(page)), [[Param.slotValue(1, 7), 0.3]]);
  await page.getByTestId('effect-1-p4-readout').click();
  const field = page.getByTestId('value-entry').locator('input');
  await field.fill('3k');
  await field.press('Enter');
  const [[toneIndex, tone]] = assertGestures(await takePosted(page));
  assert.equal(toneIndex, Param.slotValue(1, 5));
  assert.ok(near(tone, Math.log(6) / Math.log(36)), String(tone));
});

test('bypass, lock and a slot with an unknown type', async () => {
  await takePosted(page);
  await page.getByTestId('slot-bypass-3').click();
  await page.getByTestId('effect-lock').click();
  assert.deepEqual(assertGestures(await takePosted(page)), [[Param.slotBypass(3), 1], [Param.chainLock, 1]]);
  await setParam(page, Param.slotType(3), 14 / 15);
  assert.equal(await page.getByTestId('slot-name-3').innerText(), 'Off');
  assert.match(await page.getByTestId('effect-knobs').innerText(), /slot 4: Off/);
});

test('dragging slot 2 onto slot 4 moves it and writes only what changes', async () => {
  await setParam(page, Param.slotType(3), 10 / 15);
  await setParam(page, Param.slotBypass(3), 0);
  await page.getByTestId('slot-name-1').click();
  await takePosted(page);
  const from = (await page.getByTestId('slot-name-1').boundingBox())!;
  const to = (await page.getByTestId('slot-name-3').boundingBox())!;
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 10; ++i) {
    await page.mouse.move(from.x + from.width / 2 + ((to.x - from.x) * i) / 10, from.y + from.height / 2);
  }
  await page.mouse.up();
  await page.waitForTimeout(50);
  const writes = assertGestures(await takePosted(page));
  const types = new Map(writes.filter(([i]) => (i - 107) % 9 === 0 && i < 152).map(([i, v]) => [(i - 107) / 9, Math.round(v * 15)]));
  assert.deepEqual([...types.entries()], [[1, 0], [2, 10], [3, 4]]);
  assert.equal(writes.length, 30);
  assert.equal(await page.getByTestId('slot-chip-3').getAttribute('data-selected'), 'true');
});

test('chain copy and paste through the host clipboard', async () => {
  await takePosted(page);
  // The plug-in's answers come as late as the test's steps; the page's clock
  // is stopped so that no wait for an answer, and no shown result, runs out.
  await stopClock(page);
  await page.getByTestId('chain-copy').click();
  const copied = (await takePosted(page)).find((m) => m.msgTag === 215)!;
  const doc = JSON.parse(Buffer.from(String(copied.data), 'base64').toString('utf8'));
  assert.equal(doc.format, 'velloch-effect-chain');
  assert.equal(doc.slots.length, 5);
  // "Copied" once the plug-in confirms the write.
  assert.notEqual(await page.getByTestId('chain-copy').innerText(), 'Copied');
  await sendTagged(page, 203, JSON.stringify({ operation: 'clipboardWrite', status: 'ok' }));
  await page.getByTestId('chain-copy').getByText('Copied').waitFor();
  await page.getByTestId('chain-paste').click();
  await sendTagged(page, 217, JSON.stringify({ format: 'tarnwick-effect-chain', slots: [{ type: 9, params: [0.25], bypass: true }] }));
  await page.waitForTimeout(30);
  const writes = assertGestures(await takePosted(page));
  assert.equal(writes.length, 10);
  assert.deepEqual(writes[0], [Param.slotType(0), 9 / 15]);
  assert.deepEqual(writes[9], [Param.slotBypass(0), 1]);
  await page.getByTestId('chain-paste').click();
  await sendTagged(page, 217, 'not a chain');
  await page.waitForTimeout(30);
  assert.deepEqual(paramMessages(await takePosted(page)), []);
  assert.equal(await page.getByTestId('chain-clipboard').getAttribute('data-state'), 'rejected');
  await page.clock.resume();
});
