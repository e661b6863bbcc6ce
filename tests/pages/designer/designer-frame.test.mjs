// The designer's frame: the screen as it opens, the hand-over of a refused
// draft, and the submission with its refusals in order and the body it
// sends. The AI pane is stood in for through the working state it is given.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ASSETS, OVEN, SUBMIT, deleteSeededDrafts, dirtyMarker, handOverLeft, jsonStatus, jsonText, openDesigner, previewPosts, previewReady, run,
  shellFixture, submitAndToast, submitted, typeJson,
} from './lib.mjs';
import { DEFAULT_LAYOUT } from '../../../src/js/layout-rules.js';
import { standinCall } from '../vendor/lib.mjs';
import { heldRequests } from '../lib/held-requests.mjs';

const fx = shellFixture();
beforeEach(() => deleteSeededDrafts(fx));
const pretty = (value) => JSON.stringify(value, null, 2);
const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent));
const shown = (page, selector) => page.$eval(selector, (e) => !e.classList.contains('hidden') && e.offsetParent !== null);
const REFUSED_DRAFT = [{ type: 'summary' }, { type: 'custom', title: '新品上市', body: '限时赠送烤盘。', files: ['oven-tray'] }, { type: 'devices' }];
const TRAY = { id: 'as-oven-tray', filename: 'oven-tray.png', kind: 'image', url: '/media/oven-tray.png', status: 'pending' };

test('the screen opens on the model\'s layout with nothing changed, and keeps its state across tabs', async () => {
  const page = await openDesigner(fx);
  assert.deepEqual(await texts(page, '.pd-toolbar > *'), ['产品详情页排版 · 素材随这次提交一起上报，通过后发布', '', '无改动', '中文English', '提交审批']);
  assert.deepEqual(await dirtyMarker(page), ['无改动', 'muted']);
  assert.deepEqual(await page.$$eval('.pd-toolbar [data-lang]', (bs) => bs.map((b) => [b.dataset.lang, b.classList.contains('active')])), [['zh-CN', true], ['en', false]]);
  assert.equal(await page.$eval('#pd-submit', (b) => b.className), 'btn primary xl');
  assert.equal(await page.$('.pd-restore, .pd-toolbar .pill'), null);
  assert.deepEqual(await page.$$eval('.pd-tab', (bs) => bs.map((b) => [b.dataset.tab, b.textContent, b.classList.contains('active')])), [['layout', '排版', true], ['media', '文件', false]]);
  assert.deepEqual(await page.$$eval('.pd-mode > *', (els) => els.map((e) => e.textContent)), ['卡片', 'JSON', '', '按住 ⋮⋮ 拖动排序 · 卡片顺序 = 页面从上到下']);
  assert.equal(await jsonText(page), pretty(OVEN.productLayout));
  assert.deepEqual(await page.$eval('#pd-design-json', (t) => [t.className, t.spellcheck]), ['json-box pd-json-fixed', false]);
  assert.deepEqual([await shown(page, '#pd-card-area'), await shown(page, '#pd-json-area')], [true, false]);
  assert.deepEqual(await page.$eval('.preview-bar', (bar) => [bar.firstElementChild.textContent, ...[...bar.querySelectorAll('select')]
    .map((s) => [s.id, s.title, s.value, [...s.options].map((o) => `${o.value}=${o.textContent}`).join(' ')])]), [
    'App 产品库 · 详情页', ['pd-theme', '深浅色', 'dark', 'dark=深色 light=浅色'], ['pd-locale', '语言', 'zh-CN', 'zh-CN=中文 en=English'],
  ]);
  assert.deepEqual(await page.$eval('#pd-frame', (f) => [f.getAttribute('src'), f.title, f.parentElement.className]), ['preview/product.html', '产品页预览', 'phone']);
  // The card list and the files tab drawn, the dialogs empty; the AI pane drawn, its layer hidden.
  assert.equal(await page.$$eval('#pd-cards > .pd-card-row', (rows) => rows.length), OVEN.productLayout.length);
  assert.equal(await page.$$eval('#pd-media .pd-file-tile', (tiles) => tiles.length), 3);
  assert.deepEqual(await page.$$eval('#pd-modal-card, #pd-rename', (els) => els.map((e) => e.childElementCount)), [0, 0]);
  assert.deepEqual(await page.$$eval('#pd-ai > *, #ai-preview > *', (els) => els.map((e) => e.className)),
    ['ai-head', 'ai-log', 'ai-key-box', 'ai-compose', 'ai-propose-head', 'ai-preview-reply', 'diff-view']);
  assert.deepEqual(await page.$$eval('#ai-preview, #pd-modal, #pd-rename', (els) => els.map((e) => e.className)), ['ai-propose-layer off', 'pd-modal hidden', 'pd-modal hidden']);

  // Three columns of 1.2 : 1 : 1, 14 px apart, and the window never scrolls as a whole.
  const columns = await page.$$eval('.pd-editor > *', (cols) => cols.map((c) => c.getBoundingClientRect()).map((r) => [r.left, r.width]));
  assert.equal(Math.round(columns[1][0] - (columns[0][0] + columns[0][1])), 14);
  assert.ok(Math.abs(columns[0][1] / columns[1][1] - 1.2) < 0.01 && Math.abs(columns[1][1] - columns[2][1]) < 1, JSON.stringify(columns));
  assert.deepEqual(await page.$eval('#main', (m) => m.scrollHeight <= m.clientHeight), true);

  await page.click('[data-mode="json"]');
  await typeJson(page, '[');
  await page.click('[data-tab="media"]');
  assert.deepEqual([await shown(page, '#pd-media'), await shown(page, '[data-pane="layout"]')], [true, false]);
  await page.click('[data-tab="layout"]');
  assert.deepEqual([await jsonText(page), await shown(page, '#pd-json-area')], ['[', true]);
  await typeJson(page, pretty(OVEN.productLayout));

  assert.deepEqual(await submitAndToast(page), ['没有改动', 'show err']);
  assert.deepEqual(await submitted(fx), []);
  // The header is the model screens', bound for this model.
  await page.click('[data-vh-screen="title"]');
  await page.waitForFunction(() => location.hash === '#vendor/model:acme-oven/title');
  await page.close();
});

