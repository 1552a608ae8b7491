// The page's kinds of text. Every text of one kind has one size at any
// window size: its size at the smallest window, growing with the viewport's
// font scale. The sizes reach the page as CSS variables, so a resize sets a
// few variables instead of rendering every label again; a component marks
// its text with the kind's class.
import { MONO_FONT } from './fonts';
import { viewportStore } from '../stores/viewportStore';

export type TextKind = 'title' | 'caption' | 'button' | 'readout' | 'display' | 'mark' | 'body' | 'icon';

// At the smallest window (font scale 0). None is below 12 px: the editor
// may be drawn at 75% there, and no text may come out under 9 px on the
// screen.
const BASE_PX: Record<TextKind, number> = {
  title: 12.5,  // module and section titles
  caption: 12,  // what a control or column is
  button: 12,   // the words on buttons and chips
  readout: 12,  // a control's value
  display: 14,  // the operators' frequency boxes
  mark: 12,     // scale marks and the marks in drawings
  body: 13,     // the preset bar, names in lists
  icon: 18,     // symbols drawn as text (the preset bar's arrows)
};
// Growth per unit of font scale (0 at the smallest window, 2.15 at the
// default size, 5 at most).
const GROWTH = 0.05;

const LINE_HEIGHT: Record<TextKind, number> = {
  title: 1.2, caption: 1.15, button: 1.2, readout: 1.25, display: 1.3, mark: 1.1, body: 1.3, icon: 1,
};
const MONO: ReadonlySet<TextKind> = new Set(['readout', 'display', 'mark']);

const TEXT_KINDS = Object.keys(BASE_PX) as TextKind[];

export function textSize(kind: TextKind, fontScale: number): number {
  return Math.round(BASE_PX[kind] * (1 + GROWTH * Math.max(0, fontScale)) * 100) / 100;
}

// The height of one line of a kind of text.
export const lineHeight = (kind: TextKind, fontScale: number) => textSize(kind, fontScale) * LINE_HEIGHT[kind];

export const textClass = (kind: TextKind) => `tw-text-${kind}`;

// The size of a kind of text as CSS, for what sets its own (MUI's buttons
// and selects).
export const textSizeVar = (kind: TextKind) => `var(--tw-${kind}, ${BASE_PX[kind]}px)`;

// A length of n times the size of a kind of text, growing with it (the
// widths of columns that hold such text).
export const textLength = (kind: TextKind, n: number) => `calc(${textSizeVar(kind)} * ${n})`;

// The classes' rules (the theme's global styles).
export function textKindStyles(): Record<string, Record<string, string | number>> {
  const rules: Record<string, Record<string, string | number>> = {};
  for (const kind of TEXT_KINDS) {
    rules[`.${textClass(kind)}`] = {
      fontSize: textSizeVar(kind),
      lineHeight: LINE_HEIGHT[kind],
      ...(MONO.has(kind) ? { fontFamily: MONO_FONT } : {}),
    };
  }
  return rules;
}

function applyTextSizes(root: HTMLElement, fontScale: number): void {
  for (const kind of TEXT_KINDS) root.style.setProperty(`--tw-${kind}`, `${textSize(kind, fontScale)}px`);
}

// Keeps the variables on root at the sizes of the window's font scale.
export function followTextSizes(root: HTMLElement): void {
  applyTextSizes(root, viewportStore.getState().fontScale);
  viewportStore.subscribe((state, previous) => {
    if (state.fontScale !== previous.fontScale) applyTextSizes(root, state.fontScale);
  });
}
