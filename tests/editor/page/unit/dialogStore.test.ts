// The global dialog's answers and the checks of its text field.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dialogInputError, dialogStore, handleClose, showDialog } from '../../../../editor/page/src/stores/dialogStore';

test('a button answer, a dismissal, and a replaced dialog whose answer never comes', async () => {
  const cancel = showDialog({ title: 'Q', secondaryButton: { text: 'Cancel' } });
  handleClose('Cancel');
  assert.equal(await cancel, 'Cancel');
  const dismissed = showDialog({ title: 'Q', secondaryButton: { text: 'Cancel' } });
  handleClose(null);
  assert.equal(await dismissed, null);

  let firstAnswered = false;
  void showDialog({ title: 'first' }).then(() => { firstAnswered = true; });
  const second = showDialog({ title: 'second' });
  assert.equal(dialogStore.getState().options?.title, 'second');
  handleClose('OK');
  assert.equal(await second, 'OK');
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(firstAnswered, false);
  assert.equal(dialogStore.getState().isOpen, false);
});

test('field checks: required after trimming, the validator\'s text, a failing validator', () => {
  const cases: Array<[Parameters<typeof dialogInputError>[0], string, string | null]> = [
    [{ required: true }, '   ', 'Input is required'],
    [{ required: true }, ' a ', null],
    [{}, '', null],
    [{ validate: (v) => (v.includes('/') ? 'No slashes' : null) }, 'a/b', 'No slashes'],
    [{ validate: (v) => (v.includes('/') ? 'No slashes' : null) }, 'ab', null],
    [{ validate: () => true }, 'x', null],
    [{ validate: () => '' }, 'x', null],
    [{ validate: () => false }, 'x', 'Invalid input'],
    [{ validate: () => { throw new Error('boom'); } }, 'x', 'Invalid input'],
    [{ required: true, validate: () => 'never asked' }, '', 'Input is required'],
  ];
  for (const [input, value, expected] of cases) assert.equal(dialogInputError(input, value), expected, JSON.stringify(value));
});
