// The maker's addresses: build settings (TARN_ONLINE_MANUAL_URL,
// TARN_UPDATE_SERVICE_URL, TARN_ACCOUNT_PAGE_URL) that the build writes into
// the page. Only https addresses count; one that is not configured is empty,
// and what would use it is left out (never a made-up address).
export interface PageLinks {
  onlineManual: string;
  updateService: string;
  accountPage: string;
}

const httpsOrEmpty = (value: unknown): string =>
  typeof value === 'string' && /^https:\/\/[^\s/]+(\/\S*)?$/.test(value) ? value : '';

export function pageLinks(doc: Document): PageLinks {
  let settings: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(doc.getElementById('page-settings')?.textContent ?? '{}');
    if (parsed && typeof parsed === 'object') settings = parsed as Record<string, unknown>;
  } catch {
    // no settings: no addresses
  }
  return {
    onlineManual: httpsOrEmpty(settings.onlineManual),
    updateService: httpsOrEmpty(settings.updateService),
    accountPage: httpsOrEmpty(settings.accountPage),
  };
}
