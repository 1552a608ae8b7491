// Until the schema (tag -1) and a library document (tag 204) have arrived,
// the page asks the plug-in for its whole state again: first 1500 ms after
// start, then every 500 ms, at most 40 times.
import { hostBridge } from './hostBridge';
import { paramStore } from '../stores/paramStore';
import { libraryStore } from '../stores/libraryStore';

export const HANDSHAKE_FIRST_CHECK_MS = 1500;
export const HANDSHAKE_INTERVAL_MS = 500;
export const HANDSHAKE_MAX_REQUESTS = 40;

export function isPageReady(): boolean {
  return paramStore.getState().isInitialized && libraryStore.getState().hasReceivedHostState;
}

export function startHandshake(): void {
  let requests = 0;
  const check = () => {
    if (isPageReady()) return;
    if (requests >= HANDSHAKE_MAX_REQUESTS) {
      console.warn('schema handshake gave up after retries; UI may stay uninitialized');
      return;
    }
    hostBridge.requestInit();
    requests += 1;
    setTimeout(check, HANDSHAKE_INTERVAL_MS);
  };
  setTimeout(check, HANDSHAKE_FIRST_CHECK_MS);
}

// Resolves once both stores report readiness.
export function whenReady(): Promise<void> {
  return new Promise((resolve) => {
    if (isPageReady()) {
      resolve();
      return;
    }
    const stops: Array<() => void> = [];
    const onChange = () => {
      if (!isPageReady()) return;
      stops.forEach((stop) => stop());
      resolve();
    };
    stops.push(paramStore.subscribe(onChange), libraryStore.subscribe(onChange));
  });
}
