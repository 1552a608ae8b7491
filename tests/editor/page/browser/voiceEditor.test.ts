// The voice editor in Chromium: every voice parameter is on the page with
// the plug-in's range, each control sends the gestures and values a player
// expects, and what the plug-in sends shows at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import {
  launch, openPage, stopClock, pluginSchema, takePosted, takePostedGestures, assertGestures, valuesSent, paramMessages, setParam, sendTagged, screenshot, near,
} from './harness';
import { OPERATOR_PARAMS, COMMON_PARAMS, Param, OpK, CommonK } from '../../../../editor/page/src/model/voiceParams';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { clock: true });
});
after(async () => browser?.close());

const readout = (index: number) => page.getByTestId(`param-${index}-readout`).innerText();

test("the page's voice tables agree with the plug-in's parameters", () => {
  const schema = pluginSchema();
  for (let index = 0; index < 104; ++index) {
    const row = index < 76 ? OPERATOR_PARAMS[index % 19] : COMMON_PARAMS[index - 76];
    const record = schema[index];
    assert.equal(record.id, index);
    assert.deepEqual([record.min, record.max], [row.min, row.max], `range of ${index} (${row.id})`);
    const def = index < 76 ? (row as (typeof OPERATOR_PARAMS)[number]).defaults[Math.floor(index / 19)]
      : (row as (typeof COMMON_PARAMS)[number]).defaultValue;
    assert.equal(record.default, def, `default of ${index} (${row.id})`);
  }
});

test('the splash hides after the handshake and every voice parameter has a control', async () => {
  assert.equal(await page.locator('#splash').getAttribute('class'), 'hidden');
  assert.equal(await page.getByTestId('schema-wait').count(), 0);
  const toggles = new Set<number>();
  for (let op = 1; op <= 4; ++op) {
    for (const k of [OpK.operator_enable, OpK.waveform, OpK.fixed_frequency, OpK.detune, OpK.eg_shift, OpK.amplitude_mod_enable]) {
      toggles.add(Param.operator(op, k));
    }
  }
  for (const id of ['algorithm', 'lfo_wave', 'lfo_sync', 'poly_mono', 'portamento_mode', 'sustain', 'portamento_foot_switch', 'chorus']) {
    toggles.add(Param.common(CommonK[id]));
  }
  await page.getByTestId('hardware-params-open').click();
  const missing: number[] = [];
  for (let index = 0; index < 104; ++index) {
    if (toggles.has(index)) continue;
    if ((await page.getByTestId(`param-${index}`).count()) !== 1) missing.push(index);
  }
  await screenshot(page, 'hardware-params');
  await page.keyboard.press('Escape');
  assert.deepEqual(missing, []);
  // The readouts of the defaults, with the display offsets.
  assert.equal(await readout(Param.operator(1, OpK.output_level)), '99');
  assert.equal(await readout(Param.common(CommonK.pitch_bend_range)), '2');
  assert.equal(await page.getByTestId('op1-freq').innerText(), '1.00');
});

test('what the plug-in sends shows at once', async () => {
  const transpose = Param.common(CommonK.transpose);
  await setParam(page, transpose, 1);
  assert.equal(await readout(transpose), '+24');
  await setParam(page, transpose, 0);
  assert.equal(await readout(transpose), '-24');
  await setParam(page, transpose, 0.5);
  assert.equal(await readout(transpose), '0');
  await setParam(page, Param.operator(2, OpK.frequency), 4 / 63);
  await setParam(page, Param.operator(2, OpK.frequency_fine), 1);
  assert.equal(await page.getByTestId('op2-freq').innerText(), '1.94');
  await setParam(page, Param.operator(2, OpK.frequency_fine), 0);
  await setParam(page, Param.operator(3, OpK.detune), 0);
  assert.equal(await page.getByTestId('op3-detune').getByRole('radio', { checked: true }).innerText(), '-3');
  await setParam(page, Param.operator(3, OpK.detune), 0.5);
});

