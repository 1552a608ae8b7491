// The envelope diagram with its four handles, the five small knobs and the
// envelope's copy and paste. Dragging a handle to the right makes its rate
// slower; the decay-1 handle also moves D1L up and down.
import { useRef, useState } from 'react';
import Box from '@mui/material/Box';
import { useStore } from 'zustand';
import { paramActions, paramStore } from '../../stores/paramStore';
import { Param, OpK } from '../../model/voiceParams';
import { envelopePoints } from '../../model/envelope';
import { Knob } from '../controls/Knob';
import { useParamBinding } from '../controls/binding';
import { useText } from '../hooks';
import { CopyPaste } from './CopyPaste';
import { copyEnvelope, pasteValues } from './moduleActions';
import { useViewport } from '../hooks';
import { textClass } from '../typeScale';
import { knobSize } from '../../stores/viewportStore';

export const EG_CLIP_HOLD_MS = 1100;
const KNOB = 22;

type Field = 'attack_rate' | 'decay1_rate' | 'decay1_level' | 'decay2_rate' | 'release_rate';
const RANGES: Record<Field, [number, number]> = {
  attack_rate: [0, 31], decay1_rate: [0, 31], decay1_level: [0, 15], decay2_rate: [0, 31], release_rate: [1, 15],
};
const HANDLE_FIELDS: Field[][] = [['attack_rate'], ['decay1_rate', 'decay1_level'], ['decay2_rate'], ['release_rate']];

function useStep(op: number, field: Field): number | undefined {
  const n = useStore(paramStore, (s) => s.values[Param.operator(op, OpK[field])]);
  const [min, max] = RANGES[field];
  return n === undefined ? undefined : min + Math.round(n * (max - min));
}

function SmallKnob({ op, field, label, color }: { op: number; field: Field; label: string; color: string }) {
  return <Knob binding={useParamBinding(Param.operator(op, OpK[field]))} label={label} size={KNOB} color={color} />;
}

