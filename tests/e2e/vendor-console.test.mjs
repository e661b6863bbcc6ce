// The vendor console in the real program, in the edition with both logins:
// the model list with its refused rows and the hand-over to the designer, a
// new-model request, the device ledger, and a title change that the vendor
// submits, a developer approves on 待审批, and the vendor finds published.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram, startStandin } from './lib/index.mjs';
import {
  DEVELOPER, apiAs, SEED, VENDOR, click, closeProgram, fill, logInAsDeveloper, logInAsVendor, logOut,
  postedBodies, rowTexts, text, toastIs, type, until,
} from './lib/page-steps.mjs';
import { waitFor } from './lib/webdriver.mjs';

const SEEN = 'halvesta_vendor_seen_results';
const MODELS_BADGE = '[data-nav="#vendor/models"] .nav-badge';
// The review times of the vendor's own seeded results, oldest first.
const SEEDED_RESULTS = SEED.submissions
  .filter((s) => s.manufacturerId === VENDOR.manufacturerId && s.status !== 'pending' && s.reviewedAt)
  .map((s) => s.reviewedAt).sort();

let standin;
let app;
before(async () => {
  standin = await startStandin();
  app = await startProgram({ edition: 'all' });
  // A vendor who has never logged in on this machine: the first login takes
  // the newest result as seen.
  await app.eval('localStorage.removeItem(arguments[0])', [SEEN]);
  await logInAsVendor(app);
});
after(async () => {
  try {
    await closeProgram(app);
  } finally {
    await standin?.stop();
  }
});

const hashIs = (hash) => until(app, 'return location.hash === arguments[0]', `the address ${hash}`, [hash]);
const seenMark = () => app.eval('return localStorage.getItem(arguments[0])', [SEEN]);
const badgeShows = (count) => until(app, 'const b = document.querySelector(arguments[0]); return b.textContent === arguments[1] && !b.classList.contains("hidden")',
  `the badge at ${count}`, [MODELS_BADGE, String(count)]);
const badgeHidden = () => until(app, 'return document.querySelector(arguments[0]).classList.contains("hidden")', 'the badge hidden', [MODELS_BADGE]);

// The vendor's own submissions as the server gives them to the logged-in vendor.
async function ownSubmissions() {
  const { token } = JSON.parse((await app.credentials('get', 'halvesta_tools_session')).value);
  const res = await fetch(`${standin.origin}/api/vendor/submissions`, { headers: { authorization: `Bearer ${token}` } });
  return (await res.json()).requests;
}

test('the list shows the refused rows with their notes and hands one over to the designer', async () => {
  await until(app, 'return document.querySelectorAll("#vm-sub-body tr").length === 8', 'the submissions');
  const rows = await rowTexts(app, '#vm-sub-body');
  assert.deepEqual(rows[2].slice(2), ['产品页排版、i18n', '2026-11-17 14:05', '未通过', '赠品活动需要先报备，烤盘图也请换成实拍图', '加载并编辑']);
  assert.deepEqual(rows[3].slice(4, 6), ['未通过', '（未填写原因）']);
  // The designer takes the entry once the model's bundle is in; with the
  // bundle held, the entry is read as the list wrote it.
  await standin.fault({ route: 'GET /api/vendor/models/:id/bundle', delayMs: 3000 });
  await click(app, '[data-restore="sub-401"]');
  await hashIs('#vendor/model:acme-oven/detail');
  const handed = JSON.parse(await app.eval('return sessionStorage.getItem("halvesta_vendor_restore")'));
  await standin.clearFaults();
  assert.deepEqual([handed.modelId, handed.requestId, handed.layout.length, handed.specs, handed.note],
    ['acme-oven', 'sub-401', 5, null, '赠品活动需要先报备，烤盘图也请换成实拍图']);
  await waitFor(async () => (await standin.log()).some((e) => e.path === '/api/vendor/models/acme-oven/bundle'), 'the model bundle');
  await app.eval('sessionStorage.removeItem("halvesta_vendor_restore")');
});

test('a new-model request from the list', async () => {
  await click(app, '[data-nav="#vendor/models"]');
  await click(app, '#vm-new-open');
  await fill(app, '#vm-new-id', 'QX-02');
  await fill(app, '#vm-new-name', 'QX-02 冷冻干燥机');
  await app.eval('const s = document.querySelector("#vm-new-template"); s.value = "acme-oven"; s.dispatchEvent(new Event("change"));');
  await click(app, '#vm-new-submit');
  await toastIs(app, '已提交，等开发者审批', 'ok');
  await until(app, 'return document.querySelector("#vm-sub-count")?.textContent === "（9）"', 'the new request in the list');
  assert.deepEqual(await postedBodies(standin, '/api/vendor/model-submissions'),
    [{ id: 'QX-02', name: 'QX-02 冷冻干燥机', shortName: '', summary: '', templateSourceId: 'acme-oven' }]);
});

test('the device ledger counts the vendor\'s units and their service states', async () => {
  await click(app, '[data-nav="#vendor/devices"]');
  await until(app, 'return !!document.querySelector("#vd-counts")', 'the ledger');
  assert.equal(await text(app, '#vd-counts'), '名下共 6 台 · 已激活 4 · 未激活 2');
  assert.deepEqual((await rowTexts(app, '#vd-body')).map((r) => r[3].slice(0, 3)), ['正常剩', '宽限中', '已到期', '未激活', '正常剩', '未激活']);
});

