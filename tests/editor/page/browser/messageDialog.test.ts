// The global message dialog in Chromium: a text from the plug-in is shown as
// written (never as markup), and Enter confirms the dialog.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser } from 'playwright-core';
import { launch, openPage, sendTagged, screenshot } from './harness';

let browser: Browser | undefined;
after(async () => browser?.close());

for (const lang of ['en', 'ja'] as const) {
  test(`the library access dialog shows the plug-in's detail as text and closes on Enter (${lang})`, async () => {
    browser ??= await launch();
    const page = await openPage(browser, { lang });
    const detail = '<img src=x onerror="window.__injected=1"> **not bold** `not mono`';
    await sendTagged(page, 204, JSON.stringify({ presetRoot: '/tmp/Tarnwick', voices: [], performances: [], accessError: true, accessErrorDetail: detail }));
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    const text = await dialog.innerText();
    assert.ok(text.includes(`(${detail})`), text);
    assert.equal(await dialog.locator('img, b').count(), 0);
    assert.equal(await page.evaluate(() => (window as any).__injected), undefined);
    assert.equal(await dialog.getByRole('button').innerText(), 'OK');
    await screenshot(page, `message-dialog-${lang}`);
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await page.close();
  });
}
