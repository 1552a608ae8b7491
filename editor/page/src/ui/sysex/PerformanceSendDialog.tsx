// Sending the Performance to the TX81Z: where its voices and the
// Performance go, what is overwritten, and a preview of what the unit will
// get for each part.
import { useMemo, useState } from 'react';
import { useStore } from 'zustand';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import FormControlLabel from '@mui/material/FormControlLabel';
import NativeSelect from '@mui/material/NativeSelect';
import { hostBridge } from '../../bridge/hostBridge';
import { libraryStore } from '../../stores/libraryStore';
import { openWaitingDialog } from '../../stores/sysexResults';
import { readParts, panText, voiceNumberName } from '../../model/performance';
import { VOICE_SLOTS, planPerformanceSend, pmemSlotName, slotRange, type SentPart } from '../../model/performanceSend';
import { useText } from '../hooks';


export function PerformanceSendDialog({ onClose }: { onClose: () => void }) {
  const t = useText();
  const rawParts = useStore(libraryStore, (s) => s.performanceParts);
  const multiTimbral = useStore(libraryStore, (s) => s.performanceMultiTimbral);
  const [startSlot, setStartSlot] = useState(0);
  const [storePmem, setStorePmem] = useState(true);
  const [pmemSlot, setPmemSlot] = useState(0);
  const parts = useMemo(() => readParts(rawParts).map((p) => p.part), [rawParts]);
  const plan = planPerformanceSend(parts, multiTimbral, startSlot);
  const hasParts = plan.parts.length > 0;
  const canSend = hasParts && plan.fits;
  const fitsFrom = (s: number) => s + plan.slotsUsed <= VOICE_SLOTS;
  const slots = slotRange(startSlot, plan.slotsUsed);

  const send = () => {
    hostBridge.requestPresetAction({ operation: 'sendPerformanceToHardware', startSlot, storePmem, pmemSlot });
    onClose();
    openWaitingDialog(t('perfSendWaitingTitle'), t('perfSendWaitingBody'));
  };

  const notes = (p: SentPart): string[] => {
    const list: string[] = [];
    if (p.unitName !== p.displayName) list.push(t('perfSendNameOnUnit', { name: p.unitName }));
    if (p.lfoFromPart !== null) list.push(t('perfSendLfoOwnTo', { lfo: p.lfo, part: p.lfoFromPart }));
    if (p.lfoApproximated) list.push(t('perfSendLfoApprox'));
    if (p.muted) list.push(t('perfSendMuted'));
    if (p.panRounded) list.push(t('perfSendPanRounded', { pan: panText(p.pan), output: p.output }));
    if (p.channelReplaced) list.push(t('perfSendRcvOmni', { channel: 'OMNI' }));
    if (p.maxNotes !== p.maxNotesFrom) list.push(t('perfSendMaxNotesReduced', { from: p.maxNotesFrom, to: p.maxNotes }));
    return list;
  };

  const heading = { fontWeight: 700, fontSize: 13, mt: 1.5, mb: 0.5 };
  return (
    <Dialog open onClose={onClose} maxWidth="md" slotProps={{ paper: { 'data-testid': 'perf-send-dialog' } as object }}>
      <DialogTitle>{t('perfSendTitle')}</DialogTitle>
      <DialogContent sx={{ fontSize: 13 }}>
        <Box>{t('perfSendIntro')}</Box>
        <Box sx={heading}>{t('perfSendDestination')}</Box>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 2, flexWrap: 'wrap' }}>
          <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
            {t('perfSendStartSlot')}
            <NativeSelect value={String(startSlot)} inputProps={{ 'aria-label': t('perfSendStartSlot'), 'data-testid': 'perf-send-start' } as object}
              onChange={(e) => setStartSlot(Number(e.target.value))}>
              {Array.from({ length: VOICE_SLOTS }, (_, s) => (
                <option key={s} value={String(s)} disabled={!fitsFrom(s)}>{voiceNumberName(s)}</option>
              ))}
            </NativeSelect>
          </Box>
          <FormControlLabel label={t('perfSendStorePmem')}
            control={<Checkbox size="small" checked={storePmem} onChange={(e) => setStorePmem(e.target.checked)} slotProps={{ input: { 'data-testid': 'perf-send-store' } as object }} />} />
          <NativeSelect value={String(pmemSlot)} disabled={!storePmem}
            inputProps={{ 'aria-label': 'Performance memory slot', 'data-testid': 'perf-send-pmem' } as object}
            onChange={(e) => setPmemSlot(Number(e.target.value))}>
            {Array.from({ length: 24 }, (_, s) => <option key={s} value={String(s)}>{pmemSlotName(s)}</option>)}
          </NativeSelect>
        </Box>
        {canSend && (
          <Box data-testid="perf-send-overwrite" sx={{ mt: 1.5, p: 1, border: '1px solid', borderColor: 'error.main', borderRadius: 1 }}>
            <Box sx={{ fontWeight: 700 }}>{t('perfSendOverwriteTitle')}</Box>
            <Box>{t('perfSendOverwriteSlots', { slots, count: plan.slotsUsed })}</Box>
            <Box>{t('perfSendOverwriteBody')}</Box>
            {storePmem && <Box>{t('perfSendOverwritePmem', { slot: pmemSlotName(pmemSlot) })}</Box>}
          </Box>
        )}
        <Box sx={heading}>{t('perfSendPreviewTitle')}</Box>
        <Box data-testid="perf-send-preview">
          {!hasParts && <Box>{t('perfSendNoParts')}</Box>}
          {hasParts && !plan.fits && <Box sx={{ color: 'error.main' }}>{t('perfSendNoFit', { slot: `${voiceNumberName(startSlot)}`, count: plan.slotsUsed })}</Box>}
          {hasParts && plan.fits && plan.parts.map((p) => (
            <Box key={p.number} data-testid={`perf-send-part-${p.number}`} sx={{ mb: 0.5 }}>
              <Box>
                INST{p.number} → <b>{voiceNumberName(p.slot)}</b> {p.displayName}{p.edited ? ' *' : ''}
                {p.sameAs !== null ? ` (${t('perfSendSameAs', { part: p.sameAs })})` : ''}
              </Box>
              {notes(p).length > 0 && <Box sx={{ pl: 2, color: 'text.secondary', fontSize: 12 }}>{notes(p).join(' · ')}</Box>}
            </Box>
          ))}
          {hasParts && plan.fits && (
            <Box sx={{ mt: 1 }}>
              {t(storePmem ? 'perfSendEditBuffer' : 'perfSendEditBufferStoreHint')}
              {storePmem && <Box>{t('perfSendPmemLine', { slot: pmemSlotName(pmemSlot) })}</Box>}
            </Box>
          )}
        </Box>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>{t('dialogCancel')}</Button>
        <Button variant="contained" color="error" disabled={!canSend} data-testid="perf-send-confirm" onClick={send}>
          {t('perfSendOverwriteAction')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
