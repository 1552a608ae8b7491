// The preset bar's arithmetic: the folder of a library path, the order of
// a folder's presets, the neighbours that previous and next load, the menu
// tree built from the paths, and how many columns a level of presets takes.
import { BUILTIN_INIT_VOICE, type LibraryEntry } from '../../stores/libraryStore';

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

// The part of a path before its last "/" or "\"; empty at the top.
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? '' : path.slice(0, cut);
}

// What the field shows of a folder: its last element, a top-level "- "
// prefix taken off.
export function folderLabel(folder: string): string {
  if (folder === '') return '';
  const parts = folder.split(/[/\\]/);
  const last = parts[parts.length - 1];
  return parts.length === 1 && last.startsWith('- ') ? last.slice(2) : last;
}

// Files first, then by name in the reader's language.
export function comparePresets(a: LibraryEntry, b: LibraryEntry): number {
  const builtin = Number(a.isBuiltin === true) - Number(b.isBuiltin === true);
  return builtin !== 0 ? builtin : collator.compare(a.name, b.name);
}

// The library path of the voice the page's record names: the record starts
// as the Init voice without a path.
export function currentVoicePath(patch: { name: string; path: string }): string {
  return patch.path === '' && patch.name === 'Init' ? BUILTIN_INIT_VOICE.path : patch.path;
}

// The presets that previous and next load from the current one, wrapping
// at both ends; null for both when the current path is not in the list or
// is alone in its folder. The Init voice alone at the top steps into the
// whole library instead: next is its first voice, previous its last.
export function neighbours(list: readonly LibraryEntry[], current: string): { prev: LibraryEntry; next: LibraryEntry } | null {
  const folder = folderOf(current);
  let group = list.filter((e) => folderOf(e.path) === folder).sort(comparePresets);
  if (current === BUILTIN_INIT_VOICE.path && group.length === 1) group = presetsInMenuOrder(menuTree(list));
  const index = group.findIndex((e) => e.path === current);
  if (index < 0 || group.length < 2) return null;
  return { prev: group[(index - 1 + group.length) % group.length], next: group[(index + 1) % group.length] };
}

export interface MenuFolder {
  kind: 'folder';
  name: string;   // as shown
  path: string;   // the folder's path, "/" between elements
  children: MenuItem[];
}
export interface MenuPreset {
  kind: 'preset';
  entry: LibraryEntry;
}
export interface MenuDivider {
  kind: 'divider';
}
export type MenuItem = MenuFolder | MenuPreset | MenuDivider;

interface Node {
  folders: Map<string, Node>;
  presets: LibraryEntry[];
}

function insert(root: Node, entry: LibraryEntry): void {
  const parts = entry.path.split(/[/\\]/);
  let node = root;
  for (const part of parts.slice(0, -1)) {
    let child = node.folders.get(part);
    if (!child) {
      child = { folders: new Map(), presets: [] };
      node.folders.set(part, child);
    }
    node = child;
  }
  node.presets.push(entry);
}

function allBuiltin(node: Node): boolean {
  return node.presets.every((e) => e.isBuiltin === true) && [...node.folders.values()].every(allBuiltin);
}

function level(node: Node, path: string, top: boolean): MenuItem[] {
  const names = [...node.folders.keys()].sort((a, b) => collator.compare(a, b));
  const folder = (name: string, shown: string): MenuFolder => ({
    kind: 'folder', name: shown, path: path === '' ? name : `${path}/${name}`,
    children: level(node.folders.get(name)!, path === '' ? name : `${path}/${name}`, false),
  });
  const presets: MenuItem[] = [...node.presets].sort(comparePresets).map((entry) => ({ kind: 'preset', entry }));
  if (!top) return [...names.map((n) => folder(n, n)), ...presets];

  const init = node.folders.get('- Initialize');
  const initLast = init !== undefined && allBuiltin(init);
  const plain = names.filter((n) => !n.startsWith('- '));
  const dashed = names.filter((n) => n.startsWith('- ') && !(initLast && n === '- Initialize'));
  const items: MenuItem[] = plain.map((n) => folder(n, n));
  if (dashed.length > 0) {
    if (items.length > 0) items.push({ kind: 'divider' });
    items.push(...dashed.map((n) => folder(n, n.slice(2))));
    if (presets.length > 0) items.push({ kind: 'divider' });
  }
  items.push(...presets);
  if (initLast) {
    if (items.length > 0) items.push({ kind: 'divider' });
    items.push(folder('- Initialize', 'Initialize'));
  }
  return items;
}

// The menu's top level: folders first, then presets, the built-in
// "- Initialize" folder last.
export function menuTree(list: readonly LibraryEntry[]): MenuItem[] {
  const root: Node = { folders: new Map(), presets: [] };
  for (const entry of list) insert(root, entry);
  return level(root, '', true);
}

// Every preset of a tree, top to bottom as the menus show them.
export function presetsInMenuOrder(items: readonly MenuItem[]): LibraryEntry[] {
  return items.flatMap((item) => (item.kind === 'folder' ? presetsInMenuOrder(item.children) : item.kind === 'preset' ? [item.entry] : []));
}

// The items of the level at a folder path ("" the top); the top level when
// the folder is not in the tree.
export function levelAt(tree: MenuItem[], folder: string): MenuItem[] {
  if (folder === '') return tree;
  const parts = folder.split(/[/\\]/);
  let items = tree;
  for (let i = 0; i < parts.length; ++i) {
    const wanted = parts.slice(0, i + 1).join('/');
    const next = items.find((item): item is MenuFolder => item.kind === 'folder' && item.path === wanted);
    if (!next) return tree;
    items = next.children;
  }
  return items;
}

export const ITEM_HEIGHT = 32;
export const MENU_MARGIN = 16;

// Columns and rows of a level that holds only presets.
export function presetColumns(count: number, availableHeight: number, availableWidth: number, widestName: number): {
  rows: number; columns: number; columnWidth: number;
} {
  const rows = Math.max(4, Math.floor((availableHeight - 8) / ITEM_HEIGHT));
  const columnWidth = Math.max(110, widestName + 20);
  const columns = Math.max(1, Math.min(Math.ceil(count / rows), 8, Math.floor(availableWidth / columnWidth)));
  return { rows, columns, columnWidth: columns === 1 ? Math.min(columnWidth, 290) : columnWidth };
}
