// Every text key the page's sources look up exists in both languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { TEXTS } from '../../../../editor/page/src/i18n/texts';

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) ? [path] : [];
  });
}

test('every looked-up key has an English and a Japanese text', () => {
  const used = new Set<string>();
  for (const file of sources(join(process.env.TARN_PAGE_DIR!, 'src'))) {
    const text = readFileSync(file, 'utf8');
    for (const m of text.matchAll(/\bt\(\s*'([A-Za-z0-9_.]+)'/g)) used.add(m[1]);
    for (const m of text.matchAll(/lookupText\([^,()]+,\s*'([A-Za-z0-9_.]+)'/g)) used.add(m[1]);
    for (const m of text.matchAll(/\bt\(\s*\w+ \? '([A-Za-z0-9_.]+)' : '([A-Za-z0-9_.]+)'/g)) {
      used.add(m[1]);
      used.add(m[2]);
    }
  }
  assert.ok(used.size >= 15, `only ${used.size} keys found; the scan no longer sees the lookups`);
  const table = TEXTS as Record<string, { en: string; ja: string }>;
  const missing = [...used].filter((key) => !table[key] || !table[key].en || !table[key].ja);
  assert.deepEqual(missing, []);
});
