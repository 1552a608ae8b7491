// The page's two faces, embedded in the page: Jost for text, Red Hat Mono for
// numbers, readouts and names.
export const TEXT_FONT = [
  '"Jost"', 'Roboto', '"Helvetica Neue"', 'Arial',
  '"BIZ UDゴシック"', '"BIZ UDPゴシック"', '"ヒラギノ角ゴ Pro W3"', '"ヒラギノ角ゴ W3"', '"Hiragino Kaku Gothic Pro"',
  '"Noto Sans JP"', 'system-ui', '-apple-system', '"Segoe UI"', 'sans-serif',
].join(', ');

export const MONO_FONT = '"Red Hat Mono", ui-monospace, Menlo, Consolas, monospace';

