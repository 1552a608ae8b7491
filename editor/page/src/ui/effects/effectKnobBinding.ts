// An effect knob's binding: the slot value it edits with the knob's own
// conversion, readout, default and value entry.
import { useStore } from 'zustand';
import { paramActions, paramStore } from '../../stores/paramStore';
import { knobFromReal, knobReadout, knobToReal, type EffectKnobDef } from '../../model/effects';
import { formatNumber, parseEntryNumber, rangeHint } from '../../model/paramDisplay';
import { Param } from '../../model/voiceParams';
import type { ValueBinding } from '../controls/binding';

export function useEffectKnobBinding(slot: number, position: number, knob: EffectKnobDef): ValueBinding {
  const index = Param.slotValue(slot, knob.param);
  const value = useStore(paramStore, (s) => s.values[index]);
  const hasMeta = useStore(paramStore, (s) => s.metas[index] !== undefined);
  const available = hasMeta && value !== undefined;
  const n = value ?? 0;
  const text = available ? knobReadout(knob, n) : '';
  const choices = knob.choices?.length ?? 0;
  const commit = (next: number) => paramActions.commit(index, next);
  return {
    id: `effect-${slot}-p${position}`,
    value: available ? n : undefined,
    readout: { value: text, unit: '' },
    signed: knob.center !== undefined,
    steps: choices > 1 ? choices : 0,
    begin: () => paramActions.beginGesture(index),
    change: (v) => paramActions.setFromUI(index, v),
    end: () => paramActions.endGesture(index),
    wheelAmount: (fine) => (choices > 1 ? 1 / (choices - 1) : fine ? 0.004 : 0.02),
    resetValue: () => knob.defaultValue ?? 0,
    entry: knob.choices
      ? null
      : {
          initial: formatNumber(knobToReal(knob, n), knob.decimals ?? 2),
          hint: rangeHint(knob.min ?? 0, knob.max ?? 1, knob.unit ?? ''),
          commit: (typed) => {
            const real = parseEntryNumber(typed);
            if (real === null) return false;
            commit(knobFromReal(knob, real));
            return true;
          },
        },
  };
}
