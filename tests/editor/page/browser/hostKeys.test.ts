// The page inside its host window: zoom keys stopped, the keys it does not
// need forwarded as the plug-in reads them, text fields and open dialogs
// keeping theirs, the clipboard through the plug-in, and the corner grip
// asking for a new editor size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, stopClock, takePosted, sendTagged, screenshot, type Posted } from './harness';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { clock: true });
});
after(async () => browser?.close());

const text = (m: Posted) => Buffer.from(String(m.data), 'base64').toString('utf8');
const forwarded = (posted: Posted[]) => posted.filter((m) => m.msgTag === 212).map((m) => JSON.parse(text(m)));
const keysSent = (posted: Posted[]) => forwarded(posted).map((k) => `${k.type}:${k.code}`);

// Events dispatched in one go, well within the page's 200 ms memory.
async function dispatchKeys(events: Array<{ type: string; code: string; key?: string; repeat?: boolean }>): Promise<void> {
  await page.evaluate((list) => {
    for (const e of list) window.dispatchEvent(new KeyboardEvent(e.type, { code: e.code, key: e.key ?? e.code, repeat: e.repeat ?? false, bubbles: true, cancelable: true }));
  }, events);
}

test('a key goes to the host with the fields the plug-in reads', async () => {
  await page.locator('body').click({ position: { x: 700, y: 660 } });
  await takePosted(page);
  await page.keyboard.press('Control+KeyZ');
  assert.deepEqual(forwarded(await takePosted(page)), [
    { type: 'keydown', key: 'Control', code: 'ControlLeft', keyCode: 17, repeat: false, altKey: false, ctrlKey: true, shiftKey: false, metaKey: false },
    { type: 'keydown', key: 'z', code: 'KeyZ', keyCode: 90, repeat: false, altKey: false, ctrlKey: true, shiftKey: false, metaKey: false },
    { type: 'keyup', key: 'z', code: 'KeyZ', keyCode: 90, repeat: false, altKey: false, ctrlKey: true, shiftKey: false, metaKey: false },
    { type: 'keyup', key: 'Control', code: 'ControlLeft', keyCode: 17, repeat: false, altKey: false, ctrlKey: false, shiftKey: false, metaKey: false },
  ]);
});

