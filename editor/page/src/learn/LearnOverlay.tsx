// The learn overlay: while learning is on, a box over every learnable
// control on screen showing its controller ("—" none, "?" selected). A
// click selects the control's target (again: none); "×" clears an
// assignment; below the selected box a field takes a typed controller.
import { useEffect, useLayoutEffect, useState, type PointerEvent } from 'react';
import { useStore } from 'zustand';
import { midiLearnActions, midiLearnStore } from '../stores/midiLearnStore';
import { learnTargetOf } from './moduleIds';
import { moduleRegistry, watchModules } from './moduleRegistry';
import { boxAround, isShown, moduleRect, type Rect } from './overlayGeometry';

const SELECTED = '#ffab00';
const TARGET = '#4fc3f7';
export const MAX_TYPED_CC = 119;

interface LearnBox {
  moduleId: string;
  target: number;
  rect: Rect;
}

function collectBoxes(): LearnBox[] {
  const boxes: LearnBox[] = [];
  for (const [moduleId, { element }] of moduleRegistry.getState().modules) {
    const target = learnTargetOf(moduleId);
    if (target === null || !isShown(element)) continue;
    const rect = moduleRect(element);
    if (rect) boxes.push({ moduleId, target, rect: boxAround(rect) });
  }
  return boxes;
}

// A press on a box never reaches the control below it.
const swallow = (event: PointerEvent) => {
  event.stopPropagation();
  event.preventDefault();
};

function CcEntry({ target, below }: { target: number; below: Rect }) {
  const [text, setText] = useState('');
  const typed = text.trim() === '' ? null : Number(text);
  const commit = () => {
    if (typed === null || !Number.isFinite(typed)) return;
    midiLearnActions.assignTarget(target, Math.min(MAX_TYPED_CC, Math.max(0, Math.round(typed))));
  };
  const nudge = (by: number) => setText(String(Math.min(MAX_TYPED_CC, Math.max(0, Math.round(typed ?? 0) + by))));
  const button = { background: '#2a2a2a', color: '#eee', border: '1px solid #555', borderRadius: 3, fontSize: 11, cursor: 'pointer', padding: '0 6px' };
  return (
    <div data-testid="learn-cc-entry" onPointerDown={(e) => e.stopPropagation()}
      style={{ position: 'fixed', left: below.left, top: below.top + below.height + 4, zIndex: 2001, display: 'flex', gap: 4,
        alignItems: 'center', background: '#1d1f20', border: `1px solid ${SELECTED}`, borderRadius: 4, padding: 4, pointerEvents: 'auto' }}>
      <button type="button" style={button} aria-label="−" onClick={() => nudge(-1)}>−</button>
      <input autoFocus type="number" min={0} max={MAX_TYPED_CC} placeholder="--" value={text} data-testid="learn-cc-input"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
          if (e.key === 'Escape') midiLearnActions.selectTarget(null);
          e.stopPropagation();
        }}
        style={{ width: 44, background: '#111', color: '#eee', border: '1px solid #555', borderRadius: 3, fontSize: 12 }} />
      <button type="button" style={button} aria-label="+" onClick={() => nudge(1)}>+</button>
      <button type="button" style={{ ...button, color: SELECTED, fontWeight: 700 }} onClick={commit}>SET</button>
    </div>
  );
}

export function LearnOverlay() {
  const active = useStore(midiLearnStore, (s) => s.active);
  const selected = useStore(midiLearnStore, (s) => s.selectedParamIdx);
  const assignments = useStore(midiLearnStore, (s) => s.assignments);
  const counter = useStore(moduleRegistry, (s) => s.counter);
  const [boxes, setBoxes] = useState<LearnBox[]>([]);
  const [frameChanges, setFrameChanges] = useState(0);

  useEffect(() => (active ? watchModules() : undefined), [active]);
  useEffect(() => {
    if (!active) return undefined;
    const redraw = () => setFrameChanges((n) => n + 1);
    const observer = new ResizeObserver(redraw);
    observer.observe(document.body);
    window.addEventListener('resize', redraw);
    window.addEventListener('scroll', redraw, true);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', redraw);
      window.removeEventListener('scroll', redraw, true);
    };
  }, [active]);
  useLayoutEffect(() => setBoxes(active ? collectBoxes() : []), [active, counter, frameChanges]);

  if (!active) return null;
  const selectedBox = boxes.find((b) => b.target === selected);
  return (
    <div data-testid="learn-overlay" style={{ position: 'fixed', inset: 0, zIndex: 2000, pointerEvents: 'none' }}>
      {boxes.map(({ moduleId, target, rect }) => {
        const isSelected = target === selected;
        const cc = assignments[String(target)];
        const assigned = cc !== undefined;
        const color = isSelected ? SELECTED : TARGET;
        return (
          <div key={moduleId} data-testid={`learn-box-${moduleId}`} data-learn-target={target}
            onPointerDown={swallow} onClick={() => midiLearnActions.selectTarget(target)}
            style={{
              position: 'fixed', left: rect.left, top: rect.top, width: rect.width, height: rect.height, boxSizing: 'border-box',
              pointerEvents: 'auto', cursor: 'pointer', borderRadius: 4,
              border: `${isSelected || assigned ? 2 : 1}px solid ${color}`,
              background: `${color}${isSelected ? '40' : assigned ? '33' : '1a'}`,
              boxShadow: isSelected ? `0 0 8px 2px ${SELECTED}` : undefined,
              display: 'flex', alignItems: 'center', justifyContent: 'center',
            }}>
            <span style={{ fontSize: 11, fontWeight: 700, color: '#111', background: color, borderRadius: 3, padding: '0 3px', lineHeight: '14px' }}>
              {isSelected ? '?' : assigned ? String(cc) : '—'}
            </span>
            {assigned && (
              <span role="button" title="Clear CC assignment" data-testid={`learn-clear-${moduleId}`}
                onPointerDown={swallow}
                onClick={(e) => {
                  e.stopPropagation();
                  midiLearnActions.clearTarget(target);
                }}
                style={{ position: 'absolute', top: -7, right: -7, width: 14, height: 14, borderRadius: 7, background: '#333',
                  color: '#fff', fontSize: 10, lineHeight: '14px', textAlign: 'center', border: `1px solid ${color}` }}>
                ×
              </span>
            )}
          </div>
        );
      })}
      {selectedBox && <CcEntry key={selectedBox.target} target={selectedBox.target} below={selectedBox.rect} />}
    </div>
  );
}