test('a model without a layout edits the default one; only drafts among its files still make a change', async () => {
  const page = await openDesigner(fx, { modelId: 'acme-kettle' });
  assert.equal(await jsonText(page), pretty(DEFAULT_LAYOUT));
  assert.deepEqual(await submitAndToast(page), ['没有改动', 'show err']);
  await page.close();

  // Until the asset list answers, the bundle's list stands; its drafts count.
  await fx.standin.fault({ route: ASSETS('acme-kettle'), status: 200, body: { assets: [{ ...TRAY, id: 'k1' }] } });
  const drafted = await openDesigner(fx, { modelId: 'acme-kettle' });
  await drafted.waitForFunction(() => document.querySelector('#pd-dirty').textContent === '有未提交改动');
  assert.equal(await drafted.$eval('#pd-dirty', (d) => d.className), 'warn-text');
  assert.deepEqual(await submitAndToast(drafted), ['产品页排版已提交，等开发者审批', 'show ok']);
  assert.deepEqual(await submitted(fx, 'acme-kettle'), [{ patch: { productLayout: DEFAULT_LAYOUT }, baseVersion: 1 }]);
  await drafted.waitForFunction(() => location.hash === '#vendor/models');
  await drafted.close();

  // A bundle that holds next to nothing still opens the page.
  await fx.standin.clearFaults();
  await fx.standin.fault({ route: 'GET /api/vendor/models/acme-kettle/bundle', status: 200, body: { baseVersion: 7, model: { id: 'acme-kettle', templateIds: ['t1'] } } });
  const bare = await openDesigner(fx, { modelId: 'acme-kettle' });
  assert.equal(await jsonText(bare), pretty(DEFAULT_LAYOUT));
  await previewReady(bare);
  const [{ data }] = await previewPosts(bare);
  assert.deepEqual([data.model, data.maker, data.templates, data.assets],
    [{ id: 'acme-kettle', templateIds: ['t1'], productLayout: DEFAULT_LAYOUT, specs: [] }, null, [{ templateId: 't1', currentVersion: null }], []]);
  assert.deepEqual(bare.pageErrors, []);
  await bare.close();
});

test('a refused draft handed over by the model list: restored only for its model, and removed once read', async () => {
  const note = '烤盘图请换成实拍 <b>图</b>';
  const cases = [
    ['this model\'s draft', { modelId: 'acme-oven', requestId: 'sub-401', layout: REFUSED_DRAFT, specs: null, note }, REFUSED_DRAFT, `被拒原因：${note} · 编辑区是上次提交的内容，改完重新提交。`],
    ['a draft without layout or note', { modelId: 'acme-oven', requestId: 'r', layout: null, specs: null }, null, '被拒原因：（未填写） · 编辑区是上次提交的内容，改完重新提交。'],
    ['another model\'s draft', { modelId: 'acme-kettle', requestId: 'r', layout: REFUSED_DRAFT, note }, null, null],
    ['an entry that does not parse', '{"modelId":"acme-oven",', null, null],
    ['an entry that is no record', 'null', null, null],
  ];
  for (const [what, handOver, restoredLayout, noteText] of cases) {
    const page = await openDesigner(fx, { handOver });
    assert.equal(await handOverLeft(page), null, what);
    assert.equal(await jsonText(page), pretty(restoredLayout ?? OVEN.productLayout), what);
    assert.deepEqual(await texts(page, '.pd-toolbar .pill.warn'), noteText ? ['已还原被拒提交'] : [], what);
    assert.deepEqual(await texts(page, '.pd-restore'), noteText ? [noteText] : [], what);
    assert.equal(await page.$$eval('.pd-restore b, .pd-restore .muted', (els) => els.map((e) => e.tagName).join()), noteText ? 'SPAN' : '', what);
    // A restored layout is measured against the server's.
    assert.deepEqual(await dirtyMarker(page), restoredLayout ? ['有未提交改动', 'warn-text'] : ['无改动', 'muted'], what);
    await page.close();
  }
});