test('zoom keys never zoom the page and still reach the host', async () => {
  await page.evaluate(() => {
    const w = window as unknown as { __zoomSeen: Array<[string, boolean]> };
    w.__zoomSeen = [];
    window.addEventListener('keydown', (e) => w.__zoomSeen.push([e.key, e.defaultPrevented]), { capture: true });
  });
  await page.waitForTimeout(250);
  await takePosted(page);
  await page.keyboard.press('Control+Equal');
  await page.keyboard.press('Control+Minus');
  await page.keyboard.press('Control+Digit0');
  const seen = await page.evaluate(() => (window as unknown as { __zoomSeen: Array<[string, boolean]> }).__zoomSeen);
  assert.deepEqual(seen.filter(([key]) => key !== 'Control'), [['=', true], ['-', true], ['0', true]]);
  const keys = forwarded(await takePosted(page)).filter((k) => k.type === 'keydown' && k.key !== 'Control');
  assert.deepEqual(keys.map((k) => [k.code, k.ctrlKey]), [['Equal', true], ['Minus', true], ['Digit0', true]]);
  // Ctrl and the wheel: no page zoom either.
  const wheelPrevented = await page.evaluate(() => {
    const e = new WheelEvent('wheel', { deltaY: -100, ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    return e.defaultPrevented;
  });
  assert.equal(wheelPrevented, true);
});

test('a key pressed twice within 200 ms is forwarded once; a held key forwards every repeat', async () => {
  await page.waitForTimeout(250);
  await takePosted(page);
  await dispatchKeys([
    { type: 'keydown', code: 'KeyA' }, { type: 'keyup', code: 'KeyA' },
    { type: 'keydown', code: 'KeyA' }, { type: 'keyup', code: 'KeyA' },
  ]);
  assert.deepEqual(keysSent(await takePosted(page)), ['keydown:KeyA', 'keyup:KeyA']);
  await page.waitForTimeout(250);
  await dispatchKeys([
    { type: 'keydown', code: 'KeyB' },
    { type: 'keydown', code: 'KeyB', repeat: true }, { type: 'keydown', code: 'KeyB', repeat: true }, { type: 'keydown', code: 'KeyB', repeat: true },
    { type: 'keyup', code: 'KeyB' },
  ]);
  const sent = forwarded(await takePosted(page));
  assert.deepEqual(sent.map((k) => [k.type, k.repeat]), [['keydown', false], ['keydown', true], ['keydown', true], ['keydown', true], ['keyup', false]]);
});

test('with a popover open only a plain Space goes to the host; a text field keeps every key', async () => {
  await page.waitForTimeout(250);
  await page.getByTestId('master-tune-label').click();
  await page.getByTestId('help-popover').waitFor();
  await takePosted(page);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Shift+Space');
  await page.keyboard.press('Space');
  assert.deepEqual(keysSent(await takePosted(page)), ['keydown:Space', 'keyup:Space']);
  await page.getByTestId('help-popover').click();
  await page.getByTestId('help-popover').waitFor({ state: 'detached' });

  // The numeric entry of a slider.
  await page.getByTestId('param-7-readout').click();
  const field = page.getByTestId('value-entry').locator('input');
  await field.waitFor();
  await takePosted(page);
  await field.press('Backspace');
  await field.pressSequentially('42 ');
  await field.press('Control+KeyA');
  assert.deepEqual(forwarded(await takePosted(page)), []);
  await field.press('Escape');
});

test('a focused button loses the focus to a forwarded key; a focused slider keeps its arrow keys', async () => {
  await page.waitForTimeout(250);
  await page.getByTestId('lang-en').focus();
  await takePosted(page);
  await page.keyboard.press('KeyM');
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
  assert.deepEqual(keysSent(await takePosted(page)), ['keydown:KeyM', 'keyup:KeyM']);
  await page.getByTestId('param-7').focus();
  await page.keyboard.press('ArrowDown');
  const posted = await takePosted(page);
  assert.deepEqual(forwarded(posted), []);
  assert.ok(posted.some((m) => m.msg === 'SPVFUI' && m.paramIdx === 7));
});

test('copy shows "copied" only once the plug-in confirms; a refused write shows the copy-failed dialog', async () => {
  await takePosted(page);
  const copy = page.getByTestId('chain-copy');
  // The plug-in's answer comes as late as the test's steps; the page's clock
  // is stopped until it has come so that the wait for it cannot run out.
  await stopClock(page);
  await copy.click();
  assert.equal((await takePosted(page)).filter((m) => m.msgTag === 215).length, 1);
  assert.notEqual(await copy.innerText(), 'Copied');
  await sendTagged(page, 203, JSON.stringify({ operation: 'clipboardWrite', status: 'ok' }));
  await copy.getByText('Copied').waitFor();
  await page.clock.resume();

  await copy.getByText('Copied').waitFor({ state: 'detached' });
  await stopClock(page);
  await copy.click();
  await sendTagged(page, 203, JSON.stringify({ operation: 'clipboardWrite', status: 'error', message: 'Could not copy to the clipboard' }));
  const dialog = page.getByTestId('global-dialog');
  await dialog.waitFor();
  assert.match(await dialog.innerText(), /Copy failed[\s\S]*Failed to write to the clipboard\./);
  assert.notEqual(await copy.innerText(), 'Copied');
  await screenshot(page, 'clipboard-copy-failed');
  await page.clock.resume();
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
});

test('a paste without an answer from the plug-in shows the paste-failed dialog', async () => {
  await page.getByTestId('chain-paste').click();
  const dialog = page.getByTestId('global-dialog');
  await dialog.waitFor();
  assert.match(await dialog.innerText(), /Paste failed[\s\S]*Failed to read the clipboard\./);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
});

// The sizes in the ResizeEditor messages: int32 width and height, little-endian.
const sizesSent = (posted: Posted[]) => posted.filter((m) => m.msgTag === 100).map((m) => {
  const bytes = Buffer.from(String(m.data), 'base64');
  return [bytes.readInt32LE(0), bytes.readInt32LE(4)];
});

test('the resize grip asks for the window size plus the drag, within the editor limits', async () => {
  const grip = page.getByRole('separator', { name: 'resize editor' });
  const box = (await grip.boundingBox())!;
  assert.deepEqual([box.width, box.height], [24, 24]);
  const x = box.x + 12;
  const y = box.y + 12;
  const drag = async (moves: Array<[number, number]>) => {
    await takePosted(page);
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (const [dx, dy] of moves) await page.mouse.move(x + dx, y + dy);
    await page.mouse.up();
    return sizesSent(await takePosted(page));
  };
  const grown = await drag([[40, 20], [100, 50]]);
  assert.deepEqual(grown[grown.length - 1], [1520, 950]);
  assert.ok(grown.length <= 2, JSON.stringify(grown));
  assert.deepEqual(await drag([[-1000, -800]]), [[1020, 620]]);
  assert.deepEqual(await drag([[30, 30], [0, 0]]).then((s) => s.slice(-1)), [[1420, 900]]);
  assert.deepEqual(await drag([]), []);
});

test('while the editor is being resized no control under the pointer takes it', async () => {
  const knob = (await page.getByTestId('param-7').boundingBox())!;
  const point: [number, number] = [knob.x + knob.width / 2, knob.y + knob.height / 2];
  // The element under the knob's centre, named by its nearest test id.
  const under = () => page.evaluate(([x, y]) =>
    document.elementFromPoint(x, y)?.closest('[data-testid]')?.getAttribute('data-testid') ?? null, point);
  assert.equal(await under(), 'param-7');

  const grip = (await page.getByRole('separator', { name: 'resize editor' }).boundingBox())!;
  await takePosted(page);
  await page.mouse.move(grip.x + 12, grip.y + 12);
  await page.mouse.down();
  await page.mouse.move(grip.x + 40, grip.y + 30);
  assert.equal(await under(), 'resize-shield');
  assert.equal(await page.getByTestId('resize-shield').evaluate((e) => getComputedStyle(e).cursor), 'nwse-resize');
  await page.mouse.up();
  // No window here follows the grip: the resize ends with the drag.
  assert.equal(await under(), 'param-7');
  assert.deepEqual(sizesSent(await takePosted(page)), [[1448, 918]]);

  // The window's own resize events: under way from the first one until they
  // have paused for 200 ms. Timers cannot run before the microtasks, so the
  // check right after the event does not depend on the machine's load.
  const timing = await page.evaluate(async ([x, y]) => {
    const shielded = () => document.elementFromPoint(x, y)?.getAttribute('data-testid') === 'resize-shield';
    const flush = async () => { for (let i = 0; i < 20; i += 1) await Promise.resolve(); };
    window.dispatchEvent(new Event('resize'));
    await flush();
    const atFirst = shielded();
    await new Promise((resolve) => setTimeout(resolve, 120));
    window.dispatchEvent(new Event('resize'));
    const last = performance.now();
    await flush();
    const atSecond = shielded();
    while (shielded()) await new Promise((resolve) => requestAnimationFrame(resolve));
    return { atFirst, atSecond, quiet: performance.now() - last };
  }, point);
  assert.equal(timing.atFirst, true);
  assert.equal(timing.atSecond, true);
  assert.ok(timing.quiet >= 200 && timing.quiet < 2000, JSON.stringify(timing));
  assert.equal(await under(), 'param-7');
});
