// Help on a label in Chromium: a click opens the explanation in the page's
// language with its markup drawn, a click on it closes it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser } from 'playwright-core';
import { launch, openPage, screenshot } from './harness';

let browser: Browser | undefined;
after(async () => browser?.close());

for (const lang of ['en', 'ja'] as const) {
  test(`help on MASTER TUNE and the Detune header opens and closes (${lang})`, async () => {
    browser ??= await launch();
    const page = await openPage(browser, { lang });
    const label = page.getByTestId('master-tune-label');
    assert.equal(await label.evaluate((e) => getComputedStyle(e).cursor), 'help');
    await label.click();
    const popover = page.getByTestId('help-popover');
    await popover.waitFor();
    const text = await popover.innerText();
    assert.match(text, lang === 'en' ? /^MASTER TUNE — global tuning/ : /^MASTER TUNE — 全体のチューニング/);
    assert.match(text, lang === 'en' ? /Shifts the pitch of everything/ : /プラグインが鳴らすすべての音/);
    // The backquoted 0 is drawn in the mono font, smaller, and not as a backquote.
    const mono = popover.locator('span', { hasText: /^0$/ });
    assert.match(await mono.evaluate((e) => getComputedStyle(e).fontFamily), /Mono/);
    assert.ok(!text.includes('`'));
    assert.equal(await popover.locator('p').count(), 2);
    await screenshot(page, `help-master-tune-${lang}`);
    await popover.click();
    await popover.waitFor({ state: 'detached' });
    // An operator column header explains the parameter of all four operators.
    await page.getByTestId('op-header-6').click();
    assert.match(await popover.innerText(), lang === 'en' ? /^DET — Detune\n/ : /^DET — デチューン\n/);
    await popover.click();
    await popover.waitFor({ state: 'detached' });
    await page.close();
  });
}
