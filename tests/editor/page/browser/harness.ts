// The built page in headless Chromium behind a fake host: every message the
// page posts is recorded, and the test calls the page's SPVFD, SCVFD and
// SAMFD as the plug-in does. The schema is the plug-in's own (written by
// tarnwick_dump), so the page is checked against the one parameter table.
import { readFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import type { Browser, Page, Route } from 'playwright-core';

// playwright-core is loaded from the page's own packages wherever the
// bundled test runs.
const { chromium } = createRequire(join(process.env.TARN_PAGE_DIR ?? '.', 'package.json'))('playwright-core') as typeof import('playwright-core');

export type Posted = Record<string, unknown> & { msg: string };

const env = (name: string): string => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the page's browser tests run from ctest)`);
  return value;
};

export const pageHtmlPath = () => env('TARN_PAGE_HTML');
export const artefactDir = () => {
  const dir = env('TARN_ARTEFACT_DIR');
  mkdirSync(dir, { recursive: true });
  return dir;
};

export interface SchemaRecord {
  id: number;
  name: string;
  min: number;
  max: number;
  default: number;
  default_normalized: number;
}

export function pluginSchema(): SchemaRecord[] {
  return JSON.parse(readFileSync(env('TARN_SCHEMA_JSON'), 'utf8'));
}

export interface KnobLayout {
  numTypes: number;
  layouts: Array<{ type: number; knobs: Array<{ offset: number; visibleWhen?: { paramOffset: number; enumIdx: number; enumCount: number } }> }>;
}

export function pluginEffectLayout(): KnobLayout {
  return JSON.parse(readFileSync(env('TARN_FX_LAYOUT_JSON'), 'utf8'));
}

export async function launch(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.TARN_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--font-render-hinting=none'],
  });
}

const base64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

// The maker's addresses the build writes into the page (empty in a build
// that configures none).
export interface PageLinks {
  onlineManual?: string;
  updateService?: string;
  accountPage?: string;
}

let pageCopies: string | null = null;
let copyCount = 0;
// A copy of the built page with other addresses, as a build configured with
// them writes it.
function pageWithLinks(links: PageLinks): string {
  if (pageCopies === null) {
    const folder = mkdtempSync(join(tmpdir(), 'tarnwick-page-links-'));
    process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
    pageCopies = folder;
  }
  const settings = JSON.stringify({ onlineManual: '', updateService: '', accountPage: '', ...links });
  const built = readFileSync(pageHtmlPath(), 'utf8');
  const html = built.replace(/<script type="application\/json" id="page-settings">[^<]*<\/script>/,
    () => `<script type="application/json" id="page-settings">${settings}</script>`);
  if (html === built) throw new Error('the built page holds no page-settings element');
  const file = join(pageCopies, `page-${++copyCount}.html`);
  writeFileSync(file, html);
  return file;
}

export interface OpenOptions {
  width?: number;
  height?: number;
  lang?: 'en' | 'ja';
  sendState?: boolean;
  // Answers the page's requests to the network (the update service); without
  // it every request fails as it does on a machine without a network.
  network?: (route: Route) => Promise<void>;
  links?: PageLinks;
  // The page's timers on a clock the test can stop (page.clock), running at
  // the real pace until it does.
  clock?: boolean;
}

// Opens the page as the editor shows it, with the fake host in place.
export async function openPage(browser: Browser, options: OpenOptions = {}): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: options.width ?? 1420, height: options.height ?? 900 } });
  // One bound for every wait of the page's tests, suited to a machine at a load
  // of 40: it costs time only when something is slow.
  page.setDefaultTimeout(30000);
  page.on('pageerror', (error) => console.error('page error:', error));
  await page.addInitScript(() => {
    const w = window as unknown as { __posted: unknown[]; chrome: unknown };
    w.__posted = [];
    w.chrome = { webview: { postMessage: (m: unknown) => w.__posted.push(JSON.parse(JSON.stringify(m))) } };
  });
  await page.route(/^https?:\/\//, options.network ?? ((route) => route.abort()));
  if (options.clock) await page.clock.install();
  await page.goto('file://' + (options.links ? pageWithLinks(options.links) : pageHtmlPath()), { timeout: 60000 });
  if (options.sendState !== false) await sendInitialState(page, options.lang ?? 'en');
  return page;
}

export async function sendTagged(page: Page, tag: number, text: string): Promise<void> {
  await page.evaluate(([t, d]) => (window as any).SAMFD(t, d.length, d), [tag, base64(text)] as const);
}

