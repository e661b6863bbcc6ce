// The developer console's dispatcher: which page each address draws, the
// older addresses it turns into current ones, and the one auto-refresh that
// belongs to the page that armed it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openConsole, sent, settle, shellFixture, until } from './lib/console.mjs';

const fx = shellFixture();

// Each page module replaced by one that records its call and names itself.
const PAGES = {
  'models.js': ['renderModelList', 'renderModelConfig'],
  'template-editor.js': ['renderTemplateEditor'],
  'devices.js': ['renderDevices'],
  'grants.js': ['renderGrants'],
  'vendors.js': ['renderVendors'],
  'accounts.js': ['renderAccounts'],
  'submissions.js': ['renderSubmissions'],
  'audit.js': ['renderAudit'],
};

async function stubPages(page) {
  for (const [file, names] of Object.entries(PAGES)) {
    const body = names.map((name) => `export async function ${name}(main, ...args) {
      (window.__pages ||= []).push([${JSON.stringify(name)}, ...args]);
      main.textContent = 'page ' + ${JSON.stringify(name)};
    }`).join('\n') + (file === 'devices.js' ? '\nexport function setGroupOpen() {}\nexport function addressQuery() { return ""; }' : '')
      + (file === 'submissions.js' ? '\nexport function openSubmissionPreview() {}\nexport function submissionPreviewHtml() { return ""; }' : '')
      + (file === 'audit.js' ? '\nexport function auditTone() { return "warn"; }' : '');
    await page.route(`**/__standin/app/js/views/${file}`, (route) => route.fulfill({ contentType: 'text/javascript', body }));
  }
}

test('route table, older addresses and id decoding', async () => {
  const page = await openConsole(fx, { hash: '#dev/none', beforeLoad: stubPages });
  await page.waitForFunction(() => document.querySelector('#main').textContent === '加载中…');
  const loading = '加载中…';
  // [address, the address it ends on, the page calls, what the page shows]
  const cases = [
    ['#dev/grants', '#dev/grants', [['renderGrants']], 'page renderGrants'],
    ['#dev/vendors', '#dev/vendors', [['renderVendors']], 'page renderVendors'],
    ['#dev/', '#dev/', [['renderVendors']], 'page renderVendors'],
    ['#dev/models', '#dev/models', [['renderModelList', 'models']], 'page renderModelList'],
    ['#dev/config', '#dev/models', [['renderModelList', 'models']], 'page renderModelList'],
    ['#dev/templates', '#dev/models', [['renderModelList', 'models']], 'page renderModelList'],
    ['#dev/config/M%2F1', '#dev/config/M%2F1', [['renderModelConfig', 'M/1']], 'page renderModelConfig'],
    ['#dev/config/m1/specs', '#dev/config/m1/specs', [['renderModelConfig', 'm1']], 'page renderModelConfig'],
    ['#dev/config/', '#dev/config/', [['renderModelConfig', '']], 'page renderModelConfig'],
    ['#dev/config/m1/edit/a/b', '#dev/config/m1/edit/a/b', [['renderTemplateEditor', 'm1', 'a/b']], 'page renderTemplateEditor'],
    ['#dev/config/m%201/edit/t%2F1', '#dev/config/m%201/edit/t%2F1', [['renderTemplateEditor', 'm 1', 't/1']], 'page renderTemplateEditor'],
    ['#dev/config/m1/edit/', '#dev/config/m1/edit/', [], '模板地址不完整'],
    ['#dev/config//edit/t1', '#dev/config//edit/t1', [], '模板地址不完整'],
    ['#dev/config/%E0%A4%A/edit/t1', '#dev/config/%E0%A4%A/edit/t1', [], 'URI malformed'],
    ['#dev/template/m1/t1', '#dev/config/m1/edit/t1', [['renderTemplateEditor', 'm1', 't1']], 'page renderTemplateEditor'],
    ['#dev/template/m%2F1/t%201/x', '#dev/config/m%2F1/edit/t%201', [['renderTemplateEditor', 'm/1', 't 1']], 'page renderTemplateEditor'],
    ['#dev/template/m1', '#dev/template/m1', [], '模板地址不完整'],
    ['#dev/devices', '#dev/devices', [['renderDevices', '', 'device']], 'page renderDevices'],
    ['#dev/devices?q=x&pinned=1', '#dev/devices?q=x&pinned=1', [['renderDevices', 'q=x&pinned=1', 'device']], 'page renderDevices'],
    ['#dev/devices?sort=account&q=x', '#dev/accounts?q=x', [['renderAccounts', 'q=x']], 'page renderAccounts'],
    ['#dev/devices?sort=account', '#dev/accounts', [['renderAccounts', '']], 'page renderAccounts'],
    ['#dev/accounts?q=a%20b?rest', '#dev/accounts?q=a%20b?rest', [['renderAccounts', 'q=a%20b']], 'page renderAccounts'],
    ['#dev/submissions', '#dev/submissions', [['renderSubmissions']], 'page renderSubmissions'],
    ['#dev/audit?x=1', '#dev/audit?x=1', [['renderAudit']], 'page renderAudit'],
    ['#dev/nothing-here', '#dev/nothing-here', [], loading],
    ['#dev/models/x', '#dev/models/x', [], loading],
  ];
  for (const [address, ends, calls, shows] of cases) {
    await page.evaluate((h) => { window.__pages = []; location.hash = h; }, address);
    await page.waitForFunction(([h, n, text]) => location.hash === h && (window.__pages ?? []).length === n
      && document.querySelector('#main').textContent === text, [ends, calls.length, shows]).catch(() => {});
    assert.equal(await page.evaluate(() => location.hash), ends, address);
    assert.deepEqual(await page.evaluate(() => window.__pages), calls, address);
    assert.equal(await page.textContent('#main'), shows, address);
  }
  await page.close();
});

