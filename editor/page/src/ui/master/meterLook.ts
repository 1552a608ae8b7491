// What one output meter shows, in the canvas's device pixels: the meter is
// drawn again only when this changes, so levels that move by less than a
// pixel, or do not move at all, cost no drawing.
import { meterFill, type PeakHold } from '../../model/wheels';

export interface MeterLook {
  width: number;
  height: number;
  fill: number;
  // Row of the peak line's top, or -1 when no line shows.
  peakRow: number;
  peakRed: boolean;
}

export function meterLook(db: number, peak: PeakHold | null, cssWidth: number, cssHeight: number, ratio: number): MeterLook {
  const width = Math.round(cssWidth * ratio);
  const height = Math.round(cssHeight * ratio);
  const showsPeak = !!peak && peak.db > -30;
  return {
    width,
    height,
    fill: Math.round(meterFill(db) * height),
    peakRow: showsPeak ? Math.round((1 - meterFill(peak!.db)) * cssHeight) * ratio : -1,
    peakRed: showsPeak && peak!.db >= -1,
  };
}

export const sameLook = (a: MeterLook | null, b: MeterLook) =>
  !!a && a.width === b.width && a.height === b.height && a.fill === b.fill && a.peakRow === b.peakRow && a.peakRed === b.peakRed;
