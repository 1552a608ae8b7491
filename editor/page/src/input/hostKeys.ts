// Keys and gestures between the page and the window around it: the web
// view's own zoom is stopped, and every key the page does not need goes to
// the host application, so that its shortcuts (transport, undo, menus) keep
// working while the editor has the focus. Text fields keep their keys.
import { hasHostBridge, hostBridge } from '../bridge/hostBridge';

export const KEY_REPEAT_WINDOW_MS = 200;

const ZOOM_KEYS = new Set(['=', '+', '-', '_', '0']);
const ZOOM_CODES = new Set(['Equal', 'Minus', 'NumpadAdd', 'NumpadSubtract', 'Numpad0', 'Digit0']);
const NON_TEXT_INPUTS = new Set(['range', 'checkbox', 'radio', 'button', 'submit', 'reset', 'color', 'file', 'image']);

export function isZoomKey(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && (ZOOM_KEYS.has(e.key) || ZOOM_CODES.has(e.code));
}

// A place where typing goes into the page.
export function isEditable(target: EventTarget | null): boolean {
  if (!target || !(target as Element).nodeType || (target as Node).nodeType !== 1) return false;
  const element = target as HTMLElement;
  if (element.closest('.block-host-shortcuts')) return true;
  if (element.isContentEditable) return true;
  if (element.tagName === 'TEXTAREA') return true;
  if (element.tagName === 'INPUT') {
    const type = (element.getAttribute('type') ?? 'text').toLowerCase();
    return !NON_TEXT_INPUTS.has(type);
  }
  return false;
}

// A focused knob, slider or number readout steps with these keys itself.
const CONTROL_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'Enter']);
const isSteppable = (target: EventTarget | null): boolean =>
  !!target && (target as Node).nodeType === 1 && (target as Element).closest('[role="slider"], [role="spinbutton"]') !== null;
export function isControlKey(e: KeyboardEvent): boolean {
  return CONTROL_KEYS.has(e.key) && isSteppable(e.target);
}

// A dialog, menu or popover of the page is open (they all sit in a modal
// layer that is hidden, not removed, when kept mounted).
export function isModalOpen(doc: Document): boolean {
  return doc.querySelector('.MuiModal-root:not(.MuiModal-hidden)') !== null;
}

export interface ForwardedKey {
  type: 'keydown' | 'keyup';
  key: string;
  code: string;
  keyCode: number;
  repeat: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export function forwardedKey(e: KeyboardEvent): ForwardedKey {
  const keyCode = e.keyCode > 0 ? e.keyCode : (e.which || 0);
  return {
    type: e.type === 'keyup' ? 'keyup' : 'keydown',
    key: e.key, code: e.code, keyCode, repeat: e.repeat,
    altKey: e.altKey, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, metaKey: e.metaKey,
  };
}

function stop(e: Event, mac: boolean): void {
  if (!mac) e.preventDefault();
  e.stopPropagation();
}

// Installs the guards on the window at once (before the page renders).
export function installInputGuards(win: Window, now: () => number = () => performance.now()): void {
  const doc = win.document;
  const mac = /Mac/.test(win.navigator.userAgent);

  const swallowZoom = (e: KeyboardEvent) => {
    if (!isZoomKey(e)) return;
    e.preventDefault();
    e.stopPropagation();
  };
  win.addEventListener('keydown', swallowZoom, { capture: true });
  win.addEventListener('keyup', swallowZoom, { capture: true });
  win.addEventListener('wheel', (e) => {
    if (e.ctrlKey || e.metaKey) e.preventDefault();
  }, { capture: true, passive: false });
  for (const gesture of ['gesturestart', 'gesturechange', 'gestureend']) {
    win.addEventListener(gesture, (e) => e.preventDefault(), { capture: true, passive: false });
  }

  const recent = new Map<string, number>();
  const forward = (e: KeyboardEvent) => {
    if (!hasHostBridge()) return;
    if (e.defaultPrevented && !isZoomKey(e)) return;
    if (e.isComposing || e.keyCode === 229) return;
    if (isEditable(e.target) || isControlKey(e)) return;
    const modal = isModalOpen(doc);
    if (modal && !(e.code === 'Space' && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey)) return;

    const t = now();
    const repeating = e.type === 'keydown' && e.repeat && !mac;
    if (!repeating) {
      for (const [key, at] of recent) if (t - at >= KEY_REPEAT_WINDOW_MS) recent.delete(key);
      const key = `${e.type}:${e.code}`;
      if (recent.has(key)) {
        stop(e, mac);
        return;
      }
      recent.set(key, t);
    }

    // A focused button would otherwise also take Space or Enter; a focused
    // slider keeps the focus so that Shift and an arrow still step it.
    const active = doc.activeElement as HTMLElement | null;
    if (!modal && active && active !== doc.body && !isEditable(active) && !isSteppable(active)) active.blur();

    hostBridge.forwardHostKeyEvent(forwardedKey(e) as unknown as Record<string, unknown>);
    e.preventDefault();
    e.stopPropagation();
  };
  win.addEventListener('keydown', forward, { capture: true });
  win.addEventListener('keyup', forward, { capture: true });
}
