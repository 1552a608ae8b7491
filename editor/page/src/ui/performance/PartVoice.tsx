// A part's voice: the button that opens the library voice menu with the
// part's own items (use the Single voice, edit in Single, export), and the
// previous and next buttons that step through the folder of its source.
import { useState } from 'react';
import { useStore } from 'zustand';
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import { libraryStore } from '../../stores/libraryStore';
import { patchStore } from '../../stores/patchStore';
import { uiPrefsActions, uiPrefsStore } from '../../stores/uiPrefsStore';
import { performanceEdits } from '../../stores/performanceEdits';
import { showDialog } from '../../stores/dialogStore';
import { lfoText, partVoiceLabel, type PerformancePart } from '../../model/performance';
import { neighbours } from '../preset/presetModel';
import { PresetMenu } from '../preset/PresetMenu';
import { useVoiceChanged } from '../preset/PresetBar';
import { useText } from '../hooks';
import { textClass, textSizeVar } from '../typeScale';

const arrowSx = { fontSize: textSizeVar('icon'), color: 'text.primary', py: 0 };

interface Props {
  index: number; // 0..7
  part: PerformancePart;
  hardwareOpen: boolean;
}

function MenuItem({ text, onClick, testId }: { text: string; onClick: () => void; testId: string }) {
  return (
    <Box role="menuitem" data-testid={testId} onClick={onClick}
      sx={{ height: 32, display: 'flex', alignItems: 'center', px: 1.5, cursor: 'pointer', whiteSpace: 'nowrap', '&:hover': { bgcolor: 'action.hover' } }}>
      {text}
    </Box>
  );
}

export function PartVoice({ index, part, hardwareOpen }: Props) {
  const t = useText();
  const voices = useStore(libraryStore, (s) => s.voices);
  const single = useStore(patchStore, (s) => s.patch);
  const pinned = useStore(uiPrefsStore, (s) => s.presetMenuPinned);
  const singleChanged = useVoiceChanged();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const label = partVoiceLabel(part);
  const number = index + 1;
  const around = part.sourcePath !== '' ? neighbours(voices, part.sourcePath) : null;
  const load = (path: string) => performanceEdits.stampedAction({ operation: 'loadPartVoice', part: index, path });

  let tip = label + (part.edited ? ` (${t('perfVoiceEditedNote')})` : '');
  if (!hardwareOpen && !part.lfoOwn) tip += ` · LFO: ${lfoText(part.lfoSelect, false)}`;

  const close = () => setAnchor(null);
  const useSingle = () => {
    close();
    const request: Record<string, unknown> = { operation: 'capturePartVoice', part: index };
    if (single.path !== '') request.sourcePath = single.path;
    performanceEdits.stampedAction(request);
  };
  const editInSingle = async () => {
    close();
    const confirm = t('perfEditInSingleConfirm');
    const values = { voice: label, part: number, single: single.name };
    const answer = await showDialog({
      title: t('perfEditInSingleTitle'),
      content: t(singleChanged ? 'perfEditInSingleBodyDirty' : 'perfEditInSingleBody', values),
      primaryButton: { text: confirm, color: 'secondary' },
      secondaryButton: { text: t('dialogCancel') },
    });
    if (answer === confirm) performanceEdits.action({ operation: 'editPartVoiceInSingle', part: index });
  };
  const exportVoice = () => {
    close();
    performanceEdits.action({ operation: 'savePartVoice', part: index, defaultName: label !== '' ? label : `Inst ${number}` });
  };

  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: '2px', minWidth: 0 }}>
      <IconButton size="small" aria-label={`Previous voice, part ${number}`} data-testid={`part${number}-prev`} className={textClass('icon')}
        sx={arrowSx} disabled={around === null} onClick={() => around && load(around.prev.path)}>‹</IconButton>
      <Tooltip title={tip} disableInteractive>
        <Box component="button" type="button" data-testid={`part${number}-voice`} className={textClass('body')}
          onClick={(e) => {
            performanceEdits.action({ operation: 'refreshLibrary' });
            setAnchor(e.currentTarget);
          }}
          sx={{ flex: 1, minWidth: 0, height: '1.9em', px: 1, textAlign: 'left', fontFamily: 'inherit', color: 'text.primary',
            background: '#1b1b1b', border: '1px solid #3a3a3a', borderRadius: '3px', cursor: 'pointer', overflow: 'hidden',
            textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {label}{part.edited ? ' *' : ''}
        </Box>
      </Tooltip>
      <IconButton size="small" aria-label={`Next voice, part ${number}`} data-testid={`part${number}-next`} className={textClass('icon')}
        sx={arrowSx} disabled={around === null} onClick={() => around && load(around.next.path)}>›</IconButton>
      {anchor && (
        <PresetMenu anchor={anchor} list={voices} startFolder="" current={part.sourcePath} performance={false}
          pinned={pinned} onPin={() => uiPrefsActions.setPresetMenuPinned(!pinned)}
          onChoose={(path) => load(path)} onClose={close}
          extra={(
            <>
              <MenuItem testId="part-voice-use-single" onClick={useSingle}
                text={t('perfVoiceMenuUseSingle', { voice: single.name + (singleChanged ? ' *' : '') })} />
              <MenuItem testId="part-voice-edit-in-single" onClick={() => void editInSingle()} text={t('perfVoiceMenuEditInSingle')} />
              <MenuItem testId="part-voice-export" onClick={exportVoice} text={t('perfVoiceMenuExport')} />
            </>
          )} />
      )}
    </Box>
  );
}
