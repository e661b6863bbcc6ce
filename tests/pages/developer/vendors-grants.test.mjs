// "厂商授权" and "开发授权": creating manufacturers (administrators only),
// binding vendor login e-mails, granting and revoking the developer role.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cells, dialog, lastToast, openConsole, reopen, SEED, sent, settle, shellFixture } from './lib/console.mjs';

const fx = shellFixture();
const CREATE = 'POST /api/dev/manufacturers';

async function openVendors(as) {
  const page = await openConsole(fx, { as, hash: '#dev/vendors' });
  await page.waitForSelector('[data-act="vendor-email"]');
  return page;
}

test('the manufacturer table; only administrators see the creation controls', async () => {
  const page = await openVendors('developer');
  assert.deepEqual(await cells(page, '#main tbody'), SEED.manufacturers.map((m) => [
    m.id, m.name, m.loginEmail || '未设置', String(SEED.models.filter((x) => x.manufacturerId === m.id).length), '改绑定邮箱',
  ]));
  assert.equal(await page.locator('[data-act="vendor-new"], #vd-form').count(), 0);
  await page.close();

  const admin = await openVendors('admin');
  assert.equal(await admin.isVisible('#vd-form'), false);
  await admin.click('[data-act="vendor-new"]');
  assert.equal(await admin.isVisible('#vd-form'), true);
  assert.deepEqual(await admin.$$eval('#vd-form .fld', (ls) => ls.map((l) => l.firstChild.textContent)), [
    '厂商 id（英文/数字，创建后不改）', '厂商名称', '登录账户邮箱（必须是已注册的 App 账户）', '网站（可选）', '简介（可选）',
  ]);
  await admin.fill('#vd-name', '半截');
  await admin.click('[data-act="vendor-cancel"]');
  assert.equal(await admin.isVisible('#vd-form'), false);
  await admin.click('[data-act="vendor-new"]');
  assert.equal(await admin.inputValue('#vd-name'), '半截', 'what was typed stays');
  await admin.close();
});

test('creating a manufacturer: required fields, a refusal keeps the form, success redraws', async () => {
  const page = await openVendors('admin');
  await page.click('[data-act="vendor-new"]');
  await page.fill('#vd-id', '  ');
  await page.fill('#vd-name', 'Nova');
  await page.click('[data-act="vendor-create"]');
  await lastToast(page, '厂商 id 和名称必填', 'err');
  assert.deepEqual(await sent(fx, CREATE), []);

  await page.fill('#vd-id', ' acme ');
  await page.fill('#vd-email', ' tolvane@halvesta.test ');
  await page.fill('#vd-intro', ' 新厂商 ');
  await page.click('[data-act="vendor-create"]');
  await lastToast(page, '厂商 id acme 已存在', 'err');
  assert.deepEqual(await sent(fx, CREATE), [{ id: 'acme', name: 'Nova', loginEmail: 'tolvane@halvesta.test', website: '', intro: '新厂商' }]);
  assert.equal(await page.isEnabled('[data-act="vendor-create"]'), true);
  assert.equal(await page.inputValue('#vd-intro'), ' 新厂商 ');

  await page.fill('#vd-id', 'nova');
  await page.click('[data-act="vendor-create"]');
  await lastToast(page, '厂商已创建；用该邮箱的 App 密码登录厂商工具', 'ok');
  await page.waitForFunction(() => [...document.querySelectorAll('#main tbody td.mono')].some((td) => td.textContent === 'nova'));
  assert.deepEqual((await cells(page, '#main tbody')).at(-1), ['nova', 'Nova', 'tolvane@halvesta.test', '0', '改绑定邮箱']);
  assert.equal(await page.isVisible('#vd-form'), false);
  await page.close();
});

