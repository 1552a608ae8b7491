// The page as a player sees it, at the default and the minimum size, in
// English and Japanese; saved as test artefacts to be looked at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, screenshot, sendTagged, pageHtmlPath } from './harness';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser);
});
after(async () => browser?.close());

const prefs = (lang: string) => JSON.stringify({ lang, knobMode: 'scaling', performanceHardwareOpen: false, presetMenuPinned: false });

test('default and minimum size, English and Japanese', async () => {
  const firstRender = await page.evaluate(() => (window as unknown as { __tarnFirstRenderMs: number }).__tarnFirstRenderMs);
  console.log(`first full render ${Math.round(firstRender)} ms after navigation`);
  assert.equal(await page.locator('html').getAttribute('lang'), 'ja');
  for (const [width, height, size] of [[1420, 900, 'default'], [1020, 620, 'minimum']] as const) {
    await page.setViewportSize({ width, height });
    for (const lang of ['en', 'ja'] as const) {
      await sendTagged(page, 205, prefs(lang));
      await page.waitForTimeout(100);
      await screenshot(page, `${size}-${lang}`);
    }
  }
});

test('without the plug-in the page waits for the schema', async () => {
  const bare = await browser.newPage({ viewport: { width: 1020, height: 620 } });
  await bare.goto('file://' + pageHtmlPath(), { timeout: 60000 });
  await bare.getByTestId('schema-wait').waitFor({ timeout: 30000 });
  await screenshot(bare, 'no-host');
  await bare.close();
});
