// The operator rows at window sizes from the smallest to the largest the
// editor allows: every control of a row (sliders and knobs with their labels
// and readouts, toggle groups, wave buttons, the envelope) stays inside its
// column and overlaps no other, and the columns stay in header order.
// Screenshots are kept as artefacts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, artefactDir, nextFrame } from './harness';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser);
});
after(async () => browser?.close());

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

interface Piece extends Box {
  name: string;
  column: number;
}

interface RowLayout {
  cells: Box[];
  pieces: Piece[];
}

// One operator row in window pixels: its grid cells, and the controls in
// each (sliders and knobs with their labels and readouts, toggle groups, the
// wave grid, the frequency box, the envelope). A control reaches as far as
// its box or its text does, whichever is wider: a readout can be wider than
// its box.
async function rowLayout(op: number): Promise<RowLayout> {
  return page.evaluate((n) => {
    const row = document.querySelector(`[data-testid="op-row-${n}"]`)!;
    const rect = (r: DOMRect) => ({ x: r.left, y: r.top, w: r.width, h: r.height });
    const CONTROL = '[data-module-id], [role="radiogroup"], [role="spinbutton"], svg[data-testid], [data-testid$="-title"]';
    const cells = Array.from(row.children);
    const pieces: Piece[] = [];
    cells.forEach((cell, column) => {
      const controls = Array.from(cell.querySelectorAll(CONTROL)).filter((e) => !e.parentElement?.closest(CONTROL));
      for (const control of controls) {
        const box = control.getBoundingClientRect();
        let left = box.left;
        let right = box.right;
        const walker = document.createTreeWalker(control, NodeFilter.SHOW_TEXT);
        for (let t = walker.nextNode(); t; t = walker.nextNode()) {
          if (!t.textContent?.trim()) continue;
          const range = document.createRange();
          range.selectNodeContents(t);
          const r = range.getBoundingClientRect();
          left = Math.min(left, r.left);
          right = Math.max(right, r.right);
        }
        const name = control.getAttribute('data-testid') ?? control.getAttribute('aria-label') ?? control.getAttribute('data-module-id') ?? control.tagName;
        if (box.width > 0 && box.height > 0) pieces.push({ name, column, x: left, y: box.top, w: right - left, h: box.height });
      }
    });
    return { cells: cells.map((c) => rect(c.getBoundingClientRect())), pieces };
  }, op);
}

const overlap = (a: Box, b: Box) =>
  Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x) > 0.5 && Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y) > 0.5;
const inside = (a: Box, b: Box) => a.x >= b.x - 0.5 && a.x + a.w <= b.x + b.w + 0.5;

// What is wrong with one row: a control reaching out of its column, two
// controls on top of each other, columns out of order or overlapping.
function faults({ cells, pieces }: RowLayout): string[] {
  const found: string[] = [];
  if (cells.length !== 13) found.push(`${cells.length} columns`);
  for (let c = 1; c < cells.length; ++c) {
    if (cells[c].x < cells[c - 1].x + cells[c - 1].w) found.push(`column ${c} starts inside column ${c - 1}`);
  }
  const counts = new Map<number, number>();
  for (const p of pieces) counts.set(p.column, (counts.get(p.column) ?? 0) + 1);
  for (let c = 0; c < cells.length; ++c) if (!counts.get(c)) found.push(`column ${c} shows nothing`);
  for (const p of pieces) {
    if (!inside(p, cells[p.column])) found.push(`${p.name} reaches out of column ${p.column}`);
  }
  for (let i = 0; i < pieces.length; ++i) {
    for (let j = i + 1; j < pieces.length; ++j) {
      if (overlap(pieces[i], pieces[j])) found.push(`${pieces[i].name} (column ${pieces[i].column}) overlaps ${pieces[j].name} (column ${pieces[j].column})`);
    }
  }
  return found;
}

// From the smallest window the editor allows through the default and large
// screens to the largest, including wide and tall shapes where width and
// height give different scale factors.
const SIZES: Array<[number, number]> = [
  [1020, 620], [1200, 760], [1420, 900], [1600, 1000], [1920, 1080], [2560, 1440], [3200, 1800], [3840, 2160],
  [3000, 700], [1100, 2000], [5120, 2880], [100000, 100000],
];
const SCREENSHOT_PIXELS = 6000 * 4000;

test('no two controls of an operator row overlap, from the smallest window to the largest', async () => {
  const problems: string[] = [];
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    // The page follows the window in the frame after its resize event, which
    // a loaded machine may draw late: the boxes are read a frame after that.
    await page.waitForFunction((w) => innerWidth === w, width);
    await nextFrame(page);
    await nextFrame(page);
    await page.evaluate(() => document.fonts.ready);
    // The browser cannot draw a picture of the largest window; its boxes are still checked.
    if (width * height <= SCREENSHOT_PIXELS) await page.screenshot({ path: join(artefactDir(), `page-operators-${width}x${height}.png`) });
    for (let op = 1; op <= 4; ++op) {
      for (const f of faults(await rowLayout(op))) problems.push(`${width}x${height} OP${op}: ${f}`);
    }
    // Growing controls never push the page, or the operator block, past the window's edge.
    const overflow = await page.evaluate(() => document.scrollingElement!.scrollWidth - innerWidth);
    if (overflow > 0) problems.push(`${width}x${height}: the page is ${overflow} px wider than the window`);
    const blockRight = await page.evaluate(() => document.querySelector('[data-testid="operator-block"]')!.getBoundingClientRect().right);
    if (blockRight > width) problems.push(`${width}x${height}: the operator block ends at ${Math.round(blockRight)} px`);
  }
  assert.deepEqual(problems, []);
});
