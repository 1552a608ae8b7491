// The learn controls in the effect chain's right column: the "CC Learn"
// entry while learning is off; while it is on, saving, loading and clearing
// the map, closing, making the map the default, and the knob mode.
import { useState } from 'react';
import Box from '@mui/material/Box';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useStore } from 'zustand';
import { midiLearnActions, midiLearnStore } from '../stores/midiLearnStore';
import { uiPrefsActions, uiPrefsStore, type KnobMode } from '../stores/uiPrefsStore';
import { useText } from '../ui/hooks';
import { textClass } from '../ui/typeScale';

const KNOB_MODES: ReadonlyArray<{ mode: KnobMode; label: string; desc: 'knobModeJumpDesc' | 'knobModePickupDesc' | 'knobModeScalingDesc' }> = [
  { mode: 'jump', label: 'Jump', desc: 'knobModeJumpDesc' },
  { mode: 'pickup', label: 'Pickup', desc: 'knobModePickupDesc' },
  { mode: 'scaling', label: 'Scaling', desc: 'knobModeScalingDesc' },
];

const button = {
  fontWeight: 600, background: '#2a2a2a', color: '#ddd', border: '1px solid #4a4a4a', borderRadius: '4px',
  px: '6px', py: '2px', cursor: 'pointer', flex: 1, fontFamily: 'inherit',
};

function MidiSocket() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
      <circle cx="7" cy="7" r="6" fill="none" stroke="currentColor" strokeWidth="1.2" />
      {[[4, 7], [10, 7], [5, 4.5], [9, 4.5], [7, 3.5]].map(([x, y]) => <circle key={`${x}-${y}`} cx={x} cy={y} r="0.9" fill="currentColor" />)}
      <rect x="6" y="10.5" width="2" height="1.5" fill="currentColor" />
    </svg>
  );
}

function KnobModeSelector() {
  const t = useText();
  const mode = useStore(uiPrefsStore, (s) => s.knobMode);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const current = KNOB_MODES.find((m) => m.mode === mode) ?? KNOB_MODES[2];
  return (
    <>
      <Tooltip title={t('midiLearnKnobModeTooltip')}>
        <Box component="button" type="button" className={textClass('button')} data-testid="learn-knob-mode" onClick={(e) => setAnchor(e.currentTarget as HTMLElement)}
          sx={{ ...button, flex: 'none', width: '100%', color: '#4fc3f7' }}>
          {current.label} ▾
        </Box>
      </Tooltip>
      <Menu anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)}>
        {KNOB_MODES.map((m) => (
          <MenuItem key={m.mode} selected={m.mode === mode} sx={{ display: 'block', maxWidth: 260, whiteSpace: 'normal' }}
            onClick={() => {
              uiPrefsActions.setKnobMode(m.mode);
              setAnchor(null);
            }}>
            <Box sx={{ fontSize: 12, fontWeight: 700 }}>{m.label}</Box>
            <Box sx={{ fontSize: 11, color: 'text.secondary' }}>{t(m.desc)}</Box>
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}

export function LearnControls() {
  const t = useText();
  const active = useStore(midiLearnStore, (s) => s.active);
  if (!active) {
    return (
      <Tooltip title={t('midiLearnEntryTooltip')}>
        <Box component="button" type="button" className={textClass('button')} data-testid="learn-open" onClick={() => midiLearnActions.open()}
          sx={{ ...button, flex: 'none', display: 'flex', alignItems: 'center', gap: '4px' }}>
          <MidiSocket /> CC Learn
        </Box>
      </Tooltip>
    );
  }
  return (
    <Box data-testid="learn-controls" sx={{ display: 'flex', flexDirection: 'column', gap: '4px', width: '100%' }}>
      <Box className={textClass('title')} sx={{ fontWeight: 700, letterSpacing: '0.08em', color: '#ffab00', textAlign: 'center' }}>MIDI CC Learn</Box>
      <Box sx={{ display: 'flex', gap: '4px' }}>
        <Box component="button" type="button" className={textClass('button')} sx={button} onClick={() => midiLearnActions.save()}>SAVE</Box>
        <Box component="button" type="button" className={textClass('button')} sx={button} onClick={() => midiLearnActions.load()}>LOAD</Box>
      </Box>
      <Box component="button" type="button" className={textClass('button')} sx={button} onClick={() => midiLearnActions.clearAll()}>CLEAR</Box>
      <Box component="button" type="button" className={textClass('button')} data-testid="learn-close" onClick={() => midiLearnActions.close()}
        sx={{ ...button, background: '#ffab00', color: '#111', borderColor: '#ffab00' }}>CLOSE</Box>
      <Tooltip title={t('midiLearnSetDefaultTooltip')}>
        <Box component="button" type="button" className={textClass('button')} sx={button} onClick={() => midiLearnActions.setAsDefault()}>SET DEFAULT</Box>
      </Tooltip>
      <Box className={textClass('caption')} sx={{ color: '#b8b8b8', textAlign: 'center' }}>Knob Mode</Box>
      <KnobModeSelector />
    </Box>
  );
}
