// The SYSEX panel: the hardware link's MIDI ports, and the Import, Export
// and Dump menus, whose items follow the mode (Single or Performance).
import { useState } from 'react';
import { useStore } from 'zustand';
import Box from '@mui/material/Box';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { hostBridge } from '../../bridge/hostBridge';
import { libraryStore } from '../../stores/libraryStore';
import { midiPortStore } from '../../stores/midiPortStore';
import { patchStore } from '../../stores/patchStore';
import { showDialog } from '../../stores/dialogStore';
import { bankBuilderActions } from '../../stores/sysexResults';
import { HelpLabel } from '../help/HelpLabel';
import { useText } from '../hooks';
import type { TextKey } from '../../i18n/texts';
import { PortMenu } from './PortMenu';
import { PerformanceSendDialog } from './PerformanceSendDialog';
import { BankBuilderDialog } from './BankBuilderDialog';
import { textClass } from '../typeScale';

const small = { fontWeight: 700, color: '#c8c8c8', letterSpacing: '0.05em' };
const buttonSx = {
  flex: 1, fontWeight: 600, fontFamily: 'inherit', px: '2px', py: '2px', borderRadius: '4px', cursor: 'pointer', background: '#2a2a2a',
  color: '#ccc', border: '1px solid #555',
};

type MenuName = 'import' | 'export' | 'dump';
interface Item { key: TextKey; run: () => void }

const request = (r: Record<string, unknown>) => hostBridge.requestPresetAction(r);

export function SysexPanel() {
  const t = useText();
  const performance = useStore(libraryStore, (s) => s.performanceActive);
  const [menu, setMenu] = useState<{ name: MenuName; anchor: HTMLElement } | null>(null);
  const [ports, setPorts] = useState<HTMLElement | null>(null);
  const [sending, setSending] = useState(false);

  const voiceName = () => patchStore.getState().patch.name || 'Init';
  const performanceName = () => libraryStore.getState().performanceName || 'Init';
  const sendPerformance = () => {
    const { selectedIn, selectedOut } = midiPortStore.getState();
    if (selectedIn === '' || selectedOut === '') {
      void showDialog({ title: t('txSysexNeedPortsTitle'), content: t('txSysexNeedPortsBody'), primaryButton: { text: t('dialogOk') } });
      return;
    }
    setSending(true);
  };

  const items: Record<MenuName, Item[]> = performance
    ? {
      import: [
        { key: 'txSysexImportFromFile', run: () => request({ operation: 'importSysExFile', what: 'performances' }) },
        { key: 'txSysexImportPerformancesFromHardware', run: () => request({ operation: 'importFromHardware', kind: 'pmem' }) },
        { key: 'txSysexImportCurrentPerformance', run: () => request({ operation: 'requestHardwareDump', kind: 'pced' }) },
      ],
      export: [
        { key: 'txSysexExportPerformance', run: () => request({ operation: 'exportSysExFile', what: 'performance', name: performanceName() }) },
      ],
      dump: [
        { key: 'txSysexDumpPerformance', run: sendPerformance },
        { key: 'txSysexDumpFile', run: () => request({ operation: 'dumpSysExFileToHardware' }) },
      ],
    }
    : {
      import: [
        { key: 'txSysexImportFromFile', run: () => request({ operation: 'importSysExFile', what: 'voices' }) },
        { key: 'txSysexImportVoicesFromHardware', run: () => request({ operation: 'importFromHardware', kind: 'vmem' }) },
        { key: 'txSysexImportCurrentVoice', run: () => request({ operation: 'requestHardwareDump', kind: 'vced' }) },
      ],
      export: [
        { key: 'txSysexExportVoice', run: () => request({ operation: 'exportSysExFile', what: 'voice', name: voiceName() }) },
        {
          key: 'txSysexExportBankBuilder',
          run: () => {
            bankBuilderActions.openBuilder();
            request({ operation: 'refreshLibrary' });
          },
        },
      ],
      dump: [
        { key: 'txSysexDumpVoice', run: () => request({ operation: 'dumpVoiceToHardware', name: voiceName() }) },
        { key: 'txSysexDumpFile', run: () => request({ operation: 'dumpSysExFileToHardware' }) },
      ],
    };

  const button = (name: MenuName, text: string) => (
    <Box component="button" type="button" className={textClass('button')} aria-label={`SysEx ${text}`} data-testid={`sysex-${name}`} aria-haspopup="menu"
      onClick={(e) => setMenu({ name, anchor: e.currentTarget })} sx={buttonSx}>
      {text}
    </Box>
  );

  return (
    <Box data-testid="sysex-panel">
      <Box sx={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
        <HelpLabel help={{ key: 'sysex' }} className={textClass('title')} sx={small}>SYSEX</HelpLabel>
        <Tooltip title={t('midiPortMenuTooltip')} disableInteractive>
          <Box component="button" type="button" className={textClass('button')} aria-label="MIDI ports" data-testid="midi-ports-button" aria-haspopup="menu"
            onClick={(e) => {
              hostBridge.refreshMidiPorts();
              setPorts(e.currentTarget);
            }}
            sx={{ ...buttonSx, flex: '0 0 auto', px: '6px' }}>
            ⇄
          </Box>
        </Tooltip>
      </Box>
      <Box sx={{ display: 'flex', gap: '3px', mt: '2px' }}>
        {button('import', 'Import')}
        {button('export', 'Export')}
        {button('dump', 'Dump')}
      </Box>
      <Menu open={menu !== null} anchorEl={menu?.anchor} onClose={() => setMenu(null)}
        slotProps={{ paper: { 'data-testid': 'sysex-menu' } as object }}>
        {menu && items[menu.name].map((item) => (
          <MenuItem key={item.key} dense data-testid={`sysex-item-${item.key}`} onClick={() => {
            setMenu(null);
            item.run();
          }}>
            {t(item.key)}
          </MenuItem>
        ))}
      </Menu>
      {ports && <PortMenu anchor={ports} onClose={() => setPorts(null)} />}
      {sending && <PerformanceSendDialog onClose={() => setSending(false)} />}
      <BankBuilderDialog />
    </Box>
  );
}
