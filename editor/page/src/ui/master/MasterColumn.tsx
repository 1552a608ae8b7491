// The column beside the effect chain: MASTER TUNE, POLYPHONY, the SysEx
// panel's place and the language switch.
import { useRef, useState } from 'react';
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { useStore } from 'zustand';
import { paramActions, paramStore } from '../../stores/paramStore';
import { uiPrefsActions, uiPrefsStore } from '../../stores/uiPrefsStore';
import { Param } from '../../model/voiceParams';
import { tuneFromNormalized, tuneToNormalized } from '../../model/wheels';
import { HelpLabel } from '../help/HelpLabel';
import { ToggleGroup } from '../controls/ToggleGroup';
import { ValueEntry } from '../controls/ValueEntry';
import { isFine, keyStep, useWheelNotches } from '../controls/pointer';
import { SysexPanel } from '../sysex/SysexPanel';
import { ManualButton } from '../help/ManualButton';
import { textClass, textSize } from '../typeScale';
import { useViewport } from '../hooks';

const small = { fontWeight: 700, color: '#c8c8c8', letterSpacing: '0.05em' };

function MasterTune() {
  const n = useStore(paramStore, (s) => s.values[Param.masterTune]);
  const value = tuneFromNormalized(n ?? 0.5);
  const disabled = n === undefined;
  const track = useRef<HTMLDivElement>(null);
  const valueButton = useRef<HTMLButtonElement>(null);
  const drag = useRef<{ id: number; begun: boolean } | null>(null);
  const [entry, setEntry] = useState(false);
  const shownText = value > 0 ? `+${value}` : String(value);
  const setOne = (v: number) => paramActions.commit(Param.masterTune, tuneToNormalized(v));
  const fromPointer = (clientX: number) => {
    const rect = track.current!.getBoundingClientRect();
    return Math.round(-64 + Math.min(1, Math.max(0, (clientX - rect.left) / rect.width)) * 127);
  };
  useWheelNotches(track, (direction, fine) => {
    if (disabled) return;
    const next = Math.min(63, Math.max(-64, value + direction * (fine ? 1 : 3)));
    if (next !== value) setOne(next);
  });
  return (
    <Box>
      <Box sx={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <HelpLabel help={{ key: 'masterTune' }} className={textClass('title')} sx={small} testId="master-tune-label">MASTER TUNE</HelpLabel>
        <Tooltip title="Click to type a value (-64 … +63)" disableInteractive>
          <Box component="button" type="button" ref={valueButton} data-testid="master-tune-value" disabled={disabled}
            className={textClass('readout')} onClick={() => setEntry(true)}
            sx={{ color: '#e0e0e0', background: '#1b1b1b', border: 0, borderRadius: '3px', px: '4px', cursor: 'text' }}>
            {disabled ? '' : shownText}
          </Box>
        </Tooltip>
      </Box>
      <Tooltip title="Wheel: 3 steps (with Ctrl / Shift: 1). Double-click: 0" disableInteractive enterDelay={600}>
        <Box
          ref={track}
          role="slider"
          aria-label="MASTER TUNE"
          aria-valuemin={-64}
          aria-valuemax={63}
          aria-valuenow={value}
          data-testid="master-tune"
          tabIndex={disabled ? -1 : 0}
          onKeyDown={(e) => {
            const s = keyStep(e.key);
            if (disabled || s === null) return;
            e.preventDefault();
            const next = s === 'home' ? -64 : s === 'end' ? 63 : Math.min(63, Math.max(-64, value + s * (isFine(e) ? 1 : 3)));
            if (next !== value) setOne(next);
          }}
          onDoubleClick={() => {
            if (!disabled && value !== 0) setOne(0);
          }}
          onPointerDown={(e) => {
            if (disabled || e.button !== 0) return;
            e.currentTarget.setPointerCapture(e.pointerId);
            drag.current = { id: e.pointerId, begun: false };
          }}
          onPointerMove={(e) => {
            const d = drag.current;
            if (!d || d.id !== e.pointerId) return;
            const next = fromPointer(e.clientX);
            if (next === tuneFromNormalized(paramStore.getState().values[Param.masterTune] ?? 0.5)) return;
            if (!d.begun) {
              d.begun = true;
              paramActions.beginGesture(Param.masterTune);
            }
            paramActions.setFromUI(Param.masterTune, tuneToNormalized(next));
          }}
          onPointerUp={(e) => {
            const d = drag.current;
            if (!d || d.id !== e.pointerId) return;
            drag.current = null;
            if (d.begun) paramActions.endGesture(Param.masterTune);
          }}
          sx={{ position: 'relative', height: 12, mt: '3px', cursor: 'ew-resize', touchAction: 'none' }}
        >
          <Box sx={{ position: 'absolute', top: 5, left: 0, right: 0, height: 3, borderRadius: '2px', background: '#1a1a1a' }} />
          <Box sx={{ position: 'absolute', top: 2, height: 9, width: 2, left: 'calc(50% - 1px)', background: '#666' }} />
          {!disabled && (
            <Box sx={{ position: 'absolute', top: 1, width: 8, height: 10, borderRadius: '2px', background: '#ffab00',
              left: `calc(${((value + 64) / 127) * 100}% - 4px)` }} />
          )}
        </Box>
      </Tooltip>
      <ValueEntry anchor={valueButton.current} open={entry} initial={shownText} hint="-64..+63" onClose={() => setEntry(false)}
        onCommit={(text) => {
          const t = text.trim().replace(/^\+/, '');
          if (!/^-?\d+$/.test(t)) return false;
          const v = Number(t);
          if (v < -64 || v > 63) return false;
          setOne(v);
          return true;
        }} />
    </Box>
  );
}

function LanguageSwitch() {
  const lang = useStore(uiPrefsStore, (s) => s.lang);
  const button = (code: 'en' | 'ja', text: string) => (
    <Box component="button" type="button" className={textClass('button')} data-testid={`lang-${code}`} aria-pressed={lang === code}
      onClick={() => uiPrefsActions.setLang(code)}
      sx={{ fontWeight: 600, fontFamily: 'inherit', px: '6px', borderRadius: '4px', cursor: 'pointer',
        background: lang === code ? '#ffab00' : '#2a2a2a', color: lang === code ? '#111' : '#ccc', border: '1px solid #555' }}>
      {text}
    </Box>
  );
  return (
    <Box>
      <HelpLabel help={{ key: 'hintLanguage' }} className={textClass('title')} sx={{ display: 'flex', gap: '8px', ...small }}><span>HINT</span><span>HELP</span></HelpLabel>
      <Box sx={{ display: 'flex', gap: '4px', mt: '2px', alignItems: 'center' }}>
        {button('en', 'Eng')}
        {button('ja', 'Jp')}
        <ManualButton />
      </Box>
    </Box>
  );
}

// 143 px at the smallest window, wider as its text grows.
const COLUMN_W = 143;

export function MasterColumn() {
  const width = useViewport((s) => Math.round((COLUMN_W * textSize('button', s.fontScale)) / textSize('button', 0)));
  return (
    <Box data-testid="master-column" sx={{ width, flex: `0 0 ${width}px`, display: 'flex', flexDirection: 'column', gap: '3px', background: '#2b2f31', borderRadius: '8px', border: '1px solid #3a4246', p: '4px 8px', boxSizing: 'border-box' }}>
      <MasterTune />
      <Box>
        <HelpLabel help={{ key: 'polyphony' }} className={textClass('title')} sx={small}>POLYPHONY</HelpLabel>
        <Box sx={{ mt: '2px' }}>
          <ToggleGroup index={Param.polyphony} labels={['8', '16', '24', '32']} direction="row" testId="polyphony" minWidth={26} learnable={false} />
        </Box>
      </Box>
      <SysexPanel />
      <Box sx={{ flex: 1 }} />
      <LanguageSwitch />
    </Box>
  );
}

