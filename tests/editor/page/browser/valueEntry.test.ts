// The numeric value entry keeps inside the window: below its control when
// there is room, above it at the bottom of a small window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, screenshot } from './harness';
import { Param, OpK } from '../../../../editor/page/src/model/voiceParams';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, { width: 1020, height: 620 });
});
after(async () => browser?.close());

async function openedEntry(testId: string) {
  const anchor = (await page.getByTestId(testId).boundingBox())!;
  await page.getByTestId(testId).click();
  const entry = page.getByTestId('value-entry');
  await entry.waitFor();
  await page.waitForFunction(() => {
    const e = document.querySelector('[data-testid="value-entry"]');
    // Opened: the grow transition has ended.
    return e && getComputedStyle(e).opacity === '1' && getComputedStyle(e).transform === 'none';
  });
  const box = (await entry.boundingBox())!;
  const side = await entry.getAttribute('data-side');
  return { anchor, box, side };
}

test('the entry flips above a control at the bottom of the window and stays 8 px inside it', async () => {
  const cases: Array<[string, string]> = [
    [`param-${Param.operator(1, OpK.output_level)}-readout`, 'bottom'],
    [`param-${Param.patchVolume}-readout`, 'top'],
  ];
  for (const [testId, expected] of cases) {
    const { anchor, box, side } = await openedEntry(testId);
    assert.equal(side, expected, `${testId} ${JSON.stringify([anchor, box])}`);
    const viewport = page.viewportSize()!;
    assert.ok(box.y >= 8 && box.y + box.height <= viewport.height - 8, `${testId} ${JSON.stringify(box)}`);
    assert.ok(box.x >= 8 && box.x + box.width <= viewport.width - 8, `${testId} ${JSON.stringify(box)}`);
    // Below or above the readout (the entry hangs on its knob or slider).
    if (side === 'top') assert.ok(box.y + box.height < anchor.y, JSON.stringify([anchor, box]));
    else assert.ok(box.y > anchor.y, JSON.stringify([anchor, box]));
    if (expected === 'top') await screenshot(page, 'value-entry-flipped');
    await page.keyboard.press('Escape');
    await page.getByTestId('value-entry').waitFor({ state: 'detached' });
  }
});
