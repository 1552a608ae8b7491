// Performance edits leave with the document's generation, only while a
// Performance is active; the control shows the player's value until the
// plug-in reports it or 1500 ms have passed.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { performanceEdits, pendingEditStore, shownValue, partKey, commonKey } from '../../../../editor/page/src/stores/performanceEdits';
import { libraryStore } from '../../../../editor/page/src/stores/libraryStore';
import { recordHost, taggedText } from './support';

const actions = (posted: Record<string, unknown>[]) => posted.filter((m) => m.msgTag === 202).map((m) => JSON.parse(taggedText(m)));

test('edits carry the generation and go out only while a Performance is active', () => {
  const posted = recordHost();
  libraryStore.setState({ performanceActive: false, performanceGeneration: '5' });
  performanceEdits.editPart(0, 'volume', 50, true);
  assert.deepEqual(actions(posted), []);
  libraryStore.setState({ performanceActive: true, performanceGeneration: '18446744073709551615' });
  performanceEdits.editPart(7, 'pan', 200, true);
  performanceEdits.editCommon('programTable', 183, true, 127);
  performanceEdits.editCommon('assignMode', 1, true);
  assert.deepEqual(actions(posted), [
    { operation: 'editPerformancePart', generation: '18446744073709551615', part: 7, field: 'pan', value: 200 },
    { operation: 'editPerformanceCommon', generation: '18446744073709551615', field: 'programTable', value: 183, index: 127 },
    { operation: 'editPerformanceCommon', generation: '18446744073709551615', field: 'assignMode', value: 1 },
  ]);
});

test('an edit the rate limit held back leaves only for the Performance it was made for', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  // The limiter reads performance.now(): on a loaded machine real time can
  // pass 40 ms between the drag's two edits, so it follows the mocked timers.
  let nowMs = 1000;
  const now = mock.method(performance, 'now', () => nowMs);
  const tick = (ms: number) => {
    nowMs += ms;
    mock.timers.tick(ms);
  };
  try {
    const posted = recordHost();
    const drag = (part: number, first: number, generation: string) => {
      libraryStore.setState({ performanceActive: true, performanceGeneration: generation });
      performanceEdits.editPart(part, 'lowNote', first, false);
      performanceEdits.editPart(part, 'lowNote', first + 1, false);  // within 40 ms of the first: held
    };
    drag(1, 10, '3');
    libraryStore.setState({ performanceActive: false, performanceGeneration: '4' });  // the Single plays
    tick(40);
    drag(2, 20, '5');
    libraryStore.setState({ performanceActive: true, performanceGeneration: '6' });  // another Performance
    tick(40);
    assert.deepEqual(actions(posted), [
      { operation: 'editPerformancePart', generation: '3', part: 1, field: 'lowNote', value: 10 },
      { operation: 'editPerformancePart', generation: '5', part: 2, field: 'lowNote', value: 20 },
      { operation: 'editPerformancePart', generation: '5', part: 2, field: 'lowNote', value: 21 },
    ]);
  } finally {
    now.mock.restore();
    mock.timers.reset();
  }
});

test("the player's value is shown until the plug-in reports it, or for 1500 ms", async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    recordHost();
    libraryStore.setState({ performanceActive: true, performanceGeneration: '1' });
    const key = partKey(2, 'detune');
    performanceEdits.editPart(2, 'detune', 9, true);
    assert.equal(shownValue(pendingEditStore.getState().shown, key, 7), 9);
    mock.timers.tick(1499);
    assert.equal(shownValue(pendingEditStore.getState().shown, key, 7), 9);
    mock.timers.tick(1);
    assert.equal(shownValue(pendingEditStore.getState().shown, key, 7), 7);

    // The plug-in reports the value: the wait ends at once.
    const other = commonKey('effectData', 11);
    performanceEdits.editCommon('effectData', 24, true, 11);
    assert.equal(shownValue(pendingEditStore.getState().shown, other, 24), 24);
    await Promise.resolve();
    assert.equal(pendingEditStore.getState().shown[other], undefined);
  } finally {
    mock.timers.reset();
  }
});
