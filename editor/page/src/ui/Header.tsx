import { useState } from 'react';
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { AboutDialog } from './about/AboutDialog';
import { UpdateNotice } from './UpdateNotice';
import { PAGE_VERSION } from './about/aboutData';
import logo from '../assets/logo.png';
import { useParams } from './hooks';
import { textClass } from './typeScale';

// Text straight on the page's background (#606f77) needs to be this light
// to be read (4.7:1).
const PAGE_TEXT = '#f5f5f5';

export function Header() {
  const initialized = useParams((s) => s.isInitialized);
  const [aboutOpen, setAboutOpen] = useState(false);
  return (
    <Box component="header" sx={{ display: 'flex', alignItems: 'center', gap: 2, minHeight: 24 }}>
      <img src={logo} alt="Tarnwick" style={{ height: 19, display: 'block' }} draggable={false} />
      {!initialized && (
        <Box data-testid="schema-wait" className={textClass('readout')} sx={{ color: PAGE_TEXT }}>
          waiting for parameter schema from host...
        </Box>
      )}
      <Box sx={{ flex: 1 }} />
      <UpdateNotice />
      <Tooltip title="Licenses" disableInteractive>
        <Box component="button" type="button" data-testid="about-caption" onClick={() => setAboutOpen(true)}
          className={textClass('readout')}
          sx={{ background: 'none', border: 0, p: 0, cursor: 'pointer', color: PAGE_TEXT, '&:hover': { textDecoration: 'underline' } }}>
          Tarnwick v{PAGE_VERSION}
        </Box>
      </Tooltip>
      <AboutDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />
    </Box>
  );
}
