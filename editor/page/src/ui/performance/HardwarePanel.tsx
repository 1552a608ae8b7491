// The TX81Z's Performance-common settings: micro tuning, assign mode and
// MIDI routing, the effect with its data, and the program change table.
import type { ReactNode } from 'react';
import { useStore } from 'zustand';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import NativeSelect from '@mui/material/NativeSelect';
import Tooltip from '@mui/material/Tooltip';
import { commonKey, pendingEditStore, performanceEdits, shownValue } from '../../stores/performanceEdits';
import {
  ASSIGN_MODES, EFFECT_NAMES, MICRO_TUNE_TABLES, MIDI_ROUTINGS, NOTE_NAMES, PAN_DIRECTIONS, PAN_SELECTS, delayPitchText,
  delayTimeText, tableUsesKey, type PerformanceCommon, type PerformancePart,
} from '../../model/performance';
import { NumberBox } from './NumberBox';
import type { TableEditorKind } from './TableEditors';
import { useText } from '../hooks';
import { textClass, textLength, textSizeVar } from '../typeScale';

interface Props {
  common: PerformanceCommon;
  parts: readonly PerformancePart[];
  multiTimbral: boolean;
  onOpenEditor: (kind: TableEditorKind) => void;
}

const groupTitle = { fontWeight: 700, color: '#d8d8d8', letterSpacing: '0.08em', mb: '4px' };
const label = { color: 'text.secondary', minWidth: '3.7em' };
const buttonSx = { minWidth: 0, py: 0, fontSize: textSizeVar('button') };

function Group({ title, children, testId }: { title: string; children: ReactNode; testId: string }) {
  return (
    <Box data-testid={testId} sx={{ background: '#2b2f31', border: '1px solid #3a4246', borderRadius: '8px', p: '4px 10px', minWidth: textLength('caption', 14) }}>
      <Box className={textClass('title')} sx={groupTitle}>{title}</Box>
      <Box sx={{ display: 'flex', flexDirection: 'column', gap: '4px' }}>{children}</Box>
    </Box>
  );
}

function Row({ name, children }: { name: string; children: ReactNode }) {
  return <Box sx={{ display: 'flex', alignItems: 'center', gap: '6px' }}><Box className={textClass('caption')} sx={label}>{name}</Box>{children}</Box>;
}

function Select({ value, names, onChange, testId, ariaLabel, disabledAt, suffix }: {
  value: number; names: readonly string[]; onChange: (v: number) => void; testId: string; ariaLabel: string;
  disabledAt?: (i: number) => boolean; suffix?: (i: number) => string;
}) {
  return (
    <NativeSelect value={String(value)} className={textClass('button')} sx={{ fontSize: textSizeVar('button'), '& select': { py: '2px', pl: '4px' } }}
      inputProps={{ 'aria-label': ariaLabel, 'data-testid': testId } as object}
      onChange={(e) => onChange(Number(e.target.value))}>
      {names.map((name, i) => (
        <option key={name} value={String(i)} disabled={disabledAt?.(i)}>{name}{suffix?.(i) ?? ''}</option>
      ))}
    </NativeSelect>
  );
}

