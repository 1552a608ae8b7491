// An operator's frequency as the page shows and steps it: a ratio from the
// coarse table and the fine value, or a fixed frequency in Hz.

// Coarse 0..63: base ratio x 100 and the multiplier that sets the fine step.
const RATIO_TABLE: ReadonlyArray<readonly [number, number]> = [
  [50, 0], [71, 0], [78, 0], [87, 0], [100, 1], [141, 1], [157, 1], [173, 1],
  [200, 2], [282, 2], [300, 3], [314, 2], [346, 2], [400, 4], [424, 3], [471, 3],
  [500, 5], [519, 3], [565, 4], [600, 6], [628, 4], [692, 4], [700, 7], [707, 5],
  [785, 5], [800, 8], [848, 6], [865, 5], [900, 9], [942, 6], [989, 7], [1000, 10],
  [1038, 6], [1099, 7], [1100, 11], [1130, 8], [1200, 12], [1211, 7], [1256, 8], [1272, 9],
  [1300, 13], [1384, 8], [1400, 14], [1410, 9], [1413, 10], [1500, 15], [1555, 11], [1557, 9],
  [1570, 10], [1696, 12], [1727, 11], [1730, 10], [1837, 13], [1884, 12], [1903, 11], [1978, 14],
  [2041, 13], [2076, 12], [2120, 15], [2198, 14], [2249, 13], [2355, 15], [2422, 14], [2595, 15],
];

const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(v)));

export function ratioOf(coarse: number, fine: number): number {
  const [base, m] = RATIO_TABLE[clampInt(coarse, 0, 63)];
  const a = m === 0 ? 8 : 16 * m;
  const f = clampInt(fine, 0, m === 0 ? 7 : 15);
  return ((base / 100) * (a + f)) / a;
}

export function fixedHzOf(coarse: number, fine: number, range: number): number {
  const i = Math.floor(clampInt(coarse, 0, 63) / 4);
  return ((i === 0 ? 8 : 16 * i) + clampInt(fine, 0, 15)) * Math.pow(2, clampInt(range, 0, 7));
}

export interface FreqSetting {
  fixed: boolean;
  range: number;
  coarse: number;
  fine: number;
}

export function freqValue(s: FreqSetting): number {
  return s.fixed ? fixedHzOf(s.coarse, s.fine, s.range) : ratioOf(s.coarse, s.fine);
}

// "1.94", "255 Hz", "32.64 kHz"; compact drops the blank ("1.23kHz").
export function freqReadout(s: FreqSetting, compact = false): string {
  const gap = compact ? '' : ' ';
  if (!s.fixed) return ratioOf(s.coarse, s.fine).toFixed(2);
  const hz = fixedHzOf(s.coarse, s.fine, s.range);
  return hz >= 1000 ? `${(hz / 1000).toFixed(2)}${gap}kHz` : `${Math.round(hz)}${gap}Hz`;
}

export interface FreqEntry {
  value: number;
  coarse: number;
  fine: number;
}

let ratioListCache: FreqEntry[] | null = null;

// Every distinct ratio (keyed by value x 100 rounded); on a collision the
// combination with fine 0 wins, else the first stays.
export function ratioList(): FreqEntry[] {
  if (ratioListCache) return ratioListCache;
  const byKey = new Map<number, FreqEntry>();
  for (let coarse = 0; coarse < 64; ++coarse) {
    const maxFine = RATIO_TABLE[coarse][1] === 0 ? 7 : 15;
    for (let fine = 0; fine <= maxFine; ++fine) {
      const value = ratioOf(coarse, fine);
      const key = Math.round(value * 100);
      const held = byKey.get(key);
      if (!held || (fine === 0 && held.fine !== 0)) byKey.set(key, { value, coarse, fine });
    }
  }
  ratioListCache = [...byKey.values()].sort((a, b) => a.value - b.value);
  return ratioListCache;
}

const fixedListCache = new Map<number, FreqEntry[]>();

// The fixed frequencies of one range: coarse 4j, fine 0..15; equal values
// keep the smaller fine.
export function fixedList(range: number): FreqEntry[] {
  const r = clampInt(range, 0, 7);
  const cached = fixedListCache.get(r);
  if (cached) return cached;
  const byValue = new Map<number, FreqEntry>();
  for (let j = 0; j < 16; ++j) {
    for (let fine = 0; fine < 16; ++fine) {
      const value = fixedHzOf(4 * j, fine, r);
      const held = byValue.get(value);
      if (!held || fine < held.fine) byValue.set(value, { value, coarse: 4 * j, fine });
    }
  }
  const list = [...byValue.values()].sort((a, b) => a.value - b.value);
  fixedListCache.set(r, list);
  return list;
}

export function listFor(s: FreqSetting): FreqEntry[] {
  return s.fixed ? fixedList(s.range) : ratioList();
}

export function nearestPosition(list: readonly FreqEntry[], value: number): number {
  let best = 0;
  for (let i = 1; i < list.length; ++i) {
    if (Math.abs(list[i].value - value) < Math.abs(list[best].value - value)) best = i;
  }
  return best;
}

// The entry one step away: fine steps to the neighbour; a normal step goes
// 16 entries' worth in fixed mode and to the next whole ratio in ratio mode.
// Always moves at least one position, within the list; null at a limit.
export function stepFrequency(s: FreqSetting, direction: 1 | -1, fine: boolean): FreqEntry | null {
  const list = listFor(s);
  const current = freqValue(s);
  const at = nearestPosition(list, current);
  let to: number;
  if (fine) {
    to = at + direction;
  } else {
    let target: number;
    if (s.fixed) {
      target = current + direction * 16 * (list[1].value - list[0].value);
    } else {
      const v = Math.round(current * 100) / 100;
      if (direction > 0) target = v < 1 ? 1 : Math.floor(v) + 1;
      else target = v <= 1 ? 0.5 : Math.ceil(v) - 1;
    }
    to = nearestPosition(list, target);
    if (direction > 0 && to <= at) to = at + 1;
    if (direction < 0 && to >= at) to = at - 1;
  }
  if (to < 0 || to >= list.length) return null;
  return list[to];
}

// Coarse and fine to store for an entry: in fixed mode a coarse value in the
// entry's group of four is kept, so its two low bits survive.
export function applyEntry(s: FreqSetting, entry: FreqEntry): { coarse: number; fine: number } {
  const coarse = s.fixed && Math.floor(s.coarse / 4) === Math.floor(entry.coarse / 4) ? s.coarse : entry.coarse;
  return { coarse, fine: entry.fine };
}

// A typed frequency: a number, optionally "k" for thousands, and "hz" in
// fixed mode; null when not a number.
export function parseFrequencyText(text: string, fixed: boolean): number | null {
  let t = text.trim();
  if (fixed) t = t.replace(/\s*hz$/i, '');
  const thousands = /[kK]$/.test(t);
  if (thousands) t = t.slice(0, -1).trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
  const value = Number(t) * (thousands ? 1000 : 1);
  return Number.isFinite(value) ? value : null;
}
