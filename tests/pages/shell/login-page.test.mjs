// The login page: editions, tabs, remembered logins, refusals and the
// session a successful login stores.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { heldRequests } from '../lib/held-requests.mjs';
import { DEMO_PASSWORD, openApp, storedSession, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

const REMEMBER = 'halvesta_remember_login_';
const visible = (page, selector) => page.isVisible(selector);

async function loginPage(options) {
  const page = await openApp(fx.browser, fx.standin, options);
  await page.waitForSelector('#login-btn');
  return page;
}

async function webStorageText(page) {
  return page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
}

test('each edition offers its logins under its title', async () => {
  const cases = [
    ['vendor', false, 'Halvesta 厂商工具', '设备厂商控制台', false, true],
    ['developer', false, 'Halvesta 开发者工具', '开发者控制台', true, false],
    ['all', true, 'Halvesta 工具', '开发者 / 厂商桌面控制台', true, false],
    [null, true, 'Halvesta 工具', '开发者 / 厂商桌面控制台', true, false],
    ['Vendor', true, 'Halvesta 工具', '开发者 / 厂商桌面控制台', true, false],
  ];
  for (const [variant, tabs, title, sub, devShown, vendorShown] of cases) {
    const page = await loginPage({ variant });
    const label = String(variant);
    assert.equal(await page.textContent('.login-card h1'), title, label);
    assert.equal(await page.textContent('.login-card .sub'), sub, label);
    assert.equal(await page.title(), title, label);
    assert.equal(await page.textContent('.titlebar-title'), title, label);
    assert.equal(await page.locator('.role-tabs').count(), tabs ? 1 : 0, label);
    if (tabs) assert.equal(await page.textContent('.role-tabs button.active'), '开发者', label);
    assert.equal(await visible(page, '#dev-email'), devShown, label);
    assert.equal(await visible(page, '#vendor-email'), vendorShown, label);
    assert.equal(await page.textContent('.remember'), '记住密码（只保存在本机）');
    await page.close();
  }
});

test('the fields carry their labels, types, placeholders and autocomplete', async () => {
  const page = await loginPage({});
  const fields = await page.$$eval('.field', (els) => els.map((f) => {
    const input = f.querySelector('input');
    return [f.querySelector('label').textContent, input.id, input.type, input.placeholder, input.autocomplete];
  }));
  assert.deepEqual(fields, [
    ['账户邮箱', 'dev-email', 'email', 'App 账户邮箱', 'username'],
    ['密码', 'dev-password', 'password', '账户密码', 'current-password'],
    ['厂商关联邮箱', 'vendor-email', 'email', '厂商账号（邮箱）', 'off'],
    ['密码', 'vendor-password', 'password', '账户密码', 'current-password'],
  ]);
  await page.close();
});

test('tabs switch the role, its fields, the remember box and clear the error', async () => {
  const page = await loginPage({
    bridge: { credentials: { [`${REMEMBER}vendor`]: 'vendor-secret' } },
    local: { [`${REMEMBER}vendor`]: JSON.stringify({ email: 'vendor@halvesta.test' }) },
  });
  assert.equal(await page.inputValue('#vendor-email'), 'vendor@halvesta.test');
  assert.equal(await page.inputValue('#vendor-password'), 'vendor-secret');
  assert.equal(await page.inputValue('#dev-email'), '');
  assert.equal(await page.isChecked('#remember-password'), false);
  await page.click('#login-btn');
  assert.equal(await page.textContent('#login-error'), '请填写账户邮箱和密码');
  await page.click('[data-role=vendor]');
  assert.equal(await page.textContent('#login-error'), '');
  assert.equal(await page.isChecked('#remember-password'), true);
  assert.deepEqual(await page.$$eval('.role-tabs button', (bs) => bs.map((b) => b.className)), ['', 'active']);
  assert.deepEqual([await visible(page, '#dev-fields'), await visible(page, '#vendor-fields')], [false, true]);
  await page.fill('#vendor-password', '');
  await page.click('#login-btn');
  assert.equal(await page.textContent('#login-error'), '请填写厂商邮箱和密码');
  await page.click('[data-role=developer]');
  assert.equal(await page.isChecked('#remember-password'), false);
  assert.deepEqual(await fx.standin.log(), []);
  await page.close();
});

test('unticking forgets the current role at once; ticking restores nothing', async () => {
  const page = await loginPage({
    variant: 'vendor',
    bridge: { credentials: { [`${REMEMBER}vendor`]: 's1', [`${REMEMBER}developer`]: 's2' } },
    local: {
      [`${REMEMBER}vendor`]: JSON.stringify({ email: 'v@x.test' }),
      [`${REMEMBER}developer`]: JSON.stringify({ email: 'd@x.test' }),
    },
  });
  assert.equal(await page.isChecked('#remember-password'), true);
  await page.uncheck('#remember-password');
  await page.waitForFunction(() => !window.__fake.store.has('halvesta_remember_login_vendor'));
  assert.equal(await page.evaluate(() => localStorage.getItem('halvesta_remember_login_vendor')), null);
  assert.equal(await page.evaluate(() => window.__fake.store.get('halvesta_remember_login_developer')), 's2');
  await page.check('#remember-password');
  assert.equal(await page.evaluate(() => localStorage.getItem('halvesta_remember_login_vendor')), null);
  await page.close();
});

test('a login is remembered when ticked, forgotten when not; a failure changes nothing', async () => {
  const page = await loginPage({
    bridge: {},
    local: { [`${REMEMBER}developer`]: JSON.stringify({ email: 'old@x.test' }) },
  });
  await page.click('[data-role=vendor]');
  await page.fill('#vendor-email', '  vendor@halvesta.test ');
  await page.fill('#vendor-password', 'wrong');
  await page.check('#remember-password');
  await page.click('#login-btn');
  await page.waitForFunction(() => document.querySelector('#login-error').textContent !== '');
  assert.equal(await page.evaluate(() => localStorage.getItem('halvesta_remember_login_vendor')), null);
  await page.fill('#vendor-password', DEMO_PASSWORD);
  await page.click('#login-btn');
  await page.waitForSelector('#main');
  assert.equal(await page.evaluate(() => localStorage.getItem('halvesta_remember_login_vendor')), JSON.stringify({ email: 'vendor@halvesta.test' }));
  assert.equal(await page.evaluate(() => window.__fake.store.get('halvesta_remember_login_vendor')), DEMO_PASSWORD);
  assert.equal(await page.evaluate(() => localStorage.getItem('halvesta_remember_login_developer')), JSON.stringify({ email: 'old@x.test' }));
  const text = await webStorageText(page);
  assert.ok(!text.includes(DEMO_PASSWORD) && !text.includes('token'), text);
  const sent = (await fx.standin.log()).filter((e) => e.path === '/api/vendor/login').map((e) => JSON.parse(e.body).email);
  assert.deepEqual(sent, ['vendor@halvesta.test', 'vendor@halvesta.test']);
  await page.close();

  const again = await loginPage({
    bridge: { credentials: { [`${REMEMBER}developer`]: DEMO_PASSWORD } },
    local: { [`${REMEMBER}developer`]: JSON.stringify({ email: 'dev@halvesta.test' }) },
  });
  assert.equal(await again.isChecked('#remember-password'), true);
  await again.uncheck('#remember-password');
  await again.fill('#dev-email', 'dev@halvesta.test');
  await again.fill('#dev-password', DEMO_PASSWORD);
  await again.click('#login-btn');
  await again.waitForSelector('#main');
  assert.equal(await again.evaluate(() => localStorage.getItem('halvesta_remember_login_developer')), null);
  assert.equal(await again.evaluate(() => window.__fake.store.has('halvesta_remember_login_developer')), false);
  await again.close();
});

test('a credential store that refuses keeps the login page with its message', async () => {
  const page = await loginPage({ variant: 'vendor', bridge: { failOps: ['credentials.set'] } });
  await page.fill('#vendor-email', 'vendor@halvesta.test');
  await page.fill('#vendor-password', DEMO_PASSWORD);
  await page.click('#login-btn');
  await page.waitForFunction(() => document.querySelector('#login-error').textContent !== '');
  assert.equal(await page.textContent('#login-error'), '凭据存储不可用');
  assert.equal(await page.locator('#main').count(), 0);
  assert.equal(await page.isEnabled('#login-btn'), true);
  await page.close();
});

test('refused logins show the server text, else the fallback with the status', async () => {
  const cases = [
    ['developer', { route: 'POST /api/tool/login', status: 401 }, '登录失败（HTTP 401）'],
    ['developer', { route: 'POST /api/tool/login', status: 500, body: '<html>' }, '登录失败（HTTP 500）'],
    ['vendor', { route: 'POST /api/vendor/login', status: 403 }, '厂商邮箱或密码不对（HTTP 403）'],
    ['vendor', { route: 'POST /api/vendor/login', status: 403, body: { error: '<b>账户已停用</b>', code: 'off' } }, '<b>账户已停用</b>'],
    ['developer', null, '邮箱或密码不对'],
    ['developer', { route: 'POST /api/tool/login', status: 200, body: { token: 't', role: 'admin' } }, null],
  ];
  const page = await loginPage({});
  for (const [role, fault, message] of cases) {
    await fx.standin.clearFaults();
    if (fault) await fx.standin.fault(fault);
    await page.click(`[data-role=${role}]`);
    const prefix = role === 'developer' ? 'dev' : 'vendor';
    await page.fill(`#${prefix}-email`, 'someone@halvesta.test');
    await page.fill(`#${prefix}-password`, 'x');
    await page.click('#login-btn');
    await page.waitForFunction(() => document.querySelector('#login-error').textContent !== '' && !document.querySelector('#login-btn').disabled);
    const shown = await page.textContent('#login-error');
    if (message) assert.equal(shown, message);
    else assert.match(shown, /email|undefined/i); // a reply without user fails the login
    assert.equal(await page.locator('#login-error b').count(), 0);
  }
  assert.equal(await page.locator('#main').count(), 0);
  await page.close();
});

test('an unreachable server shows the platform error', async () => {
  const page = await loginPage({});
  await fx.standin.fault({ route: 'POST /api/tool/login', drop: true });
  await page.fill('#dev-email', 'dev@halvesta.test');
  await page.fill('#dev-password', DEMO_PASSWORD);
  await page.press('#dev-password', 'Enter');
  await page.waitForFunction(() => document.querySelector('#login-error').textContent !== '');
  assert.equal(await page.textContent('#login-error'), 'Failed to fetch');
  assert.equal(await page.isEnabled('#login-btn'), true);
  await page.close();
});

test('Enter twice sends one login, and a tab switch meanwhile keeps its role', async () => {
  const login = heldRequests('**/api/tool/login');
  const page = await loginPage({ bridge: {} });
  await login.prepare(page);
  await page.fill('#dev-email', ' dev@halvesta.test ');
  await page.fill('#dev-password', DEMO_PASSWORD);
  await page.check('#remember-password');
  await page.press('#dev-password', 'Enter');
  await page.press('#dev-password', 'Enter');
  await login.requested;
  assert.equal(await page.isDisabled('#login-btn'), true);
  await page.click('[data-role=vendor]');
  login.release();
  await page.waitForSelector('#main');
  const logins = (await fx.standin.log()).filter((e) => e.path.endsWith('/login'));
  assert.deepEqual(logins.map((e) => e.path), ['/api/tool/login']);
  assert.equal(JSON.parse(logins[0].body).email, 'dev@halvesta.test');
  const session = JSON.parse(await storedSession(page));
  assert.deepEqual({ ...session, token: typeof session.token }, {
    role: 'developer', server: fx.standin.origin, token: 'string', email: 'dev@halvesta.test', toolRole: 'developer', label: 'dev@halvesta.test',
  });
  assert.equal(await page.evaluate(() => localStorage.getItem('halvesta_remember_login_developer')), JSON.stringify({ email: 'dev@halvesta.test' }));
  assert.equal(await page.evaluate(() => localStorage.getItem('halvesta_remember_login_vendor')), null);
  await page.close();
});

test('a successful login draws the role sidebar on its default hash', async () => {
  const cases = [
    ['developer', 'admin@halvesta.test', '#dev/somewhere', '#dev/vendors',
      ['开发授权', '厂商授权', '机型', '设备', '账户', 'APP', '待审批', '审计'], 'admin@halvesta.test', '管理', '开发者工具', 'Halvesta 开发者工具'],
    ['developer', 'dev@halvesta.test', '#dev/models', '#dev/vendors',
      ['厂商授权', '机型', '设备', '账户', 'APP', '待审批', '审计'], 'dev@halvesta.test', '开发', '开发者工具', 'Halvesta 开发者工具'],
    ['vendor', 'vendor@halvesta.test', '#vendor/devices', '#vendor/models', ['我的机型', '设备台账'], 'Acme 家电', null, '厂商工具', 'Halvesta 厂商工具'],
  ];
  for (const [role, email, startHash, hash, nav, account, pill, heading, title] of cases) {
    const page = await loginPage({ bridge: {}, hash: startHash });
    await page.click(`[data-role=${role}]`);
    const prefix = role === 'developer' ? 'dev' : 'vendor';
    await page.fill(`#${prefix}-email`, email);
    await page.fill(`#${prefix}-password`, DEMO_PASSWORD);
    await page.click('#login-btn');
    await page.waitForSelector('#main');
    assert.equal(await page.evaluate(() => location.hash), hash);
    assert.deepEqual(await page.$$eval('nav [data-nav]', (bs) => bs.map((b) => b.firstChild.textContent)), nav);
    assert.equal(await page.textContent('.bottom-account'), account);
    assert.equal(await page.textContent('.brand strong'), heading);
    assert.equal(await page.textContent('.titlebar-title'), title);
    assert.equal(await page.title(), 'Halvesta 工具');
    if (pill) assert.equal(await page.textContent('.role-pill'), pill);
    else assert.equal(await page.textContent('.bottom-id'), 'acme');
    const session = JSON.parse(await storedSession(page));
    assert.equal(session.role, role);
    if (role === 'vendor') assert.deepEqual([session.email, session.label, session.manufacturerId, session.toolRole], [email, 'Acme 家电', 'acme', undefined]);
    await page.close();
  }
});

test('a vendor label comes from name, else manufacturerId, else the typed e-mail', async () => {
  const cases = [
    [{ token: 't', name: '<img src=x onerror="window.__owned=1"><b>Acme</b>', manufacturerId: 'm' }, '<img src=x onerror="window.__owned=1"><b>Acme</b>', 'm'],
    [{ token: 't', manufacturerId: 'm-9' }, 'm-9', 'm-9'],
    [{ token: 't' }, 'vendor@halvesta.test', '—'],
  ];
  for (const [reply, label, id] of cases) {
    await fx.standin.fault({ route: 'POST /api/vendor/login', status: 200, body: reply });
    const page = await loginPage({ variant: 'vendor', bridge: {} });
    await page.fill('#vendor-email', 'vendor@halvesta.test');
    await page.fill('#vendor-password', 'x');
    await page.click('#login-btn');
    await page.waitForSelector('#main');
    assert.equal(await page.textContent('.bottom-account'), label);
    assert.equal(await page.textContent('.bottom-id'), id);
    assert.equal(JSON.parse(await storedSession(page)).label, label);
    assert.equal(await page.locator('.bottom img, .bottom b').count(), 0);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    await page.close();
  }
});
