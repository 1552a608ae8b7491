// The window's inner size and the scale factors every panel sizes itself by.
import { createStore } from 'zustand/vanilla';
import { EditorSize } from '../bridge/tags';

export interface ViewportState {
  viewportWidth: number;
  viewportHeight: number;
  uiScale: number;
  fontScale: number;
  isNarrowBreakpoint: boolean;
  isResizing: boolean;
}

export function scalesFor(w: number, h: number): Pick<ViewportState, 'uiScale' | 'fontScale' | 'isNarrowBreakpoint'> {
  const minW = EditorSize.minWidth;
  const minH = EditorSize.minHeight;
  const v = h >= minH ? (h - minH) / 200 : (h - minH) / 280;
  const uiScale = Math.max(-1, Math.min((w - minW) / 280, v));
  const fontScale = h <= minH
    ? uiScale
    : Math.max(uiScale, Math.min(5, (w - minW) / 175, (Math.min(h, 900) - minH) / 130 + Math.max(0, h - 900) / 26));
  return { uiScale, fontScale, isNarrowBreakpoint: w < 1000 };
}

function measure(): ViewportState {
  const hasWindow = typeof window !== 'undefined';
  const w = hasWindow ? window.innerWidth : 1040;
  const h = hasWindow ? window.innerHeight : 820;
  return { viewportWidth: w, viewportHeight: h, ...scalesFor(w, h), isResizing: false };
}

export const viewportStore = createStore<ViewportState>(() => measure());

// A resize is under way while the corner grip is dragged, and while the
// window's own resize events keep coming (a window manager's edge drag has
// no end the page can see: it ends when the events have paused this long).
export const RESIZE_SETTLE_MS = 200;
let gripDragging = false;
let settleTimer: ReturnType<typeof setTimeout> | null = null;

function updateResizing(): void {
  const resizing = gripDragging || settleTimer !== null;
  if (viewportStore.getState().isResizing !== resizing) viewportStore.setState({ isResizing: resizing });
}

export const resizeActions = {
  gripDrag(active: boolean): void {
    gripDragging = active;
    updateResizing();
  },
  windowResized(): void {
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = setTimeout(() => {
      settleTimer = null;
      updateResizing();
    }, RESIZE_SETTLE_MS);
    updateResizing();
  },
};

// Follows the window at most once per animation frame.
export function watchViewport(): void {
  let scheduled = false;
  window.addEventListener('resize', () => {
    resizeActions.windowResized();
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      const next = measure();
      viewportStore.setState({ ...next, isResizing: viewportStore.getState().isResizing });
    });
  });
}

export function knobSize(nominal: number, uiScale: number): number {
  return Math.round(nominal * (1 + 0.3 * uiScale));
}