test('a title change goes from the vendor through the developer\'s 待审批 and comes back published', async () => {
  // English texts, then a title change, submitted from the title screen.
  await app.eval('location.hash = "#vendor/model:acme-oven/title"');
  await until(app, 'return document.querySelector("[data-field=name]")?.value === "Acme 烤箱"', 'the title screen');
  await click(app, '[data-lang="en"]');
  await until(app, 'return document.querySelector("[data-field=name]")?.value === "Acme Oven"', 'the English texts');
  await fill(app, '[data-field="summary"]', 'A 32-litre oven');
  await fill(app, '[data-field="shortName"]', '');
  await click(app, '#vt-submit');
  await toastIs(app, 'Submitted for approval', 'ok');
  await click(app, '[data-lang="zh-CN"]');
  await until(app, 'return document.querySelector("[data-field=name]")?.value === "Acme 烤箱"', 'the Chinese fields');
  await fill(app, '[data-field="name"]', 'Acme 智能烤箱 Pro');
  await click(app, '#vt-submit');
  await toastIs(app, '机型资料已提交，等开发者审批', 'ok');
  assert.deepEqual(await postedBodies(standin, '/api/vendor/models/acme-oven/info-submissions'), [
    { patch: { i18n: { '32 升热风烤箱，上下管独立控温，手机远程预约。': 'A 32-litre oven', 烤箱: '' } }, baseVersion: 3 },
    { patch: { name: 'Acme 智能烤箱 Pro', shortName: '烤箱', summary: '32 升热风烤箱，上下管独立控温，手机远程预约。' }, baseVersion: 3 },
  ]);
  // The first login saw every earlier result: the approval will be the one
  // result newer than the mark.
  assert.equal(await seenMark(), SEEDED_RESULTS.at(-1));
  await logOut(app);

  // A developer finds it on 待审批, checks its preview and approves it with a note.
  await logInAsDeveloper(app);
  await click(app, '[data-nav="#dev/submissions"]');
  const row = await until(app, `return [...document.querySelectorAll('#sub-body tr')].map((tr) => [...tr.cells].map((td) => td.textContent))
    .find((cells) => cells[4]?.startsWith('修改名称、机型、简介'))`, 'the title change on 待审批');
  const id = row[1];
  assert.deepEqual(row.slice(2, 5), [`Acme 家电${VENDOR.email}`, '改机型资料', '修改名称、机型、简介Acme 烤箱']);
  await click(app, `#sub-body [data-act="preview"][data-id="${id}"]`);
  await until(app, 'return !!document.querySelector(".preview-card .preview-fields")', 'the preview');
  assert.deepEqual((await rowTexts(app, '.preview-fields tbody'))[0], ['名称', 'Acme 烤箱', 'Acme 智能烤箱 Pro']);
  await click(app, '.modal-mask [data-close]');
  await click(app, `#sub-body [data-act="approve"][data-id="${id}"]`);
  await until(app, 'return document.activeElement?.classList.contains("modal-input")', 'the note dialog');
  assert.equal(await text(app, '.modal-title'), '通过审批');
  await type(app, '.modal-input', '可以');
  await click(app, '.modal-mask [data-ok]');
  await toastIs(app, '已通过并发布', 'ok');
  await until(app, 'return ![...document.querySelectorAll("#sub-body td.mono")].some((td) => td.textContent === arguments[0])', 'the list without it', [id]);
  assert.deepEqual(await postedBodies(standin, `/api/dev/submissions/${encodeURIComponent(id)}/approve`), [{ note: '可以' }]);
  await logOut(app);

  // The vendor logs in again on the list: it shows the change published, and
  // the badge counts the approval as read there.
  await logInAsVendor(app);
  await until(app, 'return document.querySelector("#vm-sub-body tr")?.cells[4].textContent === "已发布"', 'the approved title change');
  const [approved, english] = await rowTexts(app, '#vm-sub-body');
  assert.deepEqual(approved.slice(0, 3), ['改机型资料', 'acme-oven', '名称、机型、简介']);
  assert.deepEqual([english[2], english[4]], ['i18n', '待审批']);
  assert.equal(await app.eval('return document.querySelector("#vm-sub-body .pill").className'), 'pill ok');
  assert.equal((await rowTexts(app, '#vm-model-body'))[0][1], 'Acme 智能烤箱 Pro');
  const approval = (await ownSubmissions()).find((r) => r.id === id);
  assert.ok(approval.reviewed_at > SEEDED_RESULTS.at(-1), approval.reviewed_at);
  await until(app, 'return localStorage.getItem(arguments[0]) === arguments[1]', 'the approval marked seen', [SEEN, approval.reviewed_at]);
  await badgeHidden();

  // A result that comes in while the vendor works elsewhere is the one the
  // badge counts, until the list is open again.
  await app.eval('location.hash = "#vendor/model:acme-oven/title"');
  await until(app, 'return document.querySelector("[data-field=name]")?.value === "Acme 智能烤箱 Pro"', 'the title screen with the new name');
  const { requests } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/submissions?status=pending');
  const texts = requests.find((r) => r.kind === 'model_info' && r.modelId === 'acme-oven' && r.payload?.i18n);
  await apiAs(standin, DEVELOPER, 'POST', `/api/dev/submissions/${encodeURIComponent(texts.id)}/reject`, { note: '译文请补全' });
  await click(app, '[data-nav="#vendor/devices"]');
  await badgeShows(1);
  await click(app, '[data-nav="#vendor/models"]');
  await until(app, 'return document.querySelectorAll("#vm-sub-body tr")[1]?.cells[4].textContent === "未通过"', 'the refused English texts');
  assert.equal((await rowTexts(app, '#vm-sub-body'))[1][5], '译文请补全');
  await badgeHidden();

  await logOut(app);
});
