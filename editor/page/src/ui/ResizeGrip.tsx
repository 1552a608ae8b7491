// The corner grip that resizes the editor: the plug-in applies the size and
// the page follows the window's own resize events.
import { useRef, type PointerEvent } from 'react';
import Box from '@mui/material/Box';
import { hostBridge } from '../bridge/hostBridge';
import { createResizeDrag } from '../input/resizeDrag';
import { resizeActions } from '../stores/viewportStore';

export function ResizeGrip() {
  const drag = useRef(createResizeDrag({
    send: (width, height) => hostBridge.requestEditorResize(width, height),
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
  }));
  const end = (e: PointerEvent) => {
    if (!drag.current.dragging) return;
    drag.current.up(e.screenX, e.screenY);
    resizeActions.gripDrag(false);
  };
  return (
    <Box role="separator" aria-label="resize editor" data-testid="resize-grip"
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current.down(e.screenX, e.screenY, window.innerWidth, window.innerHeight);
        resizeActions.gripDrag(true);
      }}
      onPointerMove={(e) => drag.current.move(e.screenX, e.screenY)}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
      sx={{ position: 'fixed', right: 0, bottom: 0, width: 24, height: 24, zIndex: 1200, cursor: 'nwse-resize', touchAction: 'none',
        background: 'linear-gradient(135deg, transparent 0 55%, #777 55% 60%, transparent 60% 70%, #777 70% 75%, transparent 75% 85%, #777 85% 90%, transparent 90%)' }} />
  );
}
