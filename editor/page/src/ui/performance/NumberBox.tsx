// A number box of the Performance panel: shows the formatted value; a
// vertical drag changes it by one step per pxPerStep pixels (up is larger)
// and sends while moving and once more, final, on release; the wheel and
// the up and down arrow keys step by one; a double click restores the reset
// value. Values are whole numbers clamped to the range.
import { useRef } from 'react';
import Box from '@mui/material/Box';
import { useWheelNotches } from '../controls/pointer';
import { textClass } from '../typeScale';

// What every stepped control of the panel takes: a whole value in a range,
// its reset value, its display and where its changes go (final or not).
export interface SteppedValueProps {
  value: number;
  min: number;
  max: number;
  reset: number;
  format: (value: number) => string;
  onChange: (value: number, final: boolean) => void;
}

export interface NumberBoxProps extends SteppedValueProps {
  pxPerStep?: number;
  label: string;
  testId?: string;
  width?: number; // in characters of its text
  disabled?: boolean;
  error?: boolean;
}

export function NumberBox({ value, min, max, reset, format, onChange, pxPerStep = 4, label, testId, width = 3.7, disabled, error }: NumberBoxProps) {
  const ref = useRef<HTMLDivElement>(null);
  const drag = useRef<{ id: number; y: number; start: number; last: number } | null>(null);
  const clampValue = (v: number) => Math.min(max, Math.max(min, Math.round(v)));
  const step = (direction: number) => {
    if (disabled) return;
    const next = clampValue(value + direction);
    if (next !== value) onChange(next, true);
  };
  useWheelNotches(ref, (direction) => step(direction));
  return (
    <Box
      ref={ref}
      role="spinbutton"
      aria-label={label}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={value}
      aria-valuetext={format(value)}
      aria-disabled={disabled || undefined}
      data-testid={testId}
      className={textClass('readout')}
      tabIndex={disabled ? -1 : 0}
      onKeyDown={(e) => {
        if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
        e.preventDefault();
        step(e.key === 'ArrowUp' ? 1 : -1);
      }}
      onDoubleClick={() => {
        if (disabled) return;
        const target = clampValue(reset);
        if (target !== value) onChange(target, true);
      }}
      onPointerDown={(e) => {
        if (disabled || e.button !== 0) return;
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current = { id: e.pointerId, y: e.clientY, start: value, last: value };
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d || d.id !== e.pointerId) return;
        const next = clampValue(d.start + Math.trunc((d.y - e.clientY) / pxPerStep));
        if (next === d.last) return;
        d.last = next;
        onChange(next, false);
      }}
      onPointerUp={(e) => {
        const d = drag.current;
        if (!d || d.id !== e.pointerId) return;
        drag.current = null;
        if (d.last !== d.start) onChange(d.last, true);
      }}
      onPointerCancel={() => {
        const d = drag.current;
        drag.current = null;
        if (d && d.last !== d.start) onChange(d.last, true);
      }}
      sx={{
        width: `${width}em`, height: '1.85em', boxSizing: 'border-box', display: 'flex', alignItems: 'center', justifyContent: 'center',
        color: error ? 'error.main' : disabled ? 'text.disabled' : 'text.primary', background: '#1b1b1b', borderRadius: '3px',
        border: '1px solid #3a3a3a', cursor: disabled ? 'default' : 'ns-resize', touchAction: 'none', userSelect: 'none',
        '&:focus-visible': { outline: '1px solid #ffab00' },
      }}
    >
      {format(value)}
    </Box>
  );
}
