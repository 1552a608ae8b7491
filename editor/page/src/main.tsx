// Start-up: the plug-in's entry points first, then the handshake, then the
// application once the fonts are ready; the splash hides when the plug-in
// has sent its state.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installPageGlobals } from './bridge/dispatch';
import { hasHostBridge } from './bridge/hostBridge';
import { startHandshake, whenReady } from './bridge/handshake';
import { subscribeBankStateEcho } from './stores/patchStore';
import { watchViewport } from './stores/viewportStore';
import { App } from './ui/App';
import { ErrorBoundary } from './ui/ErrorBoundary';
import { installInputGuards } from './input/hostKeys';

const FONT_WAIT_MS = 2500;

installPageGlobals(window);
installInputGuards(window);
subscribeBankStateEcho();
watchViewport();
if (hasHostBridge()) startHandshake();

function fontsReady(): Promise<unknown> {
  const ready = document.fonts?.ready ?? Promise.resolve();
  return Promise.race([ready, new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS))]);
}

function nextFrames(count: number): Promise<void> {
  return new Promise((resolve) => {
    const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(count);
  });
}

async function start(): Promise<void> {
  await fontsReady();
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
