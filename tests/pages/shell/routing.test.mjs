// Start-up with a stored session, the router's table and the sidebar.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loginToken, openApp, routed, sessionEntry, storedSession, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();
let tokens;
beforeEach(async () => {
  tokens = {
    admin: await loginToken(fx.standin, 'tool', 'admin@halvesta.test'),
    dev: await loginToken(fx.standin, 'tool', 'dev@halvesta.test'),
    vendor: await loginToken(fx.standin, 'vendor', 'vendor@halvesta.test'),
  };
});

const admin = () => ({ role: 'developer', server: fx.standin.origin, token: tokens.admin, email: 'admin@halvesta.test', toolRole: 'admin', label: 'admin@halvesta.test' });
const developer = () => ({ ...admin(), token: tokens.dev, email: 'dev@halvesta.test', toolRole: 'developer', label: 'dev@halvesta.test' });
const vendor = () => ({ role: 'vendor', server: fx.standin.origin, token: tokens.vendor, email: 'vendor@halvesta.test', manufacturerId: 'acme', label: 'Acme 家电' });

async function shellWith(session, hash = '', extra = {}) {
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(session) }, hash, stubViews: true, ...extra });
  await page.waitForSelector('#main');
  await page.waitForFunction(() => (window.__routed ?? []).length > 0);
  return page;
}

const activeNav = (page) => page.$$eval('nav [data-nav].active', (bs) => bs.map((b) => b.dataset.nav));
const hashOf = (page) => page.evaluate(() => location.hash);

test('developer routes: hash kept or replaced, active entry and the page called', async () => {
  const cases = [
    ['', '#dev/vendors', ['#dev/vendors'], [['developer', 'vendors']]],
    ['#', '#dev/vendors', ['#dev/vendors'], [['developer', 'vendors']]],
    ['#vendor/models', '#dev/vendors', ['#dev/vendors'], [['developer', 'vendors']]],
    ['#dev/devices?q=a%20b&pinned=1', '#dev/devices?q=a%20b&pinned=1', ['#dev/devices'], [['developer', 'devices?q=a%20b&pinned=1']]],
    ['#dev/', '#dev/', [], [['developer', 'vendors']]],
    ['#dev/config/M%2F1/edit/T1', '#dev/config/M%2F1/edit/T1', ['#dev/models'], [['developer', 'config/M%2F1/edit/T1']]],
    ['#dev/config', '#dev/config', ['#dev/models'], [['developer', 'config']]],
    ['#dev/models/x', '#dev/models/x', ['#dev/models'], [['developer', 'models/x']]],
    ['#dev/modelsx', '#dev/modelsx', [], [['developer', 'modelsx']]],
    ['#dev/flash', '#dev/flash', [], [['flash']]],
    ['#dev/flash?model=1', '#dev/flash?model=1', [], [['flash']]],
    ['#dev/app-release', '#dev/app-release', ['#dev/app-release'], [['app-release']]],
    ['#dev/grants', '#dev/grants', ['#dev/grants'], [['developer', 'grants']]],
    ['#dev/submissions?x', '#dev/submissions?x', ['#dev/submissions'], [['developer', 'submissions?x']]],
  ];
  for (const [start, hash, active, calls] of cases) {
    const page = await shellWith(admin(), start);
    assert.equal(await hashOf(page), hash, start);
    assert.deepEqual(await activeNav(page), active, start);
    assert.deepEqual((await routed(page)).slice(-1), calls, start);
    await page.close();
  }
});

test('only admins reach the grants page; others go to the vendor grants without a page between', async () => {
  const page = await shellWith(developer(), '#dev/grants');
  await page.waitForFunction(() => location.hash === '#dev/vendors');
  assert.deepEqual(await routed(page), [['developer', 'vendors']]);
  assert.equal(await page.locator('[data-nav="#dev/grants"]').count(), 0);
  assert.deepEqual([await page.textContent('.role-pill'), await page.getAttribute('.role-pill', 'class')], ['开发', 'role-pill role-developer']);
  for (const target of ['#dev/grantsX?y=1', '#dev/grants/']) {
    await page.evaluate((h) => { window.__routed = []; location.hash = h; }, target);
    await page.waitForFunction(() => location.hash === '#dev/vendors');
    await page.waitForFunction(() => window.__routed.length === 1);
    assert.deepEqual(await routed(page), [['developer', 'vendors']], target);
  }
  await page.close();
  const adminPage = await shellWith(admin());
  assert.equal(await adminPage.locator('nav [data-nav]').first().getAttribute('data-nav'), '#dev/grants');
  assert.deepEqual([await adminPage.textContent('.role-pill'), await adminPage.getAttribute('.role-pill', 'class')], ['管理', 'role-pill role-admin']);
  await adminPage.close();
});

