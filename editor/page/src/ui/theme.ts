import { createTheme } from '@mui/material/styles';

export const TEXT_FONT = [
  '"Jost"', 'Roboto', '"Helvetica Neue"', 'Arial',
  '"BIZ UDゴシック"', '"BIZ UDPゴシック"', '"ヒラギノ角ゴ Pro W3"', '"ヒラギノ角ゴ W3"', '"Hiragino Kaku Gothic Pro"',
  '"Noto Sans JP"', 'system-ui', '-apple-system', '"Segoe UI"', 'sans-serif',
].join(', ');

export const MONO_FONT = '"Red Hat Mono", ui-monospace, Menlo, Consolas, monospace';

export const OPERATOR_COLORS = ['#29bfff', '#00d5c3', '#e4df00', '#ff681c'] as const;

export const theme = createTheme({
  palette: {
    mode: 'dark',
    primary: { main: '#d82332', light: '#f55c5c' },
    secondary: { main: '#ffab00' },
    error: { main: '#f57c00' },
    background: { default: '#606F77', paper: '#252525' },
    text: { primary: '#e0e0e0', secondary: '#a0a0a0' },
  },
  shape: { borderRadius: 8 },
  typography: { fontFamily: TEXT_FONT, button: { textTransform: 'none' } },
  components: {
    MuiCssBaseline: {
      styleOverrides: {
        body: { userSelect: 'none', WebkitUserSelect: 'none' },
        'input, textarea': { userSelect: 'text', WebkitUserSelect: 'text' },
      },
    },
  },
});
