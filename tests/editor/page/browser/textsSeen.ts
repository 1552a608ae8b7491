import type { Page } from 'playwright-core';

// One visible text of the page as a reader sees it: its size on the screen
// (after every transform), the colour of its letters and of what lies
// behind them, each composited through the boxes it sits in (their
// backgrounds and the opacity of each), and the contrast ratio of the two.
export interface TextSeen {
  text: string;
  px: number;
  contrast: number;
  color: string;
  background: string;
  kind: string;      // the nearest "tw-text-*" class: the kind of text it is
  inEditor: boolean; // in the editor's surface (not a dialog, menu or tooltip)
  disabled: boolean; // part of a control that cannot be used now
  where: string;
}

export async function textsSeen(page: Page): Promise<TextSeen[]> {
  return page.evaluate(() => {
    // Colours premultiplied by their alpha.
    type Rgba = [number, number, number, number];
    const parse = (text: string, alpha = 1): Rgba => {
      const m = /rgba?\(([^)]+)\)/.exec(text);
      if (!m) return [0, 0, 0, 0];
      const parts = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      const a = (parts.length > 3 ? parts[3] : 1) * alpha;
      return [parts[0] * a, parts[1] * a, parts[2] * a, a];
    };
    const over = (top: Rgba, below: Rgba): Rgba => top.map((v, i) => v + (1 - top[3]) * below[i]) as Rgba;
    const fade = (c: Rgba, opacity: number): Rgba => c.map((v) => v * opacity) as Rgba;
    const luminance = ([r, g, b]: Rgba) => {
      const c = [r, g, b].map((v) => {
        const s = v / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    };
    const hex = (c: Rgba) => '#' + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
    // The scale of every transform on the way from the page to the element.
    const screenScale = (element: Element): number => {
      let scale = 1;
      for (let e: Element | null = element; e; e = e.parentElement) {
        const m = /matrix\(([^,]+),\s*([^,]+)/.exec(getComputedStyle(e).transform);
        if (m) scale *= Math.hypot(Number(m[1]), Number(m[2]));
      }
      return scale;
    };
    interface Layer { fill: Rgba; opacity: number }
    // Each box from the page down to the element, with the shapes of a
    // drawing that lie under a text in it.
    const layersOf = (element: Element, rect: DOMRect): Layer[] => {
      const chain: Element[] = [];
      for (let e: Element | null = element; e; e = e.parentElement) chain.unshift(e);
      const layers: Layer[] = [];
      for (const e of chain) {
        const style = getComputedStyle(e);
        const isShape = e instanceof SVGElement && e.tagName !== 'svg';
        let fill = isShape ? [0, 0, 0, 0] as Rgba : parse(style.backgroundColor);
        // A surface lightened by an even gradient over its colour.
        const tint = /^linear-gradient\((rgba?\([^)]+\)), (rgba?\([^)]+\))\)$/.exec(style.backgroundImage);
        if (tint && tint[1] === tint[2]) fill = over(parse(tint[1]), fill);
        layers.push({ fill, opacity: Number(style.opacity) });
        if (e.tagName === 'svg' && e !== element) {
          const shapes = document.elementsFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2)
            .filter((s) => s !== element && e.contains(s) && /^(rect|circle|ellipse|path|polygon)$/.test(s.tagName)).reverse();
          for (const shape of shapes) {
            const shapeStyle = getComputedStyle(shape);
            layers.push({ fill: parse(shapeStyle.fill, Number(shapeStyle.fillOpacity)), opacity: 1 });
          }
        }
      }
      return layers;
    };
    // What the screen shows: each box's content laid over its background,
    // the whole faded by the box's opacity, over what lies below it.
    const composite = (layers: Layer[], ink: Rgba): Rgba => {
      let content = ink;
      for (let i = layers.length - 1; i >= 0; --i) content = fade(over(content, layers[i].fill), layers[i].opacity);
      return over(content, [255, 255, 255, 1]);
    };
    // The texts: the page's text nodes, and what selects and text fields show.
    const items: Array<{ element: Element; text: string; rect: DOMRect }> = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      if (!element || element.closest('script, style, select, #splash.hidden')) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      items.push({ element, text: node.textContent?.trim() ?? '', rect: range.getBoundingClientRect() });
    }
    const fields = 'select, input:not([type]), input[type="text"], input[type="number"], input[type="search"]';
    for (const field of document.querySelectorAll<HTMLSelectElement | HTMLInputElement>(fields)) {
      const text = field instanceof HTMLSelectElement ? field.selectedOptions[0]?.text ?? '' : field.value;
      items.push({ element: field, text: text.trim(), rect: field.getBoundingClientRect() });
    }
    const seen: TextSeen[] = [];
    for (const { element, text, rect } of items) {
      if (!text || !element.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
      if (rect.width < 1 || rect.height < 1 || rect.right <= 0 || rect.bottom <= 0 || rect.left >= innerWidth || rect.top >= innerHeight) continue;
      const style = getComputedStyle(element);
      const isSvg = element instanceof SVGElement;
      let px = parseFloat(style.fontSize);
      if (isSvg) {
        const ctm = (element as unknown as SVGGraphicsElement).getScreenCTM?.();
        px *= ctm ? Math.hypot(ctm.a, ctm.b) : 1;
      } else {
        px *= screenScale(element);
      }
      const layers = layersOf(element, rect);
      const ink = isSvg ? parse(style.fill, Number(style.fillOpacity)) : parse(style.color);
      const color = composite(layers, ink);
      const background = composite(layers, [0, 0, 0, 0]);
      const [hi, lo] = [luminance(color), luminance(background)].sort((a, b) => b - a);
      const kinded = element.closest('[class*="tw-text-"]');
      const kind = kinded ? (/tw-text-([a-z]+)/.exec(kinded.getAttribute('class') ?? '')?.[1] ?? '') : '';
      const control = element.closest('button, select, input, [role="slider"], [role="radio"], [role="switch"], [role="spinbutton"], [aria-disabled]');
      const disabled = !!control && ((control as HTMLButtonElement).disabled || control.getAttribute('aria-disabled') === 'true');
      const chain: string[] = [];
      for (let e: Element | null = element; e && chain.length < 4; e = e.parentElement) chain.unshift(e.getAttribute('data-testid') ?? e.tagName.toLowerCase());
      seen.push({
        text: text.slice(0, 40), px: Math.round(px * 100) / 100, contrast: Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100,
        color: hex(color), background: hex(background), kind, inEditor: !!element.closest('[data-testid="fit"]'), disabled,
        where: chain.join(' > '),
      });
    }
    return seen;
  });
}

// What a reader needs of a text: contrast against what lies behind it, and
// its size on the screen.
export const MIN_CONTRAST = 4.5;
export const MIN_PX = 9;

export const shown = (t: TextSeen) => `"${t.text}" ${t.px} px ${t.color} on ${t.background} (${t.contrast}:1) at ${t.where}`;

// The texts too faint or too small to be read (those of controls that
// cannot be used now aside).
export function unreadable(where: string, texts: readonly TextSeen[]): string[] {
  const problems: string[] = [];
  for (const t of texts.filter((t) => !t.disabled)) {
    if (t.contrast < MIN_CONTRAST) problems.push(`${where}: contrast ${shown(t)}`);
    if (t.px < MIN_PX - 0.01) problems.push(`${where}: small ${shown(t)}`);
  }
  return problems;
}
