// Asks the maker's update service for the published version: HTTPS only,
// a limit on time and size, and only "version" read from the reply. Any
// failure (no network, a bad status, nonsense) gives null and shows nothing.
export const UPDATE_PATH = '/api/tarnwick/version';
export const UPDATE_TIMEOUT_MS = 5000;
export const UPDATE_MAX_BYTES = 16 * 1024;

export type Version = [number, number, number];

// The first group of three numbers joined by dots; none: 0.0.0.
export function parseVersion(text: string): Version {
  const match = /(\d+)\.(\d+)\.(\d+)/.exec(text);
  return match ? [Number(match[1]), Number(match[2]), Number(match[3])] : [0, 0, 0];
}

export function isNewerVersion(published: Version, own: Version): boolean {
  for (let i = 0; i < 3; ++i) {
    if (published[i] !== own[i]) return published[i] > own[i];
  }
  return false;
}

type Fetch = (url: string, init: { signal: AbortSignal; credentials: 'omit'; cache: 'no-store'; redirect: 'error' }) => Promise<Response>;

async function readLimited(response: Response, maxBytes: number): Promise<string | null> {
  const reader = response.body?.getReader();
  if (!reader) return null;
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > maxBytes) {
      void reader.cancel();
      return null;
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return new TextDecoder().decode(bytes);
}

export async function fetchPublishedVersion(serviceBase: string, fetchImpl: Fetch = fetch): Promise<string | null> {
  if (!/^https:\/\/[^\s/]+/.test(serviceBase)) return null;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), UPDATE_TIMEOUT_MS);
  try {
    const response = await fetchImpl(serviceBase.replace(/\/+$/, '') + UPDATE_PATH, {
      signal: controller.signal, credentials: 'omit', cache: 'no-store', redirect: 'error',
    });
    if (!response.ok) return null;
    const body = await readLimited(response, UPDATE_MAX_BYTES);
    if (body === null) return null;
    const doc: unknown = JSON.parse(body);
    const version = doc && typeof doc === 'object' ? (doc as { version?: unknown }).version : undefined;
    return typeof version === 'string' ? version : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}
