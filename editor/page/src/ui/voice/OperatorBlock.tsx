import { useState } from 'react';
// The four operator rows with their column headers, between the routing
// lanes of the current algorithm. A right click in a row switches that
// operator on or off.
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { useStore } from 'zustand';
import { paramActions, paramStore } from '../../stores/paramStore';
import { Param, OpK, CommonK } from '../../model/voiceParams';
import { algorithmIndex } from '../../model/algorithms';
import { moduleParams } from '../../model/moduleClipboard';
import { useParamBinding } from '../controls/binding';
import { VSlider } from '../controls/VSlider';
import { ToggleGroup } from '../controls/ToggleGroup';
import { OPERATOR_COLORS } from '../theme';
import { useText, useViewport } from '../hooks';
import { lineHeight, textClass } from '../typeScale';
import { HelpLabel } from '../help/HelpLabel';
import { WaveButtons } from './WaveButtons';
import { FrequencyReadout } from './FrequencyReadout';
import { EnvelopeDiagram } from './EnvelopeDiagram';
import { ModulationLanes, CarrierLanes } from './RoutingLanes';
import { CopyPaste } from './CopyPaste';
import { copyModule, pasteModule } from './moduleActions';
import { MODULE_CLIP_HOLD_MS } from './Module';

const HEADERS = [
  '', 'Wave Form', 'Freq', 'Fixed\nRange', 'Coarse', 'Fine', 'Detune', 'Output', 'Velocity\nSens', 'Envelope Generator',
  'EG\nShift', 'Rate\nScaling', 'Level\nScaling',
];
// The operator parameter each header explains (its help entry is shared by
// the four operators).
const HEADER_PARAMS = [
  undefined, 'waveform', undefined, 'fixed_frequency_range', 'frequency', 'frequency_fine', 'detune', 'output_level',
  'key_velocity_sensitivity', undefined, 'eg_shift', 'rate_scaling', 'level_scaling',
];
// OP box, wave, freq, fixed range, coarse, fine, detune, output, velocity,
// envelope, EG shift, rate scaling, level scaling. Each column is at least as
// wide as its controls need (they grow with the window: knobs, sliders,
// text), so none runs into the next, and the columns share what the window
// has beyond that, the envelope three times as much as a slider.
const COLUMN_SHARES = [1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1];
const COLUMNS = COLUMN_SHARES.map((share) => `minmax(max-content, ${share}fr)`).join(' ');
const SLIDER_H = 40;
const PAD_Y = 6;
const ROW_GAP = 4;
const LANE_W = 40;

function OpSlider({ op, k, color }: { op: number; k: number; color: string }) {
  return <VSlider binding={useParamBinding(Param.operator(op, k))} height={SLIDER_H} grow color={color} showMarks={false} />;
}

