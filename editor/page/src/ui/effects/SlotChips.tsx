// The five slot chips joined by arrows: bypass square, type name (the drag
// handle) and the type menu. Dragging a chip onto another moves the slot.
import { useRef, useState } from 'react';
import Box from '@mui/material/Box';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { DndContext, PointerSensor, KeyboardSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, horizontalListSortingStrategy, sortableKeyboardCoordinates, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useStore } from 'zustand';
import { paramActions, paramStore } from '../../stores/paramStore';
import { EFFECT_TYPES, SLOT_COUNT, effectTypeDef, typeFromNormalized, typeToNormalized } from '../../model/effects';
import { Param } from '../../model/voiceParams';
import { effectBypassModuleId, effectTypeModuleId } from '../../learn/moduleIds';
import { textClass } from '../typeScale';

const IDS = Array.from({ length: SLOT_COUNT }, (_, s) => `slot-${s}`);

export interface SlotChipsProps {
  selected: number;
  onSelect: (slot: number) => void;
  onMove: (from: number, to: number) => void;
  animate: boolean;
}

function Chip({ slot, selected, onSelect, animate }: { slot: number; selected: boolean; onSelect: (s: number) => void; animate: boolean }) {
  const typeN = useStore(paramStore, (s) => s.values[Param.slotType(slot)]);
  const bypassN = useStore(paramStore, (s) => s.values[Param.slotBypass(slot)]);
  const [menuOpen, setMenuOpen] = useState(false);
  const arrow = useRef<HTMLButtonElement>(null);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: IDS[slot] });
  const disabled = typeN === undefined;
  const type = typeFromNormalized(typeN ?? 0);
  const def = effectTypeDef(type);
  const bypassed = Math.round(bypassN ?? 0) >= 1;
  const opacity = isDragging ? 0.35 : bypassed ? (selected ? 0.7 : 0.5) : 1;

  const chooseType = (next: number) => {
    setMenuOpen(false);
    paramActions.commit(Param.slotType(slot), typeToNormalized(next));
    for (const knob of effectTypeDef(next).knobs) {
      if (knob.defaultValue !== undefined) paramActions.commit(Param.slotValue(slot, knob.param), knob.defaultValue);
    }
    onSelect(slot);
  };

  return (
    <Box
      ref={setNodeRef}
      data-testid={`slot-chip-${slot}`}
      data-selected={selected}
      data-bypassed={bypassed}
      style={{ transform: CSS.Translate.toString(transform), transition: animate ? transition : undefined, opacity }}
      sx={{
        display: 'flex', alignItems: 'center', height: 24, borderRadius: '6px', background: selected ? '#4a3a22' : '#1e1e1e',
        border: `1px solid ${selected ? '#ffab00' : '#444'}`, minWidth: 0, flex: '1 1 0',
      }}
    >
      <Box component="button" type="button" aria-label={`Bypass slot ${slot + 1}`} aria-pressed={bypassed} disabled={disabled}
        data-testid={`slot-bypass-${slot}`} data-module-id={effectBypassModuleId(slot)}
        onClick={() => {
          paramActions.commit(Param.slotBypass(slot), bypassed ? 0 : 1);
          onSelect(slot);
        }}
        sx={{ width: 12, height: 12, mx: '5px', p: 0, borderRadius: '2px', cursor: 'pointer', border: '1px solid #888', background: bypassed ? '#222' : '#69f0ae' }} />
      <Box
        {...attributes}
        {...listeners}
        role="button"
        data-testid={`slot-name-${slot}`} data-module-id={effectTypeModuleId(slot)}
        className={textClass('button')}
        onClick={() => onSelect(slot)}
        sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontWeight: 600,
          color: type === 0 || def.type === 0 ? '#a8a8a8' : '#e0e0e0', cursor: 'grab', touchAction: 'none', textAlign: 'center' }}
      >
        {def.name}
      </Box>
      <Box component="button" type="button" ref={arrow} aria-label={`Effect type of slot ${slot + 1}`} disabled={disabled}
        data-testid={`slot-menu-${slot}`} onClick={() => setMenuOpen(true)}
        className={textClass('button')} sx={{ border: 0, background: 'transparent', color: '#c8c8c8', cursor: 'pointer', px: '4px' }}>▾</Box>
      <Menu open={menuOpen} anchorEl={arrow.current} onClose={() => setMenuOpen(false)} marginThreshold={4}
        slotProps={{ list: { dense: true, sx: { py: '4px' } } }}>
        {EFFECT_TYPES.map((t) => (
          <MenuItem key={t.type} selected={t.type === def.type} onClick={() => chooseType(t.type)} sx={{ minHeight: 22, fontSize: 12, py: 0 }}>
            {t.name}
          </MenuItem>
        ))}
      </Menu>
    </Box>
  );
}

export function SlotChips({ selected, onSelect, onMove, animate }: SlotChipsProps) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    onMove(IDS.indexOf(String(active.id)), IDS.indexOf(String(over.id)));
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={IDS} strategy={horizontalListSortingStrategy}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: '4px' }}>
          {IDS.map((id, s) => (
            <Box key={id} sx={{ display: 'contents' }}>
              {s > 0 && <Box className={textClass('button')} sx={{ color: 'text.secondary' }}>→</Box>}
              <Chip slot={s} selected={selected === s} onSelect={onSelect} animate={animate} />
            </Box>
          ))}
        </Box>
      </SortableContext>
    </DndContext>
  );
}