test('vendor routes: views after "#vendor/" and the model screens', async () => {
  const cases = [
    ['', '#vendor/models', ['#vendor/models'], ['vendor', 'models']],
    ['#dev/vendors', '#vendor/models', ['#vendor/models'], ['vendor', 'models']],
    ['#vendor/', '#vendor/', [], ['vendor', 'models']],
    ['#vendor/devices', '#vendor/devices', ['#vendor/devices'], ['vendor', 'devices']],
    ['#vendor/model:A%2F1/recipes?x=1', '#vendor/model:A%2F1/recipes?x=1', [], ['vendor', 'model:A%2F1/recipes?x=1']],
  ];
  for (const [start, hash, active, call] of cases) {
    const page = await shellWith(vendor(), start);
    assert.equal(await hashOf(page), hash, start);
    assert.deepEqual(await activeNav(page), active, start);
    assert.deepEqual((await routed(page)).slice(-1), [call], start);
    await page.close();
  }
});

test('sidebar clicks set the hash and the hash change routes', async () => {
  const page = await shellWith(admin());
  await page.click('[data-nav="#dev/audit"]');
  await page.waitForFunction(() => window.__routed.some(([, v]) => v === 'audit'));
  assert.equal(await hashOf(page), '#dev/audit');
  assert.deepEqual(await activeNav(page), ['#dev/audit']);
  await page.evaluate(() => { location.hash = '#dev/app-release'; });
  await page.waitForFunction(() => window.__routed.at(-1)[0] === 'app-release');
  assert.equal(await page.textContent('#main'), '加载中…');
  await page.close();
});

test('stored sessions: the legacy rule, a vendor without token, another server', async () => {
  const legacy = [{ ...admin(), toolRole: '' }, { ...admin(), token: undefined }];
  for (const session of legacy) {
    const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(session) } });
    await page.waitForSelector('#login-btn');
    assert.equal(await storedSession(page), null);
    await page.close();
  }
  const page = await shellWith({ ...vendor(), token: undefined, label: undefined, manufacturerId: undefined });
  assert.equal(await page.textContent('.bottom-account'), '厂商');
  assert.equal(await page.textContent('.bottom-id'), '—');
  await page.close();

  await fx.standin.reset();
  tokens.admin = await loginToken(fx.standin, 'tool', 'admin@halvesta.test');
  const moved = await shellWith({ ...admin(), server: 'https://old.halvesta.test' });
  await moved.waitForFunction(() => !document.querySelector('[data-nav="#dev/submissions"] .nav-badge').classList.contains('hidden'));
  const paths = (await fx.standin.log()).map((e) => e.path);
  assert.ok(paths.includes('/api/dev/submissions'), paths.join());
  assert.equal(JSON.parse(await storedSession(moved)).server, 'https://old.halvesta.test');
  await moved.close();
});

test('a stored entry that is not a JSON object, or none at all, leads to the login page', async () => {
  for (const credentials of [{ halvesta_tools_session: 'not json' }, { halvesta_tools_session: '[1]' }, { halvesta_tools_session: '' }, {}]) {
    const page = await openApp(fx.browser, fx.standin, { bridge: { credentials } });
    await page.waitForSelector('#login-btn');
    assert.equal(await page.evaluate(() => window.__fake.calls.filter(([op]) => op === 'setResizable').map(([, v]) => v).join()), 'false');
    await page.close();
  }
});

test('values from the session and server are shown as text', async () => {
  const label = '<img src=x onerror="window.__owned=1">Acme & <b>Co</b>';
  const page = await shellWith({ ...vendor(), label, manufacturerId: '<i>acme</i>' });
  assert.equal(await page.textContent('.bottom-account'), label);
  assert.equal(await page.textContent('.bottom-id'), '<i>acme</i>');
  assert.equal(await page.locator('.bottom img, .bottom b, .bottom i').count(), 0);
  assert.equal(await page.evaluate(() => window.__owned), undefined);
  await page.close();
});
