// The eight algorithms: which operator modulates which, which are heard,
// and the diagram layout (rows above the carriers, columns by the mean
// column of the targets).

export interface Algorithm {
  modulations: ReadonlyArray<readonly [number, number]>; // modulator -> modulated
  carriers: readonly number[];
}

export const ALGORITHMS: readonly Algorithm[] = [
  { modulations: [[4, 3], [3, 2], [2, 1]], carriers: [1] },
  { modulations: [[4, 2], [3, 2], [2, 1]], carriers: [1] },
  { modulations: [[4, 1], [3, 2], [2, 1]], carriers: [1] },
  { modulations: [[4, 3], [3, 1], [2, 1]], carriers: [1] },
  { modulations: [[4, 3], [2, 1]], carriers: [3, 1] },
  { modulations: [[4, 3], [4, 2], [4, 1]], carriers: [3, 2, 1] },
  { modulations: [[4, 3]], carriers: [3, 2, 1] },
  { modulations: [], carriers: [4, 3, 2, 1] },
];

export function algorithmIndex(n: number): number {
  return Math.min(7, Math.max(0, Math.round((Number.isFinite(n) ? n : 0) * 7)));
}

export interface DiagramBox {
  op: number;
  row: number; // 0 at the bottom
  col: number;
}

export function algorithmLayout(alg: Algorithm): DiagramBox[] {
  const carriers = [...alg.carriers].sort((a, b) => a - b);
  const row = new Map<number, number>();
  const col = new Map<number, number>();
  carriers.forEach((op, i) => {
    row.set(op, 0);
    col.set(op, i);
  });
  const targets = (op: number) => alg.modulations.filter(([m]) => m === op).map(([, t]) => t);
  // Operators whose targets are all placed get the row above the highest.
  let pending = [1, 2, 3, 4].filter((op) => !row.has(op));
  while (pending.length > 0) {
    const next: number[] = [];
    for (const op of pending) {
      const ts = targets(op);
      if (ts.length > 0 && ts.every((t) => row.has(t))) row.set(op, Math.max(...ts.map((t) => row.get(t)!)) + 1);
      else if (ts.length === 0) row.set(op, 0);
      else next.push(op);
    }
    if (next.length === pending.length) break;
    pending = next;
  }
  const maxRow = Math.max(...[...row.values()]);
  for (let r = 1; r <= maxRow; ++r) {
    const ops = [1, 2, 3, 4].filter((op) => row.get(op) === r);
    const mean = (op: number) => {
      const ts = targets(op);
      return ts.reduce((sum, t) => sum + (col.get(t) ?? 0), 0) / ts.length;
    };
    ops.sort((a, b) => mean(a) - mean(b) || a - b);
    let previous = -Infinity;
    for (const op of ops) {
      const m = mean(op);
      const c = m > previous ? m : previous + 1;
      col.set(op, c);
      previous = c;
    }
  }
  return [1, 2, 3, 4].map((op) => ({ op, row: row.get(op) ?? 0, col: col.get(op) ?? 0 }));
}

// The largest row and column count of all eight, so every diagram is drawn
// at the same scale.
export function diagramExtent(): { rows: number; cols: number } {
  let rows = 1;
  let cols = 1;
  for (const alg of ALGORITHMS) {
    const boxes = algorithmLayout(alg);
    rows = Math.max(rows, ...boxes.map((b) => b.row + 1));
    cols = Math.max(cols, ...boxes.map((b) => Math.ceil(b.col) + 1));
  }
  return { rows, cols };
}
