// The master VOLUME slider with the two output meters: -30 dB (empty) to
// 0 dB (full), a peak line held for two seconds, drawn at the device pixel
// ratio.
import { useEffect, useRef } from 'react';
import Box from '@mui/material/Box';
import { ControlTag } from '../../bridge/tags';
import { meterStore } from '../../stores/meterStore';
import { Param } from '../../model/voiceParams';
import { meterFill, nextPeak, PEAK_HOLD_MS, type PeakHold } from '../../model/wheels';
import { meterLook, sameLook, type MeterLook } from './meterLook';
import { useParamBinding } from '../controls/binding';
import { VSlider } from '../controls/VSlider';
import { textClass } from '../typeScale';

const BAR_W = 8;
const METER_H = 84;
const TICKS = [0, -6, -12, -18, -24];
const VOLUME_MARKS = [12, 0, -8, -16, -24].map((db) => ({ at: (12 - db) / 42, label: db > 0 ? `+${db}` : String(db) }));

function drawMeter(canvas: HTMLCanvasElement, look: MeterLook, ratio: number): void {
  if (canvas.width !== look.width || canvas.height !== look.height) {
    canvas.width = look.width;
    canvas.height = look.height;
  }
  const g = canvas.getContext('2d');
  if (!g) return;
  const w = look.width / ratio;
  const h = look.height / ratio;
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.fillStyle = '#141414';
  g.fillRect(0, 0, w, h);
  const gradient = g.createLinearGradient(0, h, 0, 0);
  gradient.addColorStop(0, '#4fc3f7');
  gradient.addColorStop(0.6, '#4fc3f7');
  gradient.addColorStop(0.8, '#ffeb3b');
  gradient.addColorStop(1, '#ff5252');
  const fill = look.fill / ratio;
  g.fillStyle = gradient;
  g.fillRect(0, h - fill, w, fill);
  g.fillStyle = '#00000088';
  for (const t of TICKS.slice(1)) g.fillRect(0, Math.round(h - meterFill(t) * h), w, 1);
  if (look.peakRow >= 0) {
    g.fillStyle = look.peakRed ? '#ff5252' : '#ffffff';
    g.fillRect(0, look.peakRow / ratio, w, 2);
  }
}

const METER_TAGS = [ControlTag.OutMeterL, ControlTag.OutMeterR];

// The plug-in sends both levels on every idle tick. Peaks are followed on
// every value that changes; the canvases are drawn at most once per frame and
// only when what they show changes, and a held peak wakes the meters once
// more when its hold ends. An idle editor thus draws nothing at all.
function Meters() {
  const left = useRef<HTMLCanvasElement>(null);
  const right = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const peaks: Array<PeakHold | null> = [null, null];
    const drawn: Array<MeterLook | null> = [null, null];
    const shownPeak: Array<string | null> = [null, null];
    let frame = 0;
    let holdTimer: ReturnType<typeof setTimeout> | undefined;
    const levelOf = (i: number) => meterStore.getState().levels[METER_TAGS[i]] ?? -60;
    const followPeaks = () => {
      const now = performance.now();
      for (let i = 0; i < 2; i++) peaks[i] = nextPeak(peaks[i], levelOf(i), now);
    };
    const paint = () => {
      frame = 0;
      const ratio = window.devicePixelRatio || 1;
      [left.current, right.current].forEach((canvas, i) => {
        if (!canvas) return;
        const look = meterLook(levelOf(i), peaks[i], BAR_W, canvas.clientHeight || METER_H, ratio);
        if (!sameLook(drawn[i], look)) {
          drawMeter(canvas, look, ratio);
          drawn[i] = look;
        }
        const peakText = String(peaks[i]!.db);
        if (shownPeak[i] !== peakText) {
          canvas.dataset.peak = peakText;
          shownPeak[i] = peakText;
        }
      });
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(paint);
    };
    const armHoldEnd = () => {
      clearTimeout(holdTimer);
      holdTimer = undefined;
      const now = performance.now();
      const ends = peaks.filter((p, i) => p && p.db > levelOf(i)).map((p) => p!.at + PEAK_HOLD_MS - now);
      if (ends.length === 0) return;
      holdTimer = setTimeout(() => {
        followPeaks();
        armHoldEnd();
        schedule();
      }, Math.max(0, Math.min(...ends)) + 1);
    };
    const onLevels = () => {
      followPeaks();
      armHoldEnd();
      schedule();
    };
    onLevels();
    paint();
    const unsubscribe = meterStore.subscribe((s, previous) => {
      if (METER_TAGS.some((tag) => s.levels[tag] !== previous.levels[tag])) onLevels();
    });
    const resized = new ResizeObserver(schedule);
    [left.current, right.current].forEach((canvas) => canvas && resized.observe(canvas));
    return () => {
      unsubscribe();
      resized.disconnect();
      cancelAnimationFrame(frame);
      clearTimeout(holdTimer);
    };
  }, []);
  return (
    <Box sx={{ display: 'flex', gap: '2px', alignItems: 'stretch', height: METER_H, mt: '14px' }}>
      <canvas ref={left} data-testid="meter-left" style={{ width: BAR_W, height: '100%', minHeight: 30, borderRadius: 2 }} />
      <canvas ref={right} data-testid="meter-right" style={{ width: BAR_W, height: '100%', minHeight: 30, borderRadius: 2 }} />
      <Box className={textClass('mark')} sx={{ position: 'relative', width: '1.9em', color: 'text.secondary' }}>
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
