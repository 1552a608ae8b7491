// The plug-in's own files it could not use, told in the page: the title and
// opening line in the page's language, then each file in the plug-in's
// words, shown as text.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser } from 'playwright-core';
import { launch, openPage, sendTagged, screenshot, transitionsDone } from './harness';

let browser: Browser | undefined;
after(async () => browser?.close());

const files = [
  'Failed to read file: /home/me/.config/Tarnwick/window-state.json (46137344 bytes, more than the 65536 it may hold); ' +
    'the file is kept, and set aside before a new one is written',
  '/home/me/.config/Tarnwick/preferences.json is not a JSON object; the file was set aside as ' +
    '/home/me/.config/Tarnwick/preferences.damaged.json',
];

for (const lang of ['en', 'ja'] as const) {
  test(`files the plug-in could not use are listed in one dialog (${lang})`, async () => {
    browser ??= await launch();
    const page = await openPage(browser, { lang });
    await sendTagged(page, 203, JSON.stringify({ operation: 'filesSetAside', status: 'error', message: files.join('\n'), files }));
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    const text = await dialog.innerText();
    assert.match(text, lang === 'en'
      ? /^Files not used\n+Tarnwick could not use these files of its own and goes on without them\. What they held is not lost:\n/
      : /^使用できないファイル\n+Tarnwick は次の自身のファイルを使用できなかったため、それらを使わずに続行します。内容は失われていません:\n/);
    for (const file of files) assert.ok(text.includes(file), file);
    await transitionsDone(page);
    await screenshot(page, `files-set-aside-${lang}`);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.close();
  });
}
