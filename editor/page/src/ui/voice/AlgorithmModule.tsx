// The ALGORITHM module: the diagram with its number (a click opens the
// picker of all eight; MIDI learn knows it as the algorithm parameter) and
// the Feedback slider.
import { useState } from 'react';
import Box from '@mui/material/Box';
import Dialog from '@mui/material/Dialog';
import DialogTitle from '@mui/material/DialogTitle';
import Tooltip from '@mui/material/Tooltip';
import { useStore } from 'zustand';
import { paramStore } from '../../stores/paramStore';
import { Param, CommonK } from '../../model/voiceParams';
import { algorithmIndex } from '../../model/algorithms';
import { freqReadout } from '../../model/frequency';
import { commitParam, useParamBinding } from '../controls/binding';
import { paramModuleId } from '../../learn/moduleIds';
import { VSlider } from '../controls/VSlider';
import { Module } from './Module';
import { AlgorithmDiagram } from './AlgorithmDiagram';
import { useFreqSetting } from './FrequencyReadout';
import { textClass } from '../typeScale';
import { useViewport } from '../hooks';
import { knobSize } from '../../stores/viewportStore';

const ALG = Param.common(CommonK.algorithm);

function useCaptions(): string[] {
  const settings = [useFreqSetting(1), useFreqSetting(2), useFreqSetting(3), useFreqSetting(4)];
  return settings.map((s) => (s ? freqReadout(s, true) : ''));
}

export function AlgorithmModule() {
  const n = useStore(paramStore, (s) => s.values[ALG]);
  const captions = useCaptions();
  const [picking, setPicking] = useState(false);
  const feedback = useParamBinding(Param.common(CommonK.feedback));
  const algorithm = algorithmIndex(n ?? 0);
  const disabled = n === undefined;
  // Grows with the window as the knobs do.
  const diagramScale = useViewport((s) => knobSize(100, s.uiScale) / 100);
  return (
    <Module title="ALGORITHM" kind="algorithm" testId="module-algorithm">
      <Box sx={{ display: 'flex', alignItems: 'stretch', gap: 1.5, flex: '1 1 auto', minHeight: 0 }}>
        <Tooltip title={`Algorithm ${algorithm + 1} — click to change`} disableInteractive>
          <Box
            component="button"
            type="button"
            data-testid="algorithm-diagram"
            data-module-id={paramModuleId(ALG)}
            aria-label={`Algorithm ${algorithm + 1}`}
            disabled={disabled}
            onClick={() => setPicking(true)}
            sx={{ background: '#1b1b1b', border: '1px solid #3a3a3a', borderRadius: '6px', p: '4px', cursor: 'pointer', display: 'flex',
              flexDirection: 'column', alignItems: 'center', justifyContent: 'center' }}
          >
            <AlgorithmDiagram algorithm={algorithm} scale={diagramScale} captions={captions} />
            <Box className={textClass('readout')} sx={{ fontWeight: 700, color: '#e0e0e0' }}>{disabled ? '' : algorithm + 1}</Box>
          </Box>
        </Tooltip>
        <VSlider binding={feedback} label="Feedback" height={62} grow />
      </Box>
      <Dialog open={picking} onClose={() => setPicking(false)}>
        <DialogTitle sx={{ letterSpacing: '0.1em' }}>ALGORITHM</DialogTitle>
        <Box data-testid="algorithm-picker" sx={{ display: 'grid', gridTemplateColumns: 'repeat(4, auto)', gap: 1, p: 2, pt: 0 }}>
          {Array.from({ length: 8 }, (_, a) => (
            <Box key={a} component="button" type="button" aria-label={`Algorithm ${a + 1}`}
              onClick={() => { commitParam(ALG, a / 7); setPicking(false); }}
              sx={{ background: a === algorithm ? '#3a2a1a' : '#1b1b1b', border: `1px solid ${a === algorithm ? '#ffab00' : '#3a3a3a'}`, borderRadius: '6px', p: 1, cursor: 'pointer', color: '#e0e0e0' }}>
              <AlgorithmDiagram algorithm={a} scale={0.8} />
              <Box className={textClass('readout')} sx={{ fontWeight: 700 }}>{a + 1}</Box>
            </Box>
          ))}
        </Box>
      </Dialog>
    </Module>
  );
}
