// Eight wave buttons in a 2 x 4 grid; each selects its waveform as one gesture.
import Box from '@mui/material/Box';
import { useStore } from 'zustand';
import { paramStore } from '../../stores/paramStore';
import { Param, OpK } from '../../model/voiceParams';
import { commitParam } from '../controls/binding';
import { wavePath } from './waveShapes';
import { paramModuleId } from '../../learn/moduleIds';

export function WaveButtons({ op, color }: { op: number; color: string }) {
  const index = Param.operator(op, OpK.waveform);
  const n = useStore(paramStore, (s) => s.values[index]);
  const disabled = n === undefined;
  const selected = disabled ? -1 : Math.round(n * 7);
  return (
    <Box role="radiogroup" aria-label={`OP${op} Wave Form`} data-module-id={paramModuleId(index)} sx={{ display: 'grid', gridTemplateColumns: 'repeat(4, 20px)', gap: '2px' }}>
      {Array.from({ length: 8 }, (_, w) => (
        <Box
          key={w}
          component="button"
          type="button"
          role="radio"
          aria-checked={w === selected}
          aria-label={`W${w + 1}`}
          disabled={disabled}
          data-testid={`op${op}-wave-${w}`}
          onClick={() => commitParam(index, w / 7)}
          sx={{
            width: 20, height: 16, p: 0, borderRadius: '3px', cursor: 'pointer', lineHeight: 0,
            border: `1px solid ${w === selected ? color : '#444'}`, background: w === selected ? `${color}33` : '#202020',
          }}
        >
          <svg width={18} height={14}><path d={wavePath(w, 18, 14)} fill="none" stroke={w === selected ? color : '#999'} strokeWidth={1} /></svg>
        </Box>
      ))}
    </Box>
  );
}
