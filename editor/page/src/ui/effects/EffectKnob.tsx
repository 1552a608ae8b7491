import { Knob } from '../controls/Knob';
import type { EffectKnobDef } from '../../model/effects';
import { useEffectKnobBinding } from './effectKnobBinding';

export function EffectKnob({ slot, position, knob, dim }: { slot: number; position: number; knob: EffectKnobDef; dim: boolean }) {
  const binding = useEffectKnobBinding(slot, position, knob);
  // The place MIDI learn names this knob by: its position among the knobs shown, not its value index.
  return (
    <div data-module-id={`effect:slot${slot}:p${position}`}>
      <Knob binding={binding} label={knob.label} size={34} dim={dim} bipolar={knob.center !== undefined}
        help={{ key: knob.helpKey }} />
    </div>
  );
}
