// The preset bar's arithmetic: folders, the order within a folder, the
// neighbours of previous and next, the menu tree and its columns.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { folderOf, folderLabel, neighbours, menuTree, levelAt, presetColumns, currentVoicePath } from '../../../../editor/page/src/ui/preset/presetModel';

const e = (path: string, isBuiltin = false) => ({ name: path.split(/[/\\]/).pop()!.replace(/\.tw[vp]$/, ''), path, ...(isBuiltin ? { isBuiltin } : {}) });
const INIT = { name: 'Init', path: 'builtin:init', isBuiltin: true };

test('folders of library paths and their labels', () => {
  const cases: Array<[string, string, string]> = [
    ['A/x.twv', 'A', 'A'], ['x.twv', '', ''], ['A\\b.twv', 'A', 'A'], ['Bass/Sub/x.twv', 'Bass/Sub', 'Sub'],
    ['- Initialize/Init DUAL.twp', '- Initialize', 'Initialize'], ['Sub/- Mine/x.twv', 'Sub/- Mine', '- Mine'],
  ];
  for (const [path, folder, label] of cases) {
    assert.equal(folderOf(path), folder, path);
    assert.equal(folderLabel(folder), label, path);
  }
});

test('previous and next wrap within the folder; alone or missing, none', () => {
  const list = [e('A/x.twv'), e('A/y.twv'), e('B/z.twv'), INIT];
  const around = neighbours(list, 'A/y.twv')!;
  assert.equal(around.next.path, 'A/x.twv');
  assert.equal(around.prev.path, 'A/x.twv');
  assert.equal(neighbours(list, 'B/z.twv'), null);
  assert.equal(neighbours(list, 'C/gone.twv'), null);
  // The Init voice belongs to the top level and follows every file there.
  const top = [e('b.twv'), e('a.twv'), INIT];
  assert.equal(neighbours(top, 'a.twv')!.next.path, 'b.twv');
  assert.equal(neighbours(top, 'b.twv')!.next.path, 'builtin:init');
  assert.equal(neighbours(top, 'builtin:init')!.next.path, 'a.twv');
});

test('the Init voice alone at the top steps into the whole library in the menus\' order', () => {
  const list = [e('Pads/Warm.twv'), e('Bass/Sub/Deep.twv'), e('Bass/Fat.twv'), e('- Imports/I01 X.twv'), INIT];
  const around = neighbours(list, currentVoicePath({ name: 'Init', path: '' }))!;
  assert.equal(around.next.path, 'Bass/Sub/Deep.twv');
  assert.equal(around.prev.path, '- Imports/I01 X.twv');
  assert.deepEqual(neighbours(list, 'builtin:init'), around);
  assert.equal(neighbours([INIT], 'builtin:init'), null, 'an empty library');
  // Only the record's start (Init without a path) is the Init voice.
  assert.equal(currentVoicePath({ name: 'Bass', path: '' }), '');
  assert.equal(currentVoicePath({ name: 'Init', path: 'Pads/Init.twv' }), 'Pads/Init.twv');
});

test('menu tree: folders first, dashed folders grouped, the built-in Initialize folder last', () => {
  const list = [e('Pads/Warm.twv'), e('Bass/Fat.twv'), e('- Imports/I01 X.twv'), e('Loose.twv'),
    e('- Initialize/Init SINGLE.twp', true), e('- Initialize/Init DUAL.twp', true)];
  const tree = menuTree(list);
  const shape = tree.map((i) => (i.kind === 'folder' ? `[${i.name}]` : i.kind === 'preset' ? i.entry.name : '--'));
  assert.deepEqual(shape, ['[Bass]', '[Pads]', '--', '[Imports]', '--', 'Loose', '--', '[Initialize]']);
  const init = levelAt(tree, '- Initialize');
  assert.deepEqual(init.map((i) => (i.kind === 'preset' ? i.entry.name : '?')), ['Init DUAL', 'Init SINGLE']);
  assert.equal(levelAt(tree, 'Nowhere'), tree);
});

test('a level of presets flows into columns', () => {
  assert.deepEqual(presetColumns(10, 300, 1000, 80), { rows: 9, columns: 2, columnWidth: 110 });
  assert.deepEqual(presetColumns(3, 100, 1000, 400), { rows: 4, columns: 1, columnWidth: 290 });
  assert.deepEqual(presetColumns(200, 200, 10000, 100), { rows: 6, columns: 8, columnWidth: 120 });
  assert.deepEqual(presetColumns(200, 200, 300, 100), { rows: 6, columns: 2, columnWidth: 120 });
});
