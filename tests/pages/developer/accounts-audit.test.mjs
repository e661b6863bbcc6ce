// "账户": searching, blocking and unblocking app accounts; "审计": the audit
// log's columns, tones and fallbacks, and its 10 s refresh.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answers, cells, dialog, lastToast, markKept, openConsole, SEED, sent, settle, shellFixture, until, untilAnswered } from './lib/console.mjs';

const fx = shellFixture();
const LIST = 'GET /api/dev/accounts';

async function openAccounts(hash = '#dev/accounts') {
  const page = await openConsole(fx, { hash });
  await page.waitForSelector('#acc-q');
  return page;
}

const listQueries = async () => (await fx.standin.log()).filter((e) => `${e.method} ${e.path}` === LIST).map((e) => e.query.q ?? null);

test('the account table: no e-mail, protected, blocked, protected and blocked', async () => {
  const page = await openAccounts();
  assert.equal(await page.textContent('#main .toolbar .muted'), `共 ${SEED.appAccounts.length} 个账户`);
  const rows = await cells(page, '#main tbody');
  const row = (id) => rows.find((r) => r[1] === id);
  const devicesOf = (id) => String(SEED.devices.filter((d) => (d.accountIds ?? []).includes(id)).length);
  assert.deepEqual(row('app-1001'), ['li.wei@example.com', 'app-1001', '正常', '2026-03-02 08:12', devicesOf('app-1001'), '封号']);
  assert.deepEqual(row('app-1002').slice(2), ['已封号', '2026-04-18 19:40', devicesOf('app-1002'), '解封']);
  assert.deepEqual([row('app-1003')[2], row('app-1003')[5]], ['正常', '白名单']);
  assert.deepEqual([row('app-1005')[0], row('app-1006')[2], row('app-1006')[5]], ['（无邮箱）', '已封号', '解封']);
  await page.close();
});

test('searching: button and Enter, the address carries the text, blanks go back, composing Enter waits', async () => {
  const page = await openAccounts();
  await page.fill('#acc-q', '  li wei ');
  await page.click('[data-act="search"]');
  await page.waitForFunction(() => location.hash === '#dev/accounts?q=li%20wei');
  await page.waitForSelector('#main tbody td.empty');
  assert.equal(await page.inputValue('#acc-q'), 'li wei');
  assert.deepEqual(await cells(page, '#main tbody'), [['没有符合条件的账户']]);

  // Enter that picks an input-method candidate does not search.
  await page.fill('#acc-q', '张');
  const before = (await listQueries()).length;
  for (const init of [{ isComposing: true }, { keyCode: 229 }]) {
    await page.$eval('#acc-q', (el, i) => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...i })), init);
  }
  await settle(page);
  assert.equal(await page.evaluate(() => location.hash), '#dev/accounts?q=li%20wei');
  assert.equal((await listQueries()).length, before);

  await page.fill('#acc-q', 'LI.WEI');
  await page.press('#acc-q', 'Enter');
  await page.waitForFunction(() => document.querySelectorAll('#main tbody tr').length === 1 && !document.querySelector('#main tbody td.empty'));
  assert.equal(await page.evaluate(() => location.hash), '#dev/accounts?q=LI.WEI');

  // The same search again: drawn anew at once, the address unchanged.
  const count = (await listQueries()).length;
  await page.press('#acc-q', 'Enter');
  await until(async () => (await listQueries()).length === count + 1, 'the same search again');
  assert.equal((await listQueries()).at(-1), 'LI.WEI');

  await page.fill('#acc-q', '   ');
  await page.press('#acc-q', 'Enter');
  await page.waitForFunction(() => location.hash === '#dev/accounts');
  await page.waitForFunction((n) => document.querySelectorAll('#main tbody tr').length === n, SEED.appAccounts.length);
  assert.equal((await listQueries()).at(-1), null, 'no q sent');
  await page.close();
});

test('blocking asks for a reason, unblocking does not; both redraw with the same search', async () => {
  const page = await openAccounts('#dev/accounts?q=example.com');
  await page.waitForSelector('[data-act="block"][data-account="app-1001"]');
  await page.click('[data-act="block"][data-account="app-1001"]');
  const shown = await dialog(page);
  assert.deepEqual([shown.title, shown.value], ['封号原因', '开发者工具']);
  await page.press('.modal-input', 'Escape');
  await settle(page);
  assert.deepEqual(await sent(fx, 'POST /api/dev/accounts/app-1001/block'), []);

  await page.click('[data-act="block"][data-account="app-1001"]');
  await dialog(page);
  await page.fill('.modal-input', '刷单');
  await page.press('.modal-input', 'Enter');
  await lastToast(page, '已封号', 'ok');
  assert.deepEqual(await sent(fx, 'POST /api/dev/accounts/app-1001/block'), [{ reason: '刷单' }]);
  await page.waitForSelector('[data-act="unblock"][data-account="app-1001"]');
  assert.equal((await listQueries()).at(-1), 'example.com');

  await page.click('[data-act="unblock"][data-account="app-1001"]');
  await lastToast(page, '已解封', 'ok');
  assert.deepEqual(await sent(fx, 'POST /api/dev/accounts/app-1001/unblock'), [{}]);
  await page.waitForSelector('[data-act="block"][data-account="app-1001"]');

  await fx.standin.fault({ route: 'POST /api/dev/accounts/:id/unblock', status: 500 });
  await page.click('[data-act="unblock"][data-account="app-1002"]');
  await lastToast(page, '请求失败（HTTP 500）', 'err');
  await page.close();
});

