// The effect chain panel: the five slot chips, the knobs of the selected
// slot, copy and paste of the whole chain, the effect lock and the patch
// volume.
import { useEffect, useRef, useState } from 'react';
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { useStore } from 'zustand';
import { paramActions, paramStore } from '../../stores/paramStore';
import { effectTypeDef, typeFromNormalized, visibleKnobs } from '../../model/effects';
import { chainDocument, parseChainDocument, pasteWrites, readSlots, reorderWrites, selectionAfterMove } from '../../model/effectChain';
import { Param } from '../../model/voiceParams';
import { useText } from '../hooks';
import { copyText, pasteText } from '../clipboard';
import { Knob } from '../controls/Knob';
import { useParamBinding } from '../controls/binding';
import { SlotChips } from './SlotChips';
import { EffectKnob } from './EffectKnob';
import { LearnControls } from '../../learn/LearnControls';
import { textClass } from '../typeScale';

export const CHAIN_CLIP_HOLD_MS = 1100;

function KnobPanel({ slot }: { slot: number }) {
  const typeN = useStore(paramStore, (s) => s.values[Param.slotType(slot)]);
  const bypassN = useStore(paramStore, (s) => s.values[Param.slotBypass(slot)]);
  const values = useStore(paramStore, (s) => Array.from({ length: 8 }, (_, p) => s.values[Param.slotValue(slot, p)] ?? 0).join(','));
  const type = typeFromNormalized(typeN ?? 0);
  const def = effectTypeDef(type);
  const knobs = visibleKnobs(type, values.split(',').map(Number));
  const dim = Math.round(bypassN ?? 0) >= 1;
  if (knobs.length === 0) {
    return (
      <Box data-testid="effect-knobs" className={textClass('caption')} sx={{ color: 'text.secondary', py: 2, textAlign: 'center' }}>
        — slot {slot + 1}: {def.name} —
      </Box>
    );
  }
  return (
    <Box data-testid="effect-knobs" sx={{ display: 'grid', gridTemplateColumns: 'repeat(8, minmax(0, 1fr))', gap: '2px', alignItems: 'start' }}>
      {knobs.map((knob, position) => (
        <EffectKnob key={`${type}-${knob.param}`} slot={slot} position={position} knob={knob} dim={dim} />
      ))}
    </Box>
  );
}

function writeAll(writes: Array<[number, number]>): void {
  for (const [index, value] of writes) paramActions.commit(index, value);
}

function ChainClipboard() {
  const t = useText();
  const [state, setState] = useState<'idle' | 'copied' | 'pasted' | 'rejected'>('idle');
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = (next: typeof state) => {
    setState(next);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setState('idle'), CHAIN_CLIP_HOLD_MS);
  };
  const button = { fontWeight: 600, fontFamily: 'inherit', background: '#2a2a2a', border: '1px solid #4a4a4a', borderRadius: '4px', px: '8px', cursor: 'pointer' };
  return (
    <Box sx={{ display: 'flex', gap: '6px', justifyContent: 'flex-end' }} data-testid="chain-clipboard" data-state={state}>
      <Box component="button" type="button" className={textClass('button')} data-testid="chain-copy" sx={{ ...button, color: state === 'copied' ? '#69f0ae' : '#ddd' }}
        onClick={async () => {
          if (await copyText(chainDocument(readSlots(paramStore.getState().values)))) show('copied');
        }}>
        {state === 'copied' ? 'Copied' : t('effectChainCopy')}
      </Box>
      <Box component="button" type="button" className={textClass('button')} data-testid="chain-paste"
        sx={{ ...button, color: state === 'rejected' ? '#ff5252' : state === 'pasted' ? '#69f0ae' : '#ddd', borderColor: state === 'rejected' ? '#ff5252' : '#4a4a4a' }}
        onClick={async () => {
          const text = await pasteText();
          if (text === null) return;
          const slots = parseChainDocument(text);
          if (!slots) {
            show('rejected');
            return;
          }
          writeAll(pasteWrites(slots));
          show('pasted');
        }}>
        {state === 'pasted' ? 'Pasted' : t('effectChainPaste')}
      </Box>
    </Box>
  );
}

function EffectLock() {
  const t = useText();
  const n = useStore(paramStore, (s) => s.values[Param.chainLock]);
  const locked = Math.round(n ?? 0) >= 1;
  return (
    <Tooltip title={t(locked ? 'effectChainLockLocked' : 'effectChainLockUnlocked')} disableInteractive>
      <Box component="button" type="button" className={textClass('button')} data-testid="effect-lock" aria-pressed={locked} disabled={n === undefined}
        onClick={() => paramActions.commit(Param.chainLock, locked ? 0 : 1)}
        sx={{ fontWeight: 700, fontFamily: 'inherit', letterSpacing: '0.05em', display: 'flex', alignItems: 'center', gap: '4px',
          background: locked ? '#d82332' : '#2a2a2a', color: '#eee', border: '1px solid #555', borderRadius: '4px', px: '6px', py: '2px', cursor: 'pointer' }}>
        <svg width={10} height={12} viewBox="0 0 10 12">
          <rect x={1} y={5} width={8} height={6.5} rx={1} fill="currentColor" />
          <path d={locked ? 'M2.5 5V3.5a2.5 2.5 0 0 1 5 0V5' : 'M2.5 5V3.5a2.5 2.5 0 0 1 5 0'} fill="none" stroke="currentColor" strokeWidth={1.3}
            transform={locked ? undefined : 'translate(2.5 -1)'} />
        </svg>
        EFFECT LOCK
      </Box>
    </Tooltip>
  );
}

function PatchVolume() {
  const binding = useParamBinding(Param.patchVolume);
  return <Knob binding={{ ...binding, resetValue: () => 0.5 }} label={'PATCH\nVOLUME'} size={34} bipolar />;
}

export function EffectChainPanel() {
  const [selected, setSelected] = useState(0);
  const [animate, setAnimate] = useState(true);
  const move = (from: number, to: number) => {
    writeAll(reorderWrites(readSlots(paramStore.getState().values), from, to));
    setSelected((s) => selectionAfterMove(s, from, to));
    setAnimate(false);
    requestAnimationFrame(() => requestAnimationFrame(() => setAnimate(true)));
  };
  return (
    <Box data-testid="effect-chain" sx={{ display: 'flex', gap: '8px', flex: '1 1 auto', minWidth: 0, background: '#2b2f31', borderRadius: '8px', border: '1px solid #3a4246', p: '6px 8px' }}>
      <Box className={textClass('title')} sx={{ writingMode: 'vertical-rl', transform: 'rotate(180deg)', fontWeight: 700, letterSpacing: '0.12em', color: '#c8c8c8', textAlign: 'center' }}>
        EFFECT CHAIN
      </Box>
      <Box sx={{ display: 'flex', flexDirection: 'column', gap: '6px', flex: 1, minWidth: 0 }}>
        <SlotChips selected={selected} onSelect={setSelected} onMove={move} animate={animate} />
        <Box sx={{ flex: 1 }}><KnobPanel slot={selected} /></Box>
        <ChainClipboard />
      </Box>
      <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '6px', width: 96 }}>
        <EffectLock />
        <PatchVolume />
        <LearnControls />
      </Box>
    </Box>
  );
}
