// The splash of a page that cannot start: after 5 s it names the error and
// where the log is, from the path the plug-in writes into the page as it
// loads it (the page on its own says where to look instead).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { launch, pageHtmlPath, screenshot } from './harness';

let browser: Browser;
const folder = mkdtempSync(join(tmpdir(), 'tarnwick-page-'));
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
  rmSync(folder, { recursive: true, force: true });
});

const LOG_PATH_SLOT = '<script type="application/json" id="log-path"></script>';

// The built page with a module that throws, and the slot filled as the plug-in fills it.
function brokenPage(logPathJson: string | null): string {
  const built = readFileSync(pageHtmlPath(), 'utf8');
  assert.equal(built.split(LOG_PATH_SLOT).length, 2, 'the page holds one empty slot');
  const html = built
    .replace(/<script type="module">[\s\S]*?<\/script>/, () => '<script type="module">throw new Error("module failed")</script>')
    .replace(LOG_PATH_SLOT, () => (logPathJson === null ? LOG_PATH_SLOT : LOG_PATH_SLOT.replace('></', `>${logPathJson}</`)));
  const file = join(folder, `${logPathJson === null ? 'bare' : 'plugin'}.html`);
  writeFileSync(file, html);
  return file;
}

const cases: Array<[string, string | null, string]> = [
  ['start-failed', '"/tmp/run \\u003c1>/tarnwick.log"', '/tmp/run <1>/tarnwick.log'],
  ['start-failed-no-host', null, 'tarnwick.log in the temporary folder ($TMPDIR, else $TEMP, else $TMP, else /tmp)'],
];
for (const [name, slot, shown] of cases) {
  test(`start failure: ${name}`, async () => {
    const page = await browser.newPage({ viewport: { width: 1020, height: 620 } });
    await page.clock.install();
    await page.goto('file://' + brokenPage(slot));
    await page.clock.runFor(5100);
    const splash = page.locator('#splash.failed');
    await splash.waitFor();
    const text = await splash.innerText();
    assert.match(text, /^Tarnwick UI failed to start\.\nError: .*module failed/);
    assert.ok(text.endsWith(`Please contact support with the log file:\n${shown}`), text);
    assert.doesNotMatch(text, /Windows|macOS/);
    await screenshot(page, name);
    await page.close();
  });
}
