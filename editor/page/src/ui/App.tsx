import Box from '@mui/material/Box';
import CssBaseline from '@mui/material/CssBaseline';
import { ThemeProvider } from '@mui/material/styles';
import { Header } from './Header';
import { GlobalDialog } from './GlobalDialog';
import { theme } from './theme';

export function App() {
  return (
    <ThemeProvider theme={theme}>
      <CssBaseline />
      <Box sx={{ width: '100vw', height: '100vh', boxSizing: 'border-box', p: '16px', overflow: 'auto' }}>
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1, minHeight: '100%' }}>
          <Header />
        </Box>
      </Box>
      <GlobalDialog />
    </ThemeProvider>
  );
}
