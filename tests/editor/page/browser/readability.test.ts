// Every text of the page as a reader sees it, at the smallest, the default
// and a large window, in the voice editor, the Performance mixer (with and
// without its hardware panel) and the About dialog: it stands out from what
// lies behind it (contrast 4.5:1), is no smaller than 9 px on the screen,
// and texts of one kind have one size; the panels leave no empty band
// taller than the gap between them. The menus, popovers and dialogs are
// read in readabilitySurfaces.test.ts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage, screenshot, sendTagged, transitionsDone } from './harness';
import { shown, textsSeen, unreadable, type TextSeen } from './textsSeen';
import { stateDocument } from './performanceState';

const PANEL_GAP = 8;

const SIZES = [
  { name: 'minimum', width: 1020, height: 620 },
  { name: 'default', width: 1420, height: 900 },
  { name: 'large', width: 3840, height: 2160 },
] as const;
type View = 'single' | 'performance' | 'hardware' | 'about';
const VIEWS: View[] = ['single', 'performance', 'hardware', 'about'];

let browser: Browser;
before(async () => { browser = await launch(); });
after(async () => browser?.close());

async function show(page: Page, view: View): Promise<void> {
  if (view === 'performance' || view === 'hardware') {
    await sendTagged(page, 204, JSON.stringify(stateDocument()));
    await page.getByTestId('performance-panel').waitFor();
  }
  if (view === 'hardware') {
    await page.getByTestId('perf-hardware-toggle').click();
    await page.getByTestId('hardware-panel').waitFor();
    // Out of the way of the tooltips of what moved under it.
    await page.mouse.move(0, 0);
  }
  if (view === 'about') {
    await page.getByTestId('about-caption').click();
    await page.getByTestId('about-dialog').waitFor();
  }
  await page.evaluate(() => document.fonts.ready);
  await transitionsDone(page);
}

// The strips of the editor's surface, between two of its panels or below
// the last one, that no panel covers: scanned down columns 4 px apart. A
// strip counts where the surface beside it is empty too, so the gutters
// between panels standing side by side do not.
async function emptyBands(page: Page): Promise<Array<{ x: number; top: number; height: number }>> {
  return page.evaluate(() => {
    const fit = document.querySelector('[data-testid="fit"]')!;
    const area = fit.getBoundingClientRect();
    const bottom = Math.min(area.bottom, innerHeight - 16);
    // The panels: the boxes drawn in the panels' colour.
    const panels = [...fit.querySelectorAll<HTMLElement>('*')].filter((e) => getComputedStyle(e).backgroundColor === 'rgb(43, 47, 49)')
      .map((e) => e.getBoundingClientRect());
    const covered = (x: number, y: number) => panels.some((r) => r.left <= x && r.right >= x && r.top <= y && r.bottom >= y);
    const found: Array<{ x: number; top: number; height: number }> = [];
    for (let x = area.left + 2; x < Math.min(area.right, innerWidth); x += 4) {
      const spans = panels.filter((r) => r.left <= x && r.right >= x).map((r) => [r.top, r.bottom]).sort((a, b) => a[0] - b[0]);
      if (spans.length === 0) continue;
      const gaps: Array<[number, number]> = [];
      let reached = spans[0][1];
      for (const [top, end] of spans.slice(1)) {
        if (top > reached) gaps.push([reached, top]);
        reached = Math.max(reached, end);
      }
      if (bottom > reached) gaps.push([reached, bottom]);
      for (const [top, end] of gaps) {
        const y = (top + end) / 2;
        if (!covered(x - 6, y) && !covered(x + 6, y)) found.push({ x: Math.round(x), top: Math.round(top), height: Math.round(end - top) });
      }
    }
    return found;
  });
}

for (const size of SIZES) {
  test(`texts and panels at the ${size.name} size (${size.width} x ${size.height})`, async () => {
    const problems: string[] = [];
    for (const view of VIEWS) {
      const page = await openPage(browser, { width: size.width, height: size.height });
      await show(page, view);
      await screenshot(page, `readability-${view}-${size.name}`);
      // Behind the About dialog the editor lies under a shade; only the dialog is read.
      const texts = (await textsSeen(page)).filter((t) => view !== 'about' || !t.inEditor);
      const read = texts.filter((t) => !t.disabled);
      const smallest = read.reduce((a, b) => (b.px < a.px ? b : a));
      const faintest = read.reduce((a, b) => (b.contrast < a.contrast ? b : a));
      console.log(`${view} at ${size.width} x ${size.height}: ${read.length} texts, the smallest ${smallest.px} px ("${smallest.text}"), ` +
        `the faintest ${faintest.contrast}:1 ("${faintest.text}")`);
      problems.push(...unreadable(view, texts));
      // One size for each kind of text in the editor's surface.
      const byKind = new Map<string, TextSeen[]>();
      for (const t of texts.filter((t) => t.inEditor && t.kind !== '')) byKind.set(t.kind, [...(byKind.get(t.kind) ?? []), t]);
      for (const [kind, list] of byKind) {
        const sizes = [...new Set(list.map((t) => t.px))].sort((a, b) => a - b);
        if (sizes[sizes.length - 1] - sizes[0] > 0.05) {
          problems.push(`${view}: ${kind} texts in ${sizes.length} sizes: ` +
            sizes.map((px) => `${px} px (${list.filter((t) => t.px === px).slice(0, 3).map((t) => `"${t.text}"`).join(', ')})`).join(', '));
        }
      }
      // No kindless text in the editor's surface: each follows its kind's size.
      for (const t of texts.filter((t) => t.inEditor && t.kind === '')) problems.push(`${view}: no kind ${shown(t)}`);
      if (view !== 'about') {
        const bands = (await emptyBands(page)).filter((b) => b.height > PANEL_GAP + 1);
        const tallest = bands.sort((a, b) => b.height - a.height)[0];
        if (tallest) problems.push(`${view}: an empty band ${tallest.height} px high at x ${tallest.x}, from y ${tallest.top} (${bands.length} columns)`);
      }
      await page.close();
    }
    assert.deepEqual(problems, []);
  });
}
