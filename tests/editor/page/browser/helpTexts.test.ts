// Help on a label in Chromium: a click opens the explanation in the page's
// language with its markup drawn, a click on it closes it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser } from 'playwright-core';
import { launch, openPage, screenshot, setParam } from './harness';
import { Param } from '../../../../editor/page/src/model/voiceParams';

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

for (const lang of ['en', 'ja'] as const) {
  test(`help on the LFO wave draws its modes' waves, an effect knob and a slider explain themselves (${lang})`, async () => {
    browser ??= await launch();
    const page = await openPage(browser, { lang });
    const popover = page.getByTestId('help-popover');
    await page.getByTestId('module-lfo').getByText('Wave Form').click();
    await popover.waitFor();
    assert.match(await popover.innerText(), lang === 'en' ? /^LFW — LFO wave\n/ : /^LFW — LFO 波形\n/);
    assert.deepEqual(await popover.getByTestId('help-mode-icon').evaluateAll((icons) => icons.map((i) => i.getAttribute('aria-label'))),
      ['Saw Up', 'Square', 'Triangle', 'S/Hold']);
    assert.deepEqual(await popover.getByTestId('help-mode-icon').first().evaluate((i) => [i.getAttribute('width'), i.getAttribute('height')]),
      ['24', '10']);
    await screenshot(page, `help-lfo-wave-${lang}`);
    await popover.click();
    await popover.waitFor({ state: 'detached' });

    // A reverb in slot 1: its Mix knob's label.
    await setParam(page, Param.slotType(0), 10 / 15);
    await page.getByTestId('slot-name-0').click();
    await page.locator('[data-module-id="effect:slot0:p7"]').getByText('Mix', { exact: true }).click();
    await popover.waitFor();
    assert.match(await popover.innerText(), lang === 'en' ? /^Mix — reverb\n+The balance between/ : /^Mix — リバーブ\n+原音とリバーブの音/);
    await screenshot(page, `help-effect-knob-${lang}`);
    await popover.click();
    await popover.waitFor({ state: 'detached' });

    await page.getByTestId('module-portamento').getByText('Porta Time').click();
    assert.match(await popover.innerText(), lang === 'en' ? /^PORT — Portamento time\n/ : /^PORT — ポルタメントタイム\n/);
    await page.close();
  });
}
