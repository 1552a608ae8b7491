import Box from '@mui/material/Box';
import logo from '../assets/logo.png';
import { useParams } from './hooks';
import { MONO_FONT } from './theme';

export function Header() {
  const initialized = useParams((s) => s.isInitialized);
  return (
    <Box component="header" sx={{ display: 'flex', alignItems: 'center', gap: 2, minHeight: 24 }}>
      <img src={logo} alt="Tarnwick" style={{ height: 19, display: 'block' }} draggable={false} />
      {!initialized && (
        <Box data-testid="schema-wait" sx={{ font: `12px ${MONO_FONT}`, color: 'text.secondary' }}>
          waiting for parameter schema from host...
        </Box>
      )}
      {/* The update notice and the About caption sit at the right. */}
      <Box sx={{ flex: 1 }} />
    </Box>
  );
}
