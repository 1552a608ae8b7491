import Box from '@mui/material/Box';
import CssBaseline from '@mui/material/CssBaseline';
import { ThemeProvider } from '@mui/material/styles';
import { Header } from './Header';
import { GlobalDialog } from './GlobalDialog';
import { VoiceEditor } from './voice/VoiceEditor';
import { LowerRow } from './LowerRow';
import { theme } from './theme';
import { FitToWindow } from './FitToWindow';
import { PresetBar } from './preset/PresetBar';
import { PerformancePanel } from './performance/PerformancePanel';
import { useStore } from 'zustand';
import { libraryStore } from '../stores/libraryStore';
import { ResizeGrip } from './ResizeGrip';
import { ResizeShield } from './ResizeShield';
import { LearnOverlay } from '../learn/LearnOverlay';

// Top to bottom: header, the preset bar with the Single / Performance tabs,
// the main area, the lower row.
export function App() {
  const performance = useStore(libraryStore, (s) => s.performanceActive);
  return (
    <ThemeProvider theme={theme}>
      <CssBaseline />
      <FitToWindow view={performance ? 'performance' : 'voice'}>
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: '8px', flex: '1 0 auto', minWidth: 'min-content' }}>
          <Header />
          <Box data-testid="preset-bar-slot">
            <PresetBar />
          </Box>
          <Box component="main" sx={{ flex: '1 0 auto', minWidth: 0, display: 'flex', flexDirection: 'column' }}>
            {performance ? <PerformancePanel /> : <VoiceEditor />}
          </Box>
          <LowerRow />
        </Box>
      </FitToWindow>
      <LearnOverlay />
      <GlobalDialog />
      <ResizeShield />
      <ResizeGrip />
    </ThemeProvider>
  );
}
