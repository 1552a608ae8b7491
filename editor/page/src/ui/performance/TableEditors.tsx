// The four table editors of the Performance: the octave and full-keyboard
// tuning tables, the chord table and the program change table. Every entry
// is sent as its own edit of the Performance's common block.
import { useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogTitle from '@mui/material/DialogTitle';
import DialogContent from '@mui/material/DialogContent';
import DialogActions from '@mui/material/DialogActions';
import NativeSelect from '@mui/material/NativeSelect';
import Tooltip from '@mui/material/Tooltip';
import { libraryStore } from '../../stores/libraryStore';
import { commonKey, pendingEditStore, performanceEdits, shownValue } from '../../stores/performanceEdits';
import {
  CHORD_UNUSED, MICRO_TUNE_TABLES, NOTE_NAMES, chordIndex, chordNoteText, noteName, programDestinationName, tableUsesKey,
  tuningEntry, type PerformanceCommon,
} from '../../model/performance';
import { NumberBox } from './NumberBox';
import { useText } from '../hooks';
import type { TextKey } from '../../i18n/texts';

export type TableEditorKind = 'octave' | 'full' | 'chord' | 'program';

const EXTENSIONS: Record<TableEditorKind, string> = { octave: '.twocttune', full: '.twfulltune', chord: '.twchord', program: '.twpctable' };
const TITLES: Record<TableEditorKind, TextKey> = {
  octave: 'perfTableOctaveTitle', full: 'perfTableFullTitle', chord: 'perfTableChordTitle', program: 'perfTableProgramTitle',
};

const note = { fontSize: 12, color: 'text.secondary', mb: 0.5 };

function Frame({ kind, onClose, buttons, notes, children }: { kind: TableEditorKind; onClose: () => void; buttons: ReactNode; notes: ReactNode; children: ReactNode }) {
  const t = useText();
  return (
    <Dialog open onClose={onClose} maxWidth={false} slotProps={{ paper: { 'data-testid': `table-editor-${kind}` } as object }}>
      <DialogTitle sx={{ pb: 1 }}>{t(TITLES[kind])}</DialogTitle>
      <DialogContent>
        <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 1, mb: 1, alignItems: 'center' }}>{buttons}</Box>
        <Box sx={note}>{t('perfTableEmbeddedNote')}</Box>
        {notes}
        {children}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>{t('dialogClose')}</Button>
      </DialogActions>
    </Dialog>
  );
}

function FileButtons({ kind, hasData }: { kind: TableEditorKind; hasData: boolean }) {
  const t = useText();
  const tip = t('perfTableFileNote', { extension: EXTENSIONS[kind] });
  return (
    <>
      <Tooltip disableInteractive title={tip}>
        <Button size="small" variant="outlined" data-testid="table-load-file"
          onClick={() => performanceEdits.action({ operation: 'loadTableFile', table: kind })}>{t('perfTableLoadFile')}</Button>
      </Tooltip>
      <Tooltip disableInteractive title={tip}>
        <span>
          <Button size="small" variant="outlined" data-testid="table-save-file" disabled={!hasData}
            onClick={() => performanceEdits.action({ operation: 'saveTableFile', table: kind })}>{t('perfTableSaveFile')}</Button>
        </span>
      </Tooltip>
    </>
  );
}

function HardwareButtons({ table, kind, hasData }: { table: TableEditorKind; kind: string; hasData: boolean }) {
  const t = useText();
  return (
    <>
      <Button size="small" variant="outlined" data-testid="table-receive"
        onClick={() => performanceEdits.action({ operation: 'requestHardwareDump', kind })}>{t('perfTableReceive')}</Button>
      <Tooltip disableInteractive title={t('perfTableSendNote')}>
        <span>
          <Button size="small" variant="outlined" data-testid="table-send" disabled={!hasData}
            onClick={() => performanceEdits.action({ operation: 'dumpTableToHardware', table })}>{t('perfTableSend')}</Button>
        </span>
      </Tooltip>
    </>
  );
}

function NoPortNote() {
  const t = useText();
  const port = useStore(libraryStore, (s) => s.hardwareOutPort);
  return port === '' ? <Box sx={note} data-testid="table-no-port">{t('perfTableNoPortNote')}</Box> : null;
}

