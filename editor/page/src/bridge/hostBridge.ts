// The page's only contact with its host: every message to the plug-in goes
// out through here as one JSON object. WebView2 hosts expose
// window.chrome.webview; the WebKitGTK view registers the handler
// "tarnwick". Without either (the page opened in a browser) nothing is sent.
import { textToBase64, bytesToBase64 } from './base64';
import { MessageTag } from './tags';

type Transport = (message: Record<string, unknown>) => void;

interface HostWindow {
  chrome?: { webview?: { postMessage?: (m: unknown) => void } };
  webkit?: { messageHandlers?: { tarnwick?: { postMessage?: (m: unknown) => void } } };
}

function detectTransport(): Transport | null {
  if (typeof window === 'undefined') return null;
  const w = window as unknown as HostWindow;
  const webview = w.chrome?.webview;
  if (webview && typeof webview.postMessage === 'function') return (m) => webview.postMessage!(m);
  const handler = w.webkit?.messageHandlers?.tarnwick;
  if (handler && typeof handler.postMessage === 'function') return (m) => handler.postMessage!(m);
  return null;
}

let transport: Transport | null = detectTransport();

export function hasHostBridge(): boolean {
  return transport !== null;
}

// Tests replace the channel (null: no host).
export function setTransportForTests(next: Transport | null): void {
  transport = next;
  pendingRead?.resolve('');
  pendingRead = null;
  for (const write of pendingWrites) clearTimeout(write.timer);
  pendingWrites = [];
}

function post(message: Record<string, unknown>): void {
  transport?.(message);
}

function postTagged(tag: number, data: string): void {
  post({ msg: 'SAMFUI', msgTag: tag, ctrlTag: -1, data });
}

function postJson(tag: number, value: unknown): void {
  postTagged(tag, textToBase64(JSON.stringify(value)));
}

export const CLIPBOARD_READ_TIMEOUT_MS = 1500;

export const CLIPBOARD_WRITE_TIMEOUT_MS = 1500;

// The plug-in answers writes in the order it receives them; a write that
// timed out keeps its place so that its late answer is not taken for the
// next one's.
interface PendingWrite {
  settle: (ok: boolean) => void;
  expired: boolean;
  timer?: ReturnType<typeof setTimeout>;
}
let pendingWrites: PendingWrite[] = [];

let pendingRead: { resolve: (text: string) => void; timer: ReturnType<typeof setTimeout> } | null = null;

export const hostBridge = {
  beginParamChange(paramIdx: number): void {
    post({ msg: 'BPCFUI', paramIdx });
  },
  setParamValue(paramIdx: number, value: number): void {
    post({ msg: 'SPVFUI', paramIdx, value });
  },
  endParamChange(paramIdx: number): void {
    post({ msg: 'EPCFUI', paramIdx });
  },
  sendMidi(statusByte: number, dataByte1: number, dataByte2: number): void {
    post({ msg: 'SMMFUI', statusByte, dataByte1, dataByte2 });
  },
  requestInit(): void {
    postTagged(MessageTag.RequestInit, '');
  },
  sendBankState(documentText: string): void {
    postTagged(MessageTag.BankState, textToBase64(documentText));
  },
  requestPresetAction(request: Record<string, unknown>): void {
    postJson(MessageTag.PresetAction, request);
  },
  sendMidiLearnRequest(request: Record<string, unknown>): void {
    postJson(MessageTag.MidiLearnRequest, request);
  },
  sendUIPrefs(prefs: Record<string, unknown>): void {
    postJson(MessageTag.UIPrefs, prefs);
  },
  openUrl(url: string): void {
    if (transport) postTagged(MessageTag.OpenUrl, textToBase64(url));
    else if (typeof window !== 'undefined') window.open(url, '_blank', 'noopener,noreferrer');
  },
  openManualPdf(lang: string): void {
    postTagged(MessageTag.OpenManualPdf, textToBase64(lang === 'ja' ? 'ja' : 'en'));
  },
  requestEditorResize(width: number, height: number): void {
    const bytes = new Uint8Array(8);
    const view = new DataView(bytes.buffer);
    view.setInt32(0, Math.round(width), true);
    view.setInt32(4, Math.round(height), true);
    postTagged(MessageTag.ResizeEditor, bytesToBase64(bytes));
  },
  selectMidiPort(direction: 'in' | 'out', name: string): void {
    postJson(MessageTag.MidiPortSelect, { direction, name });
  },
  refreshMidiPorts(): void {
    postTagged(MessageTag.MidiPortRefresh, '');
  },
  // Resolves when the plug-in reports the text on the clipboard; fails when
  // it reports a failure or does not answer within 1500 ms.
  writeClipboard(text: string): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const write: PendingWrite = { settle: (ok) => (ok ? resolve() : reject(new Error('clipboard write failed'))), expired: false };
      write.timer = setTimeout(() => {
        write.expired = true;
        reject(new Error('clipboard write timeout'));
      }, CLIPBOARD_WRITE_TIMEOUT_MS);
      pendingWrites.push(write);
      postTagged(MessageTag.ClipboardWrite, textToBase64(text));
    });
  },
  // One read at a time: a new read first answers the one still pending with
  // empty text. Fails with "clipboard read timeout" after 1500 ms.
  readClipboardViaHost(): Promise<string> {
    if (pendingRead) {
      clearTimeout(pendingRead.timer);
      pendingRead.resolve('');
      pendingRead = null;
    }
    return new Promise<string>((resolve, reject) => {
      const timer = setTimeout(() => {
        pendingRead = null;
        reject(new Error('clipboard read timeout'));
      }, CLIPBOARD_READ_TIMEOUT_MS);
      pendingRead = { resolve, timer };
      postTagged(MessageTag.ClipboardReadRequest, '');
    });
  },
  forwardHostKeyEvent(event: Record<string, unknown>): void {
    postJson(MessageTag.ForwardKeyEvent, event);
  },
};

// The plug-in's answer to a clipboard read (tag 217); late answers are ignored.
export function resolveClipboardRead(text: string): void {
  if (!pendingRead) return;
  clearTimeout(pendingRead.timer);
  const { resolve } = pendingRead;
  pendingRead = null;
  resolve(text);
}

// The plug-in's report of a clipboard write (a "clipboardWrite" result).
export function settleClipboardWrite(ok: boolean): void {
  const write = pendingWrites.shift();
  if (!write || write.expired) return;
  clearTimeout(write.timer);
  write.settle(ok);
}
