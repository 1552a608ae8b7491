// The master VOLUME slider with the two output meters: -30 dB (empty) to
// 0 dB (full), a peak line held for two seconds, drawn at the device pixel
// ratio.
import { useEffect, useRef } from 'react';
import Box from '@mui/material/Box';
import { ControlTag } from '../../bridge/tags';
import { meterStore } from '../../stores/meterStore';
import { Param } from '../../model/voiceParams';
import { meterFill, nextPeak, type PeakHold } from '../../model/wheels';
import { useParamBinding } from '../controls/binding';
import { VSlider } from '../controls/VSlider';
import { MONO_FONT } from '../theme';

const BAR_W = 8;
const METER_H = 84;
const TICKS = [0, -6, -12, -18, -24];
const VOLUME_MARKS = [12, 0, -8, -16, -24].map((db) => ({ at: (12 - db) / 42, label: db > 0 ? `+${db}` : String(db) }));

function drawMeter(canvas: HTMLCanvasElement, db: number, peak: PeakHold | null): void {
  const ratio = window.devicePixelRatio || 1;
  const w = BAR_W;
  const h = canvas.clientHeight || METER_H;
  if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
  }
  const g = canvas.getContext('2d');
  if (!g) return;
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.fillStyle = '#141414';
  g.fillRect(0, 0, w, h);
  const gradient = g.createLinearGradient(0, h, 0, 0);
  gradient.addColorStop(0, '#4fc3f7');
  gradient.addColorStop(0.6, '#4fc3f7');
  gradient.addColorStop(0.8, '#ffeb3b');
  gradient.addColorStop(1, '#ff5252');
  const fill = meterFill(db) * h;
  g.fillStyle = gradient;
  g.fillRect(0, h - fill, w, fill);
  g.fillStyle = '#00000088';
  for (const t of TICKS.slice(1)) g.fillRect(0, Math.round(h - meterFill(t) * h), w, 1);
  if (peak && peak.db > -30) {
    g.fillStyle = peak.db >= -1 ? '#ff5252' : '#ffffff';
    g.fillRect(0, Math.round(h - meterFill(peak.db) * h), w, 2);
  }
}

function Meters() {
  const left = useRef<HTMLCanvasElement>(null);
  const right = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const peaks: Array<PeakHold | null> = [null, null];
    const paint = () => {
      const levels = meterStore.getState().levels;
      const now = performance.now();
      [[left.current, ControlTag.OutMeterL], [right.current, ControlTag.OutMeterR]].forEach(([canvas, tag], i) => {
        const db = levels[tag as number] ?? -60;
        peaks[i] = nextPeak(peaks[i], db, now);
        if (canvas) {
          drawMeter(canvas as HTMLCanvasElement, db, peaks[i]);
          (canvas as HTMLCanvasElement).dataset.peak = String(peaks[i]!.db);
        }
      });
    };
    paint();
    const unsubscribe = meterStore.subscribe(paint);
    const timer = setInterval(paint, 250);
    return () => {
      unsubscribe();
      clearInterval(timer);
    };
  }, []);
  return (
    <Box sx={{ display: 'flex', gap: '2px', alignItems: 'stretch', height: METER_H, mt: '14px' }}>
      <canvas ref={left} data-testid="meter-left" style={{ width: BAR_W, height: '100%', minHeight: 30, borderRadius: 2 }} />
      <canvas ref={right} data-testid="meter-right" style={{ width: BAR_W, height: '100%', minHeight: 30, borderRadius: 2 }} />
      <Box sx={{ position: 'relative', width: 16, font: `7px ${MONO_FONT}`, color: '#999' }}>
        {TICKS.map((t) => (
          <Box key={t} sx={{ position: 'absolute', left: 2, top: `${(1 - meterFill(t)) * 100}%`, transform: 'translateY(-50%)' }}>{t}</Box>
        ))}
      </Box>
    </Box>
  );
}

export function MasterVolume() {
  const binding = useParamBinding(Param.masterVolume);
  return (
    <Box data-testid="master-volume" sx={{ display: 'flex', gap: '6px', alignItems: 'flex-start', background: '#2b2f31', borderRadius: '8px', border: '1px solid #3a4246', p: '6px 8px' }}>
      <VSlider binding={binding} label="VOLUME" height={METER_H} marks={VOLUME_MARKS} color="#29bfff" />
      <Meters />
    </Box>
  );
}
