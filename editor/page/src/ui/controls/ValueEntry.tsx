// The numeric value entry: a small popover under a control (above or
// beside it when there is no room below) with a text field, a SET button
// and the range. Enter or SET commits; Escape or a click outside closes it
// unchanged; a text that is refused turns the field's border red and is
// selected again.
import { useEffect, useMemo, useRef, useState } from 'react';
import Popover from '@mui/material/Popover';
import Box from '@mui/material/Box';
import { MONO_FONT } from '../fonts';
import { useOpenedOnce } from '../hooks';
import { ENTRY_MARGIN_PX, ENTRY_SIZE_ESTIMATE, entryOrigins, entrySide } from './entryPlacement';

let measuredSize = ENTRY_SIZE_ESTIMATE;

export interface ValueEntryProps {
  anchor: Element | null;
  open: boolean;
  initial: string;
  hint: string;
  onCommit: (text: string) => boolean;
  onClose: () => void;
}

export function ValueEntry(props: ValueEntryProps) {
  return useOpenedOnce(props.open) ? <ValueEntryPopover {...props} /> : null;
}

function ValueEntryPopover({ anchor, open, initial, hint, onCommit, onClose }: ValueEntryProps) {
  const [text, setText] = useState(initial);
  const [invalid, setInvalid] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const paper = useRef<HTMLDivElement>(null);
  const side = useMemo(() => {
    if (!open || !anchor) return 'bottom';
    return entrySide(anchor.getBoundingClientRect(), measuredSize, { width: window.innerWidth, height: window.innerHeight });
  }, [open, anchor]);
  const origins = entryOrigins(side);

  useEffect(() => {
    if (!open) return;
    setText(initial);
    setInvalid(false);
  }, [open, initial]);

  const commit = () => {
    if (onCommit(text)) {
      onClose();
      return;
    }
    setInvalid(true);
    input.current?.select();
  };

  return (
    <Popover
      open={open && !!anchor}
      anchorEl={anchor}
      onClose={onClose}
      anchorOrigin={origins.anchorOrigin}
      transformOrigin={origins.transformOrigin}
      marginThreshold={ENTRY_MARGIN_PX}
      slotProps={{
        paper: { ref: paper, sx: { ...origins.margin, p: 1 }, 'data-testid': 'value-entry', 'data-side': side } as object,
        transition: {
          onEntered: () => {
            input.current?.select();
            const rect = paper.current?.getBoundingClientRect();
            if (rect && rect.width > 0) measuredSize = { width: rect.width, height: rect.height };
          },
        },
      }}
    >
      <Box sx={{ display: 'flex', gap: 0.5, alignItems: 'center' }}>
        <input
          ref={input}
          className="block-host-shortcuts"
          value={text}
          placeholder={hint}
          autoFocus
          onChange={(e) => {
            setText(e.target.value);
            setInvalid(false);
          }}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === 'Enter') {
              e.preventDefault();
              commit();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              onClose();
            }
          }}
          style={{
            width: 84, font: `12px ${MONO_FONT}`, color: '#e0e0e0', background: '#1b1b1b', borderRadius: 4, padding: '3px 5px',
            border: `1px solid ${invalid ? '#e53935' : '#555'}`, outline: 'none',
          }}
        />
        <button
          type="button"
          onClick={commit}
          style={{
            fontWeight: 600, fontSize: 11, fontFamily: 'inherit', color: '#fff', background: '#d82332', border: 0, borderRadius: 4, padding: '4px 8px', cursor: 'pointer',
          }}
        >
          SET
        </button>
      </Box>
      <Box sx={{ mt: 0.5, font: `10px ${MONO_FONT}`, color: 'text.secondary' }}>{hint}</Box>
    </Popover>
  );
}
