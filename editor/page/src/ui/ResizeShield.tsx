// While the editor is being resized the panels move and scale under a
// pointer that stays put: a layer over the whole page keeps every control
// from taking that for the player's hover, wheel or click.
import Box from '@mui/material/Box';
import { useViewport } from './hooks';

export function ResizeShield() {
  const resizing = useViewport((s) => s.isResizing);
  if (!resizing) return null;
  return <Box data-testid="resize-shield" aria-hidden sx={{ position: 'fixed', inset: 0, zIndex: 2000, cursor: 'nwse-resize' }} />;
}
