// The printed manuals: real PDF documents of more than one page, the
// Japanese one with a Japanese font embedded.
//   node check-manual-pdf.mjs EN.pdf JA.pdf
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';

const [en, ja] = process.argv.slice(2).map((path) => ({ path, text: readFileSync(path).toString('latin1') }));
for (const { path, text } of [en, ja]) {
  assert.ok(text.startsWith('%PDF-'), `${path}: not a PDF`);
  assert.ok(text.trimEnd().endsWith('%%EOF'), `${path}: truncated`);
  const pages = text.match(/\/Type\s*\/Page[^s]/g)?.length ?? 0;
  assert.ok(pages >= 2, `${path}: ${pages} page(s)`);
}
assert.match(ja.text, /\/FontName\s*\/[A-Z]{6}\+IPAP?Gothic/, 'the Japanese manual embeds no Japanese font');
console.log('manual PDFs ok');
