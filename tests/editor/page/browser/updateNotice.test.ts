// The update notice against a stubbed update service: shown for a newer
// version, absent for an equal or older one and for a failed request, and
// never asked for by a build that names no service.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page, Route } from 'playwright-core';
import { launch, openPage, takePosted, screenshot, type PageLinks } from './harness';

let browser: Browser | undefined;
after(async () => browser?.close());

// The newer version the page found, or null once its check has ended.
const checkOutcome = (page: Page) => page.evaluate(() => (window as unknown as { __tarnUpdateCheck?: Promise<string | null> }).__tarnUpdateCheck);

// The addresses of a build configured with a service and an account page
// (the requests never leave the test: it answers them).
const links: PageLinks = { updateService: 'https://updates.tarnwick.test', accountPage: 'https://account.tarnwick.test/update' };

const service = (status: number, body: string, asked: string[]) => async (route: Route) => {
  asked.push(route.request().url());
  await route.fulfill({ status, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body });
};

test('a newer published version shows the notice; its click opens the account page, its close mark hides it', async () => {
  browser ??= await launch();
  const asked: string[] = [];
  const page = await openPage(browser, { links, network: service(200, '{"version":"v1.0.10"}', asked) });
  const notice = page.getByTestId('update-notice');
  await notice.waitFor();
  assert.equal(await notice.innerText(), 'v1.0.10 Update?');
  assert.deepEqual(asked, ['https://updates.tarnwick.test/api/tarnwick/version']);
  await notice.hover();
  await page.getByRole('tooltip').getByText('Open account page to update').waitFor();
  await screenshot(page, 'update-notice');
  await takePosted(page);
  await notice.click();
  const opened = (await takePosted(page)).filter((m) => m.msgTag === 206).map((m) => Buffer.from(String(m.data), 'base64').toString('utf8'));
  assert.deepEqual(opened, ['https://account.tarnwick.test/update']);
  await notice.locator('.MuiChip-deleteIcon').click();
  await notice.waitFor({ state: 'detached' });
  await page.close();
});

for (const [name, status, body] of [
  ['an equal version', 200, '{"version":"1.0.0"}'],
  ['an older version', 200, '{"version":"0.9.9"}'],
  ['a version text without three numbers', 200, '{"version":"1.1"}'],
  ['a server error', 503, '{"version":"9.0.0"}'],
  ['a reply that is not JSON', 200, '<html>9.0.0</html>'],
] as const) {
  test(`no notice for ${name}`, async () => {
    browser ??= await launch();
    const asked: string[] = [];
    const page = await openPage(browser, { links, network: service(status, body, asked) });
    assert.equal(await checkOutcome(page), null);
    assert.equal(asked.length, 1);
    assert.equal(await page.getByTestId('update-notice').count(), 0);
    await page.close();
  });
}

test('no notice when the request fails (no network)', async () => {
  browser ??= await launch();
  const page = await openPage(browser, { links });
  assert.equal(await checkOutcome(page), null);
  assert.equal(await page.getByTestId('update-notice').count(), 0);
  await page.close();
});

test('a build that names no update service asks nobody; one without an account page shows the notice without a link', async () => {
  browser ??= await launch();
  const asked: string[] = [];
  const page = await openPage(browser, { network: service(200, '{"version":"9.0.0"}', asked) });
  assert.equal(await checkOutcome(page), null);
  assert.deepEqual(asked, []);
  await page.close();

  const noAccount = await openPage(browser, { links: { updateService: links.updateService }, network: service(200, '{"version":"9.0.0"}', asked) });
  const notice = noAccount.getByTestId('update-notice');
  await notice.waitFor();
  await takePosted(noAccount);
  await notice.click();
  assert.deepEqual((await takePosted(noAccount)).filter((m) => m.msgTag === 206), []);
  await noAccount.close();
});
