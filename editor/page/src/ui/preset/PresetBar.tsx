// The preset bar: what is loaded (the Single voice or the active
// Performance) with its changed mark, the folder it lies in, previous and
// next in that folder, save, the Single / Performance tabs, and the library
// menus. It sends preset actions and follows the plug-in's documents; it
// never switches modes by itself.
import { useEffect, useMemo, useState } from 'react';
import { useStore } from 'zustand';
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import Button from '@mui/material/Button';
import { hostBridge } from '../../bridge/hostBridge';
import { libraryStore } from '../../stores/libraryStore';
import { patchActions, patchStore, SNAPSHOT_SET } from '../../stores/patchStore';
import { paramStore } from '../../stores/paramStore';
import { uiPrefsActions, uiPrefsStore } from '../../stores/uiPrefsStore';
import { showDialog } from '../../stores/dialogStore';
import { lookupText } from '../../i18n/lookup';
import { useText } from '../hooks';
import { currentVoicePath, folderLabel, folderOf, neighbours } from './presetModel';
import { PresetMenu } from './PresetMenu';
import { textClass, textSizeVar } from '../typeScale';

// The arrows and the save mark: symbols at the size of the page's icons.
const iconSx = { fontSize: textSizeVar('icon'), color: 'text.primary' };

export function useVoiceChanged(): boolean {
  const { isLoadingPreset, loadedPatchParams } = useStore(patchStore);
  const values = useStore(paramStore, (s) => s.values);
  if (isLoadingPreset || Object.keys(loadedPatchParams).length === 0) return false;
  return SNAPSHOT_SET.some((index) => {
    const snapshot = loadedPatchParams[String(index)];
    const value = values[index];
    return snapshot !== undefined && value !== undefined && Math.abs(value - snapshot) > 0.000001;
  });
}

function load(performance: boolean, path: string): void {
  patchActions.setLoadingPreset(true);
  hostBridge.requestPresetAction({ operation: performance ? 'loadPerformance' : 'loadVoice', path });
}

// Shows the library access error once each time it appears.
function useAccessErrorDialog(): void {
  useEffect(() => {
    let shown = false;
    return libraryStore.subscribe((state, previous) => {
      if (state === previous || !state.hasReceivedHostState) return;
      if (!state.accessError) {
        if (state.voices !== previous.voices) shown = false;
        return;
      }
      if (shown) return;
      shown = true;
      const lang = uiPrefsStore.getState().lang;
      const detail = state.accessErrorDetail ? `\n\n(${state.accessErrorDetail})` : '';
      void showDialog({
        title: lookupText(lang, 'presetLibraryAccessErrorTitle'),
        content: lookupText(lang, 'presetLibraryAccessErrorBody', { root: state.presetRoot }) + detail,
        primaryButton: { text: lookupText(lang, 'dialogOk') },
      });
    });
  }, []);
}

