// Sending Performance edits: each field (and each indexed table entry) has
// its own limiter, so a drag sends at most one edit per 40 ms and always its
// last value, and the control shows the player's value until the plug-in
// reports the same one or 1500 ms have passed since the last change.
import { createStore } from 'zustand/vanilla';
import { hostBridge } from '../bridge/hostBridge';
import { libraryStore } from './libraryStore';

export const EDIT_INTERVAL_MS = 40;
export const HOLD_DISPLAY_MS = 1500;

export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realClock: Clock = {
  now: () => performance.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

interface Field {
  lastSent: number;
  held: { value: number; send: (value: number) => void } | null;
  timer: unknown;
}

// The rate rule alone, for any sender.
export class EditLimiter {
  private fields = new Map<string, Field>();
  constructor(private clock: Clock = realClock) {}

  edit(key: string, value: number, final: boolean, send: (value: number) => void): void {
    let field = this.fields.get(key);
    if (!field) {
      field = { lastSent: -Infinity, held: null, timer: null };
      this.fields.set(key, field);
    }
    const now = this.clock.now();
    if (final || now - field.lastSent >= EDIT_INTERVAL_MS) {
      this.cancel(field);
      field.lastSent = now;
      send(value);
      return;
    }
    field.held = { value, send };
    if (field.timer === null) {
      field.timer = this.clock.setTimeout(() => {
        const f = field!;
        f.timer = null;
        const held = f.held;
        f.held = null;
        if (!held) return;
        f.lastSent = this.clock.now();
        held.send(held.value);
      }, Math.max(0, field.lastSent + EDIT_INTERVAL_MS - now));
    }
  }

  private cancel(field: Field): void {
    if (field.timer !== null) this.clock.clearTimeout(field.timer);
    field.timer = null;
    field.held = null;
  }
}

// The values the player set that the plug-in has not confirmed yet.
export interface PendingState {
  shown: Record<string, number>;
}

export const pendingEditStore = createStore<PendingState>(() => ({ shown: {} }));

const holdTimers = new Map<string, ReturnType<typeof setTimeout>>();

function hold(key: string, value: number): void {
  pendingEditStore.setState((s) => ({ shown: { ...s.shown, [key]: value } }));
  const previous = holdTimers.get(key);
  if (previous) clearTimeout(previous);
  holdTimers.set(key, setTimeout(() => release(key), HOLD_DISPLAY_MS));
}

function release(key: string): void {
  holdTimers.delete(key);
  pendingEditStore.setState((s) => {
    if (!(key in s.shown)) return s;
    const shown = { ...s.shown };
    delete shown[key];
    return { shown };
  });
}

// What a control shows: the player's value while it waits, else the plug-in's.
// Once the plug-in reports the same value the wait ends.
export function shownValue(shown: Record<string, number>, key: string, hostValue: number): number {
  const mine = shown[key];
  if (mine === undefined) return hostValue;
  if (mine === hostValue) {
    queueMicrotask(() => {
      if (pendingEditStore.getState().shown[key] === hostValue) {
        const timer = holdTimers.get(key);
        if (timer) clearTimeout(timer);
        release(key);
      }
    });
  }
  return mine;
}

const limiter = new EditLimiter();

const generation = () => libraryStore.getState().performanceGeneration;
const active = () => libraryStore.getState().performanceActive;

export const partKey = (part: number, field: string) => `part:${part}:${field}`;
export const commonKey = (field: string, index?: number) => (index === undefined ? `common:${field}` : `common:${field}:${index}`);

// An edit the rate limit held back leaves later, for the Performance it was
// made for: not at all once the Single plays, and with that Performance's
// generation (which the plug-in refuses when another one was loaded since).
function sendEdit(request: Record<string, unknown>): (value: number) => void {
  const madeFor = generation();
  return (value) => {
    if (active()) hostBridge.requestPresetAction({ ...request, generation: madeFor, value });
  };
}

export const performanceEdits = {
  // part is 0..7.
  editPart(part: number, field: string, value: number, final: boolean): void {
    if (!active()) return;
    const key = partKey(part, field);
    hold(key, value);
    limiter.edit(key, value, final, sendEdit({ operation: 'editPerformancePart', part, field }));
  },
  editCommon(field: string, value: number, final: boolean, index?: number): void {
    if (!active()) return;
    const key = commonKey(field, index);
    hold(key, value);
    limiter.edit(key, value, final, sendEdit({ operation: 'editPerformanceCommon', field, ...(index === undefined ? {} : { index }) }));
  },
  action(request: Record<string, unknown>): void {
    if (active()) hostBridge.requestPresetAction(request);
  },
  // An action that names the Performance it was meant for.
  stampedAction(request: Record<string, unknown>): void {
    if (active()) hostBridge.requestPresetAction({ ...request, generation: generation() });
  },
};
