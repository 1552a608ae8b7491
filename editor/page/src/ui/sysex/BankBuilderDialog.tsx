// The bank builder: 32 voice slots, each Init or a voice of the library,
// written by the plug-in as one TX81Z bank file.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import { hostBridge } from '../../bridge/hostBridge';
import { libraryStore, type LibraryEntry } from '../../stores/libraryStore';
import { bankBuilderActions, bankBuilderStore } from '../../stores/sysexResults';
import { uiPrefsActions, uiPrefsStore } from '../../stores/uiPrefsStore';
import { PresetMenu } from '../preset/PresetMenu';
import { useText } from '../hooks';
import { voiceNumberName } from '../../model/performance';

const SLOTS = 32;
const allInit = (): Array<LibraryEntry | null> => Array.from({ length: SLOTS }, () => null);

export function BankBuilderDialog() {
  const t = useText();
  const { open, building } = useStore(bankBuilderStore);
  const voices = useStore(libraryStore, (s) => s.voices);
  const pinned = useStore(uiPrefsStore, (s) => s.presetMenuPinned);
  const [slots, setSlots] = useState(allInit);
  const [menu, setMenu] = useState<{ slot: number; anchor: HTMLElement } | null>(null);

  // Every opening starts from Init in all slots.
  useEffect(() => {
    if (open) setSlots(allInit());
  }, [open]);

  const set = (slot: number, entry: LibraryEntry | null) => setSlots((s) => s.map((e, i) => (i === slot ? entry : e)));
  const create = () => {
    bankBuilderActions.setBuilding(true);
    hostBridge.requestPresetAction({ operation: 'exportVoiceBankFile', slots: slots.map((e) => e?.path ?? null), name: 'TX81Z Bank' });
  };

  const row = (slot: number) => {
    const entry = slots[slot];
    return (
      <Box key={slot} sx={{ display: 'grid', gridTemplateColumns: '40px 1fr 32px', alignItems: 'center', gap: 1, height: 28 }}>
        <Box sx={{ font: '12px "Red Hat Mono", monospace' }}>{voiceNumberName(slot)}</Box>
        <Box component="button" type="button" aria-label={`Bank slot ${voiceNumberName(slot)} voice`} data-testid={`bank-slot-${slot}`}
          onClick={(e) => setMenu({ slot, anchor: e.currentTarget })}
          sx={{ height: 24, textAlign: 'left', px: 1, font: 'inherit', fontSize: 13, color: entry ? 'text.primary' : 'text.secondary',
            background: '#1b1b1b', border: '1px solid #3a3a3a', borderRadius: '3px', cursor: 'pointer', overflow: 'hidden',
            textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {entry ? entry.name : t('bankBuilderInit')}
        </Box>
        <Tooltip title={t('bankBuilderResetToInit')} disableInteractive>
          <span>
            <IconButton size="small" disabled={entry === null} data-testid={`bank-slot-reset-${slot}`} onClick={() => set(slot, null)}>↺</IconButton>
          </span>
        </Tooltip>
      </Box>
    );
  };
  const column = (from: number) => (
    <Box>
      <Box sx={{ display: 'grid', gridTemplateColumns: '40px 1fr 32px', gap: 1, fontSize: 12, color: 'text.secondary', mb: 0.5 }}>
        <Box>{t('bankBuilderColSlot')}</Box>
        <Box>{t('bankBuilderColVoice')}</Box>
      </Box>
      {Array.from({ length: 16 }, (_, i) => row(from + i))}
    </Box>
  );

  return (
    <Dialog open={open} onClose={() => !building && bankBuilderActions.closeBuilder()} maxWidth="md"
      slotProps={{ paper: { 'data-testid': 'bank-builder' } as object }}>
      <DialogTitle>{t('bankBuilderTitle')}</DialogTitle>
      <DialogContent>
        <Box sx={{ fontSize: 13, mb: 1 }}>{t('bankBuilderDesc')}</Box>
        <Box sx={{ display: 'grid', gridTemplateColumns: '260px 260px', columnGap: 3 }}>
          {column(0)}
          {column(16)}
        </Box>
      </DialogContent>
      <DialogActions>
        {building && <CircularProgress size={18} data-testid="bank-building" />}
        <Button disabled={building} onClick={() => bankBuilderActions.closeBuilder()}>{t('dialogCancel')}</Button>
        <Button variant="contained" disabled={building} data-testid="bank-create" onClick={create}>{t('bankBuilderCreate')}</Button>
      </DialogActions>
      {menu && (
        <PresetMenu anchor={menu.anchor} list={voices} startFolder=""
          current={slots[menu.slot]?.path ?? ''} performance={false} pinned={pinned}
          onPin={() => uiPrefsActions.setPresetMenuPinned(!pinned)} onClose={() => setMenu(null)}
          onChoose={(path) => {
            const entry = voices.find((v) => v.path === path) ?? null;
            set(menu.slot, entry && entry.isBuiltin !== true ? entry : null);
          }} />
      )}
    </Dialog>
  );
}