export function PresetBar() {
  const t = useText();
  const library = useStore(libraryStore);
  const patch = useStore(patchStore, (s) => s.patch);
  const pinned = useStore(uiPrefsStore, (s) => s.presetMenuPinned);
  const changed = useVoiceChanged();
  const [menu, setMenu] = useState<{ anchor: HTMLElement; folder: string } | null>(null);
  useAccessErrorDialog();

  const performance = library.performanceActive;
  const list = performance ? library.performances : library.voices;
  const current = performance ? library.performancePath : currentVoicePath(patch);
  const name = performance
    ? `${library.performanceName || 'Performance'}${library.performanceDirty ? ' *' : ''}`
    : `${patch.name}${changed ? ' *' : ''}`;
  const folder = folderOf(current);
  const around = useMemo(() => neighbours(list, current), [list, current]);
  const kind = performance ? 'performance' : 'voice';

  const openMenu = (anchor: HTMLElement, at: string) => {
    hostBridge.requestPresetAction({ operation: 'refreshLibrary' });
    setMenu({ anchor, folder: at });
  };
  const step = (path: string) => {
    if (!pinned) setMenu(null);
    load(performance, path);
  };
  const save = () => {
    if (performance) {
      hostBridge.requestPresetAction({ operation: 'savePerformance', defaultName: library.performanceName || 'Performance' });
    } else {
      hostBridge.requestPresetAction({ operation: 'saveVoice', defaultName: patch.name });
    }
  };
  const saveDisabled = performance && (library.performanceName === '' || library.performanceOverCapacity);
  const saveTip = performance && library.performanceOverCapacity
    ? t('presetSavePerformanceOverCapacity', { polyphony: library.polyphony })
    : t('presetSaveAs');

  return (
    <Box data-testid="preset-bar" className={textClass('body')}
      sx={{ display: 'flex', alignItems: 'center', gap: '8px', height: 40, px: '8px', boxSizing: 'border-box',
        background: '#2b2f31', borderRadius: '8px', border: '1px solid #3a4246' }}>
      <Box sx={{ color: 'text.secondary', minWidth: 80 }} data-help={performance ? 'performance' : 'patch'}>
        {performance ? 'Performance' : 'Voice'}
      </Box>
      <Box
        data-testid="preset-field"
        onClick={(e) => openMenu(e.currentTarget, '')}
        sx={{ display: 'flex', alignItems: 'center', flex: '0 1 420px', minWidth: 200, height: 30, px: 1.5, borderRadius: 1,
          bgcolor: '#1b1b1b', border: '1px solid #3a3a3a', cursor: 'pointer', userSelect: 'none' }}>
        <Box data-testid="preset-name" sx={{ flex: 1, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {name}
        </Box>
        {folder !== '' && (
          <Button size="small" data-testid="preset-folder" color="secondary" sx={{ textTransform: 'none', minWidth: 0, font: 'inherit' }}
            onClick={(e) => { e.stopPropagation(); openMenu(e.currentTarget, folder); }}>
            {folderLabel(folder)}
          </Button>
        )}
      </Box>
      <Tooltip title={t('presetPrevInFolder')}>
        <span>
          <IconButton size="small" aria-label={`Previous ${kind}`} data-module-id="action:preset-prev" data-testid="preset-prev" className={textClass('icon')} sx={iconSx}
            disabled={around === null} onClick={() => around && step(around.prev.path)}>‹</IconButton>
        </span>
      </Tooltip>
      <Tooltip title={t('presetNextInFolder')}>
        <span>
          <IconButton size="small" aria-label={`Next ${kind}`} data-module-id="action:preset-next" data-testid="preset-next" className={textClass('icon')} sx={iconSx}
            disabled={around === null} onClick={() => around && step(around.next.path)}>›</IconButton>
        </span>
      </Tooltip>
      <Tooltip title={saveTip}>
        <span>
          <IconButton size="small" aria-label={t('presetSaveAs')} data-testid="preset-save" className={textClass('icon')} sx={iconSx} disabled={saveDisabled} onClick={save}>
            ⤓
          </IconButton>
        </span>
      </Tooltip>
      <Box sx={{ flex: 1 }} />
      <ModeTabs performance={performance} />
      {menu && (
        <PresetMenu anchor={menu.anchor} list={list} startFolder={menu.folder} current={current} performance={performance}
          pinned={pinned} onPin={() => uiPrefsActions.setPresetMenuPinned(!pinned)}
          onChoose={(path) => step(path)} onClose={() => setMenu(null)} />
      )}
    </Box>
  );
}

function ModeTabs({ performance }: { performance: boolean }) {
  const tab = (label: string, aria: string, active: boolean, onClick: () => void) => (
    <Box component="button" role="tab" aria-selected={active} aria-label={aria} data-testid={`tab-${label.toLowerCase()}`}
      onClick={onClick}
      sx={{ position: 'relative', border: 0, background: active ? '#3a4246' : 'none', color: active ? 'text.primary' : 'text.secondary',
        font: 'inherit', px: 2, height: 30, cursor: 'pointer', boxShadow: active ? 2 : 0, borderRadius: 1,
        '&::after': { content: '""', position: 'absolute', left: 8, right: 8, bottom: 2, height: 2, bgcolor: 'primary.main',
          transform: active ? 'scaleX(1)' : 'scaleX(0)', transition: 'transform 420ms ease' } }}>
      {label}
    </Box>
  );
  return (
    <Box role="tablist" sx={{ display: 'flex', gap: '4px' }}>
      {tab('Single', 'Single mode', !performance, () => {
        if (performance) hostBridge.requestPresetAction({ operation: 'selectSingle' });
      })}
      {tab('Performance', 'Performance mode', performance, () => {
        if (!performance) {
          patchActions.setLoadingPreset(true);
          hostBridge.requestPresetAction({ operation: 'selectPerformance' });
        }
      })}
    </Box>
  );
}