test('a restored layout that breaks the rules opens without complaint and is refused until its file is there', async () => {
  const page = await openDesigner(fx, { handOver: { modelId: 'acme-oven', requestId: 'sub-401', layout: REFUSED_DRAFT, note: '' } });
  assert.deepEqual(await jsonStatus(page), ['', 'editor-status']);
  assert.deepEqual(await submitAndToast(page), ['第 2 张卡片第 1 个文件找不到文件：oven-tray', 'show err']);
  assert.deepEqual(await submitted(fx), []);
  await page.close();

  // The draft the layout names is among the model's files (as seeded): it goes out.
  await fx.standin.reset();
  const again = await openDesigner(fx, { state: true, handOver: { modelId: 'acme-oven', requestId: 'sub-401', layout: REFUSED_DRAFT, note: '' } });
  await again.waitForFunction(() => window.__pd.assets.some((a) => a.status === 'pending'));
  assert.deepEqual(await submitAndToast(again), ['产品页排版已提交，等开发者审批', 'show ok']);
  assert.deepEqual(await submitted(fx), [{ patch: { productLayout: REFUSED_DRAFT }, baseVersion: 3 }]);
  await again.close();
});

test('the submission refuses in order, then sends the whole layout once, and keeps everything when the server refuses', async () => {
  const broken = [{ type: 'text', title: ' ' }];
  const page = await openDesigner(fx, { state: true, handOver: { modelId: 'acme-oven', layout: broken, note: 'n' } });
  const set = (script) => page.evaluate(script);
  await set(() => { window.__pd.aiBusy = true; window.__pd.pendingProposal = { before: [], after: [] }; });
  await page.click('[data-mode="json"]');
  await typeJson(page, '[');
  const steps = [
    [() => {}, 'AI 正在回复，等它结束再提交'],
    [() => { window.__pd.aiBusy = false; }, '先确认或取消上方的 AI 修改预览'],
    [() => { window.__pd.pendingProposal = null; }, '设计 JSON 还有错误，先修一下'],
  ];
  for (const [change, message] of steps) {
    await set(change);
    assert.deepEqual(await submitAndToast(page), [message, 'show err']);
  }
  // The broken text stays in the box, with the parser's reason beside it.
  assert.equal(await jsonText(page), '[');
  assert.match((await jsonStatus(page)).join('|'), /^JSON 解析失败：.+\|editor-status err$/);
  await set(() => window.__pd.paintDesign());
  assert.deepEqual(await submitAndToast(page), ['第 1 张卡片是空的（标题 / 正文至少填一个）', 'show err']);
  await typeJson(page, pretty(OVEN.productLayout));
  assert.deepEqual(await submitAndToast(page), ['没有改动', 'show err'], 'the unapplied text is taken first');
  assert.deepEqual(await dirtyMarker(page), ['无改动', 'muted']);
  assert.deepEqual(await submitted(fx), []);

  const changed = structuredClone(OVEN.productLayout);
  changed[2].title = '产品亮点';
  await typeJson(page, JSON.stringify(changed));
  await run(page, 350);
  await fx.standin.fault({ route: `POST ${SUBMIT('acme-oven')}`, status: 409, body: { error: '机型资料已经更新过，请重新打开后再提交', code: 'stale_version' } });
  assert.deepEqual(await submitAndToast(page), ['机型资料已经更新过，请重新打开后再提交', 'show err']);
  assert.deepEqual([await page.$eval('#pd-submit', (b) => b.disabled), await jsonText(page), await dirtyMarker(page)],
    [false, JSON.stringify(changed), ['有未提交改动', 'warn-text']]);

  // Held by the server: the button stays disabled, so a second click sends nothing.
  await fx.standin.clearFaults();
  const submission = heldRequests(`**${SUBMIT('acme-oven')}`);
  await submission.prepare(page);
  await page.click('#pd-submit');
  await submission.requested;
  assert.equal(await page.$eval('#pd-submit', (b) => b.disabled), true);
  await page.click('#pd-submit', { force: true });
  submission.release();
  await page.waitForFunction(() => location.hash === '#vendor/models');
  assert.deepEqual(await page.evaluate(() => window.__toasts.at(-1)), ['产品页排版已提交，等开发者审批', 'show ok']);
  assert.deepEqual(await submitted(fx), [{ patch: { productLayout: changed }, baseVersion: 3 }, { patch: { productLayout: changed }, baseVersion: 3 }]);
  const [latest] = (await standinCall(fx, 'dev', 'GET', '/api/dev/submissions?status=pending')).requests;
  assert.deepEqual([latest.kind, latest.modelId, latest.payload], ['model_info', 'acme-oven', { productLayout: changed }]);
  await page.close();
});
