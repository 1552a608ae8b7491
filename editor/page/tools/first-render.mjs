// The built page's start in headless Chromium, as the plug-in drives it:
// the page is opened behind a fake host, which sends the plug-in's state
// (its own parameter schema, the preferences, a library document) as soon
// as the page's entry points exist; the page's own figure from navigation
// to its first full render (splash gone) is printed for each run, then the
// median.
//
//   node tools/first-render.mjs PAGE.html SCHEMA.json [runs]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const pageDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(pageDir, 'package.json'))('playwright-core');

const [html, schemaPath, runsText] = process.argv.slice(2);
if (!html || !schemaPath) {
  console.error('usage: node tools/first-render.mjs PAGE.html SCHEMA.json [runs]');
  process.exit(2);
}
const runs = Number(runsText ?? 7);
const base64 = (text) => Buffer.from(text, 'utf8').toString('base64');
const schema = JSON.parse(readFileSync(schemaPath, 'utf8'));
const state = [
  [-1, base64(JSON.stringify({ id: 'params', params: schema }))],
  [205, base64(JSON.stringify({ lang: 'en', knobMode: 'scaling', performanceHardwareOpen: false, presetMenuPinned: false }))],
  [204, base64(JSON.stringify({ presetRoot: '/tmp/Tarnwick', voices: [], performances: [] }))],
];

const browser = await chromium.launch({
  executablePath: process.env.TARN_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
});
const figures = [];
for (let run = 0; run < runs; run++) {
  const page = await browser.newPage({ viewport: { width: 1420, height: 900 } });
  await page.addInitScript(() => {
    window.chrome = { webview: { postMessage: () => {} } };
  });
  await page.goto('file://' + resolve(html), { waitUntil: 'commit' });
  await page.waitForFunction(() => typeof window.SAMFD === 'function', undefined, { polling: 5, timeout: 60000 });
  await page.evaluate((messages) => messages.forEach(([tag, data]) => window.SAMFD(tag, data.length, data)), state);
  await page.waitForFunction(() => window.__tarnFirstRenderMs !== undefined, undefined, { polling: 10, timeout: 60000 });
  const ms = await page.evaluate(() => window.__tarnFirstRenderMs);
  figures.push(ms);
  console.log(`run ${run + 1}: first full render ${Math.round(ms)} ms after navigation`);
  await page.close();
}
await browser.close();
figures.sort((a, b) => a - b);
console.log(`median of ${runs}: ${Math.round(figures[Math.floor(runs / 2)])} ms`);