test('changing the login e-mail: current value offered, cancel sends nothing, empty clears, refusals told', async () => {
  const page = await openVendors('developer');
  const route = 'POST /api/dev/vendors/acme/email';
  await page.click('[data-act="vendor-email"][data-id="acme"]');
  const shown = await dialog(page);
  assert.deepEqual([shown.title, shown.message, shown.value, shown.placeholder], ['改绑定邮箱', '必须是已注册的 App 账户；留空 = 清除。', 'vendor@halvesta.test', 'vendor@example.com']);
  await page.press('.modal-input', 'Escape');
  await settle(page);
  assert.deepEqual(await sent(fx, route), []);

  await page.click('[data-act="vendor-email"][data-id="acme"]');
  await dialog(page);
  await page.fill('.modal-input', 'stranger@example.com');
  await page.press('.modal-input', 'Enter');
  await lastToast(page, 'stranger@example.com 不是已注册的 App 账户', 'err');

  await page.click('[data-act="vendor-email"][data-id="acme"]');
  await dialog(page);
  await page.fill('.modal-input', '   ');
  await page.press('.modal-input', 'Enter');
  await lastToast(page, '已更新厂商邮箱', 'ok');
  assert.deepEqual((await sent(fx, route)).at(-1), { email: '' });
  await page.waitForFunction(() => document.querySelector('#main tbody tr td:nth-child(3)').textContent === '未设置');

  await fx.standin.fault({ route: 'GET /api/dev/manufacturers', status: 200, body: { manufacturers: [{ id: 'a/b', name: 'Slash' }] } });
  await reopen(page, '#dev/vendors', '[data-act="vendor-email"][data-id="a/b"]');
  assert.deepEqual((await cells(page, '#main tbody'))[0], ['a/b', 'Slash', '未设置', '—', '改绑定邮箱']);
  await page.click('[data-act="vendor-email"][data-id="a/b"]');
  assert.equal((await dialog(page)).value, '', 'no e-mail: an empty field to edit');
  await page.fill('.modal-input', 'x@y');
  await page.press('.modal-input', 'Enter');
  await lastToast(page, '没有这个厂商', 'err');
  assert.ok((await fx.standin.log()).some((e) => e.path === '/api/dev/vendors/a%2Fb/email'));
  await page.close();
});

const GRANT = 'POST /api/dev/tool-users';
const REVOKE = 'POST /api/dev/tool-users/revoke';

async function openGrants() {
  const page = await openConsole(fx, { hash: '#dev/grants' });
  await page.waitForSelector('#grant-email');
  return page;
}

test('the grants table: the administrator without revoke, seeded roles, other roles', async () => {
  const page = await openGrants();
  assert.equal(await page.textContent('#main h2 + .muted'), '只有管理账户（admin@halvesta.test）能签发；服务器每次请求都会核验，客户端改不了。');
  const rows = await cells(page, '#main tbody');
  assert.deepEqual(rows.slice(0, 3), [
    ['admin@halvesta.test', '管理', '服务器播种', '—', '—'],
    ['dev@halvesta.test', '开发', '服务器播种', '—', '撤销'],
    ['ops@halvesta.test', '开发', 'admin@halvesta.test', '2026-12-02 11:05', '撤销'],
  ]);
  assert.deepEqual(await page.$$eval('#main tbody .pill', (ps) => ps.slice(0, 2).map((p) => p.className)), ['pill warn', 'pill ok']);

  const users = [{ accountId: 'u9', role: 'auditor', grantedBy: '', grantedAt: '' }, { accountId: 'u8', email: '', role: '' }];
  await fx.standin.fault({ route: 'GET /api/dev/tool-users', status: 200, body: { users, adminEmail: 'a@b' } });
  await reopen(page, '#dev/grants', '#main table');
  await page.waitForFunction(() => document.querySelector('#main tbody td')?.textContent === 'u9');
  assert.deepEqual(await cells(page, '#main tbody'), [['u9', 'auditor', '服务器播种', '—', '—'], ['u8', '—', '服务器播种', '—', '—']]);
  assert.deepEqual(await page.$$eval('#main tbody .pill', (ps) => ps.map((p) => p.className)), ['pill dim', 'pill dim']);
  await fx.standin.fault({ route: 'GET /api/dev/tool-users', status: 200, body: { users: [] } });
  await reopen(page, '#dev/grants', '#main tbody td.empty');
  assert.deepEqual(await cells(page, '#main tbody'), [['还没有授权记录']]);
  await page.close();
});

test('granting: an empty field is refused in place, Enter presses the button, refusals keep the text', async () => {
  const page = await openGrants();
  await page.fill('#grant-email', '   ');
  await page.press('#grant-email', 'Enter');
  await lastToast(page, '请填写账户邮箱', 'err');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'grant-email');
  assert.deepEqual(await sent(fx, GRANT), []);

  await page.fill('#grant-email', 'stranger@example.com');
  await page.click('#grant-btn');
  await lastToast(page, 'stranger@example.com 不是已注册的 App 账户', 'err');
  assert.equal(await page.inputValue('#grant-email'), 'stranger@example.com');
  assert.equal(await page.isEnabled('#grant-btn'), true);

  await page.fill('#grant-email', ' tolvane@halvesta.test ');
  await page.press('#grant-email', 'Enter');
  await lastToast(page, '已授予开发权限', 'ok');
  assert.deepEqual((await sent(fx, GRANT)).at(-1), { email: 'tolvane@halvesta.test', role: 'developer' });
  await page.waitForFunction(() => [...document.querySelectorAll('#main tbody td:first-child')].some((td) => td.textContent === 'tolvane@halvesta.test'));
  assert.equal(await page.inputValue('#grant-email'), '');
  await page.close();
});