function OperatorRow({ op }: { op: number }) {
  const color = OPERATOR_COLORS[op - 1];
  const t = useText();
  const [hover, setHover] = useState(false);
  const enableIndex = Param.operator(op, OpK.operator_enable);
  const enabled = useStore(paramStore, (s) => (s.values[enableIndex] ?? 1) >= 0.5);
  const params = moduleParams('op', op);
  const cell = { display: 'flex', justifyContent: 'center', alignItems: 'center', opacity: enabled ? 1 : 0.45 };
  return (
    <Box
      data-testid={`op-row-${op}`}
      onContextMenu={(e) => {
        e.preventDefault();
        if (paramStore.getState().values[enableIndex] === undefined) return;
        paramActions.commit(enableIndex, enabled ? 0 : 1);
      }}
      sx={{ display: 'contents' }}
    >
      <Box sx={{ ...cell, opacity: 1, flexDirection: 'column', gap: '3px', borderLeft: `3px solid ${color}`, pl: '4px' }}
        onPointerEnter={() => setHover(true)} onPointerLeave={() => setHover(false)}>
        <Box data-testid={`op${op}-title`} className={textClass('title')} sx={{ fontWeight: 700, color }}>OP{op}</Box>
        <ToggleGroup index={enableIndex} labels={['On', 'Off']} values={[1, 0]} direction="row" color={color} testId={`op${op}-enable`} minWidth={0} />
        <CopyPaste testId={`module-clip-op${op}`} visible={hover} copyTitle={t('moduleParamsCopy')} pasteTitle={t('moduleParamsPaste')}
          holdMs={MODULE_CLIP_HOLD_MS} makeText={() => copyModule('op', params)} apply={(text) => pasteModule(text, 'op', params)} />
      </Box>
      <Box sx={cell}><WaveButtons op={op} color={color} /></Box>
      <Box sx={cell}><FrequencyReadout op={op} color={color} /></Box>
      <Box sx={cell}><OpSlider op={op} k={OpK.fixed_frequency_range} color={color} /></Box>
      <Box sx={cell}><OpSlider op={op} k={OpK.frequency} color={color} /></Box>
      <Box sx={cell}><OpSlider op={op} k={OpK.frequency_fine} color={color} /></Box>
      <Box sx={cell}>
        <ToggleGroup index={Param.operator(op, OpK.detune)} labels={['+3', '+2', '+1', '0', '-1', '-2', '-3']} values={[6, 5, 4, 3, 2, 1, 0]}
          color={color} testId={`op${op}-detune`} minWidth={24} dense />
      </Box>
      <Box sx={cell}><OpSlider op={op} k={OpK.output_level} color={color} /></Box>
      <Box sx={cell}><OpSlider op={op} k={OpK.key_velocity_sensitivity} color={color} /></Box>
      <Box sx={cell}><EnvelopeDiagram op={op} color={color} /></Box>
      <Box sx={cell}>
        <Tooltip title={op === 1 ? 'OP1 is fixed to Off on the hardware' : ''} disableInteractive>
          <Box>
            <ToggleGroup index={Param.operator(op, OpK.eg_shift)} labels={['12dB', '24dB', '48dB', 'Off']} values={[3, 2, 1, 0]}
              color={color} testId={`op${op}-egshift`} minWidth={34} dense />
          </Box>
        </Tooltip>
      </Box>
      <Box sx={cell}><OpSlider op={op} k={OpK.rate_scaling} color={color} /></Box>
      <Box sx={cell}><OpSlider op={op} k={OpK.level_scaling} color={color} /></Box>
    </Box>
  );
}

export function OperatorBlock() {
  const algN = useStore(paramStore, (s) => s.values[Param.common(CommonK.algorithm)]);
  const feedback = useStore(paramStore, (s) => s.values[Param.common(CommonK.feedback)] ?? 0);
  const algorithm = algorithmIndex(algN ?? 0);
  const fontScale = useViewport((s) => s.fontScale);
  // Two lines of header captions; the lanes start where the rows do.
  const headerHeight = Math.ceil(2 * lineHeight('caption', fontScale));
  return (
    <Box
      data-testid="operator-block"
      sx={{
        display: 'grid', gridTemplateColumns: COLUMNS, gridTemplateRows: `${headerHeight}px repeat(4, 1fr)`,
        columnGap: '4px', rowGap: `${ROW_GAP}px`, alignItems: 'stretch', background: '#2b2f31', borderRadius: '8px', p: `${PAD_Y}px 0`,
        border: '1px solid #3a4246', position: 'relative', pl: `${LANE_W + 4}px`, pr: `${LANE_W + 4}px`,
        flex: '1 1 auto', boxSizing: 'border-box',
      }}
    >
      {HEADERS.map((h, i) => (
        <HelpLabel key={i} help={{ operatorK: HEADER_PARAMS[i] ? OpK[HEADER_PARAMS[i]!] : -1 }} testId={`op-header-${i}`}
          className={textClass('caption')} sx={{ color: 'text.secondary', textAlign: 'center', whiteSpace: 'pre-line', alignSelf: 'end' }}>{h}</HelpLabel>
      ))}
      {[1, 2, 3, 4].map((op) => <OperatorRow key={op} op={op} />)}
      <Box sx={{ position: 'absolute', left: 2, top: PAD_Y + headerHeight + ROW_GAP, bottom: PAD_Y, width: LANE_W }}>
        <ModulationLanes algorithm={algorithm} feedbackOn={feedback > 0} />
      </Box>
      <Box sx={{ position: 'absolute', right: 2, top: PAD_Y + headerHeight + ROW_GAP, bottom: PAD_Y, width: LANE_W }}>
        <CarrierLanes algorithm={algorithm} />
      </Box>
    </Box>
  );
}
