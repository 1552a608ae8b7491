// What sending the Performance to a TX81Z does to it, worked out before it
// is sent: the unit plays at most 8 notes, so max notes shrink in
// proportion; parts with equal voices share one voice slot; only two parts
// can have an LFO of their own; pan follows the output; and the unit's
// voice names are ten printable characters.
import { OUTPUT_NAMES, LFO_NAMES, voiceNumberName, type PerformancePart } from './performance';

export const UNIT_NOTES = 8;
export const VOICE_SLOTS = 32;

// The unit's max notes for each part (0 for a part without notes).
export function unitMaxNotes(notes: readonly number[]): number[] {
  const total = notes.reduce((a, b) => a + b, 0);
  if (total <= UNIT_NOTES && notes.every((m) => m <= UNIT_NOTES)) return [...notes];
  const share = notes.map((m) => (m > 0 ? Math.max(1, Math.floor((m * UNIT_NOTES) / total)) : 0));
  const remainder: Array<number | null> = notes.map((m, i) => (m > 0 ? m * UNIT_NOTES - share[i] * total : null));
  const sum = () => share.reduce((a, b) => a + b, 0);
  while (sum() < UNIT_NOTES) {
    let best = -1;
    notes.forEach((m, i) => {
      const r = remainder[i];
      if (r === null || share[i] >= m || share[i] >= UNIT_NOTES) return;
      if (best < 0 || r > remainder[best]!) best = i;
    });
    if (best < 0) break;
    share[best] += 1;
    remainder[best] = null;
  }
  while (sum() > UNIT_NOTES) {
    const largest = Math.max(...share);
    if (largest <= 1) break;
    share[share.indexOf(largest)] -= 1;
  }
  return share.map((s) => Math.min(UNIT_NOTES, s));
}

// Ten printable ASCII characters: blanks go from the right first.
export function unitVoiceName(sourceName: string, partNumber: number): string {
  let name = [...sourceName].filter((c) => c.charCodeAt(0) >= 32 && c.charCodeAt(0) <= 126).join('').trim();
  while (name.length > 10 && name.includes(' ')) {
    const at = name.lastIndexOf(' ');
    name = name.slice(0, at) + name.slice(at + 1);
  }
  name = name.slice(0, 10);
  return name === '' ? `INST${partNumber}` : name;
}

export interface SentPart {
  number: number; // 1..8
  slot: number; // 0..31
  sameAs: number | null; // the part number whose voice slot it shares
  displayName: string;
  unitName: string;
  edited: boolean;
  lfo: string;
  lfoFromPart: number | null; // an owning part that keeps its LFO
  lfoApproximated: boolean;
  muted: boolean;
  pan: number;
  panRounded: boolean;
  output: string;
  channel: number;
  channelReplaced: boolean;
  maxNotes: number;
  maxNotesFrom: number;
}

export interface SendPlan {
  parts: SentPart[];
  slotsUsed: number;
  fits: boolean;
}

const OUTPUT_PAN = [0, -100, 100, 0];

export function planPerformanceSend(parts: readonly PerformancePart[], multiTimbral: boolean, startSlot: number): SendPlan {
  const notes = unitMaxNotes(parts.map((p) => p.maxNotes));
  const sent: SentPart[] = [];
  let slotsUsed = 0;
  parts.forEach((part, i) => {
    if (part.maxNotes <= 0) return;
    const number = i + 1;
    const twin = sent.find((s) => {
      const values = parts[s.number - 1].values;
      return values.length === part.values.length && values.every((v, k) => v === part.values[k]);
    });
    let slot: number;
    if (twin) slot = twin.slot;
    else slot = startSlot + slotsUsed++;
    let lfo = LFO_NAMES[part.lfoSelect] ?? LFO_NAMES[3];
    let lfoFromPart: number | null = null;
    let lfoApproximated = false;
    // The unit's two LFOs belong to its first two parts.
    if (part.lfoOwn) {
      if (sent.length < 2) {
        lfo = sent.length === 0 ? 'LFO 1' : 'LFO 2';
        lfoFromPart = number;
      } else {
        lfo = 'Vib';
        lfoApproximated = true;
      }
    }
    const pan = part.output === 0 ? part.pan : OUTPUT_PAN[part.output] ?? 0;
    const channel = multiTimbral ? part.receiveChannel : 16;
    const trimmed = part.sourceName.trim();
    sent.push({
      number, slot, sameAs: twin ? twin.number : null,
      displayName: trimmed !== '' ? trimmed : `Inst ${number}`,
      unitName: unitVoiceName(part.sourceName, number),
      edited: part.edited,
      lfo, lfoFromPart, lfoApproximated,
      muted: part.output === 0,
      pan, panRounded: part.output !== 0 && part.pan !== pan, output: OUTPUT_NAMES[part.output] ?? '',
      channel, channelReplaced: !multiTimbral && part.receiveChannel !== 16,
      maxNotes: notes[i], maxNotesFrom: part.maxNotes,
    });
  });
  return { parts: sent, slotsUsed, fits: startSlot + slotsUsed <= VOICE_SLOTS };
}

// "I01", or "I01–I03" for a range of slots.
export function slotRange(start: number, count: number): string {
  const last = start + Math.max(1, count) - 1;
  return last === start ? voiceNumberName(start) : `${voiceNumberName(start)}–${voiceNumberName(last)}`;
}

export const pmemSlotName = (slot: number) => `PF${String(slot + 1).padStart(2, '0')}`;
