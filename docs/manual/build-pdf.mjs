// Prints the manual's pages (en.html, ja.html) to PDF with headless Chromium.
//
//   node docs/manual/build-pdf.mjs --out DIR [--chromium PATH]
// Writes DIR/Tarnwick-Manual-en.pdf and DIR/Tarnwick-Manual-ja.pdf.
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// playwright-core comes from the editor page's locked packages.
const { chromium } = createRequire(resolve(here, '../../editor/page/package.json'))('playwright-core');

function argument(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const outDir = resolve(argument('--out', '.'));
mkdirSync(outDir, { recursive: true });
const browser = await chromium.launch({
  executablePath: argument('--chromium', '/usr/bin/chromium'),
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  // The manual is self-contained: nothing is fetched from the network.
  await page.route(/^https?:\/\//, (route) => route.abort());
  for (const lang of ['en', 'ja']) {
    await page.goto(pathToFileURL(join(here, `${lang}.html`)).href);
    await page.evaluate(() => document.fonts.ready);
    await page.pdf({ path: join(outDir, `Tarnwick-Manual-${lang}.pdf`), format: 'A4', printBackground: true, preferCSSPageSize: true,
      displayHeaderFooter: true, headerTemplate: '<span></span>',
      footerTemplate: '<div style="width:100%;font-size:8px;text-align:center;color:#777"><span class="pageNumber"></span> / <span class="totalPages"></span></div>' });
  }
} finally {
  await browser.close();
}
