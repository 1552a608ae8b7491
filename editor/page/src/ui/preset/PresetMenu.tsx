// The library as cascading menus: one column per open folder, the folder
// under the pointer (or clicked) opening its column to the right; the
// current preset highlighted; a level of presets only flows into columns.
import { useMemo, useState, type ReactNode } from 'react';
import Popover from '@mui/material/Popover';
import Box from '@mui/material/Box';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import type { LibraryEntry } from '../../stores/libraryStore';
import { useText } from '../hooks';
import { ITEM_HEIGHT, MENU_MARGIN, levelAt, menuTree, presetColumns, type MenuFolder, type MenuItem } from './presetModel';

interface Props {
  anchor: HTMLElement;
  list: readonly LibraryEntry[];
  startFolder: string;
  current: string;
  performance: boolean;
  pinned: boolean;
  onPin: () => void;
  onChoose: (path: string) => void;
  onClose: () => void;
  // Items after a divider below the library (the part voice menu's own).
  extra?: ReactNode;
}

// Width of a name at 16 px, measured once per text.
const measure = (() => {
  const canvas = typeof document !== 'undefined' ? document.createElement('canvas').getContext('2d') : null;
  return (text: string) => {
    if (!canvas) return text.length * 9;
    canvas.font = '16px sans-serif';
    return canvas.measureText(text).width;
  };
})();

export function PresetMenu({ anchor, list, startFolder, current, performance, pinned, onPin, onChoose, onClose, extra }: Props) {
  const t = useText();
  const tree = useMemo(() => menuTree(list), [list]);
  const [open, setOpen] = useState<MenuFolder[]>([]);
  const first = levelAt(tree, startFolder);

  const column = (items: MenuItem[], depth: number): ReactNode => {
    const onlyPresets = items.every((i) => i.kind === 'preset');
    const availableHeight = window.innerHeight - 2 * MENU_MARGIN;
    const layout = onlyPresets
      ? presetColumns(items.length, availableHeight, window.innerWidth - 2 * MENU_MARGIN,
        Math.max(0, ...items.map((i) => (i.kind === 'preset' ? measure(i.entry.name) : 0))))
      : { rows: items.length, columns: 1, columnWidth: 220 };
    return (
      <Box key={depth} data-testid={`preset-menu-level-${depth}`} role="menu"
        sx={{ display: 'grid', gridAutoFlow: 'column', gridTemplateRows: `repeat(${Math.min(layout.rows, items.length) || 1}, auto)`,
          gridAutoColumns: `${layout.columnWidth}px`, py: '4px', borderRight: 1, borderColor: 'divider', alignContent: 'start',
          maxHeight: availableHeight, overflowY: onlyPresets ? 'visible' : 'auto' }}>
        {items.map((item, i) => {
          if (item.kind === 'divider') return <Divider key={`d${i}`} sx={{ my: '4px' }} />;
          if (item.kind === 'folder') {
            const isOpen = open[depth]?.path === item.path;
            const show = () => setOpen([...open.slice(0, depth), item]);
            return (
              <Box key={item.path} role="menuitem" aria-haspopup="true" data-testid="preset-menu-folder" data-path={item.path}
                onMouseEnter={show} onClick={show}
                sx={{ height: ITEM_HEIGHT, display: 'flex', alignItems: 'center', px: 1.5, cursor: 'pointer',
                  bgcolor: isOpen ? 'action.selected' : undefined, '&:hover': { bgcolor: 'action.hover' } }}>
                <Box sx={{ flex: 1 }}>{item.name}</Box>›
              </Box>
            );
          }
          const selected = item.entry.path === current;
          return (
            <Box key={item.entry.path} role="menuitem" data-testid="preset-menu-item" data-path={item.entry.path}
              aria-current={selected ? 'true' : undefined}
              onMouseEnter={() => setOpen(open.slice(0, depth))}
              onClick={() => { onChoose(item.entry.path); if (!pinned) onClose(); }}
              sx={{ height: ITEM_HEIGHT, display: 'flex', alignItems: 'center', px: 1.5, cursor: 'pointer', whiteSpace: 'nowrap',
                overflow: 'hidden', textOverflow: 'ellipsis', fontWeight: selected ? 600 : undefined,
                boxShadow: selected ? (theme) => `inset 3px 0 ${theme.palette.primary.main}` : undefined,
                bgcolor: selected ? 'action.selected' : undefined, '&:hover': { bgcolor: 'action.hover' } }}>
              {item.entry.name}
            </Box>
          );
        })}
      </Box>
    );
  };

  return (
    <Popover open anchorEl={anchor} onClose={onClose} marginThreshold={MENU_MARGIN}
      anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }} slotProps={{ paper: { 'data-testid': 'preset-menu' } as object }}>
      <Box sx={{ display: 'flex', alignItems: 'stretch' }}>
        {list.length === 0 ? (
          <Box sx={{ p: 2 }} data-testid="preset-menu-empty">
            {performance ? t('libraryNoPerformances') : t('libraryNoVoices')}
          </Box>
        ) : (
          [column(first, 0), ...open.map((folder, depth) => column(folder.children, depth + 1))]
        )}
        <Box sx={{ p: '4px' }}>
          <Tooltip title={pinned ? t('presetMenuPinOn') : t('presetMenuPinOff')}>
            <IconButton size="small" data-testid="preset-menu-pin" aria-pressed={pinned} onClick={onPin}>
              {pinned ? '●' : '○'}
            </IconButton>
          </Tooltip>
        </Box>
      </Box>
      {extra && (
        <>
          <Divider />
          <Box role="menu" sx={{ py: '4px' }}>{extra}</Box>
        </>
      )}
    </Popover>
  );
}
