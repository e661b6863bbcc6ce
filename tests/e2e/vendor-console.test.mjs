// The vendor console in the real program: the model list with its refused
// rows and the hand-over to the designer, a new-model request, the device
// ledger, and a title change that a developer approves, after which the
// vendor's badge counts the result and the list shows it published.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { startProgram, startStandin } from './lib/index.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { DEFAULT_SEED } from '../../tools/standin/server.mjs';

const DEMO_PASSWORD = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts[0].password;

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const js = (app, script, args = []) => app.eval(script, args);
const text = (app, selector) => js(app, 'return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
const until = (app, script, what, args = []) => waitFor(() => js(app, script, args), what);
const hashIs = (app, hash) => until(app, 'return location.hash === arguments[0]', `the address ${hash}`, [hash]);

// Real pointer clicks and typing, through the driver.
async function element(app, selector) {
  await until(app, 'return !!document.querySelector(arguments[0])', selector, [selector]);
  const found = await app.session.cmd('POST', '/element', { using: 'css selector', value: selector });
  return Object.values(found)[0];
}
async function click(app, selector) {
  await app.session.cmd('POST', `/element/${await element(app, selector)}/click`, {});
}
async function type(app, selector, value) {
  const id = await element(app, selector);
  await app.session.cmd('POST', `/element/${id}/clear`, {});
  // Emptied by keys, so the page sees the input events a user makes.
  await app.session.cmd('POST', `/element/${id}/value`, { text: value || 'x\uE003' });
}
const toastSays = (app, message, kind) => until(
  app, 'const t = document.getElementById("toast"); return !!t && t.textContent === arguments[0] && t.classList.contains(arguments[1])',
  `the toast "${message}"`, [message, kind],
);
const rowTexts = (app, body) => js(app, 'return [...document.querySelectorAll(arguments[0] + " tr")].map((tr) => [...tr.cells].map((td) => td.textContent))', [body]);

async function developerToken() {
  const res = await fetch(`${standin.origin}/api/tool/login`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: 'dev@halvesta.test', password: DEMO_PASSWORD }),
  });
  return (await res.json()).token;
}