// Columns of 32 entries, filled top to bottom.
function Columns({ count, perColumn, render }: { count: number; perColumn: number; render: (i: number) => ReactNode }) {
  return (
    <Box sx={{ display: 'grid', gridAutoFlow: 'column', gridTemplateRows: `repeat(${Math.min(count, perColumn)}, auto)`, columnGap: 3, rowGap: '2px' }}>
      {Array.from({ length: count }, (_, i) => render(i))}
    </Box>
  );
}

const mono = { font: '12px "Red Hat Mono", monospace' };

export function TuningEditor({ kind, common, onClose }: { kind: 'octave' | 'full'; common: PerformanceCommon; onClose: () => void }) {
  const t = useText();
  const shown = useStore(pendingEditStore, (s) => s.shown);
  const [preset, setPreset] = useState(3);
  const [key, setKey] = useState(0);
  const field = kind === 'octave' ? 'microTuneOctave' : 'microTuneFull';
  const values = kind === 'octave' ? common.microTuneOctave : common.microTuneFull;
  const size = kind === 'octave' ? 12 : 128;
  const reference = (i: number) => (kind === 'octave' ? 60 + i : i);
  const send = (i: number, value: number, final: boolean) => performanceEdits.editCommon(field, value, final, i);

  const entry = (i: number) => {
    const value = shownValue(shown, commonKey(field, i), values![i]);
    const e = tuningEntry(value, reference(i));
    const resetNote = Math.min(108, Math.max(13, reference(i)));
    return (
      <Box key={i} data-testid={`tuning-entry-${i}`} sx={{ display: 'flex', gap: '6px', alignItems: 'center' }}>
        <Box sx={{ ...mono, width: 36 }}>{noteName(reference(i))}</Box>
        <NumberBox value={e.note} min={13} max={108} reset={resetNote} format={noteName} label={`Note of ${noteName(reference(i))}`}
          testId={`tuning-note-${i}`} onChange={(n, final) => send(i, n * 64 + e.fine, final)} />
        <NumberBox value={e.fine} min={0} max={63} reset={0} format={(f) => `+${String(f).padStart(2, '0')}`} width={3}
          label={`Fine of ${noteName(reference(i))}`} testId={`tuning-fine-${i}`} onChange={(f, final) => send(i, e.note * 64 + f, final)} />
        <Box sx={{ ...mono, width: 64, textAlign: 'right', color: 'text.secondary' }} data-testid={`tuning-cents-${i}`}>{e.centsText}</Box>
      </Box>
    );
  };

  return (
    <Frame kind={kind} onClose={onClose}
      buttons={(
        <>
          <Button size="small" variant="outlined" data-testid="table-init-equal"
            onClick={() => performanceEdits.action({ operation: 'initPerformanceTable', table: kind })}>{t('perfTableInitEqual')}</Button>
          <Box sx={{ fontSize: 12 }}>{t('perfHwTable')}</Box>
          <NativeSelect value={String(preset)} sx={{ fontSize: 12 }} inputProps={{ 'aria-label': t('perfHwTable'), 'data-testid': 'table-preset' } as object}
            onChange={(e) => setPreset(Number(e.target.value))}>
            {MICRO_TUNE_TABLES.map((name, i) => (i >= 2 ? <option key={name} value={String(i)}>{name}</option> : null))}
          </NativeSelect>
          {tableUsesKey(preset) && (
            <>
              <Box sx={{ fontSize: 12 }}>{t('perfHwKey')}</Box>
              <NativeSelect value={String(key)} sx={{ fontSize: 12 }} inputProps={{ 'aria-label': t('perfHwKey'), 'data-testid': 'table-preset-key' } as object}
                onChange={(e) => setKey(Number(e.target.value))}>
                {NOTE_NAMES.map((name, i) => <option key={name} value={String(i)}>{name}</option>)}
              </NativeSelect>
            </>
          )}
          <Button size="small" variant="outlined" data-testid="table-copy-preset"
            onClick={() => performanceEdits.action({ operation: 'initPerformanceTable', table: kind, preset, key: tableUsesKey(preset) ? key : 0 })}>
            {t('perfTableCopyPreset')}
          </Button>
          <HardwareButtons table={kind} kind={field} hasData={values !== null} />
          <FileButtons kind={kind} hasData={values !== null} />
        </>
      )}
      notes={(
        <>
          <NoPortNote />
          <Box sx={note}>{t('perfTableTuningColumns')}</Box>
        </>
      )}>
      {values === null ? (
        <Box data-testid="tuning-empty" sx={{ p: 2 }}>
          <Box sx={{ fontWeight: 700 }}>{t('perfTableTuningEmptyTitle')}</Box>
          <Box sx={{ fontSize: 13 }}>{t('perfTableTuningEmptyBody')}</Box>
        </Box>
      ) : (
        <Columns count={size} perColumn={32} render={entry} />
      )}
    </Frame>
  );
}

