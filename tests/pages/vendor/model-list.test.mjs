// "我的机型": the vendor's submissions with their results and notes, the
// hand-over of a refused product page, the new-model request, and the
// list's refresh under a controlled clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shellFixture } from '../shell/lib/app-page.mjs';
import { requestsTo, standinCall, vendorPage, waitForToast } from './lib.mjs';
import { heldRequests } from '../lib/held-requests.mjs';
import { answers, sentCount, settle, untilAnswered } from '../lib/requests.mjs';

const fx = shellFixture();

const MODELS = 'GET /api/vendor/models';
const SUBMISSIONS = 'GET /api/vendor/submissions';
const REFRESH_MS = 5000;

const cells = (page, body) => page.$$eval(`${body} tr`, (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
const restoreButtons = (page) => page.$$eval('[data-restore]', (bs) => bs.map((b) => [b.dataset.restore, b.textContent]));
const handOver = (page) => page.evaluate(() => sessionStorage.getItem('halvesta_vendor_restore'));

async function listPage(options) {
  const page = await vendorPage(fx, { clock: true, ...options });
  await page.waitForSelector('#vm-model-body tr');
  return page;
}

// Runs `trigger` (a refresh's cause) and waits until the page has taken in
// both replies of the run it started.
async function refreshed(page, trigger) {
  const before = [await answers(page, MODELS), await answers(page, SUBMISSIONS)];
  await trigger();
  await untilAnswered(page, MODELS, before[0] + 1);
  await untilAnswered(page, SUBMISSIONS, before[1] + 1);
}

// One refresh run: the clock's next tick, then both replies applied.
const tick = (page) => refreshed(page, () => page.clock.runFor(REFRESH_MS));
const focusRefresh = (page) => refreshed(page, () => page.evaluate(() => window.dispatchEvent(new Event('focus'))));

async function vendorReply() {
  return standinCall(fx, 'vendor', 'GET', '/api/vendor/submissions');
}

test('every listed submission shows where it stands, and why a refused one was refused', async () => {
  const page = await listPage();
  assert.equal(await page.$eval('h2', (h) => h.textContent), '我的机型');
  assert.equal(await page.$eval('#vm-sub-count', (c) => c.textContent), '（8）');
  assert.deepEqual(await cells(page, '#vm-sub-body'), [
    ['改机型资料', 'acme-oven', '名称', '2026-12-01 09:15', '待审批', '', ''],
    ['新云配方', 'acme-oven', '烤鸡翅', '2026-11-20 08:00', '已发布', '', ''],
    ['改机型资料', 'acme-oven', '产品页排版、i18n', '2026-11-17 14:05', '未通过', '赠品活动需要先报备，烤盘图也请换成实拍图', '加载并编辑'],
    ['改机型资料', 'acme-kettle', '名称、机型、简介', '2026-11-16 11:30', '未通过', '（未填写原因）', ''],
    ['新机型', 'acme-toaster', 'Acme 多士炉', '2026-11-15 09:40', '待审批', '', ''],
    ['改配方', 'acme-oven', '档位：标准 / 大份', '2026-11-12 16:20', '已发布', '', ''],
    ['改机型资料', 'acme-oven', '（已归档）', '2026-11-08 10:00', '未通过', '简介太长，手机上要折叠三屏', ''],
    ['新机型', 'acme-fryer', 'Acme 空气炸锅', '2026-11-02 13:00', '未通过', '型号还没有 3C 认证，拿到证书后再提交', ''],
  ]);
  assert.deepEqual(await page.$$eval('#vm-sub-body .pill', (ps) => ps.map((p) => p.className)).then((c) => [...new Set(c)].sort()), ['pill err', 'pill ok', 'pill warn']);
  assert.equal(await page.$$eval('#vm-sub-body .warn-text', (n) => n.length), 4);
  assert.deepEqual(await cells(page, '#vm-model-body'), [
    ['acme-oven', 'Acme 烤箱', 'acme-oven', '标题详情配方'],
    ['acme-kettle', 'Acme 电水壶', '—', '标题详情配方'],
  ]);
  assert.deepEqual(await page.$$eval('#vm-model-body tr:first-child button', (bs) => bs.map((b) => b.className)), ['btn lg tone-blue', 'btn lg tone-green', 'btn lg tone-amber']);
  assert.deepEqual(await page.$$eval('#vm-new-template option', (os) => os.map((o) => [o.value, o.textContent])), [['', '不复制模板（等开发者建）'], ['acme-oven', 'Acme 烤箱']]);
  assert.equal(await page.$eval('#vm-new', (c) => c.classList.contains('hidden')), true);

  await page.click('#vm-model-body tr:nth-child(2) [data-screen="recipes"]');
  await page.waitForFunction(() => location.hash === '#vendor/model:acme-kettle/recipes');
  await page.close();
});

test('server texts are text, ids are encoded, empty lists say so', async () => {
  await fx.standin.fault({ route: MODELS, status: 200, body: { models: [{ id: 'A/1 <i>', name: '<img src=x onerror="window.__hit=1">', templateId: '<u>t</u>', templateIds: ['t'] }] } });
  await fx.standin.fault({ route: SUBMISSIONS, status: 200, body: { requests: [
    { id: 'x"1', kind: 'model_info', status: 'rejected', model_id: '<b>m</b>', submitted_at: '2026-12-01T09:15:00Z', payload: { '<s>k</s>': 1, productLayout: [] }, review_note: '<script>window.__hit=2</script>' },
    { id: 'x2', kind: 'model_new', status: '<i>odd</i>', model_id: 'm', payload: { name: '<em>n</em>' } },
  ] } });
  const page = await listPage();
  assert.deepEqual(await cells(page, '#vm-sub-body'), [
    ['改机型资料', '<b>m</b>', '<s>k</s>、产品页排版', '2026-12-01 09:15', '未通过', '<script>window.__hit=2</script>', '加载并编辑'],
    ['新机型', 'm', '<em>n</em>', '', '<i>odd</i>', '', ''],
  ]);
  assert.equal(await page.$eval('#vm-sub-body tr:nth-child(2) .pill', (p) => p.className), 'pill dim');
  assert.deepEqual(await cells(page, '#vm-model-body'), [['A/1 <i>', '<img src=x onerror="window.__hit=1">', '<u>t</u>', '标题详情配方']]);
  assert.equal(await page.$$eval('#main b, #main i, #main img, #main u, #main em, #main s', (n) => n.length), 0);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  await page.click('[data-restore]');
  await page.waitForFunction(() => location.hash === '#vendor/model:%3Cb%3Em%3C%2Fb%3E/detail');
  assert.deepEqual(JSON.parse(await handOver(page)), { modelId: '<b>m</b>', requestId: 'x"1', layout: [], specs: null, note: '<script>window.__hit=2</script>' });
  await page.evaluate(() => { location.hash = '#vendor/models'; });
  await page.waitForSelector('#vm-model-body [data-screen="detail"]');
  await page.click('#vm-model-body [data-screen="detail"]');
  await page.waitForFunction(() => location.hash === '#vendor/model:A%2F1%20%3Ci%3E/detail');

  await fx.standin.fault({ route: MODELS, status: 200, body: { models: [] } });
  await fx.standin.fault({ route: SUBMISSIONS, status: 200, body: { requests: [{ id: 'a', kind: 'asset', status: 'pending' }] } });
  await page.evaluate(() => { location.hash = '#vendor/models'; });
  await page.waitForFunction(() => document.querySelector('#vm-model-body')?.textContent === '这个厂商还没有机型');
  assert.deepEqual(await cells(page, '#vm-sub-body'), [['还没有提交记录']]);
  assert.equal(await page.$eval('#vm-sub-count', (c) => c.textContent), '（0）');
  assert.deepEqual(await page.$$eval('#vm-sub-body td, #vm-model-body td', (tds) => tds.map((td) => td.colSpan)), [7, 4]);
  await page.close();
});

test('a refused product page goes back to the designer with the newest payload the list has seen', async () => {
  const page = await listPage();
  assert.deepEqual(await restoreButtons(page), [['sub-401', '加载并编辑']]);
  const seeded = (await vendorReply()).requests;
  const row = await page.$('#vm-sub-body tr:nth-child(3)');
  await row.evaluate((tr) => { tr.__kept = true; });

  // The server replaced the payload; the tables' signature did not change.
  const newer = structuredClone(seeded);
  newer.find((r) => r.id === 'sub-401').payload = { productLayout: [{ type: 'text', title: '新的' }], specs: [{ group: 'g', items: [] }] };
  await fx.standin.fault({ route: SUBMISSIONS, status: 200, body: { requests: newer } });
  await tick(page);
  assert.equal(await page.$eval('#vm-sub-body tr:nth-child(3)', (tr) => tr.__kept), true, 'no repaint');
  // The designer takes the entry once the model's bundle is in; with the
  // bundle held, the entry is read as the list wrote it.
  const bundle = heldRequests('**/api/vendor/models/acme-oven/bundle');
  await bundle.prepare(page);
  await page.click('[data-restore="sub-401"]');
  await page.waitForFunction(() => location.hash === '#vendor/model:acme-oven/detail');
  await bundle.requested;
  assert.deepEqual(JSON.parse(await handOver(page)), {
    modelId: 'acme-oven', requestId: 'sub-401', layout: [{ type: 'text', title: '新的' }], specs: [{ group: 'g', items: [] }],
    note: '赠品活动需要先报备，烤盘图也请换成实拍图',
  });

  // Archived in the newest reply, or gone from it: the button does nothing.
  await page.evaluate(() => { sessionStorage.clear(); location.hash = '#vendor/models'; });
  bundle.release();
  await page.waitForSelector('[data-restore="sub-401"]');
  for (const replaced of [(r) => { r.find((x) => x.id === 'sub-401').payload = {}; }, (r) => r.splice(r.findIndex((x) => x.id === 'sub-401'), 1)]) {
    const reply = structuredClone(seeded);
    replaced(reply);
    await fx.standin.fault({ route: SUBMISSIONS, status: 200, body: { requests: reply } });
    await focusRefresh(page);
    if (await page.$('[data-restore="sub-401"]')) {
      await page.click('[data-restore="sub-401"]');
      await settle(page);
    }
    assert.equal(await page.evaluate(() => location.hash), '#vendor/models');
    assert.equal(await handOver(page), null);
  }
  await page.close();
});

test('the list repaints its tables only when they change, and stops when the page is left', async () => {
  const page = await listPage();
  await page.$eval('#vm-sub-body', (b) => { b.firstElementChild.__kept = true; });
  await tick(page);
  assert.equal(await page.$eval('#vm-sub-body', (b) => b.firstElementChild.__kept), true, 'equal signature, no repaint');

  const reply = await vendorReply();
  reply.requests[0] = { ...reply.requests[0], status: 'rejected', review_note: '换个名字', reviewed_at: '2026-12-15T09:00:00Z' };
  await fx.standin.fault({ route: SUBMISSIONS, status: 200, body: reply });
  await tick(page);
  assert.deepEqual((await cells(page, '#vm-sub-body'))[0], ['改机型资料', 'acme-oven', '名称', '2026-12-01 09:15', '未通过', '换个名字', '']);

  await fx.standin.fault({ route: MODELS, status: 503, body: { error: 'down' } });
  await tick(page);
  assert.equal((await cells(page, '#vm-sub-body')).length, 8, 'a failed run changes nothing');
  assert.deepEqual(page.pageErrors, []);
  await fx.standin.clearFaults();

  await page.click('[data-nav="#vendor/devices"]');
  await page.waitForSelector('#vd-body tr');
  const before = await sentCount(page, MODELS);
  await page.clock.runFor(3 * REFRESH_MS);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await settle(page);
  assert.equal(await sentCount(page, MODELS), before, 'no refresh on another page');
  await page.close();
});

test('a new-model request: checked, sent, the form kept through refreshes and after a refusal', async () => {
  const page = await listPage();
  const form = { '#vm-new-id': ' QX-02 ', '#vm-new-name': 'QX-02 冷冻干燥机', '#vm-new-short': ' 冻干机 ', '#vm-new-summary': '家用冻干机 ' };
  await page.click('#vm-new-open');
  assert.equal(await page.$eval('#vm-new', (c) => c.classList.contains('hidden')), false);
  await page.fill('#vm-new-name', 'x');
  await page.click('#vm-new-submit');
  assert.deepEqual(await waitForToast(page, '机型 id 和名称必填'), { text: '机型 id 和名称必填', cls: 'show err' });
  assert.equal((await requestsTo(fx, 'POST', '/api/vendor/model-submissions')).length, 0);

  for (const [selector, value] of Object.entries(form)) await page.fill(selector, value);
  await page.selectOption('#vm-new-template', 'acme-oven');
  await page.click('#vm-new-cancel');
  await page.click('#vm-new-open');
  // A refresh that repaints the tables (the kettle got its first template).
  await fx.standin.fault({ route: MODELS, status: 200, body: { models: [{ id: 'acme-oven', name: 'Acme 烤箱', templateId: 'acme-oven', templateIds: ['acme-oven'], rev: 3 }, { id: 'acme-kettle', name: 'Acme 电水壶', templateId: 'kettle', templateIds: ['kettle'], rev: 2 }] } });
  await tick(page);
  assert.equal((await cells(page, '#vm-model-body'))[1][2], 'kettle');
  const typed = () => page.evaluate((sel) => sel.map((s) => document.querySelector(s).value), [...Object.keys(form), '#vm-new-template']);
  assert.deepEqual(await typed(), [...Object.values(form), 'acme-oven']);
  assert.deepEqual(await page.$$eval('#vm-new-template option', (os) => os.map((o) => o.value)), ['', 'acme-oven'], 'options wait for a new paint');
  await fx.standin.clearFaults();

  await fx.standin.fault({ route: 'POST /api/vendor/model-submissions', status: 409, body: { error: '这个机型 id 已经存在', code: 'model_exists' } });
  await page.click('#vm-new-submit');
  assert.deepEqual(await waitForToast(page, '这个机型 id 已经存在'), { text: '这个机型 id 已经存在', cls: 'show err' });
  assert.deepEqual(await typed(), [...Object.values(form), 'acme-oven']);
  assert.equal(await page.$eval('#vm-new', (c) => c.classList.contains('hidden')), false);
  assert.equal(await page.$eval('#vm-new-submit', (b) => b.disabled), false);
  await fx.standin.clearFaults();

  await page.click('#vm-new-submit');
  assert.deepEqual(await waitForToast(page, '已提交，等开发者审批'), { text: '已提交，等开发者审批', cls: 'show ok' });
  const sent = (await requestsTo(fx, 'POST', '/api/vendor/model-submissions')).map((e) => JSON.parse(e.body));
  const body = { id: 'QX-02', name: 'QX-02 冷冻干燥机', shortName: '冻干机', summary: '家用冻干机', templateSourceId: 'acme-oven' };
  assert.deepEqual(sent, [body, body]);
  await page.waitForFunction(() => document.querySelector('#vm-sub-count')?.textContent === '（9）');
  assert.deepEqual((await cells(page, '#vm-sub-body'))[0].slice(0, 3), ['新机型', 'QX-02', 'QX-02 冷冻干燥机']);
  assert.equal(await page.$eval('#vm-new', (c) => c.classList.contains('hidden')), true);
  assert.deepEqual(await typed(), ['', '', '', '', '']);
  assert.equal((await standinCall(fx, 'dev', 'GET', '/api/dev/submissions?status=pending')).requests[0].modelId, 'QX-02');

  // The repaint restarted the refresh: one timer, not two.
  const before = await sentCount(page, MODELS);
  await tick(page);
  await settle(page);
  assert.equal(await sentCount(page, MODELS), before + 1);
  await page.close();
});
