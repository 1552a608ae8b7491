// Pointer, wheel and key handling of a knob or a vertical slider bound to a
// value. A knob follows vertical movement relative to where the drag
// started (200 px for the whole range, a fifth of that speed in fine mode);
// a slider follows the pointer's place on its track.
import { useRef, useState, type KeyboardEvent, type PointerEvent, type RefObject } from 'react';
import { clamp01 } from '../../model/paramDisplay';
import type { ValueBinding } from './binding';
import {
  DoubleClickTracker, DRAG_THRESHOLD_PX, frameThrottle, isFine, isResetClick, keyStep, useWheelNotches,
} from './pointer';

export const KNOB_DRAG_PX = 200;
export const FINE_FACTOR = 0.2;

interface DragState {
  pointerId: number;
  startY: number;
  startValue: number;
  moved: boolean;
  resetClick: boolean;
  begun: boolean;
}

export interface DragControl {
  handlers: {
    onPointerDown: (e: PointerEvent<Element>) => void;
    onPointerMove: (e: PointerEvent<Element>) => void;
    onPointerUp: (e: PointerEvent<Element>) => void;
    onPointerCancel: (e: PointerEvent<Element>) => void;
    onKeyDown: (e: KeyboardEvent<Element>) => void;
  };
  entryOpen: boolean;
  openEntry: () => void;
  closeEntry: () => void;
}

export function useDragControl(
  binding: ValueBinding,
  surface: RefObject<HTMLElement | SVGSVGElement | null>,
  mode: 'relative' | 'track',
): DragControl {
  const drag = useRef<DragState | null>(null);
  const clicks = useRef(new DoubleClickTracker());
  const [entryOpen, setEntryOpen] = useState(false);
  const bindingRef = useRef(binding);
  bindingRef.current = binding;
  const throttle = useRef(frameThrottle<number>((n) => bindingRef.current.change(n)));
  const disabled = binding.value === undefined;

  const quantise = (n: number) => {
    const q = bindingRef.current.steps;
    return q > 1 ? Math.round(clamp01(n) * (q - 1)) / (q - 1) : clamp01(n);
  };

  const trackValue = (clientY: number) => {
    const rect = surface.current?.getBoundingClientRect();
    if (!rect || rect.height <= 0) return bindingRef.current.value ?? 0;
    return 1 - (clientY - rect.top) / rect.height;
  };

  const step = (direction: number, fine: boolean) => {
    const b = bindingRef.current;
    if (b.value === undefined) return;
    const next = quantise(b.value + direction * b.wheelAmount(fine));
    if (next === b.value) return;
    return next;
  };

  // A wheel notch is sent on its own, without gesture messages.
  useWheelNotches(surface, (direction, fine) => {
    const next = step(direction, fine);
    if (next !== undefined) bindingRef.current.change(next);
  });

  const finish = (e: PointerEvent<Element>) => {
    const state = drag.current;
    if (!state || state.pointerId !== e.pointerId) return;
    drag.current = null;
    throttle.current.flush();
    const b = bindingRef.current;
    if (state.resetClick && !state.moved) {
      const reset = b.resetValue();
      if (reset !== null) {
        b.begin();
        b.change(reset);
        b.end();
      }
      return;
    }
    if (state.begun) b.end();
    if (!state.moved && clicks.current.release(e.clientX, e.clientY) && b.entry) setEntryOpen(true);
  };

  return {
    handlers: {
      onPointerDown: (e) => {
        if (disabled || e.button !== 0) return;
        e.preventDefault();
        try {
          (e.currentTarget as Element).setPointerCapture(e.pointerId);
        } catch {
          // A pointer the browser no longer tracks: the drag still works while it stays over the control.
        }
        (surface.current as HTMLElement | null)?.focus?.({ preventScroll: true });
        const resetClick = isResetClick(e);
        const state: DragState = {
          pointerId: e.pointerId, startY: e.clientY, startValue: binding.value ?? 0,
          moved: false, resetClick, begun: false,
        };
        drag.current = state;
        if (resetClick) return;
        state.begun = true;
        binding.begin();
        // A slider takes the place that was pressed at once.
        if (mode === 'track') {
          const next = quantise(trackValue(e.clientY));
          if (next !== binding.value) binding.change(next);
        }
      },
      onPointerMove: (e) => {
        const state = drag.current;
        if (!state || state.pointerId !== e.pointerId) return;
        const dy = e.clientY - state.startY;
        if (!state.moved) {
          if (Math.abs(dy) < DRAG_THRESHOLD_PX) return;
          state.moved = true;
          if (!state.begun) {
            state.begun = true;
            bindingRef.current.begin();
          }
        }
        const n = mode === 'relative'
          ? state.startValue - (dy / KNOB_DRAG_PX) * (isFine(e) ? FINE_FACTOR : 1)
          : trackValue(e.clientY);
        const next = quantise(n);
        if (next !== bindingRef.current.value) throttle.current.push(next);
      },
      onPointerUp: finish,
      onPointerCancel: finish,
      onKeyDown: (e) => {
        const b = bindingRef.current;
        if (b.value === undefined) return;
        if (e.key === 'Enter' && b.entry) {
          e.preventDefault();
          setEntryOpen(true);
          return;
        }
        const s = keyStep(e.key);
        if (s === null) return;
        e.preventDefault();
        const next = s === 'home' ? 0 : s === 'end' ? 1 : step(s, isFine(e));
        if (next === undefined || next === b.value) return;
        b.begin();
        b.change(next);
        b.end();
      },
    },
    entryOpen,
    openEntry: () => {
      if (!disabled && bindingRef.current.entry) setEntryOpen(true);
    },
    closeEntry: () => setEntryOpen(false),
  };
}
