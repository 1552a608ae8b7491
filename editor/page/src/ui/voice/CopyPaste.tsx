// A copy and a paste icon with their transient states ("copied", "pasted",
// "rejected"), for modules, envelopes and frequencies.
import { useEffect, useRef, useState } from 'react';
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { copyText, pasteText } from '../clipboard';

export type ClipState = 'idle' | 'copied' | 'pasted' | 'rejected';

export interface CopyPasteProps {
  copyTitle: string;
  pasteTitle: string;
  makeText: () => string;
  // Applies pasted text; false when the text is refused.
  apply: (text: string) => boolean;
  holdMs: number;
  testId: string;
  visible?: boolean;
  direction?: 'row' | 'column';
}

export function CopyPaste({ copyTitle, pasteTitle, makeText, apply, holdMs, testId, visible = true, direction = 'row' }: CopyPasteProps) {
  const [state, setState] = useState<ClipState>('idle');
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = (next: ClipState) => {
    setState(next);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setState('idle'), holdMs);
  };
  const icon = (d: string, color: string) => (
    <svg width={12} height={12} viewBox="0 0 12 12"><path d={d} fill="none" stroke={color} strokeWidth={1.3} /></svg>
  );
  const base = { border: 0, background: 'transparent', p: '1px', cursor: 'pointer', lineHeight: 0 };
  return (
    <Box data-testid={testId} data-state={state} sx={{ display: 'flex', flexDirection: direction, gap: '2px', visibility: visible || state !== 'idle' ? 'visible' : 'hidden' }}>
      <Tooltip title={copyTitle} disableInteractive>
        <Box component="button" type="button" aria-label={copyTitle} sx={base}
          onClick={async () => { if (await copyText(makeText())) show('copied'); }}>
          {icon('M3.5 3.5h6v7h-6z M2 8.5V1.5h5.5', state === 'copied' ? '#69f0ae' : '#bdbdbd')}
        </Box>
      </Tooltip>
      <Tooltip title={pasteTitle} disableInteractive>
        <Box component="button" type="button" aria-label={pasteTitle} sx={base}
          onClick={async () => {
            const text = await pasteText();
            if (text === null) return;
            show(apply(text) ? 'pasted' : 'rejected');
          }}>
          {icon('M2.5 2.5h7v9h-7z M4.5 1h3v2.5h-3z', state === 'rejected' ? '#ff5252' : state === 'pasted' ? '#69f0ae' : '#bdbdbd')}
        </Box>
      </Tooltip>
    </Box>
  );
}
