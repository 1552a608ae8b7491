// Where the numeric value entry opens: below its control when it fits,
// else above, else to the right or the left, 6 px from the control and at
// least 8 px inside the window.
export type EntrySide = 'bottom' | 'top' | 'right' | 'left';

export const ENTRY_GAP_PX = 6;
export const ENTRY_MARGIN_PX = 8;
// The entry's own size (field, SET button and hint line), measured once it opened.
export const ENTRY_SIZE_ESTIMATE = { width: 160, height: 66 };

interface Rect { left: number; top: number; right: number; bottom: number }

export function entrySide(anchor: Rect, size: { width: number; height: number }, viewport: { width: number; height: number }): EntrySide {
  const room = {
    bottom: viewport.height - ENTRY_MARGIN_PX - (anchor.bottom + ENTRY_GAP_PX),
    top: anchor.top - ENTRY_GAP_PX - ENTRY_MARGIN_PX,
    right: viewport.width - ENTRY_MARGIN_PX - (anchor.right + ENTRY_GAP_PX),
    left: anchor.left - ENTRY_GAP_PX - ENTRY_MARGIN_PX,
  };
  if (room.bottom >= size.height) return 'bottom';
  if (room.top >= size.height) return 'top';
  if (room.right >= size.width) return 'right';
  if (room.left >= size.width) return 'left';
  return 'bottom';
}

type Origin = { vertical: 'top' | 'center' | 'bottom'; horizontal: 'left' | 'center' | 'right' };

// The popover's anchor and transform origins and the gap as a margin.
export function entryOrigins(side: EntrySide): { anchorOrigin: Origin; transformOrigin: Origin; margin: Record<string, string> } {
  const gap = `${ENTRY_GAP_PX}px`;
  switch (side) {
    case 'top':
      return { anchorOrigin: { vertical: 'top', horizontal: 'center' }, transformOrigin: { vertical: 'bottom', horizontal: 'center' }, margin: { mt: `-${gap}` } };
    case 'right':
      return { anchorOrigin: { vertical: 'center', horizontal: 'right' }, transformOrigin: { vertical: 'center', horizontal: 'left' }, margin: { ml: gap } };
    case 'left':
      return { anchorOrigin: { vertical: 'center', horizontal: 'left' }, transformOrigin: { vertical: 'center', horizontal: 'right' }, margin: { ml: `-${gap}` } };
    default:
      return { anchorOrigin: { vertical: 'bottom', horizontal: 'center' }, transformOrigin: { vertical: 'top', horizontal: 'center' }, margin: { mt: gap } };
  }
}
