// The three performance wheels. Each shows the plug-in's value unless the
// player is moving it; moving sends MIDI on channel 1. BEND springs back to
// the centre when released.
import { useEffect, useRef, useState } from 'react';
import Box from '@mui/material/Box';
import { hostBridge } from '../../bridge/hostBridge';
import { ControlTag } from '../../bridge/tags';
import { useMeters } from '../hooks';
import { BEND_SPRING_MS, springBack, wheelMidi, wheelNotch, type WheelKind } from '../../model/wheels';
import { useWheelNotches } from '../controls/pointer';
import { textClass } from '../typeScale';

const WHEEL_W = 10;
const WHEEL_H = 75;
const NOTCH_SHOW_MS = 250;
const clamp01 = (n: number) => Math.min(1, Math.max(0, n));

const WHEEL_INFO: Record<WheelKind, { label: string; tag: number; fallback: number }> = {
  bend: { label: 'BEND', tag: ControlTag.PitchBend, fallback: 0.5 },
  mod: { label: 'MOD', tag: ControlTag.ModWheel, fallback: 0 },
  vol: { label: 'VOL', tag: ControlTag.PerfVolume, fallback: 1 },
};

function send(kind: WheelKind, n: number): void {
  const [status, d1, d2] = wheelMidi(kind, n);
  hostBridge.sendMidi(status, d1, d2);
}

function Wheel({ kind }: { kind: WheelKind }) {
  const { label, tag, fallback } = WHEEL_INFO[kind];
  const host = useMeters((s) => s.levels[tag]);
  const [local, setLocal] = useState<number | null>(null);
  const localRef = useRef<number | null>(null);
  const drag = useRef<{ id: number; y: number; start: number } | null>(null);
  const spring = useRef(0);
  const notchTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const box = useRef<HTMLDivElement>(null);
  const shown = local ?? host ?? fallback;
  const show = (n: number | null) => {
    localRef.current = n;
    setLocal(n);
  };
  const stopSpring = () => {
    cancelAnimationFrame(spring.current);
    spring.current = 0;
  };
  useEffect(() => () => {
    stopSpring();
    clearTimeout(notchTimer.current);
  }, []);

  useWheelNotches(box, (direction, fine) => {
    if (drag.current) return;
    stopSpring();
    const next = clamp01((localRef.current ?? host ?? fallback) + direction * wheelNotch(kind, fine));
    send(kind, next);
    show(next);
    clearTimeout(notchTimer.current);
    notchTimer.current = setTimeout(() => show(null), NOTCH_SHOW_MS);
  });

  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '4px' }}>
      <Box className={textClass('caption')} sx={{ fontWeight: 700, color: '#c8c8c8', letterSpacing: '0.05em' }}>{label}</Box>
      <Box
        ref={box}
        role="slider"
        aria-label={label}
        aria-orientation="vertical"
        aria-valuenow={shown}
        data-testid={`wheel-${kind}`}
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          e.currentTarget.setPointerCapture(e.pointerId);
          stopSpring();
          clearTimeout(notchTimer.current);
          drag.current = { id: e.pointerId, y: e.clientY, start: shown };
          show(shown);
        }}
        onPointerMove={(e) => {
          const d = drag.current;
          if (!d || d.id !== e.pointerId) return;
          const next = clamp01(d.start - (e.clientY - d.y) / WHEEL_H);
          if (next === localRef.current) return;
          send(kind, next);
          show(next);
        }}
        onPointerUp={(e) => {
          const d = drag.current;
          if (!d || d.id !== e.pointerId) return;
          drag.current = null;
          if (kind !== 'bend') {
            requestAnimationFrame(() => show(null));
            return;
          }
          const from = localRef.current ?? 0.5;
          const started = performance.now();
          const frame = () => {
            const t = (performance.now() - started) / BEND_SPRING_MS;
            const n = t >= 1 ? 0.5 : springBack(from, t);
            send(kind, n);
            if (t >= 1) {
              spring.current = 0;
              show(null);
              return;
            }
            show(n);
            spring.current = requestAnimationFrame(frame);
          };
          spring.current = requestAnimationFrame(frame);
        }}
        sx={{ position: 'relative', width: WHEEL_W, height: WHEEL_H, borderRadius: '5px', cursor: 'ns-resize', touchAction: 'none',
          background: 'linear-gradient(90deg, #161616, #3a3a3a 50%, #161616)', border: '1px solid #000' }}
      >
        <Box sx={{ position: 'absolute', left: -1, right: -1, height: 4, borderRadius: '2px', background: kind === 'bend' ? '#ffab00' : '#29bfff',
          top: `calc(${(1 - shown) * 100}% - 2px)` }} />
      </Box>
    </Box>
  );
}

export function Wheels() {
  return (
    <Box data-testid="wheels" sx={{ display: 'flex', gap: '10px', alignItems: 'flex-start', background: '#2b2f31', borderRadius: '8px', border: '1px solid #3a4246', p: '6px 10px' }}>
      <Wheel kind="bend" />
      <Wheel kind="mod" />
      <Wheel kind="vol" />
    </Box>
  );
}

