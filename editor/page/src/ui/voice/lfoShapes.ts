// The small line drawings of the four LFO waves (16 x 12 units), for the
// LFO Wave toggle and the help of its modes.
export const LFO_WAVE_NAMES = ['Saw Up', 'Square', 'Triangle', 'S/Hold'] as const;

export function lfoIcon(shape: number): string {
  const pts: string[] = [];
  for (let i = 0; i <= 16; ++i) {
    const x = i / 16;
    let y: number;
    if (shape === 0) y = x * 2 - 1;
    else if (shape === 1) y = x < 0.5 ? 1 : -1;
    else if (shape === 2) y = x < 0.5 ? x * 4 - 1 : 3 - x * 4;
    else y = [0.6, -0.4, 0.9, -0.8][Math.min(3, Math.floor(x * 4))];
    pts.push(`${i ? 'L' : 'M'}${(x * 16).toFixed(1)} ${(6 - y * 5).toFixed(1)}`);
  }
  return pts.join(' ');
}
