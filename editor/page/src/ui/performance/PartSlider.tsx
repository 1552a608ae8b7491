// The pan and volume sliders of a part row: dragging sends while moving and
// once more, final, on release; a double click restores the reset value; a
// wheel notch steps by max(1, range / 50 rounded), by 1 with Ctrl, Cmd or
// Shift.
import { useRef } from 'react';
import Box from '@mui/material/Box';
import Slider from '@mui/material/Slider';
import { useWheelNotches } from '../controls/pointer';
import { textClass } from '../typeScale';
import type { SteppedValueProps } from './NumberBox';

export interface PartSliderProps extends SteppedValueProps {
  label: string;
  moduleId: string;
  testId: string;
}

export const wheelStep = (min: number, max: number, fine: boolean) => (fine ? 1 : Math.max(1, Math.round((max - min) / 50)));

export function PartSlider({ value, min, max, reset, format, onChange, label, moduleId, testId }: PartSliderProps) {
  const ref = useRef<HTMLDivElement>(null);
  useWheelNotches(ref, (direction, fine) => {
    const next = Math.min(max, Math.max(min, value + direction * wheelStep(min, max, fine)));
    if (next !== value) onChange(next, true);
  });
  return (
    <Box ref={ref} data-module-id={moduleId} data-testid={testId} onDoubleClick={() => value !== reset && onChange(reset, true)}
      sx={{ display: 'flex', alignItems: 'center', gap: '6px', minWidth: 0 }}>
      <Slider size="small" min={min} max={max} step={1} value={value} aria-label={label} color="secondary"
        track={min < 0 ? false : 'normal'}
        onChange={(_, v) => onChange(v as number, false)}
        onChangeCommitted={(_, v) => onChange(v as number, true)}
        sx={{ flex: 1, py: '8px' }} />
      <Box className={textClass('readout')} sx={{ width: '3.2em', flex: 'none', textAlign: 'right' }} data-testid={`${testId}-text`}>{format(value)}</Box>
    </Box>
  );
}
