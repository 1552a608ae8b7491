import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { useStore } from 'zustand';
import { dialogStore, handleClose, type DialogButton } from '../stores/dialogStore';

export function GlobalDialog() {
  const { isOpen, options } = useStore(dialogStore);
  if (!options) return null;
  const extra: DialogButton[] = [options.tertiaryButton, options.secondaryButton].filter((b): b is DialogButton => !!b);
  const primary = options.primaryButton ?? (extra.length === 0 ? { text: 'OK' } : undefined);
  return (
    <Dialog open={isOpen} onClose={() => handleClose(null)} maxWidth="sm">
      <DialogTitle>{options.title}</DialogTitle>
      {options.content !== undefined && (
        <DialogContent>
          <Typography sx={{ whiteSpace: 'pre-line' }}>{options.content}</Typography>
        </DialogContent>
      )}
      <DialogActions>
        {extra.map((b) => (
          <Button key={b.text} color={b.color ?? 'inherit'} variant={b.variant ?? 'text'} onClick={() => handleClose(b.text)}>
            {b.text}
          </Button>
        ))}
        {primary && (
          <Button
            autoFocus
            color={primary.color ?? 'primary'}
            variant={primary.variant ?? 'contained'}
            onClick={() => handleClose(primary.text)}
          >
            {primary.text}
          </Button>
        )}
      </DialogActions>
    </Dialog>
  );
}
