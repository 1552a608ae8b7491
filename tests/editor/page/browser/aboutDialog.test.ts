// The About dialog: opened from the header's caption, it lists the
// libraries and the page's packages with their licences; its links open
// through the plug-in as https addresses.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser } from 'playwright-core';
import { launch, openPage, takePosted, screenshot, sendTagged, transitionsDone } from './harness';

let browser: Browser | undefined;
after(async () => browser?.close());

test('About lists the licences and opens links through the plug-in', async () => {
  browser = await launch();
  const page = await openPage(browser);
  const caption = page.getByTestId('about-caption');
  assert.equal(await caption.innerText(), 'Tarnwick v1.0.0');
  await caption.hover();
  await page.getByRole('tooltip').getByText('Licenses').waitFor();
  await caption.click();
  const dialog = page.getByTestId('about-dialog');
  await dialog.waitFor();
  const text = await dialog.innerText();
  assert.match(text, /^Tarnwick\n+v1\.0\.0\n+Core Libraries\n/);
  assert.match(text, /JSON for Modern C\+\+ \(MIT\)/);
  assert.match(text, /Frontend Dependencies/);
  const rows = dialog.getByTestId('about-packages').locator('tbody tr');
  const cells = await rows.evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => (td as HTMLElement).innerText)));
  const byName = new Map(cells.map((c) => [c[0], c]));
  assert.deepEqual(byName.get('react 19.3.1')?.slice(1, 2), ['MIT']);
  assert.ok(byName.has('zustand 5.1.0') && byName.has('@mui/material 9.6.0') && byName.has('@fontsource/jost 5.3.0'), JSON.stringify([...byName.keys()]));
  // Nothing used only for building or testing is listed.
  assert.ok(![...byName.keys()].some((n) => /^(esbuild|typescript|playwright-core) /.test(n)));
  await screenshot(page, 'about-dialog');

  await takePosted(page);
  await dialog.getByRole('button', { name: 'https://github.com/react/react' }).first().click();
  await dialog.getByRole('button', { name: 'RtMidi' }).click();
  const opened = (await takePosted(page)).filter((m) => m.msgTag === 206).map((m) => Buffer.from(String(m.data), 'base64').toString('utf8'));
  assert.deepEqual(opened, ['https://github.com/react/react', 'https://github.com/thestk/rtmidi']);
  await dialog.getByRole('button', { name: 'Close' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.close();
});

test('the manual button offers the online manual and the PDF in the page\'s language', async () => {
  browser ??= await launch();
  const page = await openPage(browser, { lang: 'ja', links: { onlineManual: 'https://docs.tarnwick.test/manual' } });
  const sentText = async (tag: number) => (await takePosted(page)).filter((m) => m.msgTag === tag)
    .map((m) => Buffer.from(String(m.data), 'base64').toString('utf8'));
  const button = page.getByTestId('manual-button');
  await button.hover();
  await page.getByRole('tooltip').getByText('ユーザーマニュアル').waitFor();
  await button.click();
  await screenshot(page, 'manual-menu-ja');
  await takePosted(page);
  await page.getByRole('menuitem', { name: 'オンラインマニュアル' }).click();
  assert.deepEqual(await sentText(206), ['https://docs.tarnwick.test/manual']);
  await button.click();
  await page.getByRole('menuitem', { name: 'マニュアル (PDF)' }).click();
  assert.deepEqual(await sentText(221), ['ja']);
  await page.getByTestId('lang-en').click();
  await button.click();
  await page.getByRole('menuitem', { name: 'Manual (PDF)' }).click();
  assert.deepEqual(await sentText(221), ['en']);
  await page.close();
});

test('without an online manual only the PDF is offered; a PDF that is missing or cannot be shown is reported', async () => {
  browser ??= await launch();
  const page = await openPage(browser, { width: 1020, height: 620 });
  const button = page.getByTestId('manual-button');
  await button.click();
  assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), ['Manual (PDF)']);
  await page.getByRole('menuitem', { name: 'Manual (PDF)' }).click();
  // The plug-in's answer when it found none.
  const searched = ['/opt/tarnwick/bin', '/opt/tarnwick/share/Tarnwick', '/usr/share/Tarnwick', '/home/me/Documents/Tarnwick'];
  const missing = { operation: 'openManualPdf', status: 'error', message: 'The manual Tarnwick-Manual-en.pdf was not found',
    file: 'Tarnwick-Manual-en.pdf', searched };
  const dialog = page.getByRole('dialog');
  for (const lang of ['en', 'ja'] as const) {
    await sendTagged(page, 205, JSON.stringify({ lang, knobMode: 'scaling', performanceHardwareOpen: false, presetMenuPinned: false }));
    await sendTagged(page, 203, JSON.stringify(missing));
    await dialog.waitFor();
    const text = await dialog.innerText();
    assert.match(text, lang === 'en' ? /^Manual not found\n+The manual Tarnwick-Manual-en\.pdf is in none of these folders:\n/
      : /^マニュアルが見つかりません\n+マニュアル Tarnwick-Manual-en\.pdf は次のどのフォルダにもありません:\n/);
    for (const folder of searched) assert.ok(text.includes(`${folder}\n`), folder);
    await transitionsDone(page);
    await screenshot(page, `manual-not-found-${lang}`);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await dialog.waitFor({ state: 'detached' });
  }
  await sendTagged(page, 203, JSON.stringify({ operation: 'openManualPdf', status: 'error', message: 'x', path: '/usr/share/Tarnwick/Tarnwick-Manual-ja.pdf' }));
  await dialog.waitFor();
  assert.match(await dialog.innerText(), /^マニュアルを開けません\n+マニュアルを表示する PDF ビューアを起動できませんでした:\n\/usr\/share\/Tarnwick\/Tarnwick-Manual-ja\.pdf/);
  await page.close();
});
