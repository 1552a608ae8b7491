// The corner grip that resizes the editor: the plug-in applies the size and
// the page follows the window's own resize events. The pointer is followed
// in the page's own coordinates: the window keeps its top-left corner while
// it grows, and an embedded window's screen coordinates can be stale (GTK
// learns where a window reparented into a host's lies only from its next
// configure event), which made the first move of a drag jump the window.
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
    drag.current.up(e.clientX, e.clientY);
    resizeActions.gripDrag(false);
  };
  return (
    <Box role="separator" aria-label="resize editor" data-testid="resize-grip"
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current.down(e.clientX, e.clientY, window.innerWidth, window.innerHeight);
        resizeActions.gripDrag(true);
      }}
      onPointerMove={(e) => drag.current.move(e.clientX, e.clientY)}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
      sx={{ position: 'fixed', right: 0, bottom: 0, width: 24, height: 24, zIndex: 1200, cursor: 'nwse-resize', touchAction: 'none',
        background: 'linear-gradient(135deg, transparent 0 55%, #777 55% 60%, transparent 60% 70%, #777 70% 75%, transparent 75% 85%, #777 85% 90%, transparent 90%)' }} />
  );
}
