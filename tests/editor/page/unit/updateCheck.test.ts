// The update check: version texts compared by their first three numbers,
// and every way the service can fail giving nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fetchPublishedVersion, isNewerVersion, parseVersion, UPDATE_TIMEOUT_MS } from '../../../../editor/page/src/update/updateCheck';

test('versions: the first three dotted numbers, compared major first', () => {
  const cases: Array<[string, [number, number, number], boolean]> = [
    ['v1.0.10', [1, 0, 10], true],
    ['1.0', [0, 0, 0], false],
    ['1.0.0', [1, 0, 0], false],
    ['0.9.99', [0, 9, 99], false],
    ['2.0.0-beta.1', [2, 0, 0], true],
    ['release 1.1.0 (build 7.8.9)', [1, 1, 0], true],
    ['', [0, 0, 0], false],
  ];
  for (const [text, parsed, newer] of cases) {
    assert.deepEqual(parseVersion(text), parsed, text);
    assert.equal(isNewerVersion(parseVersion(text), [1, 0, 0]), newer, text);
  }
});

const reply = (body: string, status = 200) => async () => new Response(body, { status });

test('update service: only "version" is read; failures give null', async () => {
  const base = 'https://updates.example.com';
  const asked: string[] = [];
  const recording = async (url: string) => {
    asked.push(url);
    return new Response('{"version":"1.2.3","notes":"<b>ignored</b>"}');
  };
  assert.equal(await fetchPublishedVersion(base + '/', recording), '1.2.3');
  assert.deepEqual(asked, ['https://updates.example.com/api/tarnwick/version']);
  const cases: Array<[string, Parameters<typeof fetchPublishedVersion>[1]]> = [
    ['server error', reply('{"version":"9.9.9"}', 500)],
    ['not JSON', reply('<html>')],
    ['no version', reply('{"latest":"9.9.9"}')],
    ['version not text', reply('{"version":9}')],
    ['array', reply('["9.9.9"]')],
    ['too large', reply(JSON.stringify({ version: '9.9.9', pad: 'x'.repeat(20000) }))],
    ['no network', async () => { throw new TypeError('Failed to fetch'); }],
  ];
  for (const [name, fetchImpl] of cases) assert.equal(await fetchPublishedVersion(base, fetchImpl), null, name);
});

test('update service: plain http and empty addresses are never asked', async () => {
  let asked = 0;
  const counting = async () => {
    asked += 1;
    return new Response('{"version":"9.9.9"}');
  };
  for (const base of ['http://updates.example.com', '', 'file:///etc', 'https://']) {
    assert.equal(await fetchPublishedVersion(base, counting), null, base);
  }
  assert.equal(asked, 0);
});

test('update service: a reply slower than the time limit gives null', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const hanging = (_url: string, init: { signal: AbortSignal }) => new Promise<Response>((_resolve, reject) => {
    init.signal.addEventListener('abort', () => reject(new Error('aborted')));
  });
  const result = fetchPublishedVersion('https://updates.example.com', hanging);
  t.mock.timers.tick(UPDATE_TIMEOUT_MS);
  assert.equal(await result, null);
});
