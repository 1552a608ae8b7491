// A titled module of the voice column; the copy and paste icons show while
// the pointer rests on the title strip.
import { useRef, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { useText } from '../hooks';
import { textClass } from '../typeScale';
import { CopyPaste } from './CopyPaste';
import { copyModule, pasteModule } from './moduleActions';
import { moduleParams, type ModuleKind } from '../../model/moduleClipboard';

export const MODULE_CLIP_HOLD_MS = 900;
const HOVER_DELAY_MS = 350;

// The module takes the room its row or column gives it; its content (a row
// of controls) fills what the title leaves.
export function Module({ title, kind, children, testId }: { title: ReactNode; kind?: ModuleKind; children: ReactNode; testId?: string }) {
  const t = useText();
  const [hover, setHover] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const params = kind ? moduleParams(kind) : [];
  return (
    <Box data-testid={testId} sx={{ background: '#2b2f31', borderRadius: '8px', p: '4px 6px', border: '1px solid #3a4246', minWidth: 0,
      display: 'flex', flexDirection: 'column', flex: '1 1 auto' }}>
      <Box
        onPointerEnter={() => { timer.current = setTimeout(() => setHover(true), HOVER_DELAY_MS); }}
        onPointerLeave={() => { clearTimeout(timer.current); setHover(false); }}
        sx={{ display: 'flex', alignItems: 'center', gap: 1, mb: '2px' }}
      >
        <Box className={textClass('title')} sx={{ fontWeight: 700, letterSpacing: '0.08em', color: '#d8d8d8', whiteSpace: 'nowrap' }}>{title}</Box>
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
      <Box sx={{ flex: '1 1 auto', display: 'flex', flexDirection: 'column', minHeight: 0 }}>{children}</Box>
    </Box>
  );
}