test('a failed read shows its message in place of the page; ids in paths are encoded', async () => {
  await fx.standin.fault({ route: LIST, status: 503, body: { error: '服务器维护中' } });
  const page = await openConsole(fx, { hash: '#dev/accounts' });
  await page.waitForFunction(() => document.querySelector('#main .empty')?.textContent === '服务器维护中');
  await fx.standin.fault({ route: LIST, status: 200, body: { accounts: [{ accountId: 'a/b c', status: 'active' }] } });
  await page.evaluate(() => { location.hash = '#dev/accounts?q=x'; });
  await page.waitForSelector('[data-act="block"]');
  assert.deepEqual((await cells(page, '#main tbody'))[0], ['（无邮箱）', 'a/b c', '正常', '—', '—', '封号']);
  await page.click('[data-act="block"]');
  await dialog(page);
  await page.press('.modal-input', 'Enter');
  await until(async () => (await fx.standin.log()).some((e) => e.path === '/api/dev/accounts/a%2Fb%20c/block'), 'the encoded block call');
  await page.close();
});

async function openAudit(options) {
  const page = await openConsole(fx, { hash: '#dev/audit', ...options });
  await page.waitForSelector('#audit-body tr');
  return page;
}

test('the audit rows as the seed has them: tones, raw fallbacks, references', async () => {
  const page = await openAudit();
  assert.deepEqual(await page.$$eval('#main thead th', (ths) => ths.map((th) => th.textContent)), ['时间', '组别', '操作者', '目标', '动作', '说明']);
  const rows = await page.$$eval('#audit-body tr', (trs) => trs.map((tr) => ({
    title: tr.title, pill: tr.querySelector('.pill').className, cells: [...tr.children].map((td) => td.textContent),
    refs: [...tr.querySelectorAll('.audit-summary .mono')].map((d) => d.textContent),
  })));
  assert.equal(rows.length, SEED.audit.length);
  const byId = Object.fromEntries(SEED.audit.map((e, i) => [e.id, rows[i]]));
  assert.deepEqual(byId['seed-a5'].cells.slice(0, 5), ['2026-11-21 10:00', '开发', 'dev@halvesta.test', 'Acme 烤箱', '通过审批']);
  assert.deepEqual(byId['seed-a5'].refs, ['单号：sub-2', '审批号：sub-2']);
  assert.equal(byId['seed-a5'].title, 'submission.approve · acme-oven · u-dev');
  assert.deepEqual(Object.values(byId).map((r) => r.pill), ['pill err', 'pill ok', 'pill blue', 'pill warn', 'pill ok', 'pill warn']);
  assert.deepEqual(byId['seed-a1'].cells, ['2026-11-01 08:00', '—', '—', '—', 'platform.init', '平台初始化']);
  await page.close();
});

test('group tones', async () => {
  const page = await openAudit();
  const tones = await page.evaluate(async () => {
    const { auditTone } = await import('./js/views/audit.js');
    return ['管理', '开发', '厂商', '厂商 · Acme', '第三方厂商组', '用户', '', undefined, null].map(auditTone);
  });
  assert.deepEqual(tones, ['err', 'ok', 'blue', 'blue', 'blue', 'warn', 'warn', 'warn', 'warn']);
  await page.close();
});

test('the 10 s refresh: a new entry appears in the rows, an unchanged list is not redrawn, an empty one says so', async () => {
  const page = await openAudit({ clock: true });
  await markKept(page, ['#main h2', '#audit-body tr']);
  const reads = async () => (await sent(fx, 'GET /api/dev/audit')).length;
  assert.deepEqual((await fx.standin.log()).find((e) => e.path === '/api/dev/audit').query, { limit: '200' });
  const before = await answers(page, 'GET /api/dev/audit');
  await page.clock.runFor(10000);
  await untilAnswered(page, 'GET /api/dev/audit', before + 1);
  assert.equal(await reads(), 2, 'one read per tick');
  assert.equal(await page.getAttribute('#audit-body tr', 'data-mark'), 'kept');

  const fresh = { id: 'n1', createdAt: '2026-12-15T09:59:00Z', group: '厂商', operator: 'v', summary: '新的' };
  await fx.standin.fault({ route: 'GET /api/dev/audit', status: 200, body: { audit: [fresh, ...SEED.audit] } });
  await page.clock.runFor(10000);
  await page.waitForFunction(() => document.querySelector('#audit-body tr td').textContent === '2026-12-15 09:59');
  assert.equal(await page.getAttribute('#main h2', 'data-mark'), 'kept', 'the page is not rebuilt');
  await fx.standin.fault({ route: 'GET /api/dev/audit', status: 200, body: { audit: [] } });
  await page.clock.runFor(10000);
  await page.waitForSelector('#audit-body td.empty');
  assert.deepEqual(await cells(page, '#audit-body'), [['暂无记录']]);
  await page.close();
});
