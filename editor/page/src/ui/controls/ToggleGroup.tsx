// A column (or row) of exclusive buttons for a stepped parameter. Positions
// may show the values in another order (Detune "+3" ... "-3"); with two
// buttons a click on the selected one selects the other; one button is an
// on/off toggle. A linked inverse parameter always gets the complement.
import { useRef, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { useStore } from 'zustand';
import { paramActions, paramStore } from '../../stores/paramStore';
import { textClass } from '../typeScale';
import { isResetClick, useWheelNotches } from './pointer';
import { knownParamModuleId } from '../../learn/moduleIds';

export interface ToggleGroupProps {
  index: number;
  labels: readonly string[]; // one per button, in display order
  values?: readonly number[]; // the stored step each button stands for
  steps?: number; // the parameter's number of steps (default: labels.length, 2 for one button)
  inverseIndex?: number;
  direction?: 'column' | 'row';
  color?: string;
  title?: string;
  testId?: string;
  minWidth?: number;
  icon?: (position: number, on: boolean) => ReactNode;
  learnable?: boolean; // false: MIDI learn offers no box for it
  dense?: boolean; // a long column: lines no taller than the text
}

export function selectedStep(n: number, steps: number): number {
  return Math.round(Math.min(1, Math.max(0, n)) * (steps - 1));
}

export function ToggleGroup({
  index, labels, values, steps, inverseIndex, direction = 'column', color = '#ffab00', title, testId, minWidth = 30, icon,
  learnable = true, dense = false,
}: ToggleGroupProps) {
  const n = useStore(paramStore, (s) => s.values[index]);
  const hasMeta = useStore(paramStore, (s) => s.metas[index] !== undefined);
  const box = useRef<HTMLDivElement>(null);
  const disabled = n === undefined || !hasMeta;
  const single = labels.length === 1;
  const count = steps ?? (single ? 2 : labels.length);
  const order = values ?? labels.map((_, i) => i);
  const step = disabled ? -1 : selectedStep(n, count);
  const selectedPosition = single ? (n !== undefined && n >= 0.5 ? 0 : -1) : order.indexOf(step);

  const send = (stepValue: number) => {
    const value = stepValue / (count - 1);
    paramActions.commit(index, value);
    if (inverseIndex !== undefined) paramActions.commit(inverseIndex, 1 - value);
  };
  const choose = (position: number) => {
    if (disabled) return;
    if (single) {
      send(selectedPosition === 0 ? 0 : count - 1);
      return;
    }
    let target = position;
    if (labels.length === 2 && position === selectedPosition) target = 1 - position;
    send(order[target]);
  };
  const reset = () => {
    const def = paramActions.defaultNormalized(index);
    if (def === null) return;
    paramActions.commit(index, def);
    if (inverseIndex !== undefined) paramActions.commit(inverseIndex, 1 - def);
  };

  useWheelNotches(box, (dir) => {
    if (disabled) return;
    if (single) {
      const on = dir > 0;
      if (on !== (selectedPosition === 0)) send(on ? count - 1 : 0);
      return;
    }
    const from = selectedPosition < 0 ? 0 : selectedPosition;
    const to = Math.min(labels.length - 1, Math.max(0, from - dir));
    if (to !== selectedPosition) send(order[to]);
  });

  return (
    <Box
      ref={box}
      data-module-id={learnable ? knownParamModuleId(index) : undefined}
      role="radiogroup"
      aria-label={title}
      aria-disabled={disabled}
      data-testid={testId ?? `toggle-${index}`}
      sx={{ display: 'flex', flexDirection: direction, gap: '1px', opacity: disabled ? 0.4 : 1 }}
    >
      {labels.map((label, position) => {
        const on = position === selectedPosition;
        return (
          <Box
            key={position}
            component="button"
            type="button"
            className={textClass('button')}
            role={single ? 'switch' : 'radio'}
            aria-checked={on}
            disabled={disabled}
            onClick={(e: React.MouseEvent) => (isResetClick(e) ? reset() : choose(position))}
            sx={{
              fontWeight: 600, fontFamily: 'inherit', px: '4px', py: 0, minWidth, ...(dense ? { lineHeight: 1.02 } : {}),
              border: `1px solid ${on ? color : '#4a4a4a'}`, borderRadius: '4px', cursor: disabled ? 'default' : 'pointer',
              background: on ? color : '#2a2a2a', color: on ? '#111' : '#bdbdbd', whiteSpace: 'nowrap',
              '&:focus-visible': { outline: `2px solid ${color}88` },
            }}
          >
            {icon?.(position, on)}
            {label}
          </Box>
        );
      })}
    </Box>
  );
}
