// Pointer and wheel rules every control shares: fine mode, the reset click,
// the double click and one value per animation frame while dragging.
import { useEffect, useRef, type RefObject } from 'react';

interface Modifiers {
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export const isFine = (e: Modifiers): boolean => e.ctrlKey || e.metaKey || e.shiftKey;
export const isResetClick = (e: Modifiers): boolean => e.ctrlKey || e.metaKey;

export const DRAG_THRESHOLD_PX = 3;
export const DOUBLE_CLICK_MS = 350;
export const DOUBLE_CLICK_DISTANCE_PX = 6;

// Two releases within 350 ms and less than 6 px apart.
export class DoubleClickTracker {
  private last: { time: number; x: number; y: number } | null = null;

  release(x: number, y: number, time = performance.now()): boolean {
    const last = this.last;
    const isDouble = !!last && time - last.time <= DOUBLE_CLICK_MS && Math.hypot(x - last.x, y - last.y) < DOUBLE_CLICK_DISTANCE_PX;
    this.last = isDouble ? null : { time, x, y };
    return isDouble;
  }
}

// Calls fn with the latest argument at most once per animation frame, so a
// drag sends no more than one parameter message per frame.
export function frameThrottle<T>(fn: (value: T) => void): { push: (value: T) => void; flush: () => void } {
  let pending: { value: T } | null = null;
  let frame = 0;
  const flush = () => {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    if (pending) {
      const { value } = pending;
      pending = null;
      fn(value);
    }
  };
  return {
    push(value: T) {
      pending = { value };
      if (!frame) frame = requestAnimationFrame(flush);
    },
    flush,
  };
}

// A wheel listener that may cancel the page's scrolling (React's own wheel
// handler is passive). direction is +1 for a notch up, -1 for down.
export function useWheelNotches(
  ref: RefObject<HTMLElement | SVGElement | null>,
  onNotch: (direction: 1 | -1, fine: boolean) => void,
): void {
  const handler = useRef(onNotch);
  handler.current = onNotch;
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const listener = (event: Event) => {
      const e = event as WheelEvent;
      const delta = Math.abs(e.deltaY) >= Math.abs(e.deltaX) ? e.deltaY : e.deltaX;
      if (delta === 0) return;
      e.preventDefault();
      handler.current(delta < 0 ? 1 : -1, isFine(e));
    };
    element.addEventListener('wheel', listener, { passive: false });
    return () => element.removeEventListener('wheel', listener);
  }, [ref]);
}

// Keys of a focused control: arrows step like a wheel notch (up or right
// raises), Home and End go to the limits, Enter opens the value entry.
export function keyStep(key: string): 1 | -1 | 'home' | 'end' | null {
  switch (key) {
    case 'ArrowUp':
    case 'ArrowRight':
      return 1;
    case 'ArrowDown':
    case 'ArrowLeft':
      return -1;
    case 'Home':
      return 'home';
    case 'End':
      return 'end';
    default:
      return null;
  }
}
