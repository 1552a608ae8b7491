import { createTheme } from '@mui/material/styles';
import { TEXT_FONT } from './fonts';
import { textKindStyles } from './typeScale';

export const OPERATOR_COLORS = ['#29bfff', '#00d5c3', '#e4df00', '#ff681c'] as const;

// Text in the primary red (links, text and outlined buttons): the red itself
// is too dark to be read on the page's dark surfaces (3:1); this tint of it
// reads at 5:1 on the panels and the dialogs.
const PRIMARY_TEXT = '#ff7070';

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
        ...textKindStyles(),
      },
    },
    // Dialogs, menus and popovers in the paper colour itself: dark mode's
    // lightening of raised surfaces took every text on them below 4.5:1.
    MuiPaper: { styleOverrides: { root: { backgroundImage: 'none' } } },
    MuiLink: { styleOverrides: { root: { color: PRIMARY_TEXT, textDecorationColor: PRIMARY_TEXT } } },
    MuiButton: {
      styleOverrides: {
        root: {
          variants: [
            { props: { variant: 'text', color: 'primary' }, style: { color: PRIMARY_TEXT } },
            { props: { variant: 'outlined', color: 'primary' }, style: { color: PRIMARY_TEXT } },
          ],
        },
      },
    },
  },
});
