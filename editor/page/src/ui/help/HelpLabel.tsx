// A label that explains itself: help cursor, a dotted underline on hover, and
// a click opens the entry under it in the current language. A click on the
// explanation closes it. A label without an entry is drawn plainly.
import { useRef, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import Popover from '@mui/material/Popover';
import type { SxProps, Theme } from '@mui/material/styles';
import { useStore } from 'zustand';
import { uiPrefsStore } from '../../stores/uiPrefsStore';
import { findHelpEntry, helpPartFor, type HelpRef } from '../../i18n/helpTexts';
import { HelpText } from './HelpText';
import { LFO_WAVE_NAMES, lfoIcon } from '../voice/lfoShapes';
import { useOpenedOnce } from '../hooks';

// A mode's wave drawing (24 x 10), named as the LFO Wave toggle names it.
function modeIcon(icon: string | undefined) {
  const shape = LFO_WAVE_NAMES.indexOf(icon as (typeof LFO_WAVE_NAMES)[number]);
  if (shape < 0) return null;
  return (
    <svg width={24} height={10} viewBox="0 0 16 12" preserveAspectRatio="none" role="img" aria-label={icon}
      data-testid="help-mode-icon" style={{ verticalAlign: 'middle' }}>
      <path d={lfoIcon(shape)} fill="none" stroke="currentColor" strokeWidth={1.2} vectorEffect="non-scaling-stroke" />
    </svg>
  );
}

export function HelpLabel({ help, children, sx, testId, className }: {
  help: HelpRef; children: ReactNode; sx?: SxProps<Theme>; testId?: string; className?: string;
}) {
  const lang = useStore(uiPrefsStore, (s) => s.lang);
  const anchor = useRef<HTMLElement>(null);
  const [open, setOpen] = useState(false);
  const popoverBuilt = useOpenedOnce(open);
  const entry = findHelpEntry(help);
  if (!entry) return <Box className={className} sx={sx}>{children}</Box>;
  const part = helpPartFor(entry, lang);
  return (
    <>
      <Box ref={anchor} className={className} data-testid={testId} onClick={() => setOpen(true)}
        sx={[{ cursor: 'help', '&:hover': { textDecoration: 'underline dotted' } }, ...(Array.isArray(sx) ? sx : [sx])]}>
        {children}
      </Box>
      {popoverBuilt && (
        <Popover open={open} anchorEl={anchor.current} onClose={() => setOpen(false)}
          anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }} transformOrigin={{ vertical: 'top', horizontal: 'left' }}>
          <Box data-testid="help-popover" onClick={() => setOpen(false)}
            sx={{ maxWidth: 360, p: 1.5, fontSize: 12, lineHeight: 1.45, '& p': { m: 0, mb: 0.75 } }}>
            {part.fullName && <Box sx={{ fontWeight: 700, mb: 0.75 }}>{part.fullName}</Box>}
            {part.description?.map((paragraph, i) => <p key={i}><HelpText source={paragraph} /></p>)}
            {part.modes && (
              <Box component="ul" sx={{ m: 0, pl: 2 }}>
                {part.modes.map((mode) => (
                  <li key={mode.label}>{modeIcon(mode.icon) ?? <b>{mode.label}</b>}: <HelpText source={mode.desc} /></li>
                ))}
              </Box>
            )}
          </Box>
        </Popover>
      )}
    </>
  );
}
