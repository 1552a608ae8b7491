// One part of the Performance mixer: number, mute and solo, the voice, max
// notes, key range, detune, shift, pan and volume, and with the hardware
// panel open the LFO, the receive channel and micro tuning.
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import NativeSelect from '@mui/material/NativeSelect';
import { useStore } from 'zustand';
import { pendingEditStore, partKey, performanceEdits, shownValue } from '../../stores/performanceEdits';
import {
  LFO_NAMES, channelName, detuneText, noteName, panText, shiftText, maxNotesLimit, type PerformancePart,
} from '../../model/performance';
import { NumberBox } from './NumberBox';
import { PartSlider } from './PartSlider';
import { PartVoice } from './PartVoice';
import { useText } from '../hooks';
import { textClass, textLength, textSizeVar } from '../typeScale';

// The columns grow with the text they hold; the voice and the two sliders
// share what the window has beyond that.
const column = (n: number) => textLength('readout', n);
export const PART_COLUMNS = [
  column(2.5), column(4.7), `minmax(${column(15)}, 1.6fr)`, column(6.4), column(4.4), column(4.4), column(4), column(4),
  `minmax(${column(12.5)}, 1fr)`, `minmax(${column(12.5)}, 1fr)`,
].join(' ');
export const HARDWARE_COLUMNS = [column(7), column(5.9), column(5.4)].join(' ');

interface Props {
  index: number;
  part: PerformancePart;
  total: number;
  polyphony: number;
  overCapacity: boolean;
  solo: number;
  multiTimbral: boolean;
  basicChannel: number;
  hardwareOpen: boolean;
}

function ToggleButton({ text, pressed, onClick, moduleId, label, testId }: { text: string; pressed: boolean; onClick: () => void; moduleId: string; label: string; testId: string }) {
  return (
    <Box component="button" type="button" aria-pressed={pressed} aria-label={label} data-module-id={moduleId} data-testid={testId} onClick={onClick}
      className={textClass('button')}
      sx={{ width: '2em', height: '1.85em', p: 0, fontWeight: 700, fontFamily: 'inherit', borderRadius: '3px', cursor: 'pointer', border: '1px solid #555',
        background: pressed ? '#ffab00' : '#2a2a2a', color: pressed ? '#000' : '#e0e0e0' }}>
      {text}
    </Box>
  );
}

const selectSx = { fontSize: textSizeVar('button'), '& select': { py: '2px', pl: '4px' } };

