import { useState } from 'react';
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { AboutDialog } from './about/AboutDialog';
import { UpdateNotice } from './UpdateNotice';
import { PAGE_VERSION } from './about/aboutData';
import logo from '../assets/logo.png';
import { useParams } from './hooks';
import { MONO_FONT } from './theme';

export function Header() {
  const initialized = useParams((s) => s.isInitialized);
  const [aboutOpen, setAboutOpen] = useState(false);
  return (
    <Box component="header" sx={{ display: 'flex', alignItems: 'center', gap: 2, minHeight: 24 }}>
      <img src={logo} alt="Tarnwick" style={{ height: 19, display: 'block' }} draggable={false} />
      {!initialized && (
        <Box data-testid="schema-wait" sx={{ font: `12px ${MONO_FONT}`, color: 'text.secondary' }}>
          waiting for parameter schema from host...
        </Box>
      )}
      <Box sx={{ flex: 1 }} />
      <UpdateNotice />
      <Tooltip title="Licenses" disableInteractive>
        <Box component="button" type="button" data-testid="about-caption" onClick={() => setAboutOpen(true)}
          sx={{ background: 'none', border: 0, p: 0, cursor: 'pointer', color: 'text.secondary', font: `11px ${MONO_FONT}`, '&:hover': { color: 'text.primary' } }}>
          Tarnwick v{PAGE_VERSION}
        </Box>
      </Tooltip>
      <AboutDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />
    </Box>
  );
}
