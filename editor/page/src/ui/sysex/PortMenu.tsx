// The MIDI ports menu: MIDI IN and MIDI OUT, each opening its list of the
// plug-in's ports with "None" first, and a line when no TX81Z answers on
// the ports open. A choice is shown at once and sent; the plug-in's next
// port list says what it really opened. The lists open to the left: the
// panel sits at the window's right edge.
import { useState } from 'react';
import { useStore } from 'zustand';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { hostBridge } from '../../bridge/hostBridge';
import { midiPortStore } from '../../stores/midiPortStore';
import { useText } from '../hooks';

type Direction = 'in' | 'out';

export function PortMenu({ anchor, onClose }: { anchor: HTMLElement; onClose: () => void }) {
  const t = useText();
  const ports = useStore(midiPortStore);
  const [list, setList] = useState<{ direction: Direction; anchor: HTMLElement } | null>(null);
  const names = list?.direction === 'in' ? ports.inputs : ports.outputs;
  const selected = list?.direction === 'in' ? ports.selectedIn : ports.selectedOut;

  const choose = (direction: Direction, name: string) => {
    midiPortStore.setState(direction === 'in' ? { selectedIn: name } : { selectedOut: name });
    hostBridge.selectMidiPort(direction, name);
    setList(null);
    onClose();
  };
  const opener = (direction: Direction, text: string) => (
    <MenuItem dense data-testid={`midi-port-${direction}`} aria-haspopup="menu" selected={list?.direction === direction}
      onMouseEnter={(e) => setList({ direction, anchor: e.currentTarget })}
      onClick={(e) => setList({ direction, anchor: e.currentTarget })}>
      {text} ›
    </MenuItem>
  );

  return (
    <>
      <Menu open anchorEl={anchor} onClose={() => { setList(null); onClose(); }} slotProps={{ paper: { 'data-testid': 'midi-port-menu' } as object }}>
        {opener('in', t('midiPortInLabel'))}
        {opener('out', t('midiPortOutLabel'))}
        {ports.unitNotFound && (
          <MenuItem dense disabled data-testid="midi-port-unit-not-found" sx={{ whiteSpace: 'normal', maxWidth: 240 }}>
            {t('midiPortUnitNotFoundLine')}
          </MenuItem>
        )}
      </Menu>
      {list && (
        <Menu open anchorEl={list.anchor} onClose={() => setList(null)} anchorOrigin={{ vertical: 'top', horizontal: 'left' }}
          transformOrigin={{ vertical: 'top', horizontal: 'right' }} hideBackdrop disableAutoFocus disableEnforceFocus
          sx={{ pointerEvents: 'none' }}
          slotProps={{ paper: { 'data-testid': `midi-port-list-${list.direction}`, sx: { pointerEvents: 'auto' } } as object }}>
          <MenuItem dense selected={selected === ''} data-testid="midi-port-none" onClick={() => choose(list.direction, '')}>
            {selected === '' ? '✓ ' : ''}{t('midiPortNone')}
          </MenuItem>
          {names.length === 0 ? (
            <MenuItem dense disabled data-testid="midi-port-no-devices">{t('midiPortNoDevices')}</MenuItem>
          ) : names.map((name) => (
            <MenuItem key={name} dense selected={selected === name} data-testid="midi-port-item" data-name={name}
              onClick={() => choose(list.direction, name)}>
              {selected === name ? '✓ ' : ''}{name}
            </MenuItem>
          ))}
        </Menu>
      )}
    </>
  );
}
