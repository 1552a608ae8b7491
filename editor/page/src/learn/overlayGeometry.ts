// Where the overlay draws a control's box: its rectangle, or for a wrapper
// without a size of its own the union of its descendants' rectangles; no
// box for a control that is not shown.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const hasSize = (r: DOMRect) => r.width > 0 && r.height > 0;

// Nothing on the way up to the body hides the element.
export function isShown(element: Element): boolean {
  for (let node: Element | null = element; node && node !== document.body; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none' || style.visibility === 'hidden' || Number(style.opacity) === 0) return false;
  }
  return element.isConnected;
}

export function moduleRect(element: Element): Rect | null {
  const own = element.getBoundingClientRect();
  if (hasSize(own)) return { left: own.left, top: own.top, width: own.width, height: own.height };
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  element.querySelectorAll('*').forEach((child) => {
    const r = child.getBoundingClientRect();
    if (!hasSize(r)) return;
    left = Math.min(left, r.left);
    top = Math.min(top, r.top);
    right = Math.max(right, r.right);
    bottom = Math.max(bottom, r.bottom);
  });
  return left === Infinity ? null : { left, top, width: right - left, height: bottom - top };
}

// The box: 2 px larger on each side.
export const boxAround = (r: Rect): Rect => ({ left: r.left - 2, top: r.top - 2, width: r.width + 4, height: r.height + 4 });
