import { Knob } from '../controls/Knob';
import type { EffectKnobDef } from '../../model/effects';
import { useEffectKnobBinding } from './effectKnobBinding';

export function EffectKnob({ slot, position, knob, dim }: { slot: number; position: number; knob: EffectKnobDef; dim: boolean }) {
  const binding = useEffectKnobBinding(slot, position, knob);
  return <Knob binding={binding} label={knob.label} size={34} dim={dim} bipolar={knob.center !== undefined} />;
}
