// The small markup of the compiled-in help texts: "**bold**" and `mono`.
// An empty pair is dropped and a marker without its partner stays as written.
// Only these help texts go through it; every other text is shown as text.
export type HelpSpan = { kind: 'text' | 'bold' | 'mono'; text: string };

const MARKERS: Array<{ mark: string; kind: 'bold' | 'mono' }> = [
  { mark: '**', kind: 'bold' },
  { mark: '`', kind: 'mono' },
];

export function parseHelpMarkup(source: string): HelpSpan[] {
  const spans: HelpSpan[] = [];
  const pushText = (text: string) => {
    if (!text) return;
    const last = spans[spans.length - 1];
    if (last && last.kind === 'text') last.text += text;
    else spans.push({ kind: 'text', text });
  };
  let at = 0;
  let plainFrom = 0;
  while (at < source.length) {
    const marker = MARKERS.find((m) => source.startsWith(m.mark, at));
    const close = marker ? source.indexOf(marker.mark, at + marker.mark.length) : -1;
    if (!marker || close < 0) {
      at += marker ? marker.mark.length : 1;
      continue;
    }
    pushText(source.slice(plainFrom, at));
    const inner = source.slice(at + marker.mark.length, close);
    if (inner) spans.push({ kind: marker.kind, text: inner });
    at = close + marker.mark.length;
    plainFrom = at;
  }
  pushText(source.slice(plainFrom));
  return spans;
}
