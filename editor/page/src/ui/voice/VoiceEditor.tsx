// The voice editor: the voice column (ALGORITHM, LFO, then MOD WHEEL,
// PORTAMENT and FUNCTION) at the left, the operator block at the right; both
// fill the height the page gives the main area.
import Box from '@mui/material/Box';
import { AlgorithmModule } from './AlgorithmModule';
import { LfoModule, ModWheelModule, PortamentoModule, FunctionModule } from './VoiceModules';
import { OperatorBlock } from './OperatorBlock';

export function VoiceEditor() {
  return (
    <Box data-testid="voice-editor" sx={{ display: 'flex', gap: '8px', alignItems: 'stretch', minWidth: 0, flex: '1 1 auto' }}>
      <Box sx={{ display: 'flex', flexDirection: 'column', gap: '8px', flex: '0 0 auto', width: 'min-content' }}>
        <AlgorithmModule />
        <LfoModule />
        <Box sx={{ display: 'flex', gap: '8px', flex: '1 1 auto' }}>
          <ModWheelModule />
          <PortamentoModule />
          <FunctionModule />
        </Box>
      </Box>
      <Box sx={{ flex: '1 1 auto', display: 'flex' }}>
        <OperatorBlock />
      </Box>
    </Box>
  );
}
