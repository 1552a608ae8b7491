// What a control needs of the value it edits: the value, its readout, the
// gesture messages, the wheel step, the reset value and the value entry.
// Parameter controls bind to paramStore; effect knobs bring their own
// conversions (see EffectKnob).
import { useStore } from 'zustand';
import { paramActions, paramStore, toNormalized } from '../../stores/paramStore';
import {
  paramDisplay, paramReadout, parseEntryNumber, rangeHint, wheelAmount, type Readout,
} from '../../model/paramDisplay';
import { clamp01 } from '../../model/paramDisplay';
import { knownParamModuleId } from '../../learn/moduleIds';

export interface ValueBinding {
  id: string; // used in test ids and labels
  moduleId?: string; // the name MIDI learn knows the control by
  value: number | undefined; // normalised; undefined: not available yet
  readout: Readout;
  signed: boolean;
  steps: number; // > 1 for stepped values
  begin(): void;
  change(n: number): void;
  end(): void;
  wheelAmount(fine: boolean): number;
  resetValue(): number | null;
  // The value entry; null when the value cannot be typed.
  entry: { initial: string; hint: string; commit(text: string): boolean } | null;
}

// Sets n as one complete gesture unless it is the value already.
export function commitBinding(binding: ValueBinding, n: number): void {
  binding.begin();
  binding.change(clamp01(n));
  binding.end();
}

export function useParamBinding(index: number): ValueBinding {
  const value = useStore(paramStore, (s) => s.values[index]);
  const meta = useStore(paramStore, (s) => s.metas[index]);
  const real = useStore(paramStore, (s) => s.realValues[index]);
  const display = paramDisplay(index);
  const available = meta !== undefined && value !== undefined;
  const readout = available ? paramReadout(index, value, real, meta) : { value: '', unit: '' };
  const hasLabels = !!display.labels && display.labels.length > 0;
  return {
    id: `param-${index}`,
    moduleId: knownParamModuleId(index),
    value: available ? value : undefined,
    readout,
    signed: !!display.signed,
    steps: display.steps ?? 0,
    begin: () => paramActions.beginGesture(index),
    change: (n) => paramActions.setFromUI(index, n),
    end: () => paramActions.endGesture(index),
    wheelAmount: (fine) => {
      if (display.steps && display.steps > 1) return 1 / (display.steps - 1);
      return wheelAmount(index, meta, fine);
    },
    resetValue: () => paramActions.defaultNormalized(index),
    entry: meta && !hasLabels
      ? {
          initial: readout.value,
          hint: rangeHint(meta.min + display.displayOffset, meta.max + display.displayOffset, display.unit ?? ''),
          commit: (text) => {
            const typed = parseEntryNumber(text);
            if (typed === null) return false;
            const n = toNormalized(meta, index, typed - display.displayOffset);
            commitBinding(paramBindingActions(index), n);
            return true;
          },
        }
      : null,
  };
}

function paramBindingActions(index: number): ValueBinding {
  return {
    id: `param-${index}`, value: undefined, readout: { value: '', unit: '' }, signed: false, steps: 0,
    begin: () => paramActions.beginGesture(index),
    change: (n) => paramActions.setFromUI(index, n),
    end: () => paramActions.endGesture(index),
    wheelAmount: () => 0, resetValue: () => null, entry: null,
  };
}

// One complete gesture on a parameter (clicks, menus, pastes).
export function commitParam(index: number, n: number): void {
  paramActions.commit(index, clamp01(n));
}
