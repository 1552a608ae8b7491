// One period of each of the eight operator waveforms, for the wave buttons.
const HALF = 512;

function sine(p: number): number {
  const s = Math.sin((Math.PI * ((p % HALF) + 0.5)) / HALF);
  return p % 1024 < HALF ? s : -s;
}

export function waveSample(wave: number, phase: number): number {
  const p = ((phase % 1024) + 1024) % 1024;
  const first = p < HALF;
  let s: number;
  switch (wave >> 1) {
    case 0:
      s = sine(p);
      break;
    case 1:
      s = first ? sine(p) : 0;
      break;
    case 2:
      s = first ? sine(p * 2) : 0;
      break;
    default:
      s = first ? Math.abs(sine((p * 2) % HALF)) : 0;
  }
  if (wave & 1) s = Math.sign(s) * (1 - Math.sqrt(1 - Math.abs(s)));
  return s;
}

export function wavePath(wave: number, width: number, height: number, segments = 128): string {
  const parts: string[] = [];
  for (let i = 0; i <= segments; ++i) {
    const x = (i / segments) * width;
    const y = height / 2 - waveSample(wave, (i / segments) * 1024) * (height / 2 - 1);
    parts.push(`${i === 0 ? 'M' : 'L'}${x.toFixed(1)} ${y.toFixed(1)}`);
  }
  return parts.join(' ');
}
