// The effect chain's slots as the panel reads and writes them: reordering
// and the chain clipboard document.
import { Param } from './voiceParams';
import { typeFromNormalized, SLOT_COUNT } from './effects';

export interface SlotContent {
  type: number; // normalised, as stored
  params: number[]; // p0..p7, normalised
  bypass: number; // normalised
}

export function readSlots(values: Record<number, number>): SlotContent[] {
  return Array.from({ length: SLOT_COUNT }, (_, s) => ({
    type: values[Param.slotType(s)] ?? 0,
    params: Array.from({ length: 8 }, (_, p) => values[Param.slotValue(s, p)] ?? 0),
    bypass: values[Param.slotBypass(s)] ?? 0,
  }));
}

const sameSlot = (a: SlotContent, b: SlotContent) =>
  a.type === b.type && a.bypass === b.bypass && a.params.every((v, i) => v === b.params[i]);

// Slot a taken out and inserted at b; the writes (index, value) for every
// slot whose content changes: type, p0..p7, bypass.
export function reorderWrites(slots: SlotContent[], from: number, to: number): Array<[number, number]> {
  const order = [...slots];
  const [moved] = order.splice(from, 1);
  order.splice(to, 0, moved);
  const writes: Array<[number, number]> = [];
  order.forEach((content, s) => {
    if (sameSlot(content, slots[s])) return;
    writes.push([Param.slotType(s), content.type]);
    content.params.forEach((v, p) => writes.push([Param.slotValue(s, p), v]));
    writes.push([Param.slotBypass(s), content.bypass]);
  });
  return writes;
}

// Where the selected slot goes when slot a moves to b.
export function selectionAfterMove(selected: number, from: number, to: number): number {
  if (selected === from) return to;
  if (from < to && selected > from && selected <= to) return selected - 1;
  if (from > to && selected >= to && selected < from) return selected + 1;
  return selected;
}

const clamp01 = (n: number) => (Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0);

export function chainDocument(slots: SlotContent[]): string {
  return JSON.stringify(
    {
      format: 'velloch-effect-chain',
      version: 1,
      slots: slots.map((s) => ({
        type: typeFromNormalized(s.type),
        bypass: Math.round(s.bypass) >= 1,
        params: s.params.map(clamp01),
      })),
    },
    null, 2,
  );
}

export interface PastedSlot {
  type: number;
  bypass: boolean;
  params: number[];
}

// The slots of a pasted chain document, or null when it is refused.
export function parseChainDocument(text: string): PastedSlot[] | null {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) return null;
  const d = doc as Record<string, unknown>;
  if (d.format !== 'velloch-effect-chain' && d.format !== 'tarnwick-effect-chain') return null;
  if (!Array.isArray(d.slots) || d.slots.length === 0) return null;
  const slots: PastedSlot[] = [];
  for (const raw of d.slots as unknown[]) {
    if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
    const s = raw as Record<string, unknown>;
    if (typeof s.type !== 'number' || !Number.isFinite(s.type) || !Array.isArray(s.params)) return null;
    const params = Array.from({ length: 8 }, (_, p) => {
      const v = (s.params as unknown[])[p];
      return typeof v === 'number' && Number.isFinite(v) ? clamp01(v) : 0;
    });
    slots.push({ type: Math.min(15, Math.max(0, Math.round(s.type))), bypass: s.bypass === true, params });
  }
  return slots;
}

// The writes of a paste: at most five slots, type / 15, the values, bypass.
export function pasteWrites(slots: PastedSlot[]): Array<[number, number]> {
  const writes: Array<[number, number]> = [];
  slots.slice(0, SLOT_COUNT).forEach((slot, s) => {
    writes.push([Param.slotType(s), slot.type / 15]);
    slot.params.forEach((v, p) => writes.push([Param.slotValue(s, p), v]));
    writes.push([Param.slotBypass(s), slot.bypass ? 1 : 0]);
  });
  return writes;
}
