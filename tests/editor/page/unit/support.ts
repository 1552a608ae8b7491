// Shared helpers of the page's logic tests: a recording host channel and
// payload encoders as the plug-in builds them.
import { setTransportForTests } from '../../../../editor/page/src/bridge/hostBridge';
import { textToBase64 } from '../../../../editor/page/src/bridge/base64';

export type Posted = Record<string, unknown>;

export function recordHost(): Posted[] {
  const posted: Posted[] = [];
  setTransportForTests((m) => posted.push(m));
  return posted;
}

export function noHost(): void {
  setTransportForTests(null);
}

export function jsonPayload(value: unknown): string {
  return textToBase64(JSON.stringify(value));
}

// Tagged payloads the page sent, decoded.
export function taggedText(message: Posted): string {
  return new TextDecoder().decode(Uint8Array.from(atob(String(message.data)), (c) => c.charCodeAt(0)));
}

export function realValueRecords(records: Array<[number, number]>, extraBytes = 0): string {
  const bytes = new Uint8Array(records.length * 12 + extraBytes);
  const view = new DataView(bytes.buffer);
  records.forEach(([index, value], i) => {
    view.setInt32(i * 12, index, true);
    view.setFloat64(i * 12 + 4, value, true);
  });
  let binary = '';
  bytes.forEach((b) => (binary += String.fromCharCode(b)));
  return btoa(binary);
}

// A schema as the plug-in sends it: only the fields the page reads matter here.
export function schemaRecord(id: number, min: number, max: number, def: number, name = `P${id}`) {
  return { id, name, type: 'real', min, max, default: def, display_type: 'linear', rate: 'control' };
}
