// The manual button: a menu with the online manual (opened in the browser;
// only when the build names its address) and the PDF in the page's language
// (opened by the plug-in, which answers only when it cannot).
import { useRef, useState } from 'react';
import Box from '@mui/material/Box';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useStore } from 'zustand';
import { hostBridge } from '../../bridge/hostBridge';
import { pageLinks } from '../../links';
import { uiPrefsStore } from '../../stores/uiPrefsStore';
import { useText } from '../hooks';
import { textClass } from '../typeScale';

const BOOK = 'M1.5 2.5C3 1.8 4.6 1.8 6 2.8 7.4 1.8 9 1.8 10.5 2.5V9.5C9 8.8 7.4 8.8 6 9.8 4.6 8.8 3 8.8 1.5 9.5Z M6 2.8V9.8';

export function ManualButton() {
  const t = useText();
  const lang = useStore(uiPrefsStore, (s) => s.lang);
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const onlineManual = pageLinks(document).onlineManual;
  const choose = (action: () => void) => {
    setOpen(false);
    action();
  };
  return (
    <>
      <Tooltip title={t('manualTooltip')} disableInteractive>
        <Box component="button" type="button" ref={button} className={textClass('button')} aria-label={t('manualTooltip')} data-testid="manual-button"
          onClick={() => setOpen(true)}
          sx={{ display: 'inline-flex', alignItems: 'center', gap: '2px', fontWeight: 700, fontFamily: 'inherit', px: '5px', borderRadius: '4px', cursor: 'pointer',
            background: '#2a2a2a', color: '#ccc', border: '1px solid #555' }}>
          <svg width={12} height={12} viewBox="0 0 12 12" aria-hidden="true">
            <path d={BOOK} fill="none" stroke="currentColor" strokeWidth={1} strokeLinejoin="round" />
          </svg>
          ?
        </Box>
      </Tooltip>
      <Menu anchorEl={button.current} open={open} onClose={() => setOpen(false)} data-testid="manual-menu">
        {onlineManual !== '' && (
          <MenuItem dense onClick={() => choose(() => hostBridge.openUrl(onlineManual))}>{t('manualOnline')}</MenuItem>
        )}
        <MenuItem dense onClick={() => choose(() => hostBridge.openManualPdf(lang))}>{t('manualPdf')}</MenuItem>
      </Menu>
    </>
  );
}
