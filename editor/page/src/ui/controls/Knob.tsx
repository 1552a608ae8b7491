// A knob: 240 degrees of arc from lower left through the top to lower
// right; a signed value draws from the top centre. Label above, readout
// below (a click on the readout opens the value entry).
import { useRef, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { useViewport } from '../hooks';
import { knobSize } from '../../stores/viewportStore';
import { textClass } from '../typeScale';
import type { ValueBinding } from './binding';
import { useDragControl } from './useDragControl';
import { ValueEntry } from './ValueEntry';
import { HelpLabel } from '../help/HelpLabel';
import type { HelpRef } from '../../i18n/helpTexts';

const ARC_DEGREES = 240;

function polar(cx: number, cy: number, r: number, degreesFromTop: number): [number, number] {
  const a = ((degreesFromTop - 90) * Math.PI) / 180;
  return [cx + r * Math.cos(a), cy + r * Math.sin(a)];
}

function arcPath(cx: number, cy: number, r: number, from: number, to: number): string {
  if (Math.abs(to - from) < 0.01) return '';
  const [x0, y0] = polar(cx, cy, r, Math.min(from, to));
  const [x1, y1] = polar(cx, cy, r, Math.max(from, to));
  const large = Math.abs(to - from) > 180 ? 1 : 0;
  return `M ${x0} ${y0} A ${r} ${r} 0 ${large} 1 ${x1} ${y1}`;
}

export interface KnobProps {
  binding: ValueBinding;
  label: ReactNode;
  size?: number; // nominal, before scaling
  color?: string;
  bipolar?: boolean;
  dim?: boolean;
  help?: HelpRef;
}

export function Knob({ binding, label, size = 36, color = '#ffab00', bipolar, dim, help }: KnobProps) {
  const uiScale = useViewport((s) => s.uiScale);
  const surface = useRef<HTMLDivElement>(null);
  const control = useDragControl(binding, surface, 'relative');
  const px = knobSize(size, uiScale);
  const disabled = binding.value === undefined;
  const n = binding.value ?? 0;
  const half = ARC_DEGREES / 2;
  const angle = -half + n * ARC_DEGREES;
  const signed = bipolar ?? binding.signed;
  const c = px / 2;
  const r = px / 2 - 3;
  const [px1, py1] = polar(c, c, r * 0.55, angle);
  const [px2, py2] = polar(c, c, r - 1, angle);
  return (
    <Box data-module-id={binding.moduleId} sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', opacity: dim ? 0.45 : 1, minWidth: px + 4 }}>
      <Box className={textClass('caption')} sx={{ color: 'text.secondary', textAlign: 'center', whiteSpace: 'pre-line', minHeight: '1.15em' }}>
        {help ? <HelpLabel help={help}>{label}</HelpLabel> : label}
      </Box>
      <Box
        ref={surface}
        role="slider"
        tabIndex={disabled ? -1 : 0}
        aria-label={typeof label === 'string' ? label.replace('\n', ' ') : binding.id}
        aria-valuemin={0}
        aria-valuemax={1}
        aria-valuenow={n}
        aria-valuetext={`${binding.readout.value}${binding.readout.unit ? ' ' + binding.readout.unit : ''}`}
        aria-disabled={disabled}
        data-testid={binding.id}
        {...control.handlers}
        sx={{ width: px, height: px, cursor: disabled ? 'default' : 'ns-resize', touchAction: 'none', outline: 'none', '&:focus-visible': { boxShadow: `0 0 0 2px ${color}66`, borderRadius: '50%' } }}
      >
        <svg width={px} height={px} style={{ display: 'block', opacity: disabled ? 0.35 : 1 }}>
          <circle cx={c} cy={c} r={r - 4} fill="#2c2c2c" stroke="#111" />
          <path d={arcPath(c, c, r, -half, half)} stroke="#444" strokeWidth={3} fill="none" strokeLinecap="round" />
          {!disabled && (
            <path d={arcPath(c, c, r, signed ? 0 : -half, angle)} stroke={color} strokeWidth={3} fill="none" strokeLinecap="round" />
          )}
          <line x1={px1} y1={py1} x2={px2} y2={py2} stroke={disabled ? '#666' : '#eee'} strokeWidth={2} strokeLinecap="round" />
        </svg>
      </Box>
      <Box
        data-testid={`${binding.id}-readout`}
        className={textClass('readout')}
        onClick={control.openEntry}
        sx={{ color: '#e0e0e0', cursor: binding.entry ? 'text' : 'default', whiteSpace: 'nowrap', minHeight: '1.25em' }}
      >
        {binding.readout.value}
        {binding.readout.unit && <span style={{ color: '#a8a8a8' }}> {binding.readout.unit}</span>}
      </Box>
      {binding.entry && (
        <ValueEntry
          anchor={surface.current}
          open={control.entryOpen}
          initial={binding.entry.initial}
          hint={binding.entry.hint}
          onCommit={binding.entry.commit}
          onClose={control.closeEntry}
        />
      )}
    </Box>
  );
}
