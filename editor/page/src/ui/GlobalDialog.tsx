import { useState, type KeyboardEvent } from 'react';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useStore } from 'zustand';
import { dialogInputError, dialogStore, handleClose, type DialogButton, type DialogOptions } from '../stores/dialogStore';

export function GlobalDialog() {
  const { isOpen, options } = useStore(dialogStore);
  if (!options) return null;
  return (
    <Dialog open={isOpen} onClose={() => handleClose(null)} maxWidth="sm" data-testid="global-dialog">
      {/* A replacing dialog starts with its own field text and no error. */}
      <DialogBody key={dialogKey(options)} options={options} />
    </Dialog>
  );
}

const keys = new WeakMap<DialogOptions, number>();
let nextKey = 0;
function dialogKey(options: DialogOptions): number {
  if (!keys.has(options)) keys.set(options, ++nextKey);
  return keys.get(options)!;
}

function DialogBody({ options }: { options: DialogOptions }) {
  const input = options.input;
  const [value, setValue] = useState(input?.defaultValue ?? '');
  const [error, setError] = useState<string | null>(null);
  const extra: DialogButton[] = [options.tertiaryButton, options.secondaryButton].filter((b): b is DialogButton => !!b);
  const primary = options.primaryButton ?? (extra.length === 0 ? { text: 'OK' } : undefined);

  const confirm = () => {
    if (input) {
      const problem = dialogInputError(input, value);
      if (problem !== null) {
        setError(problem);
        return;
      }
      handleClose(value);
      return;
    }
    handleClose(primary?.text ?? 'OK');
  };
  // Enter in the field, or anywhere when there is none, confirms; a focused
  // button keeps Enter for itself.
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    if ((e.target as HTMLElement).tagName === 'BUTTON') return;
    e.preventDefault();
    confirm();
  };

  return (
    <div onKeyDown={onKeyDown}>
      <DialogTitle>{options.title}</DialogTitle>
      {(options.content !== undefined || input) && (
        <DialogContent>
          {typeof options.content === 'string'
            ? <Typography sx={{ whiteSpace: 'pre-line' }}>{options.content}</Typography>
            : options.content}
          {input && (
            <TextField
              autoFocus fullWidth margin="dense" variant="outlined" size="small"
              value={value}
              label={input.label}
              placeholder={input.placeholder}
              type={input.type ?? 'text'}
              error={error !== null}
              helperText={error ?? input.helperText}
              onChange={(e) => {
                setValue(e.target.value);
                setError(null);
              }}
              slotProps={{ htmlInput: { 'data-testid': 'global-dialog-input' } }}
            />
          )}
        </DialogContent>
      )}
      <DialogActions>
        {extra.map((b) => (
          <Button key={b.text} color={b.color ?? 'inherit'} variant={b.variant ?? 'text'} onClick={() => handleClose(b.text)}>
            {b.text}
          </Button>
        ))}
        {primary && (
          <Button autoFocus={!input} color={primary.color ?? 'primary'} variant={primary.variant ?? 'contained'} onClick={confirm}>
            {primary.text}
          </Button>
        )}
      </DialogActions>
    </div>
  );
}
