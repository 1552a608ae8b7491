// The plug-in sends its six control values on every idle tick (every 20 ms),
// changed or not. What an idle editor costs depends on the page doing
// nothing with repeated values: no DOM mutation, no canvas drawing. Only a
// meter whose picture changes is drawn again, and a held peak still falls
// back when its hold ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { launch, openPage } from './harness';

let browser: Browser;
let page: Page;
before(async () => {
  browser = await launch();
  page = await openPage(browser);
  await page.evaluate(() => {
    const w = window as any;
    w.__mutations = [];
    w.__draws = {};
    new MutationObserver((records) => {
      for (const r of records) w.__mutations.push(`${r.type} ${(r.target as Element).getAttribute?.('data-testid') ?? r.target.nodeName} ${r.attributeName ?? ''}`);
    }).observe(document, { subtree: true, attributes: true, childList: true, characterData: true });
    const fillRect = CanvasRenderingContext2D.prototype.fillRect;
    CanvasRenderingContext2D.prototype.fillRect = function (this: CanvasRenderingContext2D, ...args: [number, number, number, number]) {
      const id = this.canvas.dataset.testid ?? 'other';
      w.__draws[id] = (w.__draws[id] ?? 0) + 1;
      return fillRect.apply(this, args);
    };
  });
});
after(async () => browser?.close());

type Tick = [number, number, number, number, number, number];

// Plays the ticks as the idle handler sends them, 20 ms apart, lets two
// frames pass, and returns what the page did meanwhile.
async function playTicks(ticks: Tick[]): Promise<{ mutations: string[]; draws: Record<string, number> }> {
  return page.evaluate(async (all) => {
    const w = window as any;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    await frame();
    await frame();
    w.__mutations = [];
    w.__draws = {};
    for (const values of all) {
      values.forEach((value, tag) => w.SCVFD(tag, value));
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await frame();
    await frame();
    return { mutations: w.__mutations, draws: w.__draws };
  }, ticks);
}

const idle: Tick = [-60, -60, 0.5, 0, 1, 0.12];
const repeat = (tick: Tick, count: number) => Array.from({ length: count }, () => [...tick] as Tick);
// The left output after a note: the plug-in's peak decays by 0.93 a tick.
const leftDecay = Array.from({ length: 30 }, (_, i) => [20 * Math.log10(0.9 * 0.93 ** i), -60, 0.5, 0, 1, 0.12] as Tick);

const cases: Array<{ name: string; ticks: Tick[]; drawsLeft: boolean; drawsRight: boolean; quiet?: boolean }> = [
  { name: 'an idle editor: the same six values 40 times', ticks: repeat(idle, 40), drawsLeft: false, drawsRight: false, quiet: true },
  { name: 'levels below the meters\' floor', ticks: [-60, -45, -31, -40].map((db) => [db, db - 1, 0.5, 0, 1, 0.12] as Tick), drawsLeft: false, drawsRight: false },
  { name: 'a decaying left output', ticks: leftDecay, drawsLeft: true, drawsRight: false },
];

for (const c of cases) {
  test(`control values: ${c.name}`, async () => {
    await playTicks(repeat(idle, 3));
    const { mutations, draws } = await playTicks(c.ticks);
    // Only the peaks that tests read may change, and only with a new peak.
    assert.deepEqual(c.quiet ? mutations : mutations.filter((m) => !m.includes('data-peak')), [], 'the DOM stays as it was');
    assert.equal((draws['meter-left'] ?? 0) > 0, c.drawsLeft, `left meter drawn ${draws['meter-left'] ?? 0} times`);
    assert.equal((draws['meter-right'] ?? 0) > 0, c.drawsRight, `right meter drawn ${draws['meter-right'] ?? 0} times`);
  });
}

test('a held peak is written once and falls back after its hold', async () => {
  const loud: Tick = [0, -60, 0.5, 0, 1, 0.12];
  await playTicks([loud, ...repeat([-20, -60, 0.5, 0, 1, 0.12], 10)]);
  assert.equal(await page.getByTestId('meter-left').getAttribute('data-peak'), '0');
  const played = await playTicks(repeat([-20, -60, 0.5, 0, 1, 0.12], 10));
  assert.deepEqual(played.mutations, [], 'a held peak is written once');
  // After its hold of two seconds; a loaded machine may draw much later.
  await page.waitForFunction(() => document.querySelector('[data-testid="meter-left"]')?.getAttribute('data-peak') === '-20',
    undefined, { timeout: 30000 });
});
