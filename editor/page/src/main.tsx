// Start-up: the plug-in's entry points first, then the handshake, then the
// application once the fonts are ready and the plug-in's state is in (or
// has not come for a while); the splash hides when the plug-in has sent its
// state.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installPageGlobals } from './bridge/dispatch';
import { hasHostBridge } from './bridge/hostBridge';
import { startHandshake, whenReady } from './bridge/handshake';
import { subscribeBankStateEcho } from './stores/patchStore';
import { watchViewport } from './stores/viewportStore';
import { followTextSizes } from './ui/typeScale';
import { App } from './ui/App';
import { ErrorBoundary } from './ui/ErrorBoundary';
import { installInputGuards } from './input/hostKeys';

const FONT_WAIT_MS = 2500;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

installPageGlobals(window);
installInputGuards(window);
subscribeBankStateEcho();
watchViewport();
followTextSizes(document.documentElement);
if (hasHostBridge()) startHandshake();

// The embedded faces load only when some text asks for them, so before the
// first render nothing is loading yet and "ready" would hold at once: the
// page would be laid out in a fallback font, then again in its own.
const PAGE_FACES = ['400 16px Jost', '600 16px Jost', '700 16px Jost', '400 16px "Red Hat Mono"'];

function fontsReady(): Promise<unknown> {
  const fonts = document.fonts;
  const ready = fonts ? Promise.all(PAGE_FACES.map((face) => fonts.load(face))).then(() => fonts.ready) : Promise.resolve();
  return Promise.race([ready.catch(() => undefined), delay(FONT_WAIT_MS)]);
}

function nextFrames(count: number): Promise<void> {
  return new Promise((resolve) => {
    const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(count);
  });
}

// How long the first render waits for the plug-in's state before it builds
// the page without it.
const STATE_WAIT_MS = 2500;

// The plug-in sends its whole state at once when the page has loaded. Built
// after it has arrived, the page is built once, with the values it shows,
// instead of empty first and again as the schema, the preferences and the
// library come in one after the other. The short pause lets the messages
// sent in the same burst (the preferences follow the library) land first.
async function hostState(): Promise<void> {
  let arrived = false;
  await Promise.race([whenReady().then(() => (arrived = true)), delay(STATE_WAIT_MS)]);
  if (arrived) await delay(0);
}

async function start(): Promise<void> {
  await fontsReady();
  if (hasHostBridge()) await hostState();
  const root = document.getElementById('root');
  if (!root) throw new Error('root element not found');
  createRoot(root).render(
    <StrictMode>
      <ErrorBoundary>
        <App />
      </ErrorBoundary>
    </StrictMode>,
  );
  if (hasHostBridge()) await whenReady();
  await nextFrames(2);
  document.getElementById('splash')?.classList.add('hidden');
  // Time from navigation to the first full render, for the start-up figures.
  (window as unknown as { __tarnFirstRenderMs?: number }).__tarnFirstRenderMs = performance.now();
}

void start();