// What the plug-in sends when the page has loaded: schema, preferences, the
// library document and every value.
export async function sendInitialState(page: Page, lang: 'en' | 'ja'): Promise<void> {
  const schema = pluginSchema();
  await sendTagged(page, -1, JSON.stringify({ id: 'params', params: schema }));
  await sendTagged(page, 205, JSON.stringify({ lang, knobMode: 'scaling', performanceHardwareOpen: false, presetMenuPinned: false }));
  await sendTagged(page, 204, JSON.stringify({ presetRoot: '/tmp/Tarnwick', voices: [], performances: [] }));
  await page.evaluate((values) => values.forEach(([i, n]) => (window as any).SPVFD(i, n)),
    schema.filter((r) => r.id < 160).map((r) => [r.id, r.default_normalized] as [number, number]));
  await page.waitForSelector('#splash.hidden', { state: 'attached', timeout: 30000 });
}

export async function setParam(page: Page, index: number, normalized: number): Promise<void> {
  await page.evaluate(([i, n]) => (window as any).SPVFD(i, n), [index, normalized] as const);
}

export async function setControl(page: Page, tag: number, value: number): Promise<void> {
  await page.evaluate(([t, v]) => (window as any).SCVFD(t, v), [tag, value] as const);
}

// The messages posted since the last call.
export async function takePosted(page: Page): Promise<Posted[]> {
  return page.evaluate(() => {
    const w = window as unknown as { __posted: unknown[] };
    const out = w.__posted;
    w.__posted = [];
    return out as Posted[];
  });
}

// Waits until the page has posted at least count gesture ends (a control
// may send from a transition, after the click that made it), then takes
// everything posted.
export async function takePostedGestures(page: Page, count: number): Promise<Posted[]> {
  await page.waitForFunction(
    (n) => (window as unknown as { __posted: Posted[] }).__posted.filter((m) => m.msg === 'EPCFUI').length >= n,
    count,
  );
  return takePosted(page);
}

export const paramMessages = (posted: Posted[]) => posted.filter((m) => m.msg === 'BPCFUI' || m.msg === 'SPVFUI' || m.msg === 'EPCFUI');

// The value messages as [index, value] pairs.
export const valuesSent = (posted: Posted[]) =>
  posted.filter((m) => m.msg === 'SPVFUI').map((m) => [m.paramIdx as number, m.value as number] as [number, number]);

// Each written value framed by its own begin and end.
export function assertGestures(posted: Posted[]): Array<[number, number]> {
  const writes: Array<[number, number]> = [];
  const messages = paramMessages(posted);
  for (let i = 0; i < messages.length; i += 3) {
    const [b, v, e] = messages.slice(i, i + 3);
    if (b?.msg !== 'BPCFUI' || v?.msg !== 'SPVFUI' || e?.msg !== 'EPCFUI' || b.paramIdx !== v.paramIdx || e.paramIdx !== v.paramIdx) {
      throw new Error('not a sequence of complete gestures: ' + JSON.stringify(messages));
    }
    writes.push([v.paramIdx as number, v.value as number]);
  }
  return writes;
}

// Dialogs and menus fade in: a picture of one is taken once it stands still.
export async function transitionsDone(page: Page): Promise<void> {
  await page.waitForFunction(() => document.getAnimations()
    .every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
}

export async function screenshot(page: Page, name: string): Promise<void> {
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(artefactDir(), `page-${name}.png`) });
}

// Resolves once the page has run the next animation frame, so whatever it
// scheduled for a frame before this call has been drawn.
export async function nextFrame(page: Page): Promise<void> {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
}

export const near = (a: number, b: number, eps = 1e-6) => Math.abs(a - b) <= eps;

// Stops the page's clock (opened with the clock option) until resumed: what
// the page shows for a while can be read however slowly the machine runs.
// The clock stops only at a moment still to come; on a loaded machine the
// moment read from the page may have passed when the request arrives, and
// a later one is asked for.
export async function stopClock(page: Page): Promise<void> {
  for (let ahead = 20; ; ahead *= 4) {
    try {
      await page.clock.pauseAt(await page.evaluate(() => Date.now()) + ahead);
      return;
    } catch (error) {
      if (!String(error).includes('to the past') || ahead > 60000) throw error;
    }
  }
}

// The JSON documents the page sent with a tag (202 preset actions, 205
// preferences, 209 port choices).
export const taggedSent = (posted: Posted[], tag: number) =>
  posted.filter((m) => m.msg === 'SAMFUI' && m.msgTag === tag).map((m) => JSON.parse(Buffer.from(String(m.data), 'base64').toString('utf8')));
