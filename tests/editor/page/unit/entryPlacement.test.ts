// The value entry's side: below when it fits, else above, right, left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { entrySide } from '../../../../editor/page/src/ui/controls/entryPlacement';

test('the value entry opens below, above, right or left of its control, whichever fits first', () => {
  const size = { width: 160, height: 66 };
  const viewport = { width: 1020, height: 620 };
  const at = (left: number, top: number, width = 40, height = 20) => ({ left, top, right: left + width, bottom: top + height });
  const cases: Array<[ReturnType<typeof at>, string]> = [
    [at(500, 100), 'bottom'],
    // 620 - 8 - (526 + 6) = 80 >= 66: still below.
    [at(500, 506), 'bottom'],
    [at(500, 540), 'top'],
    [at(500, 590), 'top'],
    // A control as tall as the window: neither above nor below; beside it.
    [at(100, 10, 40, 600), 'right'],
    [at(900, 10, 40, 600), 'left'],
    [at(0, 0, 1020, 620), 'bottom'],
  ];
  for (const [anchor, side] of cases) assert.equal(entrySide(anchor, size, viewport), side, JSON.stringify(anchor));
});
