// A Performance state document as the plug-in sends it (tag 204): four
// parts with notes, a full-keyboard tuning table, a program change table
// with a Performance destination.
export const GENERATION = '18446744073709551615';

export function part(extra: Record<string, unknown>) {
  return {
    maxNotes: 0, voiceNumber: 0, selectableVoices: [], receiveChannel: 0, output: 3, volume: 99, pan: 0, mute: false,
    sourcePath: '', sourceName: '', edited: false, lfoOwn: false, noteShift: 24, detune: 7, lowNote: 0, highNote: 127,
    microTune: false, lfoSelect: 3, values: Array.from({ length: 104 }, () => 0), ...extra,
  };
}

const fullTable = Array.from({ length: 128 }, (_, i) => i * 64);
fullTable[60] = 4224;

export function stateDocument(extra: Record<string, unknown> = {}, parts: Record<string, unknown>[] = []) {
  const base = [
    part({ maxNotes: 8, voiceNumber: 33, sourcePath: 'Bass/Fat.twv', sourceName: 'Fat', edited: true, lowNote: 36, highNote: 96,
      detune: 10, noteShift: 12, pan: -30, volume: 90, receiveChannel: 2 }),
    part({ maxNotes: 4, voiceNumber: 5, sourceName: 'E.PIANO', lfoSelect: 1 }),
    part({ maxNotes: 4, voiceNumber: 160 - 1, output: 2, pan: 100, microTune: true }),
    part({ maxNotes: 0, output: 0, mute: true }),
    part({}), part({}), part({}), part({}),
  ].map((p, i) => ({ ...p, ...(parts[i] ?? {}) }));
  return {
    presetRoot: '/tmp/Tarnwick',
    voices: [{ name: 'Fat', path: 'Bass/Fat.twv' }, { name: 'Sub', path: 'Bass/Sub.twv' }, { name: 'Glass', path: 'Keys/Glass.twv' }],
    performances: [],
    performanceActive: true, performanceGeneration: GENERATION, polyphony: 16, performanceOverCapacity: false,
    performanceDormant: false, performanceDirty: false, hardwareVmemReceived: false, hardwarePmemReceived: false,
    hardwareBasicChannel: 16, performancePath: 'Splits/Bass Keys.twp', performanceName: 'Bass Keys',
    performanceMultiTimbral: true, performanceSolo: -1, performanceParts: base,
    performanceCommon: {
      microTuneTable: 2, assignMode: 0, effectSelect: 1, microTuneKey: 0,
      effectData: [0, 24, 3, 50, 1, 0, 80, ...Array.from({ length: 48 }, (_, i) => (i === 0 ? 24 : i === 1 ? 28 : 49))],
      microTuneOctave: null, microTuneFull: fullTable, programTable: Array.from({ length: 128 }, (_, i) => (i === 1 ? 161 : i)),
    },
    performanceEditableParameters: [],
    hardwareOutPort: '', hardwareInPort: '', hardwareMode: 'unknown', hardwareMasterTune: null,
    ...extra,
  };
}