async function asDeveloper(token, method, path, body) {
  const res = await fetch(standin.origin + path, {
    method, headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` }, body: body && JSON.stringify(body),
  });
  assert.equal(res.status, 200, `${method} ${path}`);
  return res.json();
}

const sentBodies = async (path) => (await standin.log()).filter((e) => e.method === 'POST' && e.path === path).map((e) => JSON.parse(e.body));

test('a vendor works through the console, and a developer\'s approval comes back to the list and the badge', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await until(app, 'return !!document.querySelector("#vendor-email")', 'the vendor login');
    await type(app, '#vendor-email', 'vendor@halvesta.test');
    await type(app, '#vendor-password', DEMO_PASSWORD);
    await click(app, '#login-btn');
    await hashIs(app, '#vendor/models');
    await until(app, 'return document.querySelectorAll("#vm-sub-body tr").length === 8', 'the submissions');

    // The refused product page row, its note, and the hand-over in session storage.
    const rows = await rowTexts(app, '#vm-sub-body');
    assert.deepEqual(rows[2].slice(2), ['产品页排版、i18n', '2026-11-17 14:05', '未通过', '赠品活动需要先报备，烤盘图也请换成实拍图', '加载并编辑']);
    assert.deepEqual(rows[3].slice(4, 6), ['未通过', '（未填写原因）']);
    // The designer takes the entry once the model's bundle is in; with the
    // bundle held, the entry is read as the list wrote it.
    await standin.fault({ route: 'GET /api/vendor/models/:id/bundle', delayMs: 3000 });
    await click(app, '[data-restore="sub-401"]');
    await hashIs(app, '#vendor/model:acme-oven/detail');
    const handed = JSON.parse(await js(app, 'return sessionStorage.getItem("halvesta_vendor_restore")'));
    await standin.clearFaults();
    assert.deepEqual([handed.modelId, handed.requestId, handed.layout.length, handed.specs, handed.note],
      ['acme-oven', 'sub-401', 5, null, '赠品活动需要先报备，烤盘图也请换成实拍图']);
    await waitFor(async () => (await standin.log()).some((e) => e.path === '/api/vendor/models/acme-oven/bundle'), 'the model bundle');
    await js(app, 'sessionStorage.removeItem("halvesta_vendor_restore")');

    // A new-model request from the list.
    await click(app, '[data-nav="#vendor/models"]');
    await until(app, 'return !!document.querySelector("#vm-new-open")', 'the list again');
    await click(app, '#vm-new-open');
    await type(app, '#vm-new-id', 'QX-02');
    await type(app, '#vm-new-name', 'QX-02 冷冻干燥机');
    await js(app, 'const s = document.querySelector("#vm-new-template"); s.value = "acme-oven"; s.dispatchEvent(new Event("change"));');
    await click(app, '#vm-new-submit');
    await toastSays(app, '已提交，等开发者审批', 'ok');
    await until(app, 'return document.querySelector("#vm-sub-count")?.textContent === "（9）"', 'the new request in the list');
    assert.deepEqual(await sentBodies('/api/vendor/model-submissions'), [{ id: 'QX-02', name: 'QX-02 冷冻干燥机', shortName: '', summary: '', templateSourceId: 'acme-oven' }]);

    // The ledger.
    await click(app, '[data-nav="#vendor/devices"]');
    await until(app, 'return !!document.querySelector("#vd-counts")', 'the ledger');
    assert.equal(await text(app, '#vd-counts'), '名下共 6 台 · 已激活 4 · 未激活 2');
    assert.deepEqual((await rowTexts(app, '#vd-body')).map((r) => r[3].slice(0, 3)), ['正常剩', '宽限中', '已到期', '未激活', '正常剩', '未激活']);

    // English texts, then a title change, submitted from the title screen.
    await js(app, 'location.hash = "#vendor/model:acme-oven/title"');
    await until(app, 'return document.querySelector("[data-field=name]")?.value === "Acme 烤箱"', 'the title screen');
    await click(app, '[data-lang="en"]');
    await until(app, 'return document.querySelector("[data-field=name]")?.value === "Acme Oven"', 'the English texts');
    await type(app, '[data-field="summary"]', 'A 32-litre oven');
    await type(app, '[data-field="shortName"]', '');
    await click(app, '#vt-submit');
    await toastSays(app, 'Submitted for approval', 'ok');
    await click(app, '[data-lang="zh-CN"]');
    await until(app, 'return document.querySelector("[data-field=name]")?.value === "Acme 烤箱"', 'the Chinese fields');
    await type(app, '[data-field="name"]', 'Acme 智能烤箱 Pro');
    await click(app, '#vt-submit');
    await toastSays(app, '机型资料已提交，等开发者审批', 'ok');
    assert.deepEqual(await sentBodies('/api/vendor/models/acme-oven/info-submissions'), [
      { patch: { i18n: { '32 升热风烤箱，上下管独立控温，手机远程预约。': 'A 32-litre oven', 烤箱: '' } }, baseVersion: 3 },
      { patch: { name: 'Acme 智能烤箱 Pro', shortName: '烤箱', summary: '32 升热风烤箱，上下管独立控温，手机远程预约。' }, baseVersion: 3 },
    ]);

    // The developer approves it. The developer's approval page is another
    // page of the program; here the approval goes straight to the stand-in's
    // approve endpoint over HTTP with a developer's token.
    const token = await developerToken();
    const { requests } = await asDeveloper(token, 'GET', '/api/dev/submissions?status=pending');
    const mine = requests.find((r) => r.kind === 'model_info' && r.payload?.name === 'Acme 智能烤箱 Pro');
    assert.deepEqual([mine.group, mine.modelId, mine.preview.fields[0]], ['Acme 家电', 'acme-oven', { label: '名称', before: 'Acme 烤箱', after: 'Acme 智能烤箱 Pro' }]);
    await asDeveloper(token, 'POST', `/api/dev/submissions/${encodeURIComponent(mine.id)}/approve`, { note: '可以' });

    // Away from the list, the badge counts the new result; the list shows it published.
    await click(app, '[data-nav="#vendor/devices"]');
    await until(app, 'const b = document.querySelector("[data-nav=\'#vendor/models\'] .nav-badge"); return b.textContent === "1" && !b.classList.contains("hidden")', 'the badge at 1');
    await click(app, '[data-nav="#vendor/models"]');
    await until(app, 'return document.querySelector("#vm-sub-body tr")?.cells[4].textContent === "已发布"', 'the approved title change');
    const [approved, english] = await rowTexts(app, '#vm-sub-body');
    assert.deepEqual(approved.slice(0, 3), ['改机型资料', 'acme-oven', '名称、机型、简介']);
    assert.deepEqual([english[2], english[4]], ['i18n', '待审批']);
    assert.equal(await js(app, 'return document.querySelector("#vm-sub-body .pill").className'), 'pill ok');
    await until(app, 'return document.querySelector("[data-nav=\'#vendor/models\'] .nav-badge").classList.contains("hidden")', 'the badge seen');
    assert.equal((await rowTexts(app, '#vm-model-body'))[0][1], 'Acme 智能烤箱 Pro');

    await click(app, '#logout');
    await until(app, 'return !!document.querySelector("#login-btn")', 'the login page after logout');
  } finally {
    // A run that failed half-way must not leave the next program logged in.
    await app.credentials('delete', 'halvesta_tools_session');
    await app.stop();
  }
});