test('revoking asks first; declined sends nothing; an account without e-mail is "这个账户"', async () => {
  const page = await openGrants();
  await page.click('[data-act="revoke"][data-account="u-ops"]');
  const shown = await dialog(page);
  assert.deepEqual([shown.title, shown.message, shown.ok, shown.okClass], ['撤销开发权限', '撤销「ops@halvesta.test」的开发权限？', '撤销', 'btn danger']);
  await page.click('.modal-mask [data-cancel]');
  await settle(page);
  assert.deepEqual(await sent(fx, REVOKE), []);

  await page.click('[data-act="revoke"][data-account="u-ops"]');
  await dialog(page);
  await page.click('.modal-mask [data-ok]');
  await lastToast(page, '已撤销开发权限', 'ok');
  assert.deepEqual(await sent(fx, REVOKE), [{ accountId: 'u-ops' }]);
  await page.waitForFunction(() => ![...document.querySelectorAll('#main tbody td:first-child')].some((td) => td.textContent === 'ops@halvesta.test'));

  await fx.standin.fault({ route: 'GET /api/dev/tool-users', status: 200, body: { users: [{ accountId: 'u7', email: '', role: 'developer' }], adminEmail: '' } });
  await fx.standin.fault({ route: REVOKE, status: 403, body: { error: '没有权限' } });
  await reopen(page, '#dev/grants', '[data-act="revoke"][data-account="u7"]');
  await page.click('[data-act="revoke"][data-account="u7"]');
  assert.equal((await dialog(page)).message, '撤销「这个账户」的开发权限？');
  await page.keyboard.press('Enter');
  await lastToast(page, '没有权限', 'err');
  await page.close();
});

// A form typed into and not sent, then another change of the page made from
// a row: the page is drawn again with the form as it stood.
const TYPED_THEN_ROW_CHANGE = [
  {
    name: '新增厂商 half typed, then 改绑定邮箱',
    open: () => openVendors('admin'),
    async type(page) {
      await page.click('[data-act="vendor-new"]');
      await page.fill('#vd-id', 'halfway');
      await page.fill('#vd-name', 'Halfway');
    },
    async change(page) {
      await page.click('[data-act="vendor-email"][data-id="tolvane"]');
      await dialog(page);
      await page.fill('.modal-input', 'tolvane@halvesta.test');
      await page.press('.modal-input', 'Enter');
      await lastToast(page, '已更新厂商邮箱', 'ok');
      await page.waitForFunction(() => [...document.querySelectorAll('#main tbody td')].some((td) => td.textContent === 'tolvane@halvesta.test'));
    },
    kept: async (page) => [await page.isVisible('#vd-form'), await page.inputValue('#vd-id'), await page.inputValue('#vd-name')],
    typed: [true, 'halfway', 'Halfway'],
  },
  {
    name: '授予 typed, then 撤销',
    open: openGrants,
    type: (page) => page.fill('#grant-email', 'nordkok@halvesta.test'),
    async change(page) {
      await page.click('[data-act="revoke"][data-account="u-ops"]');
      await dialog(page);
      await page.click('.modal-mask [data-ok]');
      await lastToast(page, '已撤销开发权限', 'ok');
      await page.waitForFunction(() => !document.querySelector('[data-act="revoke"][data-account="u-ops"]'));
    },
    kept: async (page) => [await page.inputValue('#grant-email'), await page.isEnabled('#grant-btn')],
    typed: ['nordkok@halvesta.test', true],
  },
];

test('a form typed and not sent stays as typed when another change of the page is made', async (t) => {
  for (const row of TYPED_THEN_ROW_CHANGE) {
    await t.test(row.name, async () => {
      const page = await row.open();
      await row.type(page);
      await row.change(page);
      assert.deepEqual(await row.kept(page), row.typed);
      await page.close();
    });
  }
});
