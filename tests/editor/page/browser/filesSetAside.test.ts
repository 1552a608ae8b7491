// The plug-in's own files it could not use, told in the page: the title and
// opening line in the page's language, then each file in the plug-in's
// words, shown as text. A file set aside after that is told again, with its
// new name, and the page shows the new answer in place of the old one.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser } from 'playwright-core';
import { launch, openPage, sendTagged, screenshot, transitionsDone } from './harness';

let browser: Browser | undefined;
after(async () => browser?.close());

const windowState = 'Failed to read file: /home/me/.config/Tarnwick/window-state.json (46137344 bytes, more than the ' +
  '65536 it may hold); ';
const prefs = '/home/me/.config/Tarnwick/preferences.json is not a JSON object; the file was set aside as ' +
  '/home/me/.config/Tarnwick/preferences.damaged.json';
const kept = windowState + 'the file is kept, and set aside before a new one is written';
const setAside = windowState + 'the file was set aside as /home/me/.config/Tarnwick/window-state.damaged.json';

for (const lang of ['en', 'ja'] as const) {
  test(`files the plug-in could not use are listed in one dialog, as they are now (${lang})`, async () => {
    browser ??= await launch();
    const page = await openPage(browser, { lang });
    const tell = (files: string[]) =>
      sendTagged(page, 203, JSON.stringify({ operation: 'filesSetAside', status: 'error', message: files.join('\n'), files }));
    await tell([kept, prefs]);
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    let text = await dialog.innerText();
    assert.match(text, lang === 'en'
      ? /^Files not used\n+Tarnwick could not use these files of its own and goes on without them\. What they held is not lost:\n/
      : /^使用できないファイル\n+Tarnwick は次の自身のファイルを使用できなかったため、それらを使わずに続行します。内容は失われていません:\n/);
    for (const file of [kept, prefs]) assert.ok(text.includes(file), file);

    // The window's size was written: the refused file went aside first.
    await tell([setAside, prefs]);
    await page.getByRole('dialog').getByText(setAside).waitFor();
    text = await page.getByRole('dialog').innerText();
    assert.ok(!text.includes(kept), text);
    assert.ok(text.includes(prefs), text);
    assert.equal(await page.getByRole('dialog').count(), 1);
    await transitionsDone(page);
    await screenshot(page, `files-set-aside-${lang}`);
    await page.getByRole('dialog').getByRole('button', { name: 'OK' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    // Told again after the dialog was closed: it comes back with the news.
    await tell([setAside, prefs]);
    await page.getByRole('dialog').getByText(setAside).waitFor();
    await page.close();
  });
}