const auditReads = async () => (await sent(fx, 'GET /api/dev/audit')).length;
const submissionReads = async () => (await sent(fx, 'GET /api/dev/submissions')).length;

async function openAudit(options = {}) {
  const page = await openConsole(fx, { hash: '#dev/audit', clock: true, ...options });
  await page.waitForSelector('#audit-body tr');
  return page;
}

test('one refresh at a time: arming replaces the refresh, an overtaken page arms nothing', async () => {
  const page = await openAudit();
  const runs = await page.evaluate(async () => {
    const { armAutoRefresh } = await import('./js/views/auto-refresh.js');
    const main = document.querySelector('#main');
    window.__runs = [];
    armAutoRefresh(() => window.__runs.push('first'), 1000, main);
    armAutoRefresh(() => window.__runs.push('second'), 1000, main);
    armAutoRefresh(() => window.__runs.push('detached'), 1000, main.cloneNode(false));
    return window.__runs;
  });
  assert.deepEqual(runs, []);
  const before = await auditReads();
  await page.clock.runFor(10000);
  assert.deepEqual(await page.evaluate(() => window.__runs), Array(10).fill('second'));
  assert.equal(await auditReads(), before, 'the audit page\'s own refresh was replaced');
  await page.close();
});

test('the audit refresh: every 10 s while visible, none while hidden, one at each focus', async () => {
  const page = await openAudit();
  assert.equal(await auditReads(), 1);
  await page.clock.runFor(10000);
  await until(async () => await auditReads() === 2, 'the tick\'s read');
  await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' }));
  await page.clock.runFor(30000);
  assert.equal(await auditReads(), 2, 'no tick fetches while the window is hidden');
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await until(async () => await auditReads() === 3, 'the read at focus, hidden or not');
  await settle(page);
  assert.equal(await auditReads(), 3, 'one read per focus');
  await page.close();
});

test('leaving the page ends its refresh: to the app release page, the flashing page, and by logout', async () => {
  const leave = {
    'app release page': async (page) => {
      await page.evaluate(() => { location.hash = '#dev/app-release'; });
      await page.waitForSelector('#main .release-live');
    },
    'flashing page': (page) => page.evaluate(() => { location.hash = '#dev/flash'; }),
    logout: async (page) => {
      await page.click('#logout');
      await page.waitForSelector('#login-btn');
    },
  };
  for (const [name, go] of Object.entries(leave)) {
    await fx.standin.reset();
    const page = await openAudit();
    await go(page);
    await settle(page);
    const shown = await page.evaluate(() => document.body.innerHTML);
    const before = await auditReads();
    await page.clock.runFor(40000);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await settle(page);
    assert.equal(await auditReads(), before, name);
    if (name !== 'flashing page') assert.equal(await page.evaluate(() => document.body.innerHTML), shown, `${name} untouched`);
    assert.equal(await page.locator('#audit-body').count(), 0, name);
    await page.close();
  }
});

test('a page overtaken while loading neither draws, binds nor arms on the page after it', async () => {
  const page = await openConsole(fx, { hash: '#dev/vendors', clock: true });
  await page.waitForSelector('[data-act="vendor-email"]');
  // The pending list answers only when the test lets it.
  await page.evaluate(() => {
    const plain = window.fetch;
    const held = new Promise((ok) => { window.__release = ok; });
    window.fetch = async (...args) => {
      const reply = await plain(...args);
      if (String(args[0]).includes('/api/dev/submissions')) await held;
      return reply;
    };
  });
  await page.evaluate(() => { location.hash = '#dev/submissions'; });
  await page.waitForFunction(() => document.querySelector('#main').textContent === '加载中…');
  await page.evaluate(() => { location.hash = '#dev/audit'; });
  await page.waitForSelector('#audit-body tr');
  await page.evaluate(() => window.__release());
  await settle(page);
  assert.equal(await page.textContent('#main h2'), '审计');
  assert.equal(await page.locator('#sub-body').count(), 0);

  const [audits, lists] = [await auditReads(), await submissionReads()];
  await page.clock.runFor(10000);
  await until(async () => await auditReads() === audits + 1, 'the audit page\'s own refresh');
  await settle(page);
  assert.equal(await submissionReads(), lists, 'the overtaken page armed nothing');
  await page.click('#audit-body tr td');
  assert.equal(await page.locator('.modal-mask').count(), 0, 'no handler of the overtaken page');
  await page.close();
});

test('the console module offers the submission preview and the audit tone, the very functions of their own files', async () => {
  const page = await openConsole(fx, { hash: '#dev/none' });
  const offered = await page.evaluate(async () => {
    const developer = await import('./js/views/developer.js');
    const own = { ...await import('./js/views/submissions.js'), ...await import('./js/views/audit.js') };
    return ['openSubmissionPreview', 'submissionPreviewHtml', 'auditTone']
      .map((name) => [name, typeof developer[name], developer[name] === own[name]]);
  });
  assert.deepEqual(offered, [['openSubmissionPreview', 'function', true], ['submissionPreviewHtml', 'function', true], ['auditTone', 'function', true]]);
  await page.close();
});
