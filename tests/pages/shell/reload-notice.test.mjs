// The notice the page shows when the host loaded it again after its web
// process ended (the start page with "?reloaded"): on the login page or the
// console's first page, until closed or another page is shown; the marker
// leaves the address at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_PASSWORD, loginToken, openApp, routed, sessionEntry, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();
const NOTICE = '页面意外中断，已重新加载；未提交的修改没有保留。';

const notice = (page) => page.evaluate(() => {
  const el = document.getElementById('reload-notice');
  return el && { text: el.querySelector('span').textContent, in: el.parentElement.className, first: el === el.parentElement.firstElementChild };
});
const address = (page) => page.evaluate(() => [location.search, location.hash]);

async function vendorSession() {
  const token = await loginToken(fx.standin, 'vendor', 'vendor@halvesta.test');
  return { role: 'vendor', server: fx.standin.origin, token, email: 'vendor@halvesta.test', manufacturerId: 'acme', label: 'Acme 家电' };
}

test('after the reload the login page says why, until closed; a login, or a start without the marker, shows none', async () => {
  const page = await openApp(fx.browser, fx.standin, { bridge: {}, variant: 'vendor', search: '?reloaded' });
  await page.waitForSelector('#login-btn');
  await page.waitForSelector('#reload-notice');
  assert.deepEqual(await notice(page), { text: NOTICE, in: 'login-card', first: true });
  assert.deepEqual(await address(page), ['', '']);
  await page.click('#reload-notice button[aria-label="关闭提示"]');
  assert.equal(await notice(page), null);
  assert.equal(await page.isVisible('#login-btn'), true);

  // Loaded again from the address as it now reads: no marker, no notice.
  await page.reload();
  await page.waitForSelector('#login-btn');
  assert.equal(await notice(page), null);
  await page.close();

  // Logging in from the page with the notice leaves it behind.
  const again = await openApp(fx.browser, fx.standin, { bridge: {}, variant: 'vendor', search: '?reloaded', stubViews: true });
  await again.waitForSelector('#reload-notice');
  await again.fill('#vendor-email', 'vendor@halvesta.test');
  await again.fill('#vendor-password', DEMO_PASSWORD);
  await again.click('#login-btn');
  await again.waitForSelector('#main');
  assert.equal(await notice(again), null);
  await again.close();
});

test('after the reload the console says why on its first page; another page takes the notice away for good', async () => {
  const page = await openApp(fx.browser, fx.standin, {
    bridge: { credentials: sessionEntry(await vendorSession()) }, search: '?reloaded', stubViews: true,
  });
  // The boot sets the first page's address, whose hashchange routes again.
  await page.waitForFunction(() => (window.__routed ?? []).length === 2);
  assert.deepEqual(await notice(page), { text: NOTICE, in: 'main-wrap', first: true });
  assert.deepEqual(await address(page), ['', '#vendor/models']);

  await page.click('nav [data-nav="#vendor/devices"]');
  await page.waitForFunction(() => (window.__routed ?? []).length === 3);
  assert.deepEqual((await routed(page)).at(-1), ['vendor', 'devices']);
  assert.equal(await notice(page), null);
  await page.click('nav [data-nav="#vendor/models"]');
  await page.waitForFunction(() => (window.__routed ?? []).length === 4);
  assert.equal(await notice(page), null);
  await page.close();

  const plain = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(await vendorSession()) }, stubViews: true });
  await plain.waitForFunction(() => (window.__routed ?? []).length === 2);
  assert.equal(await notice(plain), null);
  await plain.close();
});
