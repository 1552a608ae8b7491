// The Performance mixer: the header with the note count against the
// polyphony, one row per part, and the optional panel of the TX81Z's
// Performance-common settings with its table editors. It shows the
// plug-in's Performance state and holds no Performance of its own.
import { useMemo, useState } from 'react';
import { useStore } from 'zustand';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Tooltip from '@mui/material/Tooltip';
import { libraryStore } from '../../stores/libraryStore';
import { uiPrefsActions, uiPrefsStore } from '../../stores/uiPrefsStore';
import { readCommon, readParts, totalNotes } from '../../model/performance';
import { HelpLabel } from '../help/HelpLabel';
import { HARDWARE_COLUMNS, PART_COLUMNS, PartRow } from './PartRow';
import { HardwarePanel } from './HardwarePanel';
import { ChordEditor, ProgramEditor, TuningEditor, type TableEditorKind } from './TableEditors';
import { useText } from '../hooks';
import { textClass, textSizeVar } from '../typeScale';

const headSx = { color: 'text.secondary', whiteSpace: 'nowrap' };

export function PerformancePanel() {
  const t = useText();
  const rawParts = useStore(libraryStore, (s) => s.performanceParts);
  const rawCommon = useStore(libraryStore, (s) => s.performanceCommon);
  const polyphony = useStore(libraryStore, (s) => s.polyphony);
  const overCapacityFlag = useStore(libraryStore, (s) => s.performanceOverCapacity);
  const solo = useStore(libraryStore, (s) => s.performanceSolo);
  const multiTimbral = useStore(libraryStore, (s) => s.performanceMultiTimbral);
  const basicChannel = useStore(libraryStore, (s) => s.hardwareBasicChannel);
  const hardwareOpen = useStore(uiPrefsStore, (s) => s.performanceHardwareOpen);
  const [editor, setEditor] = useState<TableEditorKind | null>(null);

  const parts = useMemo(() => readParts(rawParts), [rawParts]);
  const common = useMemo(() => readCommon(rawCommon), [rawCommon]);
  const total = totalNotes(parts.map((p) => p.part));
  const overCapacity = overCapacityFlag || total > polyphony;

  const head = (text: string, help: string) => <HelpLabel help={{ key: help }} className={textClass('caption')} sx={headSx}>{text}</HelpLabel>;
  const voices = (
    <Box data-testid="perf-voice-count" className={textClass('caption')} sx={{ ...headSx, color: overCapacity ? 'error.main' : 'text.secondary' }}>
      Voices {total} / {polyphony}
    </Box>
  );

  // The panel fills the main area: the part rows share the height that the
  // header, the hardware button and panel leave.
  return (
    <Box data-testid="performance-panel" sx={{ background: '#2b2f31', borderRadius: '8px', border: '1px solid #3a4246', p: '6px 8px',
      flex: '1 1 auto', display: 'flex', flexDirection: 'column', boxSizing: 'border-box' }}>
      <Box role="row" sx={{ display: 'grid', gridTemplateColumns: PART_COLUMNS + (hardwareOpen ? ` ${HARDWARE_COLUMNS}` : ''),
        columnGap: '8px', alignItems: 'end', px: 1, pb: '4px', borderBottom: '1px solid #444' }}>
        <Box />
        <Box />
        {head('Voice', 'perfVoice')}
        {overCapacity
          ? <Tooltip disableInteractive title={t('perfVoicesOverCapacity', { polyphony })}>{voices}</Tooltip>
          : <HelpLabel help={{ key: 'perfVoices' }}>{voices}</HelpLabel>}
        {head('Key Lo', 'perfKeyLow')}
        {head('Key Hi', 'perfKeyHigh')}
        {head('Detune', 'perfDetune')}
        {head('Shift', 'perfShift')}
        {head('Pan', 'perfPan')}
        {head('Volume', 'perfVolume')}
        {hardwareOpen && (
          <>
            {head('LFO', 'perfLfo')}
            {head('Rcv Ch', 'perfRcvCh')}
            {head('µ Tune', 'perfMicroTune')}
          </>
        )}
      </Box>
      <Box sx={{ flex: '1 1 auto', display: 'flex', flexDirection: 'column' }}>
        {parts.map(({ number, part }) => (
          <PartRow key={number} index={number - 1} part={part} total={total} polyphony={polyphony} overCapacity={overCapacity}
            solo={solo} multiTimbral={multiTimbral} basicChannel={basicChannel} hardwareOpen={hardwareOpen} />
        ))}
      </Box>
      <Box sx={{ mt: 1 }}>
        <Button size="small" variant={hardwareOpen ? 'contained' : 'outlined'} color="secondary" data-testid="perf-hardware-toggle"
          className={textClass('button')} sx={{ fontSize: textSizeVar('button') }}
          aria-pressed={hardwareOpen} onClick={() => uiPrefsActions.setPerformanceHardwareOpen(!hardwareOpen)}>
          Hardware parameters
        </Button>
      </Box>
      {hardwareOpen && (
        <HardwarePanel common={common} parts={parts.map((p) => p.part)} multiTimbral={multiTimbral} onOpenEditor={setEditor} />
      )}
      {(editor === 'octave' || editor === 'full') && <TuningEditor kind={editor} common={common} onClose={() => setEditor(null)} />}
      {editor === 'chord' && <ChordEditor common={common} onClose={() => setEditor(null)} />}
      {editor === 'program' && <ProgramEditor common={common} onClose={() => setEditor(null)} />}
    </Box>
  );
}
