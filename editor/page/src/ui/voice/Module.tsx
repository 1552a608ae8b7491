// A titled module of the voice column; the copy and paste icons show while
// the pointer rests on the title strip.
import { useRef, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { useText } from '../hooks';
import { CopyPaste } from './CopyPaste';
import { copyModule, pasteModule } from './moduleActions';
import { moduleParams, type ModuleKind } from '../../model/moduleClipboard';

export const MODULE_CLIP_HOLD_MS = 900;
const HOVER_DELAY_MS = 350;

export function Module({ title, kind, children, testId }: { title: ReactNode; kind?: ModuleKind; children: ReactNode; testId?: string }) {
  const t = useText();
  const [hover, setHover] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const params = kind ? moduleParams(kind) : [];
  return (
    <Box data-testid={testId} sx={{ background: '#2b2f31', borderRadius: '8px', p: '6px 8px', border: '1px solid #3a4246', minWidth: 0 }}>
      <Box
        onPointerEnter={() => { timer.current = setTimeout(() => setHover(true), HOVER_DELAY_MS); }}
        onPointerLeave={() => { clearTimeout(timer.current); setHover(false); }}
        sx={{ display: 'flex', alignItems: 'center', gap: 1, mb: '4px', minHeight: 16 }}
      >
        <Box sx={{ fontWeight: 700, fontSize: 11, letterSpacing: '0.08em', color: '#d0d0d0' }}>{title}</Box>
        <Box sx={{ flex: 1 }} />
        {kind && (
          <CopyPaste
            testId={`module-clip-${kind}`}
            visible={hover}
            copyTitle={t('moduleParamsCopy')}
            pasteTitle={t('moduleParamsPaste')}
            holdMs={MODULE_CLIP_HOLD_MS}
            makeText={() => copyModule(kind, params)}
            apply={(text) => pasteModule(text, kind, params)}
          />
        )}
      </Box>
      {children}
    </Box>
  );
}