export function PartRow({ index, part, total, polyphony, overCapacity, solo, multiTimbral, basicChannel, hardwareOpen }: Props) {
  const t = useText();
  const shown = useStore(pendingEditStore, (s) => s.shown);
  const number = index + 1;
  const value = (field: string, host: number) => shownValue(shown, partKey(index, field), host);
  const edit = (field: string) => (v: number, final: boolean) => performanceEdits.editPart(index, field, v, final);
  const box = (field: string, host: number, min: number, max: number, reset: number, format: (v: number) => string, label: string) => (
    <NumberBox value={value(field, host)} min={min} max={max} reset={reset} format={format} onChange={edit(field)}
      label={`${label}, part ${number}`} testId={`part${number}-${field}`} />
  );
  const hasNotes = part.maxNotes > 0;
  const over = hasNotes && (overCapacity || total > polyphony);
  const maxNotes = value('maxNotes', part.maxNotes);
  const muted = value('mute', part.mute ? 1 : 0) === 1;
  const pan = value('pan', part.pan + 100) - 100;
  const lfoChoice = part.lfoOwn ? 'own' : String(part.lfoSelect);

  const numberCell = (
    <Box data-testid={`part${number}-number`} aria-label={over ? 'Over capacity' : undefined} className={textClass('title')}
      sx={{ fontWeight: 700, textAlign: 'center', color: over ? 'error.main' : hasNotes ? 'secondary.main' : 'text.primary' }}>
      {over ? `${number}⚠` : number}
    </Box>
  );

  // A part with no notes is drawn faded; its texts are light enough to be
  // read through the fade (none is the panel's grey caption colour).
  return (
    <Box role="row" data-testid={`part-row-${number}`} data-has-notes={hasNotes}
      sx={{ display: 'grid', gridTemplateColumns: PART_COLUMNS + (hardwareOpen ? ` ${HARDWARE_COLUMNS}` : ''), alignItems: 'center',
        columnGap: '8px', flex: '1 1 0', minHeight: textLength('readout', 2.85), px: 1, borderBottom: '1px solid #3a3f42',
        opacity: hasNotes ? 1 : 0.6 }}>
      {over ? <Tooltip disableInteractive title={t('perfVoicesOverCapacity', { polyphony })}>{numberCell}</Tooltip> : numberCell}
      <Box sx={{ display: 'flex', gap: '4px' }}>
        <ToggleButton text="M" pressed={muted} label={`Mute part ${number}`} moduleId={`perf:part${number}:mute`} testId={`part${number}-mute`}
          onClick={() => performanceEdits.editPart(index, 'mute', muted ? 0 : 1, true)} />
        <ToggleButton text="S" pressed={solo === index} label={`Solo part ${number}`} moduleId={`perf:part${number}:solo`} testId={`part${number}-solo`}
          onClick={() => performanceEdits.action({ operation: 'setPerformanceSolo', part: solo === index ? -1 : index })} />
      </Box>
      <PartVoice index={index} part={part} hardwareOpen={hardwareOpen} />
      <NumberBox value={maxNotes} min={0} max={maxNotesLimit(part.maxNotes, total, polyphony)} reset={part.maxNotes}
        format={String} onChange={edit('maxNotes')} label={`Max notes, part ${number}`} testId={`part${number}-maxNotes`} error={over} />
      {box('lowNote', part.lowNote, 0, 127, 0, noteName, 'Key Lo')}
      {box('highNote', part.highNote, 0, 127, 127, noteName, 'Key Hi')}
      {box('detune', part.detune, 0, 14, 7, detuneText, 'Detune')}
      {box('noteShift', part.noteShift, 0, 48, 24, shiftText, 'Shift')}
      <PartSlider value={pan} min={-100} max={100} reset={0} format={panText} label={`Pan, part ${number}`}
        moduleId={`perf:part${number}:pan`} testId={`part${number}-pan`}
        onChange={(v, final) => performanceEdits.editPart(index, 'pan', v + 100, final)} />
      <PartSlider value={value('volume', part.volume)} min={0} max={99} reset={99} format={String} label={`Volume, part ${number}`}
        moduleId={`perf:part${number}:volume`} testId={`part${number}-volume`} onChange={edit('volume')} />
      {hardwareOpen && (
        <>
          <NativeSelect value={lfoChoice} className={textClass('button')} sx={selectSx} inputProps={{ 'aria-label': `LFO, part ${number}`, 'data-testid': `part${number}-lfo` } as object}
            onChange={(e) => {
              const choice = e.target.value;
              if (choice === 'own') {
                if (!part.lfoOwn) performanceEdits.editPart(index, 'lfoOwn', 1, true);
                return;
              }
              const select = Number(choice);
              if (part.lfoOwn) performanceEdits.editPart(index, 'lfoOwn', 0, true);
              if (select !== part.lfoSelect) performanceEdits.editPart(index, 'lfoSelect', select, true);
            }}>
            <option value="own">Own</option>
            {LFO_NAMES.map((name, i) => <option key={name} value={String(i)}>{name}</option>)}
          </NativeSelect>
          {multiTimbral ? (
            <NativeSelect value={String(Math.min(16, value('receiveChannel', part.receiveChannel)))} className={textClass('button')} sx={selectSx}
              inputProps={{ 'aria-label': `Receive channel, part ${number}`, 'data-testid': `part${number}-receiveChannel` } as object}
              onChange={(e) => performanceEdits.editPart(index, 'receiveChannel', Number(e.target.value), true)}>
              {Array.from({ length: 17 }, (_, c) => <option key={c} value={String(c)}>{channelName(c)}</option>)}
            </NativeSelect>
          ) : (
            <Tooltip disableInteractive title={t('perfChannelAllNote', { channel: channelName(basicChannel) })}>
              <Box data-testid={`part${number}-receiveChannel`} className={textClass('button')} sx={{ color: 'text.primary' }}>All</Box>
            </Tooltip>
          )}
          <NativeSelect value={String(value('microTune', part.microTune ? 1 : 0))} className={textClass('button')} sx={selectSx}
            inputProps={{ 'aria-label': `Micro tuning, part ${number}`, 'data-testid': `part${number}-microTune` } as object}
            onChange={(e) => performanceEdits.editPart(index, 'microTune', Number(e.target.value), true)}>
            <option value="0">Off</option>
            <option value="1">On</option>
          </NativeSelect>
        </>
      )}
    </Box>
  );
}
