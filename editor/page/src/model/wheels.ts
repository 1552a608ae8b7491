// The MIDI messages of the performance wheels (channel 1).
const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(v)));

export type WheelKind = 'bend' | 'mod' | 'vol';

export function wheelMidi(kind: WheelKind, n: number): [number, number, number] {
  const x = Number.isFinite(n) ? n : 0;
  if (kind === 'bend') {
    const v = clampInt(x * 16383, 0, 16383);
    return [224, v & 127, (v >> 7) & 127];
  }
  return [176, kind === 'mod' ? 1 : 7, clampInt(x * 127, 0, 127)];
}

export function wheelNotch(kind: WheelKind, fine: boolean): number {
  if (kind === 'bend') return (fine ? 8 : 64) / 16383;
  return (fine ? 1 : 2) / 127;
}

export const BEND_SPRING_MS = 140;

// Ease-out of the pitch bend's spring-back, t from 0 to 1.
export function springBack(from: number, t: number): number {
  const k = 1 - Math.pow(1 - Math.min(1, Math.max(0, t)), 3);
  return from + (0.5 - from) * k;
}

// Master tune: whole steps -64..63.
export const tuneToNormalized = (v: number) => (clampInt(v, -64, 63) + 64) / 127;
export const tuneFromNormalized = (n: number) => clampInt(-64 + (Number.isFinite(n) ? n : 0) * 127, -64, 63);

// Meter fill from a level in dB: -30 dB empty, 0 dB full.
export function meterFill(db: number): number {
  const v = Number.isFinite(db) ? db : -60;
  return (Math.min(0, Math.max(-30, v)) + 30) / 30;
}

export const PEAK_HOLD_MS = 2000;

export interface PeakHold {
  db: number;
  at: number;
}

export function nextPeak(held: PeakHold | null, db: number, now: number): PeakHold {
  if (!held || db > held.db || now - held.at > PEAK_HOLD_MS) return { db, at: now };
  return held;
}