export function EnvelopeDiagram({ op, color }: { op: number; color: string }) {
  const t = useText();
  const ar = useStep(op, 'attack_rate');
  const d1r = useStep(op, 'decay1_rate');
  const d1l = useStep(op, 'decay1_level');
  const d2r = useStep(op, 'decay2_rate');
  const rr = useStep(op, 'release_rate');
  const [hover, setHover] = useState(false);
  // As wide as the row of five knobs below it (each knob's box is 4 px
  // wider than the knob), growing with them.
  const uiScale = useViewport((s) => s.uiScale);
  const W = 5 * (knobSize(KNOB, uiScale) + 4) - 4;
  const H = knobSize(36, uiScale);
  const svg = useRef<SVGSVGElement>(null);
  const drag = useRef<{ id: number; x: number; y: number; start: Record<string, number>; fields: Field[] } | null>(null);
  const ready = ar !== undefined && d1r !== undefined && d1l !== undefined && d2r !== undefined && rr !== undefined;
  const shape = ready ? envelopePoints({ ar, d1r, d1l, d2r, rr }) : null;
  const px = (p: [number, number]): [number, number] => [2 + p[0] * (W - 4), H - 2 - p[1] * (H - 4)];
  const pts = shape?.points.map(px) ?? [];
  const line = pts.map(([x, y], i) => `${i ? 'L' : 'M'}${x.toFixed(1)} ${y.toFixed(1)}`).join(' ');
  const gradient = `eg-fill-${op}`;

  const onHandleDown = (handle: number) => (e: React.PointerEvent) => {
    if (!ready || e.button !== 0) return;
    e.stopPropagation();
    (e.currentTarget as Element).setPointerCapture(e.pointerId);
    const fields = HANDLE_FIELDS[handle];
    const current: Record<string, number> = { attack_rate: ar, decay1_rate: d1r, decay1_level: d1l, decay2_rate: d2r, release_rate: rr };
    drag.current = { id: e.pointerId, x: e.clientX, y: e.clientY, start: current, fields };
    for (const f of fields) paramActions.beginGesture(Param.operator(op, OpK[f]));
  };
  const onMove = (e: React.PointerEvent) => {
    const d = drag.current;
    const rect = svg.current?.getBoundingClientRect();
    if (!d || d.id !== e.pointerId || !rect) return;
    const fx = (e.clientX - d.x) / rect.width;
    const fy = (e.clientY - d.y) / rect.height;
    for (const f of d.fields) {
      const [min, max] = RANGES[f];
      const delta = f === 'decay1_level' ? fy * 15 : -fx * (max - min);
      const next = Math.min(max, Math.max(min, Math.round(d.start[f] + (f === 'decay1_level' ? -delta : delta))));
      const index = Param.operator(op, OpK[f]);
      const n = (next - min) / (max - min);
      if (paramStore.getState().values[index] !== n) paramActions.setFromUI(index, n);
    }
  };
  const onUp = (e: React.PointerEvent) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    drag.current = null;
    for (const f of d.fields) paramActions.endGesture(Param.operator(op, OpK[f]));
  };

  return (
    <Box onPointerEnter={() => setHover(true)} onPointerLeave={() => setHover(false)}
      sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '2px' }}>
      <Box sx={{ position: 'relative' }}>
        <svg ref={svg} width={W} height={H} data-testid={`op${op}-eg`} onPointerMove={onMove} onPointerUp={onUp} onPointerCancel={onUp}
          style={{ display: 'block', background: '#1b1b1b', borderRadius: 4, touchAction: 'none' }}>
          <defs>
            <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0" stopColor={color} stopOpacity={0.45} />
              <stop offset="1" stopColor={color} stopOpacity={0.02} />
            </linearGradient>
          </defs>
          {[0, 0.5, 1].map((g) => (
            <line key={g} x1={2} x2={W - 2} y1={H - 2 - g * (H - 4)} y2={H - 2 - g * (H - 4)} stroke="#333" strokeWidth={1} />
          ))}
          {shape && (
            <>
              <path d={`${line} Z`} fill={`url(#${gradient})`} />
              <path d={line} fill="none" stroke={color} strokeWidth={1.5} />
              <line x1={px([shape.keyOffX, 0])[0]} x2={px([shape.keyOffX, 0])[0]} y1={2} y2={H - 2} stroke="#aaa" strokeDasharray="2 2" />
              <text x={px([shape.keyOffX, 0])[0] + 3} y={2} dominantBaseline="hanging" fill="#b0b0b0" className={textClass('mark')}>KEY OFF</text>
              {pts.slice(1).map(([x, y], i) => (
                <circle key={i} cx={x} cy={y} r={3.5} fill="#111" stroke={color} strokeWidth={1.5} style={{ cursor: 'ew-resize' }}
                  data-testid={`op${op}-eg-handle-${i}`} onPointerDown={onHandleDown(i)} />
              ))}
            </>
          )}
        </svg>
        <Box sx={{ position: 'absolute', top: 2, left: 4 }}>
          <CopyPaste testId={`op${op}-eg-clip`} visible={hover} copyTitle={t('egCopy')} pasteTitle={t('egPaste')} holdMs={EG_CLIP_HOLD_MS}
            makeText={() => copyEnvelope(op)} apply={(text) => pasteValues(text, op, 'eg')} />
        </Box>
      </Box>
      <Box sx={{ display: 'flex', gap: 0 }}>
        <SmallKnob op={op} field="attack_rate" label="AR" color={color} />
        <SmallKnob op={op} field="decay1_rate" label="D1R" color={color} />
        <SmallKnob op={op} field="decay1_level" label="D1L" color={color} />
        <SmallKnob op={op} field="decay2_rate" label="D2R" color={color} />
        <SmallKnob op={op} field="release_rate" label="RR" color={color} />
      </Box>
    </Box>
  );
}
