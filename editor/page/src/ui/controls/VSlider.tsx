// A vertical slider from 0 to 1, stepped for stepped values; scale marks
// 0 ... 10 (or the given marks); a signed value draws its bar from the centre.
import { useRef, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { useViewport } from '../hooks';
import { textClass } from '../typeScale';
import type { ValueBinding } from './binding';
import { useDragControl } from './useDragControl';
import { ValueEntry } from './ValueEntry';
import { HelpLabel } from '../help/HelpLabel';
import type { HelpRef } from '../../i18n/helpTexts';

export interface SliderMark {
  at: number; // 0 top .. 1 bottom
  label?: string;
}

const DEFAULT_MARKS: SliderMark[] = Array.from({ length: 11 }, (_, i) => ({
  at: i / 10,
  label: i === 0 ? '10' : i === 5 ? '5' : i === 10 ? '0' : undefined,
}));

export interface VSliderProps {
  binding: ValueBinding;
  label?: ReactNode;
  height?: number; // nominal track height, before scaling
  grow?: boolean; // the track takes the height its box gives it (at least the nominal one)
  color?: string;
  marks?: SliderMark[];
  showMarks?: boolean;
  readoutInline?: boolean;
  help?: HelpRef;
}

export function VSlider({ binding, label, height = 70, grow = false, color = '#ffab00', marks = DEFAULT_MARKS, showMarks = true, help }: VSliderProps) {
  const uiScale = useViewport((s) => s.uiScale);
  const track = useRef<HTMLDivElement>(null);
  const control = useDragControl(binding, track, 'track');
  const disabled = binding.value === undefined;
  const n = binding.value ?? 0;
  const h = Math.round(height * (1 + 0.3 * Math.max(0, uiScale)));
  const fill = binding.signed
    ? { top: `${(1 - Math.max(n, 0.5)) * 100}%`, height: `${Math.abs(n - 0.5) * 100}%` }
    : { top: `${(1 - n) * 100}%`, height: `${n * 100}%` };
  return (
    <Box data-module-id={binding.moduleId}
      sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '2px', ...(grow ? { height: '100%', minHeight: 0 } : {}) }}>
      {label !== undefined && (
        <Box className={textClass('caption')} sx={{ color: 'text.secondary', textAlign: 'center', whiteSpace: 'pre-line' }}>
          {help ? <HelpLabel help={help}>{label}</HelpLabel> : label}
        </Box>
      )}
      {/* The marks at the ends reach half a line beyond the track: room for them. */}
      <Box className={showMarks ? textClass('mark') : undefined}
        sx={{ display: 'flex', alignItems: 'stretch', gap: '3px', minHeight: h, ...(grow ? { flex: '1 1 auto' } : { height: h }),
          ...(showMarks ? { py: '0.55em', boxSizing: 'content-box' } : {}) }}>
        {showMarks && (
          <Box sx={{ position: 'relative', width: 'calc(1.3em + 3px)', color: 'text.secondary' }}>
            {marks.map((m, i) => (
              <Box key={i} sx={{ position: 'absolute', right: 0, top: `${m.at * 100}%`, transform: 'translateY(-50%)', display: 'flex', alignItems: 'center', gap: '1px' }}>
                {m.label && <span>{m.label}</span>}
                <span style={{ display: 'inline-block', width: m.label ? 2 : 3, height: 1, background: '#8a8a8a' }} />
              </Box>
            ))}
          </Box>
        )}
        <Box
          ref={track}
          role="slider"
          tabIndex={disabled ? -1 : 0}
          aria-label={typeof label === 'string' ? label.replace('\n', ' ') : binding.id}
          aria-orientation="vertical"
          aria-valuemin={0}
          aria-valuemax={1}
          aria-valuenow={n}
          aria-valuetext={`${binding.readout.value}${binding.readout.unit ? ' ' + binding.readout.unit : ''}`}
          aria-disabled={disabled}
          data-testid={binding.id}
          {...control.handlers}
          sx={{
            position: 'relative', width: 8, borderRadius: '4px', background: '#1a1a1a', cursor: disabled ? 'default' : 'ns-resize',
            touchAction: 'none', outline: 'none', '&:focus-visible': { boxShadow: `0 0 0 2px ${color}88` },
          }}
        >
          {!disabled && <Box sx={{ position: 'absolute', left: 0, right: 0, borderRadius: '4px', background: color, ...fill }} />}
          {!disabled && (
            <Box sx={{ position: 'absolute', left: -3, right: -3, height: 4, borderRadius: '2px', background: '#eee', top: `calc(${(1 - n) * 100}% - 2px)` }} />
          )}
        </Box>
      </Box>
      <Box
        data-testid={`${binding.id}-readout`}
        className={textClass('readout')}
        onClick={control.openEntry}
        sx={{ color: '#e0e0e0', whiteSpace: 'nowrap', cursor: binding.entry ? 'text' : 'default', minHeight: '1.25em' }}
      >
        {binding.readout.value}
        {binding.readout.unit && <span style={{ color: '#a8a8a8' }}> {binding.readout.unit}</span>}
      </Box>
      {binding.entry && (
        <ValueEntry anchor={track.current} open={control.entryOpen} initial={binding.entry.initial} hint={binding.entry.hint}
          onCommit={binding.entry.commit} onClose={control.closeEntry} />
      )}
    </Box>
  );
}