test('sliders: keys and clicks are complete gestures, a wheel notch is a value alone', async () => {
  const output = Param.operator(2, OpK.output_level);
  await setParam(page, output, 50 / 99);
  await takePosted(page);
  const slider = page.getByTestId(`param-${output}`);
  await slider.focus();
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(assertGestures(await takePosted(page)).map(([i, v]) => [i, Math.round(v * 99)]), [[output, 51]]);
  await slider.hover();
  await page.mouse.wheel(0, -100);
  await page.waitForTimeout(50);
  let posted = await takePosted(page);
  assert.deepEqual(paramMessages(posted).map((m) => m.msg), ['SPVFUI']);
  assert.equal(Math.round(valuesSent(posted)[0][1] * 99), 52);
  await page.keyboard.down('Shift');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Shift');
  await page.waitForTimeout(50);
  posted = await takePosted(page);
  assert.equal(Math.round(valuesSent(posted)[0][1] * 99), 51);
  assert.equal(await readout(output), '51');
  // A click on the track takes that place as one gesture.
  const track = (await slider.boundingBox())!;
  await page.mouse.click(track.x + track.width / 2, track.y + track.height * 0.25);
  const [[clicked, value]] = assertGestures(await takePosted(page));
  assert.equal(clicked, output);
  assert.ok(Math.abs(value - 0.75) < 0.03, String(value));
});

test('a knob drag begins, sends at most one value per frame, and ends', async () => {
  const ar = Param.operator(1, OpK.attack_rate);
  const box = (await page.getByTestId(`param-${ar}`).boundingBox())!;
  await takePosted(page);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 20; ++i) await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + i * 5);
  await page.mouse.up();
  await page.waitForTimeout(50);
  const messages = paramMessages(await takePosted(page));
  assert.equal(messages[0].msg, 'BPCFUI');
  assert.equal(messages.at(-1)!.msg, 'EPCFUI');
  const values = messages.filter((m) => m.msg === 'SPVFUI').map((m) => m.value as number);
  // 100 px down is half the range.
  assert.ok(near(values.at(-1)!, 0.5), `last value ${values.at(-1)}`);
  assert.ok(values.length <= 20);
  // Fifty moves within one frame send one value.
  const sentInOneFrame = await page.getByTestId(`param-${ar}`).evaluate(async (knob) => {
    const w = window as unknown as { __posted: Array<{ msg: string }> };
    const r = knob.getBoundingClientRect();
    const at = (y: number) => ({ bubbles: true, pointerId: 7, button: 0, clientX: r.x + r.width / 2, clientY: y, isPrimary: true });
    knob.dispatchEvent(new PointerEvent('pointerdown', at(r.y)));
    for (let i = 1; i <= 50; ++i) knob.dispatchEvent(new PointerEvent('pointermove', at(r.y + i)));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    knob.dispatchEvent(new PointerEvent('pointerup', at(r.y + 50)));
    return w.__posted.filter((m) => m.msg === 'SPVFUI').length;
  });
  assert.equal(sentInOneFrame, 1);
  await takePosted(page);
  // Ctrl-click without moving sets the default as one gesture.
  await page.keyboard.down('Control');
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.keyboard.up('Control');
  assert.deepEqual(assertGestures(await takePosted(page)), [[ar, 1]]);
});

test('the value entry commits a typed value and refuses nonsense', async () => {
  const output = Param.operator(3, OpK.output_level);
  await takePosted(page);
  await page.getByTestId(`param-${output}-readout`).click();
  const field = page.getByTestId('value-entry').locator('input');
  await field.fill('abc');
  await field.press('Enter');
  assert.equal(await page.getByTestId('value-entry').count(), 1);
  assert.deepEqual(valuesSent(await takePosted(page)), []);
  await field.fill('64');
  await field.press('Enter');
  const writes = assertGestures(await takePosted(page));
  assert.deepEqual(writes.map(([i, v]) => [i, Math.round(v * 99)]), [[output, 64]]);
  await page.getByTestId('value-entry').waitFor({ state: 'detached' });
});

test('toggles, wave buttons, the right click and the foot switch', async () => {
  await takePosted(page);
  await page.getByTestId('op2-detune').getByRole('radio', { name: '+3' }).click();
  await page.getByTestId('op2-wave-5').click();
  await page.getByTestId('op4-egshift').getByRole('radio', { name: '12dB' }).click();
  await page.getByTestId('op3-ame').getByRole('switch').click();
  assert.deepEqual(assertGestures(await takePosted(page)), [
    [Param.operator(2, OpK.detune), 1], [Param.operator(2, OpK.waveform), 5 / 7],
    [Param.operator(4, OpK.eg_shift), 1], [Param.operator(3, OpK.amplitude_mod_enable), 1],
  ]);
  await page.getByTestId('op-row-3').first().locator('..').getByTestId('op3-wave-0').click({ button: 'right' });
  assert.deepEqual(assertGestures(await takePosted(page)), [[Param.operator(3, OpK.operator_enable), 0]]);
  await page.getByTestId('hardware-params-open').click();
  await page.getByTestId('foot-sw').getByRole('radio', { name: 'Sustain' }).click();
  await page.keyboard.press('Escape');
  assert.deepEqual(assertGestures(await takePostedGestures(page, 2)), [[Param.common(CommonK.sustain), 1], [Param.common(CommonK.portamento_foot_switch), 0]]);
  await setParam(page, Param.operator(3, OpK.operator_enable), 1);
});

