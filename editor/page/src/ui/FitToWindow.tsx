// Scales the whole editor down when the window is smaller than what the
// panels need, so that everything stays in view down to the minimum editor
// size; larger windows stretch the panels instead. A transform keeps the
// pointer arithmetic right: bounding boxes and pointer positions are both
// in window pixels.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { useViewport } from './hooks';

const PADDING = 16;
const MIN_SCALE = 0.5;
// What the panels need: their width at any scale, their height at the smallest.
export const DESIGN_WIDTH = 1388;
export const DESIGN_HEIGHT = 720;

export function fitScale(availableW: number, availableH: number, contentW: number, contentH: number): number {
  if (!(contentW > 0) || !(contentH > 0)) return 1;
  return Math.max(MIN_SCALE, Math.min(1, availableW / contentW, availableH / contentH));
}

export function FitToWindow({ children }: { children: ReactNode }) {
  const width = useViewport((s) => s.viewportWidth);
  const height = useViewport((s) => s.viewportHeight);
  const content = useRef<HTMLDivElement>(null);
  const [natural, setNatural] = useState({ w: 0, h: 0 });
  // The width the panels take when laid out unscaled in this window (or at the
  // design width in a smaller one): their controls grow with the window and
  // may need more than that, and then the whole editor is scaled down.
  const [needW, setNeedW] = useState(DESIGN_WIDTH);
  const availW = width - 2 * PADDING;
  const availH = height - 2 * PADDING;
  const scale = fitScale(availW, availH, Math.max(DESIGN_WIDTH, needW), DESIGN_HEIGHT);
  const unscaledWidth = useRef(availW);
  unscaledWidth.current = Math.max(DESIGN_WIDTH, availW);
  const measureRef = useRef<() => void>(() => {});

  useLayoutEffect(() => measureRef.current(), [availW, availH]);

  useLayoutEffect(() => {
    const element = content.current;
    if (!element) return;
    const measure = () => {
      const laidOut = element.style.width;
      element.style.width = `${unscaledWidth.current}px`;
      const need = element.scrollWidth;
      element.style.width = laidOut;
      setNeedW((old) => (old === need ? old : need));
      // The laid-out size, for the scroll area when even the scaled panels do not fit.
      const w = element.scrollWidth;
      const h = element.scrollHeight;
      setNatural((old) => (Math.abs(old.w - w) < 1 && Math.abs(old.h - h) < 1 ? old : { w, h }));
    };
    measureRef.current = measure;
    measure();
    const observer = new ResizeObserver(measure);
    for (const child of Array.from(element.children)) observer.observe(child);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  return (
    <Box sx={{ width: '100vw', height: '100vh', boxSizing: 'border-box', p: `${PADDING}px`, overflow: 'auto' }}>
      <Box data-testid="fit" data-scale={scale.toFixed(3)} sx={{ width: Math.max(availW, natural.w * scale), height: Math.max(availH, natural.h * scale), overflow: 'hidden' }}>
        <Box ref={content} sx={{ transform: scale < 1 ? `scale(${scale})` : undefined, transformOrigin: '0 0', width: availW / scale, minHeight: availH / scale, boxSizing: 'border-box', display: 'flex', flexDirection: 'column' }}>
          {children}
        </Box>
      </Box>
    </Box>
  );
}
