// The resize grip's arithmetic: start size plus movement, the editor's
// limits, one request per animation frame, nothing for a drag that ends
// where it started.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clampEditorSize, createResizeDrag } from '../../../../editor/page/src/input/resizeDrag';

function fixture() {
  const sent: Array<[number, number]> = [];
  const frames = new Map<number, () => void>();
  let next = 1;
  const drag = createResizeDrag({
    send: (w, h) => sent.push([w, h]),
    requestFrame: (callback) => {
      frames.set(next, callback);
      return next++;
    },
    cancelFrame: (handle) => frames.delete(handle),
  });
  const runFrames = () => {
    const due = [...frames.values()];
    frames.clear();
    due.forEach((f) => f());
  };
  return { drag, sent, frames, runFrames };
}

test('resize limits: 1020..100000 x 620..100000', () => {
  const cases: Array<[[number, number], [number, number]]> = [
    [[1420, 900], [1420, 900]],
    [[1019, 619], [1020, 620]],
    [[-50, -50], [1020, 620]],
    [[100001, 250000], [100000, 100000]],
    [[1500.6, 700.4], [1501, 700]],
  ];
  for (const [[w, h], expected] of cases) assert.deepEqual(clampEditorSize(w, h), expected);
});

test('resize drag: many moves in one frame send one size; the final size on release', () => {
  const { drag, sent, frames, runFrames } = fixture();
  drag.down(500, 400, 1420, 900);
  drag.move(510, 405);
  drag.move(530, 420);
  assert.equal(frames.size, 1);
  runFrames();
  assert.deepEqual(sent, [[1450, 920]]);
  drag.move(600, 450);
  drag.up(620, 460);
  assert.equal(frames.size, 0);
  assert.deepEqual(sent, [[1450, 920], [1540, 960]]);
  drag.move(900, 900);  // after release: nothing
  runFrames();
  assert.equal(sent.length, 2);
});

test('resize drag: back where it started, or held at a limit, sends nothing new', () => {
  const { drag, sent, runFrames } = fixture();
  drag.down(500, 400, 1420, 900);
  drag.move(520, 420);
  drag.up(500, 400);
  assert.deepEqual(sent, []);
  drag.down(500, 400, 1020, 620);
  drag.move(400, 300);
  runFrames();
  drag.move(300, 200);
  runFrames();
  drag.up(300, 200);
  assert.deepEqual(sent, []);
});