export function ChordEditor({ common, onClose }: { common: PerformanceCommon; onClose: () => void }) {
  const t = useText();
  const shown = useStore(pendingEditStore, (s) => s.shown);
  const value = (index: number) => shownValue(shown, commonKey('effectData', index), common.effectData[index]);
  const clear = () => {
    for (let k = 0; k < 12; ++k) {
      for (let n = 0; n < 4; ++n) {
        const index = chordIndex(k, n);
        if (value(index) !== CHORD_UNUSED) performanceEdits.editCommon('effectData', CHORD_UNUSED, true, index);
      }
    }
  };
  const head = { fontSize: 12, color: 'text.secondary', textAlign: 'center' };
  return (
    <Frame kind="chord" onClose={onClose}
      buttons={(
        <>
          <Button size="small" variant="outlined" data-testid="chord-clear" onClick={clear}>{t('perfTableChordClear')}</Button>
          <FileButtons kind="chord" hasData />
        </>
      )}
      notes={<Box sx={note}>{t('perfTableChordNote')}</Box>}>
      <Box sx={{ display: 'grid', gridTemplateColumns: '36px repeat(4, 52px)', gap: '4px', alignItems: 'center' }}>
        <Box />
        {[1, 2, 3, 4].map((n) => <Box key={n} sx={head}>Note {n}</Box>)}
        {NOTE_NAMES.map((name, k) => (
          <Box key={name} sx={{ display: 'contents' }}>
            <Box sx={mono}>{name}</Box>
            {[0, 1, 2, 3].map((n) => {
              const index = chordIndex(k, n);
              return (
                <NumberBox key={n} value={value(index)} min={0} max={49} reset={24} format={chordNoteText}
                  label={`Chord ${name} note ${n + 1}`} testId={`chord-${k}-${n}`}
                  onChange={(v, final) => performanceEdits.editCommon('effectData', v, final, index)} />
              );
            })}
          </Box>
        ))}
      </Box>
    </Frame>
  );
}

export function ProgramEditor({ common, onClose }: { common: PerformanceCommon; onClose: () => void }) {
  const t = useText();
  const shown = useStore(pendingEditStore, (s) => s.shown);
  return (
    <Frame kind="program" onClose={onClose}
      buttons={(
        <>
          <Button size="small" variant="outlined" data-testid="table-init-identity"
            onClick={() => performanceEdits.action({ operation: 'initPerformanceTable', table: 'program' })}>{t('perfTableInitIdentity')}</Button>
          <HardwareButtons table="program" kind="programTable" hasData />
          <FileButtons kind="program" hasData />
        </>
      )}
      notes={(
        <>
          <Box sx={note}>{t('perfTableProgramNote')}</Box>
          <NoPortNote />
        </>
      )}>
      <Columns count={128} perColumn={32} render={(i) => (
        <Box key={i} sx={{ display: 'flex', gap: '6px', alignItems: 'center' }}>
          <Box sx={{ ...mono, width: 48 }}>PC {i + 1}</Box>
          <NumberBox value={shownValue(shown, commonKey('programTable', i), common.programTable[i])} min={0} max={183} reset={i}
            pxPerStep={2} format={programDestinationName} label={`Program ${i + 1}`} testId={`program-${i}`}
            onChange={(v, final) => performanceEdits.editCommon('programTable', v, final, i)} />
        </Box>
      )} />
    </Frame>
  );
}
