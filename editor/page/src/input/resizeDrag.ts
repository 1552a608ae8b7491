// The corner grip's drag: the window's size at the start plus the pointer's
// movement, within the editor's limits, sent at most once per animation
// frame and only when it differs from the size sent last.
import { EditorSize } from '../bridge/tags';

export interface ResizeDragDeps {
  send: (width: number, height: number) => void;
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
}

export function clampEditorSize(width: number, height: number): [number, number] {
  return [
    Math.min(EditorSize.maxWidth, Math.max(EditorSize.minWidth, Math.round(width))),
    Math.min(EditorSize.maxHeight, Math.max(EditorSize.minHeight, Math.round(height))),
  ];
}

export function createResizeDrag(deps: ResizeDragDeps) {
  let start: { x: number; y: number; width: number; height: number } | null = null;
  let lastSent: [number, number] = [0, 0];
  let wanted: [number, number] = [0, 0];
  let frame: number | null = null;

  const sendIfChanged = () => {
    if (wanted[0] === lastSent[0] && wanted[1] === lastSent[1]) return;
    lastSent = wanted;
    deps.send(wanted[0], wanted[1]);
  };

  return {
    get dragging(): boolean {
      return start !== null;
    },
    down(x: number, y: number, innerWidth: number, innerHeight: number): void {
      start = { x, y, width: innerWidth, height: innerHeight };
      lastSent = [Math.round(innerWidth), Math.round(innerHeight)];
      wanted = lastSent;
    },
    move(x: number, y: number): void {
      if (!start) return;
      wanted = clampEditorSize(start.width + x - start.x, start.height + y - start.y);
      if (frame !== null) return;
      frame = deps.requestFrame(() => {
        frame = null;
        sendIfChanged();
      });
    },
    up(x: number, y: number): void {
      if (!start) return;
      this.move(x, y);
      if (frame !== null) deps.cancelFrame(frame);
      frame = null;
      start = null;
      sendIfChanged();
    },
  };
}
