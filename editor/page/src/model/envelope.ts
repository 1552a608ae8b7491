// The envelope diagram's shape from the operator's rates and level.

export interface EnvelopeValues {
  ar: number; // 0..31
  d1r: number; // 0..31
  d1l: number; // 0..15
  d2r: number; // 0..31
  rr: number; // 1..15
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// A rate's segment width: slow rates are wide.
export function rateWidth(v: number, min: number, max: number): number {
  const x = clamp(v, min, max);
  return 0.02 + 0.98 * Math.pow((max - x) / (max - min), 2);
}

export interface EnvelopePoints {
  points: Array<[number, number]>; // start, attack, decay 1, half of decay 2, release; x and y 0..1
  keyOffX: number;
}

export function envelopePoints(e: EnvelopeValues): EnvelopePoints {
  const total = rateWidth(0, 0, 31) * 2 + rateWidth(1, 0, 31) / 2 + rateWidth(1, 1, 15);
  const wAr = rateWidth(e.ar, 0, 31);
  const wD1 = rateWidth(e.d1r, 0, 31);
  const wD2 = rateWidth(Math.max(e.d2r, 1), 0, 31) / 2;
  const wRr = rateWidth(e.rr, 1, 15);
  const level = clamp(e.d1l, 0, 15) / 15;
  const x1 = wAr / total;
  const x2 = (wAr + wD1) / total;
  const x3 = (wAr + wD1 + wD2) / total;
  const x4 = (wAr + wD1 + wD2 + wRr) / total;
  return {
    points: [[0, 0], [x1, 1], [x2, level], [x3, e.d2r <= 0 ? level : level / 2], [x4, 0]],
    keyOffX: x3,
  };
}
