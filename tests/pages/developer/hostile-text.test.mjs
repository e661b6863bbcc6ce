// Every text from the server or a vendor is shown as text on the developer
// pages and in their dialogs: markup in it never becomes elements or runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dialog, openConsole, settle, shellFixture } from './lib/console.mjs';

const fx = shellFixture();

// A text that would run, or add elements, if it were taken as markup.
const evil = (tag) => `<img src=x onerror="window.__owned='${tag}'"><b>${tag}</b>"'&amp;`;

// Elements that only injected markup could have made.
const injected = (page) => page.evaluate(() => ({
  owned: window.__owned ?? null,
  count: document.querySelectorAll('#main b, .modal-mask b, #main img[src="x"], .modal-mask img[src="x"]').length,
}));

async function expectInert(page, texts, where) {
  await settle(page);
  assert.deepEqual(await injected(page), { owned: null, count: 0 }, where);
  const shown = await page.evaluate(() => document.body.innerText + [...document.querySelectorAll('input')].map((i) => i.value).join(''));
  for (const text of texts) assert.ok(shown.includes(text), `${where}: ${text}`);
}

async function visit(page, hash, ready) {
  await page.evaluate((h) => { location.hash = h; }, hash);
  await page.waitForSelector(ready);
}

test('hostile texts in every list and dialog stay text', async () => {
  const fields = (keys, tag) => Object.fromEntries(keys.map((k) => [k, evil(`${tag}.${k}`)]));
  const request = {
    ...fields(['id', 'kind', 'kindLabel', 'group', 'submittedBy', 'summary', 'modelLabel'], 'sub'),
    status: 'pending', submittedAt: evil('sub.time'),
  };
  const previews = [
    { type: 'asset', kind: 'image', url: '/media/x.png', filename: evil('asset.name') },
    { type: 'asset', kind: 'file', url: '/media/x"onmouseover="window.__owned=1', filename: evil('file.name') },
    { type: 'asset', kind: 'video', url: 'javascript:window.__owned=1' },
    { type: 'model_info', fields: [fields(['label', 'before', 'after'], 'info')], specsAfter: [evil('info.specs')], layoutAfter: [evil('info.layout')] },
    { type: 'model_new', fields: [fields(['label', 'after'], 'new')] },
    { type: 'recipe', variants: [evil('recipe.variant')], params: { [evil('recipe.key')]: evil('recipe.value') } },
    { type: evil('other.type'), payload: { p: evil('other.payload') } },
  ];
  const requests = previews.map((preview, i) => ({ ...request, id: `${request.id}${i}`, preview }));
  await fx.standin.fault({ route: 'GET /api/dev/submissions', status: 200, body: { requests } });
  const maker = fields(['id', 'name', 'loginEmail'], 'maker');
  await fx.standin.fault({ route: 'GET /api/dev/manufacturers', status: 200, body: { manufacturers: [{ ...maker, modelCount: evil('maker.count') }] } });
  await fx.standin.fault({ route: 'GET /api/dev/tool-users', status: 200, body: {
    adminEmail: evil('grants.admin'), users: [{ ...fields(['email', 'accountId', 'grantedBy', 'grantedAt'], 'user'), role: 'developer' }, { accountId: 'x', role: evil('user.role') }],
  } });
  await fx.standin.fault({ route: 'GET /api/dev/accounts', status: 200, body: {
    accounts: [{ ...fields(['email', 'accountId', 'createdAt', 'deviceCount'], 'account'), status: 'blocked' }, { ...fields(['accountId'], 'account2'), status: evil('account.status') }],
  } });
  await fx.standin.fault({ route: 'GET /api/dev/audit', status: 200, body: {
    audit: [fields(['id', 'time', 'group', 'operator', 'targetLabel', 'actionLabel', 'summary', 'refId', 'approvalId', 'action', 'target', 'actor'], 'audit'),
      fields(['createdAt', 'target', 'action'], 'raw')],
  } });

  const page = await openConsole(fx, { hash: '#dev/submissions' });
  await page.waitForSelector('#sub-body [data-act="preview"]');
  await expectInert(page, [request.group, request.summary, request.kindLabel], 'submissions');
  for (let i = 0; i < requests.length; i += 1) {
    await page.click(`#sub-body [data-act="preview"][data-id="${requests[i].id.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"]`);
    await page.waitForSelector('.preview-card');
    await expectInert(page, [request.summary, request.modelLabel], `preview ${i}`);
    if (i === 1) assert.equal(await page.getAttribute('.preview-card a', 'href'), `${fx.standin.origin}/media/x%22onmouseover=%22window.__owned=1`);
    await page.click('.modal-mask [data-close]');
  }
  await page.click(`#sub-body [data-act="approve"]`);
  await dialog(page);
  await page.press('.modal-input', 'Escape');

  await visit(page, '#dev/vendors', '[data-act="vendor-email"]');
  await expectInert(page, [maker.id, maker.name, maker.loginEmail], 'vendors');
  await page.click('[data-act="vendor-email"]');
  assert.equal((await dialog(page)).value, maker.loginEmail);
  await expectInert(page, [], 'the e-mail dialog');
  await page.press('.modal-input', 'Escape');

  await visit(page, '#dev/grants', '[data-act="revoke"]');
  await expectInert(page, [evil('grants.admin'), evil('user.email'), evil('user.role')], 'grants');
  await page.click('[data-act="revoke"]');
  assert.equal((await dialog(page)).message, `撤销「${evil('user.email')}」的开发权限？`);
  await expectInert(page, [], 'the revoke dialog');
  await page.press('body', 'Escape');

  await visit(page, '#dev/accounts?q=%3Cb%3Eq%3C%2Fb%3E', '[data-act="unblock"]');
  await expectInert(page, [evil('account.email'), evil('account.accountId'), '<b>q</b>'], 'accounts');

  await visit(page, '#dev/audit', '#audit-body tr');
  await expectInert(page, [evil('audit.summary'), evil('audit.operator'), evil('raw.target')], 'audit');
  assert.equal(await page.getAttribute('#audit-body tr', 'title'), `${evil('audit.action')} · ${evil('audit.target')} · ${evil('audit.actor')}`);
  await page.close();
});

test('a failure text from the server is shown as text in place of the page', async () => {
  await fx.standin.fault({ route: 'GET /api/dev/audit', status: 500, body: { error: evil('failure') } });
  const page = await openConsole(fx, { hash: '#dev/audit' });
  await page.waitForSelector('#main .empty b, #main .empty:not(:empty)');
  await page.waitForFunction(() => document.querySelector('#main .empty').textContent !== '加载中…');
  await expectInert(page, [evil('failure')], 'failure');
  await page.close();
});
