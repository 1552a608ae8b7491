// The texts of what opens over the editor, as a reader sees them at the
// default size: menus, popovers, dialogs and the MIDI learn mode stand out
// from what lies behind them (contrast 4.5:1) and are no smaller than 9 px.
// A file of its own beside readability.test.ts: each opens its pages in a
// browser of its own, side by side.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, screenshot, sendTagged, transitionsDone } from './harness';
import { textsSeen, unreadable } from './textsSeen';
import { stateDocument } from './performanceState';

let browser: Browser;
before(async () => { browser = await launch(); });
after(async () => browser?.close());

// What opens over the editor: menus, popovers, dialogs and the MIDI learn
// mode. Their texts keep one size at every window size. Behind a dialog the
// editor lies under a shade and only the dialog is read.
const SURFACES: Array<{ name: string; dialog?: boolean; open: (page: Page) => Promise<void> }> = [
  { name: 'preset menu', open: (page) => page.getByTestId('preset-field').click() },
  { name: 'help', open: (page) => page.getByTestId('op-header-3').click() },
  { name: 'value entry', open: (page) => page.getByTestId('master-tune-value').click() },
  { name: 'hardware params', open: (page) => page.getByTestId('hardware-params-open').click() },
  { name: 'effect types', open: (page) => page.getByTestId('slot-menu-0').click() },
  { name: 'sysex menu', open: (page) => page.getByTestId('sysex-import').click() },
  { name: 'midi learn', open: (page) => page.getByTestId('learn-open').click() },
  { name: 'algorithm picker', dialog: true, open: (page) => page.getByTestId('algorithm-diagram').click() },
  { name: 'tuning table', dialog: true, open: async (page) => {
    await sendTagged(page, 204, JSON.stringify(stateDocument()));
    await page.getByTestId('perf-hardware-toggle').click();
    await page.getByTestId('hw-edit-full').click();
  } },
];

test('texts of menus, popovers and dialogs at the default size', async () => {
  const problems: string[] = [];
  for (const { name, dialog, open } of SURFACES) {
    const page = await openPage(browser);
    await open(page);
    await page.mouse.move(0, 0);
    await page.evaluate(() => document.fonts.ready);
    await transitionsDone(page);
    await screenshot(page, `readability-${name.replace(/ /g, '-')}`);
    const texts = await textsSeen(page);
    const opened = texts.filter((t) => !t.inEditor);
    if (opened.length === 0) problems.push(`${name}: no text seen`);
    problems.push(...unreadable(name, dialog ? opened : texts));
    await page.close();
  }
  assert.deepEqual(problems, []);
});
