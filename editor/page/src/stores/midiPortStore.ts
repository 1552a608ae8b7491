// The hardware link's MIDI ports as the plug-in lists them (tag 208), and
// whether no TX81Z answered on the ports it has open.
import { createStore } from 'zustand/vanilla';

export interface MidiPortState {
  inputs: string[];
  outputs: string[];
  selectedIn: string;
  selectedOut: string;
  unitNotFound: boolean;
}

export const midiPortStore = createStore<MidiPortState>(() => ({
  inputs: [], outputs: [], selectedIn: '', selectedOut: '', unitNotFound: false,
}));

const names = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

export function setMidiPortsFromHost(doc: Record<string, unknown>): void {
  midiPortStore.setState({
    inputs: names(doc.inputs),
    outputs: names(doc.outputs),
    selectedIn: typeof doc.selectedIn === 'string' ? doc.selectedIn : '',
    selectedOut: typeof doc.selectedOut === 'string' ? doc.selectedOut : '',
    unitNotFound: doc.unitNotFound === true,
  });
}
