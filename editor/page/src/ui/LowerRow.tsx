// The lower row: the performance wheels, the effect chain, the column of
// master tune, polyphony, SysEx and language, and the master volume with
// the output meters.
import Box from '@mui/material/Box';
import { Wheels } from './master/Wheels';
import { EffectChainPanel } from './effects/EffectChainPanel';
import { MasterColumn } from './master/MasterColumn';
import { MasterVolume } from './master/MasterVolume';

export function LowerRow() {
  return (
    <Box data-testid="lower-row" sx={{ display: 'flex', gap: '8px', minHeight: 115, alignItems: 'stretch' }}>
      <Wheels />
      <EffectChainPanel />
      <MasterColumn />
      <MasterVolume />
    </Box>
  );
}
