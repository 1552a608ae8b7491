// The maker's addresses. The update service's address is a build setting
// (TARN_UPDATE_SERVICE_URL) that the build writes into the page.
export const ONLINE_MANUAL_URL = 'https://tarnwick.example.com/manual';
export const ACCOUNT_PAGE_URL = 'https://tarnwick.example.com/account';

export function updateServiceUrl(doc: Document): string {
  const element = doc.getElementById('page-settings');
  try {
    const settings = JSON.parse(element?.textContent ?? '{}');
    return typeof settings.updateService === 'string' ? settings.updateService : '';
  } catch {
    return '';
  }
}