export function HardwarePanel({ common, parts, multiTimbral, onOpenEditor }: Props) {
  const t = useText();
  const shown = useStore(pendingEditStore, (s) => s.shown);
  const value = (field: string, host: number, index?: number) => shownValue(shown, commonKey(field, index), host);
  const choose = (field: string) => (v: number) => performanceEdits.editCommon(field, v, true);
  const data = (index: number) => value('effectData', common.effectData[index], index);
  const dataBox = (index: number, max: number, reset: number, format: (v: number) => string, name: string) => (
    <NumberBox value={data(index)} min={0} max={max} reset={reset} format={format} label={name} testId={`effect-data-${index}`} width={5}
      onChange={(v, final) => performanceEdits.editCommon('effectData', v, final, index)} />
  );

  const table = value('microTuneTable', common.microTuneTable);
  const octaveEmpty = common.microTuneOctave === null;
  const fullEmpty = common.microTuneFull === null;
  const tuningInUse = parts.some((p) => p.maxNotes > 0 && p.microTune);
  const userEmpty = (i: number) => (i === 0 && octaveEmpty) || (i === 1 && fullEmpty);
  const effect = value('effectSelect', common.effectSelect);
  const keyUsed = tableUsesKey(table);

  const editButton = (kind: 'octave' | 'full', empty: boolean, name: string) => {
    const button = (
      <Button size="small" variant="outlined" data-testid={`hw-edit-${kind}`} onClick={() => onOpenEditor(kind)} className={textClass('button')} sx={buttonSx}>
        {empty ? 'Empty…' : 'Edit…'}
      </Button>
    );
    return (
      <Row name={name}>
        {empty ? <Tooltip disableInteractive title={t('perfHwUserTableEmptyNote')}>{button}</Tooltip> : button}
      </Row>
    );
  };

  const keySelect = (
    <Box sx={{ opacity: keyUsed ? 1 : 0.65 }}>
      <Select value={value('microTuneKey', common.microTuneKey)} names={NOTE_NAMES} onChange={choose('microTuneKey')} testId="hw-microTuneKey" ariaLabel={t('perfHwKey')} />
    </Box>
  );

  return (
    <Box data-testid="hardware-panel" sx={{ display: 'flex', gap: '8px', flexWrap: 'wrap', mt: 1 }}>
      <Group title="µ TUNE" testId="hw-group-tune">
        <Row name={t('perfHwTable')}>
          <Select value={table} names={MICRO_TUNE_TABLES} onChange={choose('microTuneTable')} testId="hw-microTuneTable" ariaLabel={t('perfHwTable')}
            suffix={(i) => (userEmpty(i) ? ' — empty' : '')} disabledAt={(i) => userEmpty(i) && tuningInUse} />
        </Row>
        <Row name={t('perfHwKey')}>
          {keyUsed ? keySelect : <Tooltip disableInteractive title={t('perfHwKeyUnusedNote')}>{keySelect}</Tooltip>}
        </Row>
        {editButton('octave', octaveEmpty, 'Oct')}
        {editButton('full', fullEmpty, 'Full')}
      </Group>
      <Group title="ASSIGN" testId="hw-group-assign">
        <Row name="Mode">
          <Select value={value('assignMode', common.assignMode)} names={ASSIGN_MODES} onChange={choose('assignMode')} testId="hw-assignMode" ariaLabel="Assign mode" />
        </Row>
        <Tooltip disableInteractive title={t('perfHwMidiRoutingNote')} placement="left">
          <Box>
            <Row name="MIDI">
              <Select value={value('multiTimbral', multiTimbral ? 1 : 0)} names={MIDI_ROUTINGS} onChange={choose('multiTimbral')} testId="hw-multiTimbral" ariaLabel="MIDI routing" />
            </Row>
          </Box>
        </Tooltip>
      </Group>
      <Group title="EFFECT" testId="hw-group-effect">
        <Row name="Effect">
          <Select value={effect} names={EFFECT_NAMES} onChange={choose('effectSelect')} testId="hw-effectSelect" ariaLabel="Effect" />
          <Tooltip disableInteractive title={t('perfHwRetriggerNote')}>
            <Button size="small" variant="outlined" data-testid="hw-retrigger" className={textClass('button')} sx={{ ...buttonSx, px: '6px' }}
              onClick={() => performanceEdits.editCommon('effectSelect', effect, true)}>↻</Button>
          </Tooltip>
        </Row>
        {effect === 1 && (
          <>
            <Row name="Time">{dataBox(0, 127, 0, delayTimeText, 'Delay time')}</Row>
            <Row name="Pitch">{dataBox(1, 48, 24, delayPitchText, 'Delay pitch')}</Row>
            <Row name="Fb">{dataBox(2, 7, 0, String, 'Delay feedback')}</Row>
            <Row name="Level">{dataBox(3, 99, 0, String, 'Delay level')}</Row>
          </>
        )}
        {effect === 2 && (
          <Tooltip disableInteractive title={t('perfHwPanNote')} placement="left">
            <Box sx={{ display: 'flex', flexDirection: 'column', gap: '4px' }}>
              <Row name="Dir">
                <Select value={data(5)} names={PAN_DIRECTIONS} testId="effect-data-5" ariaLabel="Pan direction"
                  onChange={(v) => performanceEdits.editCommon('effectData', v, true, 5)} />
              </Row>
              <Row name="Select">
                <Select value={data(4)} names={PAN_SELECTS} testId="effect-data-4" ariaLabel="Pan select"
                  onChange={(v) => performanceEdits.editCommon('effectData', v, true, 4)} />
              </Row>
              <Row name="Range">{dataBox(6, 99, 0, String, 'Pan range')}</Row>
            </Box>
          </Tooltip>
        )}
        {effect === 3 && (
          <Row name="Chord">
            <Button size="small" variant="outlined" data-testid="hw-edit-chord" onClick={() => onOpenEditor('chord')} className={textClass('button')} sx={buttonSx}>Edit…</Button>
          </Row>
        )}
      </Group>
      <Group title="PC TABLE" testId="hw-group-program">
        <Row name="Table">
          <Button size="small" variant="outlined" data-testid="hw-edit-program" onClick={() => onOpenEditor('program')} className={textClass('button')} sx={buttonSx}>Edit…</Button>
        </Row>
      </Group>
    </Box>
  );
}
