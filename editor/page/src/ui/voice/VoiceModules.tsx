// The voice-common modules: LFO, MOD WHEEL, PORTAMENT and FUNCTION, and the
// Hardware Params popover with the settings that matter for a TX81Z.
import { useRef, useState } from 'react';
import Box from '@mui/material/Box';
import Popover from '@mui/material/Popover';
import { Param, CommonK, OpK } from '../../model/voiceParams';
import { useParamBinding } from '../controls/binding';
import { VSlider } from '../controls/VSlider';
import { ToggleGroup } from '../controls/ToggleGroup';
import { OPERATOR_COLORS } from '../theme';
import { Module } from './Module';
import { HelpLabel } from '../help/HelpLabel';
import { helpRefForParam } from '../../i18n/helpTexts';
import { lfoIcon } from './lfoShapes';
import { textClass } from '../typeScale';

const C = (id: string) => Param.common(CommonK[id]);
const H = 52;

function Slider({ id, label, index }: { id?: string; label: string; index?: number }) {
  const param = index ?? C(id!);
  return <VSlider binding={useParamBinding(param)} label={label} height={H} grow help={helpRefForParam(param)} />;
}

// A caption over a toggle group, with the help of its parameter.
const ToggleLabel = ({ param, children }: { param: number; children: string }) => (
  <HelpLabel help={helpRefForParam(param)!} className={textClass('caption')} sx={{ color: 'text.secondary', textAlign: 'center', whiteSpace: 'pre-line' }}>
    {children}
  </HelpLabel>
);

// A row of controls filling its module: sliders take its height.
const Row = ({ children }: { children: React.ReactNode }) => (
  <Box sx={{ display: 'flex', gap: '6px', alignItems: 'stretch', justifyContent: 'space-evenly', flex: '1 1 auto', minHeight: 0 }}>{children}</Box>
);

export function LfoModule() {
  return (
    <Module title="LFO" kind="lfo" testId="module-lfo">
      <Row>
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: '4px', alignItems: 'center', justifyContent: 'center' }}>
          <ToggleLabel param={C('lfo_wave')}>Wave Form</ToggleLabel>
          <ToggleGroup index={C('lfo_wave')} labels={['Saw Up', 'Square', 'Triangle', 'S/Hold']} testId="lfo-wave" minWidth={48}
            icon={(position, on) => (
              <svg width={16} height={12} style={{ verticalAlign: 'middle', marginRight: 3 }}>
                <path d={lfoIcon(position)} fill="none" stroke={on ? '#111' : '#bdbdbd'} strokeWidth={1.2} />
              </svg>
            )} />
          <ToggleLabel param={C('lfo_sync')}>Sync</ToggleLabel>
          <ToggleGroup index={C('lfo_sync')} labels={['On', 'Off']} values={[1, 0]} direction="row" testId="lfo-sync" minWidth={0} />
        </Box>
        <Slider id="lfo_speed" label="Speed" />
        <Slider id="lfo_delay" label="Delay" />
        <Slider id="lfo_pitch_mod_depth" label={'Pitch\nDepth'} />
        <Slider id="pitch_mod_sensitivity" label={'Pitch\nSens'} />
        <Slider id="lfo_amp_mod_depth" label={'Amp\nDepth'} />
        <Slider id="amp_mod_sensitivity" label={'Amp\nSens'} />
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: '2px', alignItems: 'center', justifyContent: 'center' }}>
          <ToggleLabel param={Param.operator(1, OpK.amplitude_mod_enable)}>{'Amp\nEnable'}</ToggleLabel>
          {[1, 2, 3, 4].map((op) => (
            <ToggleGroup key={op} index={Param.operator(op, OpK.amplitude_mod_enable)} labels={[`OP${op}`]} color={OPERATOR_COLORS[op - 1]}
              testId={`op${op}-ame`} minWidth={36} />
          ))}
        </Box>
      </Row>
    </Module>
  );
}

export function ModWheelModule() {
  return (
    <Module title="MOD WHEEL" kind="mod-wheel" testId="module-mod-wheel">
      <Row>
        <Slider id="mod_wheel_pitch" label={'Pitch\nRange'} />
        <Slider id="mod_wheel_amplitude" label={'Amp\nRange'} />
      </Row>
    </Module>
  );
}

