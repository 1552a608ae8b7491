// An operator's frequency: the readout that steps through the distinct
// ratios or fixed frequencies by drag, wheel and keys, the Ratio / Fixed
// toggle and the frequency's copy and paste.
import { useRef, useState } from 'react';
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { useStore } from 'zustand';
import { paramActions, paramStore } from '../../stores/paramStore';
import { Param, OpK } from '../../model/voiceParams';
import {
  applyEntry, freqReadout, listFor, nearestPosition, parseFrequencyText, stepFrequency, type FreqSetting,
} from '../../model/frequency';
import { useText } from '../hooks';
import { textClass } from '../typeScale';
import { DoubleClickTracker, isFine, keyStep, useWheelNotches } from '../controls/pointer';
import { ValueEntry } from '../controls/ValueEntry';
import { ToggleGroup } from '../controls/ToggleGroup';
import { CopyPaste } from './CopyPaste';
import { copyFrequency, pasteValues } from './moduleActions';

export const FREQ_CLIP_HOLD_MS = 1100;

const step = (n: number | undefined, steps: number) => Math.round((n ?? 0) * (steps - 1));

export function useFreqSetting(op: number): FreqSetting | null {
  const fixed = useStore(paramStore, (s) => s.values[Param.operator(op, OpK.fixed_frequency)]);
  const range = useStore(paramStore, (s) => s.values[Param.operator(op, OpK.fixed_frequency_range)]);
  const coarse = useStore(paramStore, (s) => s.values[Param.operator(op, OpK.frequency)]);
  const fine = useStore(paramStore, (s) => s.values[Param.operator(op, OpK.frequency_fine)]);
  if (coarse === undefined) return null;
  return { fixed: step(fixed, 2) === 1, range: step(range, 8), coarse: step(coarse, 64), fine: step(fine, 16) };
}

function currentSetting(op: number): FreqSetting {
  const v = paramStore.getState().values;
  return {
    fixed: step(v[Param.operator(op, OpK.fixed_frequency)], 2) === 1,
    range: step(v[Param.operator(op, OpK.fixed_frequency_range)], 8),
    coarse: step(v[Param.operator(op, OpK.frequency)], 64),
    fine: step(v[Param.operator(op, OpK.frequency_fine)], 16),
  };
}

// Coarse and fine as one gesture each, written only when they change.
function writeFrequency(op: number, setting: FreqSetting, next: { coarse: number; fine: number }): void {
  const coarse = Param.operator(op, OpK.frequency);
  const fine = Param.operator(op, OpK.frequency_fine);
  paramActions.beginGesture(coarse);
  paramActions.beginGesture(fine);
  if (next.coarse !== setting.coarse) paramActions.setFromUI(coarse, next.coarse / 63);
  if (next.fine !== setting.fine) paramActions.setFromUI(fine, next.fine / 15);
  paramActions.endGesture(coarse);
  paramActions.endGesture(fine);
}

function stepOnce(op: number, direction: 1 | -1, fine: boolean): boolean {
  const setting = currentSetting(op);
  const entry = stepFrequency(setting, direction, fine);
  if (!entry) return false;
  writeFrequency(op, setting, applyEntry(setting, entry));
  return true;
}

export function FrequencyReadout({ op, color }: { op: number; color: string }) {
  const t = useText();
  const setting = useFreqSetting(op);
  const box = useRef<HTMLDivElement>(null);
  const drag = useRef<{ id: number; lastY: number; rest: number } | null>(null);
  const clicks = useRef(new DoubleClickTracker());
  const [entryOpen, setEntryOpen] = useState(false);
  const [hover, setHover] = useState(false);
  const disabled = setting === null;

  useWheelNotches(box, (direction, fine) => {
    if (!disabled) stepOnce(op, direction, fine);
  });

  const tooltip = setting?.fixed
    ? 'Drag / wheel: 16 steps, +modifier: 1 step. Double-click to type.'
    : 'Drag / wheel: whole ratio, +modifier: finest step. Double-click to type.';
  return (
    <Box onPointerEnter={() => setHover(true)} onPointerLeave={() => setHover(false)}
      sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '3px' }}>
      <Tooltip title={tooltip} disableInteractive enterDelay={600}>
        <Box
          ref={box}
          role="spinbutton"
          tabIndex={disabled ? -1 : 0}
          aria-label={`OP${op} Freq`}
          aria-valuetext={setting ? freqReadout(setting) : ''}
          data-testid={`op${op}-freq`}
          className={textClass('display')}
          onPointerDown={(e) => {
            if (disabled || e.button !== 0) return;
            e.currentTarget.setPointerCapture(e.pointerId);
            drag.current = { id: e.pointerId, lastY: e.clientY, rest: 0 };
          }}
          onPointerMove={(e) => {
            const d = drag.current;
            if (!d || d.id !== e.pointerId) return;
            const per = isFine(e) ? 6 : 12;
            d.rest += d.lastY - e.clientY;
            d.lastY = e.clientY;
            while (Math.abs(d.rest) >= per) {
              const direction = d.rest > 0 ? 1 : -1;
              if (!stepOnce(op, direction, isFine(e))) {
                d.rest = 0;
                break;
              }
              d.rest -= direction * per;
            }
          }}
          onPointerUp={(e) => {
            if (!drag.current || drag.current.id !== e.pointerId) return;
            drag.current = null;
            if (clicks.current.release(e.clientX, e.clientY)) setEntryOpen(true);
          }}
          onKeyDown={(e) => {
            if (disabled) return;
            if (e.key === 'Enter') {
              e.preventDefault();
              setEntryOpen(true);
              return;
            }
            const s = keyStep(e.key);
            if (s === 1 || s === -1) {
              e.preventDefault();
              stepOnce(op, s, isFine(e));
            }
          }}
          sx={{
            color: disabled ? '#666' : color, background: '#1b1b1b', borderRadius: '4px', px: '6px', py: '2px',
            minWidth: '5.2em', textAlign: 'center', cursor: 'ns-resize', touchAction: 'none', outline: 'none',
            '&:focus-visible': { boxShadow: `0 0 0 2px ${color}88` },
          }}
        >
          {setting ? freqReadout(setting) : '—'}
        </Box>
      </Tooltip>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: '4px' }}>
        <ToggleGroup index={Param.operator(op, OpK.fixed_frequency)} labels={['Ratio', 'Fixed']} direction="row" color={color}
          testId={`op${op}-fixed`} minWidth={0} />
        <CopyPaste testId={`op${op}-freq-clip`} visible={hover} direction="column" copyTitle={t('freqCopy')} pasteTitle={t('freqPaste')}
          holdMs={FREQ_CLIP_HOLD_MS} makeText={() => copyFrequency(op)} apply={(text) => pasteValues(text, op, 'freq')} />
      </Box>
      <ValueEntry
        anchor={box.current}
        open={entryOpen}
        initial={setting ? freqReadout(setting) : ''}
        hint={setting?.fixed ? 'Hz' : 'ratio'}
        onClose={() => setEntryOpen(false)}
        onCommit={(text) => {
          const s = currentSetting(op);
          const typed = parseFrequencyText(text, s.fixed);
          if (typed === null) return false;
          const list = listFor(s);
          const entry = list[nearestPosition(list, typed)];
          writeFrequency(op, s, applyEntry(s, entry));
          return true;
        }}
      />
    </Box>
  );
}

