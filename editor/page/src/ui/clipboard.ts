// Copy and paste for the panels: through the plug-in when the page runs in
// the editor (the web view's own clipboard is not reliable inside a host),
// else through the browser. Failures show a dialog and resolve to false or
// null.
import { hasHostBridge, hostBridge } from '../bridge/hostBridge';
import { showDialog } from '../stores/dialogStore';
import { uiPrefsStore } from '../stores/uiPrefsStore';
import { lookupText } from '../i18n/lookup';
import type { TextKey } from '../i18n/texts';

const t = (key: TextKey) => lookupText(uiPrefsStore.getState().lang, key);

// True once the text is on the clipboard: with the plug-in, only after it
// has confirmed the write.
export async function copyText(text: string): Promise<boolean> {
  if (text === '') return false;
  try {
    if (hasHostBridge()) await hostBridge.writeClipboard(text);
    else await navigator.clipboard.writeText(text);
    return true;
  } catch {
    void showDialog({ title: t('clipboardCopyFailedTitle'), content: t('clipboardCopyFailedBody'), primaryButton: { text: t('dialogOk') } });
    return false;
  }
}

export async function pasteText(): Promise<string | null> {
  try {
    return hasHostBridge() ? await hostBridge.readClipboardViaHost() : await navigator.clipboard.readText();
  } catch {
    void showDialog({ title: t('clipboardPasteFailedTitle'), content: t('clipboardReadFailedBody'), primaryButton: { text: t('dialogOk') } });
    return null;
  }
}