export function PortamentoModule() {
  return (
    <Module title="PORTAMENT" kind="portamento" testId="module-portamento">
      <Row>
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: '3px', alignItems: 'center', justifyContent: 'center' }}>
          <ToggleLabel param={C('poly_mono')}>{'Mono/\nPoly'}</ToggleLabel>
          <ToggleGroup index={C('poly_mono')} labels={['Poly', 'Mono']} testId="poly-mono" />
          <ToggleLabel param={C('portamento_mode')}>Porta Mode</ToggleLabel>
          <ToggleGroup index={C('portamento_mode')} labels={['Full Time', 'Fingered']} testId="porta-mode" />
        </Box>
        <Slider id="portamento_time" label={'Porta\nTime'} />
      </Row>
    </Module>
  );
}

export function FunctionModule() {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  return (
    <Module title="FUNCTION" kind="function" testId="module-function">
      <Row>
        <Slider id="pitch_bend_range" label={'Bend\nRange'} />
        <Slider id="transpose" label="Transpose" />
        <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '2px', alignSelf: 'center' }}>
          <HelpLabel help={{ key: 'hardwareParams' }} className={textClass('caption')} sx={{ color: 'text.secondary', textAlign: 'center', whiteSpace: 'pre-line' }}>
            {'Hardware\nParams'}
          </HelpLabel>
          <Box component="button" type="button" ref={button} className={textClass('button')} data-testid="hardware-params-open" onClick={() => setOpen(true)}
            sx={{ fontWeight: 600, fontFamily: 'inherit', background: '#3a3a3a', color: '#e0e0e0', border: '1px solid #555', borderRadius: '4px', px: '6px',
              cursor: 'pointer', whiteSpace: 'nowrap' }}>
            Open ↑
          </Box>
        </Box>
      </Row>
      <HardwareParams anchor={button.current} open={open} onClose={() => setOpen(false)} />
    </Module>
  );
}

function HardwareParams({ anchor, open, onClose }: { anchor: Element | null; open: boolean; onClose: () => void }) {
  return (
    <Popover open={open && !!anchor} anchorEl={anchor} onClose={onClose}
      anchorOrigin={{ vertical: 'top', horizontal: 'center' }} transformOrigin={{ vertical: 'bottom', horizontal: 'center' }}
      slotProps={{ paper: { sx: { p: 1.5, height: 200, boxSizing: 'border-box', overflow: 'auto' }, 'data-testid': 'hardware-params' } as object }}>
      <Box sx={{ display: 'flex', alignItems: 'baseline', gap: 1, mb: 1 }}>
        <Box className={textClass('title')} sx={{ fontWeight: 700 }}>Hardware Params</Box>
        <Box className={textClass('caption')} sx={{ color: 'text.secondary' }}>TX81Z hardware / SysEx compatibility</Box>
        <Box sx={{ flex: 1 }} />
        <Box component="button" type="button" aria-label="close" onClick={onClose}
          sx={{ background: 'none', border: 0, color: '#e0e0e0', cursor: 'pointer' }}>✕</Box>
      </Box>
      <Row>
        <Module title="FOOT CONTROL" kind="foot-control">
          <Row>
            <Slider id="foot_pitch" label={'Pitch\nRange'} />
            <Slider id="foot_amplitude" label={'Amp\nRange'} />
            <Slider id="foot_volume" label={'Volume\nRange'} />
          </Row>
        </Module>
        <Module title="BREATH CONTROL" kind="breath-control">
          <Row>
            <Slider id="breath_pitch" label={'Pitch\nRange'} />
            <Slider id="breath_amplitude" label={'Amp\nRange'} />
            <Slider id="breath_pitch_bias" label={'Pitch\nBias'} />
            <Slider id="breath_eg_bias" label={'EG\nBias'} />
          </Row>
        </Module>
        <Module title="BREATH EG BIAS SENS">
          <Row>
            {[1, 2, 3, 4].map((op) => <Slider key={op} index={Param.operator(op, OpK.eg_bias_sensitivity)} label={`OP${op}`} />)}
          </Row>
        </Module>
        <Module title="FOOT SW / REVERB">
          <Row>
            <Box sx={{ display: 'flex', flexDirection: 'column', gap: '3px', alignItems: 'center' }}>
              <ToggleLabel param={C('sustain')}>Foot SW</ToggleLabel>
              <ToggleGroup index={C('sustain')} inverseIndex={C('portamento_foot_switch')} labels={['Sustain', 'Porta']} values={[1, 0]} testId="foot-sw" />
            </Box>
            <Slider id="reverb_rate" label={'Reverb\nRate'} />
          </Row>
        </Module>
      </Row>
      <Box className={textClass('caption')} sx={{ color: 'text.secondary', mt: 1 }}>Stored in the voice and included in SysEx dumps, like every other parameter.</Box>
    </Popover>
  );
}
