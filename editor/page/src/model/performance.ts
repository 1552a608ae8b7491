// The Performance as the page shows it: the parts and the common block of
// the plug-in's state document with their defaults, the TX81Z's display
// formats, and the limit of a part's max notes.

export const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'] as const;
export const OUTPUT_NAMES = ['Off', 'I', 'II', 'I+II'] as const;
export const LFO_NAMES = ['Off', 'LFO 1', 'LFO 2', 'Vib'] as const;
export const MICRO_TUNE_TABLES = [
  'Oct (user)', 'Full (user)', '1 Equal', '2 Pure (major)', '3 Pure (minor)', '4 Mean tone', '5 Pythagorean',
  '6 Werckmeister', '7 Kirnberger', '8 Vallotti & Young', '9 1/4 Shift equal', '10 1/4 tone', '11 1/8 tone',
] as const;
export const ASSIGN_MODES = ['Normal', 'Alternate'] as const;
export const MIDI_ROUTINGS = ['All', 'Multi'] as const;
export const EFFECT_NAMES = ['Off', 'Delay', 'Pan', 'Chord'] as const;
export const PAN_DIRECTIONS = ['I → II', 'II → I'] as const;
export const PAN_SELECTS = ['LFO', 'Velocity', 'Note', '3 (?)'] as const;

export const CHORD_UNUSED = 49;
export const TUNING_MIN = 832;
export const TUNING_MAX = 6975;
export const DEFAULT_TUNING_ENTRY = 60 * 64;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function noteName(note: number): string {
  const n = clamp(Math.round(note), 0, 127);
  return `${NOTE_NAMES[n % 12]}${Math.floor(n / 12) - 2}`;
}

const two = (n: number) => String(n).padStart(2, '0');

export function voiceNumberName(n: number): string {
  if (n < 32) return `I${two(n + 1)}`;
  return `${'ABCD'[Math.floor(n / 32) - 1] ?? '?'}${two((n % 32) + 1)}`;
}

export function programDestinationName(n: number): string {
  return n >= 160 ? `PF${two(n - 160 + 1)}` : voiceNumberName(n);
}

export const channelName = (c: number): string => (c >= 16 ? 'OMNI' : String(c + 1));
export const signed = (v: number): string => (v > 0 ? `+${v}` : String(v));
export const detuneText = (v: number) => signed(v - 7);
export const shiftText = (v: number) => signed(v - 24);
export const delayPitchText = (v: number) => signed(v - 24);
export const chordNoteText = (v: number) => (v >= CHORD_UNUSED ? '—' : signed(v - 24));
export const panText = (p: number): string => (p === 0 ? 'C' : p < 0 ? `L${-p}` : `R${p}`);
export const delayTimeText = (v: number): string => `${((v + 1) / 100).toFixed(2)} s`;
export const lfoText = (select: number, own: boolean): string => (own ? 'Own' : LFO_NAMES[select] ?? String(select));
// Only the tables "2 Pure (major)" .. "5 Pythagorean" take a key.
export const tableUsesKey = (table: number): boolean => table >= 3 && table <= 6;

// A tuning entry: note x 64 + fine, the offset from the reference note in cents.
export function tuningEntry(value: number, referenceNote: number): { note: number; fine: number; noteText: string; fineText: string; centsText: string } {
  const note = Math.floor(value / 64);
  const fine = ((value % 64) + 64) % 64;
  const cents = Math.round(((value / 64 - referenceNote) * 100) * 10) / 10;
  const centsText = `${cents > 0 ? '+' : ''}${cents.toFixed(1)}¢`;
  return { note, fine, noteText: noteName(note), fineText: `+${two(fine)}`, centsText };
}

export interface PerformancePart {
  maxNotes: number;
  voiceNumber: number;
  receiveChannel: number;
  output: number;
  volume: number;
  pan: number;
  mute: boolean;
  sourcePath: string;
  sourceName: string;
  edited: boolean;
  lfoOwn: boolean;
  noteShift: number;
  detune: number;
  lowNote: number;
  highNote: number;
  microTune: boolean;
  lfoSelect: number;
  values: number[];
}

export interface PerformanceCommon {
  microTuneTable: number;
  assignMode: number;
  effectSelect: number;
  microTuneKey: number;
  effectData: number[];
  microTuneOctave: number[] | null;
  microTuneFull: number[] | null;
  programTable: number[];
}

const int = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? Math.round(v) : fallback);
const bool = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const ints = (v: unknown): number[] => (Array.isArray(v) ? v.map((x) => int(x, 0)) : []);

export function readPart(raw: unknown): PerformancePart {
  const p = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const output = int(p.output, 3);
  return {
    maxNotes: int(p.maxNotes, 0),
    voiceNumber: int(p.voiceNumber, 0),
    receiveChannel: int(p.receiveChannel, 0),
    output,
    volume: int(p.volume, 99),
    pan: int(p.pan, output === 1 ? -100 : output === 2 ? 100 : 0),
    mute: bool(p.mute, output === 0),
    sourcePath: str(p.sourcePath),
    sourceName: str(p.sourceName),
    edited: p.edited === true,
    lfoOwn: p.lfoOwn === true,
    noteShift: int(p.noteShift, 24),
    detune: int(p.detune, 7),
    lowNote: int(p.lowNote, 0),
    highNote: int(p.highNote, 127),
    microTune: p.microTune === true,
    lfoSelect: int(p.lfoSelect, 3),
    values: ints(p.values),
  };
}

function table(raw: unknown, size: number, fill: (i: number) => number): number[] {
  const list = Array.isArray(raw) ? raw : [];
  return Array.from({ length: size }, (_, i) => int(list[i], fill(i)));
}

export function readCommon(raw: unknown): PerformanceCommon {
  const c = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const chordFill = (i: number) => (i >= 7 ? CHORD_UNUSED : 0);
  return {
    microTuneTable: int(c.microTuneTable, 0),
    assignMode: int(c.assignMode, 0),
    effectSelect: int(c.effectSelect, 0),
    microTuneKey: int(c.microTuneKey, 0),
    effectData: table(c.effectData, 55, chordFill),
    microTuneOctave: Array.isArray(c.microTuneOctave) ? table(c.microTuneOctave, 12, () => DEFAULT_TUNING_ENTRY) : null,
    microTuneFull: Array.isArray(c.microTuneFull) ? table(c.microTuneFull, 128, () => DEFAULT_TUNING_ENTRY) : null,
    programTable: table(c.programTable, 128, (i) => i),
  };
}

// The parts present in the document, with their part numbers 1..8.
export function readParts(raw: readonly unknown[]): Array<{ number: number; part: PerformancePart }> {
  return raw.slice(0, 8).map((p, i) => ({ number: i + 1, part: readPart(p) }));
}

export const totalNotes = (parts: readonly PerformancePart[]) => parts.reduce((sum, p) => sum + p.maxNotes, 0);

// The highest max notes a part may be given without the parts exceeding
// the polyphony; never below what it already has.
export function maxNotesLimit(current: number, total: number, polyphony: number): number {
  return Math.max(current, Math.min(polyphony, polyphony - (total - current)));
}

// The chord table lives in the effect data: key 0..11, note 0..3.
export const chordIndex = (key: number, note: number) => 7 + key * 4 + note;

// The label of a part's voice button.
export function partVoiceLabel(part: PerformancePart): string {
  if (part.sourcePath !== '') return part.sourceName;
  const number = voiceNumberName(part.voiceNumber);
  return part.sourceName !== '' ? `${number} ${part.sourceName}` : number;
}
