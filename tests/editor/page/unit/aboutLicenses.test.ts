// The About dialog's package list: which packages the build lists, their
// repository fields as https addresses, and what the page reads back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
// @ts-expect-error the build's own helper is plain JavaScript
import { packageOfPath, repositoryUrl, pageLicenses } from '../../../../editor/page/tools/licenses.mjs';
import { readPageLicenses } from '../../../../editor/page/src/ui/about/aboutData';

test('licence list: a bundled file names its package', () => {
  const cases: Array<[string, string | null]> = [
    ['node_modules/react/index.js', 'react'],
    ['node_modules/@mui/material/Button/Button.js', '@mui/material'],
    ['node_modules/@mui/material/node_modules/react-is/index.js', 'react-is'],
    ['src/main.tsx', null],
    ['node_modules/@scope', null],
  ];
  for (const [path, name] of cases) assert.equal(packageOfPath(path), name, path);
});

test('licence list: repository fields become https addresses or nothing', () => {
  const cases: Array<[unknown, string | null]> = [
    ['git+https://github.com/facebook/react.git', 'https://github.com/facebook/react'],
    [{ type: 'git', url: 'https://github.com/mui/material-ui.git' }, 'https://github.com/mui/material-ui'],
    ['github:pmndrs/zustand', 'https://github.com/pmndrs/zustand'],
    ['emotion-js/emotion', 'https://github.com/emotion-js/emotion'],
    ['git@github.com:user/repo.git', 'https://github.com/user/repo'],
    ['git://github.com/user/repo.git', 'https://github.com/user/repo'],
    ['http://example.com/repo', null],
    ['javascript:alert(1)', null],
    [undefined, null],
    [{}, null],
  ];
  for (const [field, url] of cases) assert.equal(repositoryUrl(field), url, JSON.stringify(field));
});

test('licence list: built from the page\'s installed packages', () => {
  const pageDir = process.env.TARN_PAGE_DIR!;
  const list = pageLicenses(pageDir, { inputs: { 'node_modules/react/index.js': {}, 'node_modules/zustand/esm/vanilla.mjs': {}, 'src/main.tsx': {} } },
    ['@fontsource/jost']);
  assert.deepEqual(list.map((p: { name: string }) => p.name), ['@fontsource/jost', 'react', 'zustand']);
  const react = list[1];
  assert.deepEqual([react.version, react.license, react.repository], ['19.3.1', 'MIT', 'https://github.com/react/react']);
});

test('the page reads the list back, keeping only https links', () => {
  const doc = (text: string | null) => ({ getElementById: () => (text === null ? null : { textContent: text }) }) as unknown as Document;
  assert.deepEqual(readPageLicenses(doc(null)), []);
  assert.deepEqual(readPageLicenses(doc('not json')), []);
  assert.deepEqual(readPageLicenses(doc('{"name":"x"}')), []);
  assert.deepEqual(readPageLicenses(doc(JSON.stringify([
    { name: 'a', version: '1.0.0', license: 'MIT', publisher: 'A', repository: 'https://example.com/a' },
    { name: 'b', repository: 'javascript:alert(1)' },
    { version: 'no name' },
  ]))), [
    { name: 'a', version: '1.0.0', license: 'MIT', publisher: 'A', repository: 'https://example.com/a' },
    { name: 'b', version: '', license: 'UNKNOWN', publisher: '-', repository: null },
  ]);
});