test('the frequency readout steps by whole ratios and by the finest step', async () => {
  const op = 1;
  await setParam(page, Param.operator(op, OpK.frequency), 0);
  await setParam(page, Param.operator(op, OpK.frequency_fine), 7 / 15);
  const freq = page.getByTestId(`op${op}-freq`);
  assert.equal(await freq.innerText(), '0.94');
  await takePosted(page);
  await freq.focus();
  await page.keyboard.press('ArrowUp');
  assert.equal(await freq.innerText(), '1.00');
  const messages = paramMessages(await takePosted(page));
  assert.deepEqual(messages.map((m) => m.msg), ['BPCFUI', 'BPCFUI', 'SPVFUI', 'SPVFUI', 'EPCFUI', 'EPCFUI']);
  await page.keyboard.press('Shift+ArrowUp');
  assert.equal(await freq.innerText(), '1.06');
  await setParam(page, Param.operator(op, OpK.frequency), 4 / 63);
  await setParam(page, Param.operator(op, OpK.frequency_fine), 0);
});

test('the algorithm picker sets the algorithm; algorithm 8 has no modulation lanes', async () => {
  await takePosted(page);
  await page.getByTestId('algorithm-diagram').click();
  await page.getByTestId('algorithm-picker').getByRole('button', { name: 'Algorithm 8' }).click();
  assert.deepEqual(assertGestures(await takePosted(page)), [[Param.common(CommonK.algorithm), 1]]);
  assert.equal(await page.getByTestId('modulation-lanes').getAttribute('data-lanes'), '0');
  await setParam(page, Param.common(CommonK.algorithm), 0);
  assert.equal(await page.getByTestId('modulation-lanes').getAttribute('data-lanes'), '3');
});

// A module's clip button shows once the pointer has rested on the module.
// From its click until the plug-in's answer has been read the page's clock is
// stopped: the answers come as late as the test's steps, and neither the
// page's wait for an answer nor a shown result may run out meanwhile.
async function clickClipStopped(module: string, nth: number): Promise<void> {
  const button = page.getByTestId(`module-clip-${module}`).getByRole('button').nth(nth);
  await button.waitFor();
  await stopClock(page);
  await button.click();
}

test('an operator pasted onto another through the host clipboard', async () => {
  await setParam(page, Param.operator(2, OpK.output_level), 80 / 99);
  await page.getByTestId('op2-enable').hover();
  await takePosted(page);
  await clickClipStopped('op2', 0);
  const copied = (await takePosted(page)).find((m) => m.msgTag === 215)!;
  const doc = Buffer.from(String(copied.data), 'base64').toString('utf8');
  assert.equal(JSON.parse(doc).kind, 'op');
  await sendTagged(page, 203, JSON.stringify({ operation: 'clipboardWrite', status: 'ok' }));
  await page.clock.resume();
  await page.getByTestId('op4-enable').hover();
  await clickClipStopped('op4', 1);
  assert.ok((await takePosted(page)).some((m) => m.msgTag === 216));
  await sendTagged(page, 217, doc);
  const writes = assertGestures(await takePosted(page));
  assert.equal(writes.length, 19);
  assert.deepEqual(writes[7], [Param.operator(4, OpK.output_level), 80 / 99]);
  await page.clock.resume();
  // A module of another kind is refused.
  await page.getByTestId('module-algorithm').getByText('ALGORITHM').hover();
  await clickClipStopped('algorithm', 1);
  await sendTagged(page, 217, doc);
  assert.deepEqual(paramMessages(await takePosted(page)), []);
  assert.equal(await page.getByTestId('module-clip-algorithm').getAttribute('data-state'), 'rejected');
  await page.clock.resume();
});
