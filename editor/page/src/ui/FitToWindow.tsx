// Fits the editor to the window. Its panels stretch to fill a window larger
// than they need; a smaller one draws the whole editor smaller, down to 75%
// (below that its smallest text would come out under 9 px on the screen),
// and a window smaller still scrolls. A transform keeps the pointer
// arithmetic right: bounding boxes and pointer positions are both in window
// pixels.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { useViewport } from './hooks';

const PADDING = 16;
export const MIN_SCALE = 0.75;
// What the voice editor, the largest of the views, needs at the smallest
// window (drawn there at 75%). No view is drawn larger than it would be in
// this box, so a switch between the voice editor and the Performance mixer
// leaves what they share (header, preset bar, lower row) as it was.
const VIEW_W = 1317;
const VIEW_H = 784;

export function fitScale(availableW: number, availableH: number, contentW: number, contentH: number): number {
  if (!(contentW > 0) || !(contentH > 0)) return 1;
  return Math.max(MIN_SCALE, Math.min(1, availableW / contentW, availableH / contentH));
}

// "view" names what the main area shows: the need is measured again when it changes.
export function FitToWindow({ view, children }: { view: string; children: ReactNode }) {
  const width = useViewport((s) => s.viewportWidth);
  const height = useViewport((s) => s.viewportHeight);
  const content = useRef<HTMLDivElement>(null);
  // What the panels need in this window: laid out at the window's width
  // without stretching in height, their width (more when their controls
  // cannot shrink to it) and height.
  const [need, setNeed] = useState({ w: 0, h: 0 });
  const availW = width - 2 * PADDING;
  const availH = height - 2 * PADDING;
  const scale = fitScale(availW, availH, Math.max(VIEW_W, need.w), Math.max(VIEW_H, need.h));
  const available = useRef({ w: availW, h: availH });
  available.current = { w: availW, h: availH };
  const measureRef = useRef<() => void>(() => {});

  useLayoutEffect(() => measureRef.current(), [availW, availH, view]);

  useLayoutEffect(() => {
    const element = content.current;
    if (!element) return;
    const measure = () => {
      const { width: laidOut, minHeight } = element.style;
      element.style.width = `${available.current.w}px`;
      element.style.minHeight = '0px';
      const w = element.scrollWidth;
      const h = element.scrollHeight;
      element.style.width = laidOut;
      element.style.minHeight = minHeight;
      setNeed((old) => (Math.abs(old.w - w) < 1 && Math.abs(old.h - h) < 1 ? old : { w, h }));
    };
    measureRef.current = measure;
    measure();
    const observer = new ResizeObserver(measure);
    for (const child of Array.from(element.children)) observer.observe(child);
    return () => observer.disconnect();
  }, []);

  return (
    <Box sx={{ width: '100vw', height: '100vh', boxSizing: 'border-box', p: `${PADDING}px`, overflow: 'auto' }}>
      <Box data-testid="fit" data-scale={scale.toFixed(3)}
        sx={{ width: Math.max(availW, need.w * scale), height: Math.max(availH, need.h * scale), overflow: 'hidden' }}>
        <Box ref={content} sx={{ transform: scale < 1 ? `scale(${scale})` : undefined, transformOrigin: '0 0',
          width: Math.max(availW / scale, need.w), minHeight: Math.max(availH / scale, need.h), boxSizing: 'border-box',
          display: 'flex', flexDirection: 'column' }}>
          {children}
        </Box>
      </Box>
    </Box>
  );
}
