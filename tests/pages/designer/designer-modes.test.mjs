// JSON mode and English mode of the designer, and its preview link: what is
// taken when, what English mode lists and sends, and what the preview frame
// gets, when, and in which language.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OVEN, assetsReread, deleteSeededDrafts, dirtyMarker, jsonStatus, jsonText, lastToast, openDesigner, previewPosts, previewReady, run, shellFixture,
  submitAndToast, submitted, typeJson,
} from './lib.mjs';
import { collectAllTexts } from '../../../src/js/layout-texts.js';
import { heldTranslations, standinCall } from '../vendor/lib.mjs';

const fx = shellFixture();
beforeEach(() => deleteSeededDrafts(fx));
const pretty = (value) => JSON.stringify(value, null, 2);
const EN = OVEN.i18n.en;
const mode = (page) => page.$$eval('.pd-mode [data-mode].active', (bs) => bs.map((b) => b.dataset.mode).join());
const frameOf = (page) => page.frames().find((f) => f.url().endsWith('/preview/product.html'));
const translationRows = (page) => page.$$eval('#pd-cards .pd-tr-row', (rows) => rows.map((r) => [r.firstElementChild.textContent, r.querySelector('input').value]));
const translate = (page, source, english) => page.locator('#pd-cards .pd-tr-row').filter({ has: page.getByText(source, { exact: true }) }).locator('input').fill(english);
const withTitle = (title) => {
  const layout = structuredClone(OVEN.productLayout);
  layout[2].title = title;
  return layout;
};

test('JSON mode takes the text 350 ms after the last key, only once it parses and passes the rules', async () => {
  const page = await openDesigner(fx, { state: true });
  await previewReady(page);
  // The entry's own sends are out before counting.
  await assetsReread(page);
  await run(page, 120);
  await page.click('[data-mode="json"]');
  assert.equal(await mode(page), 'json');
  assert.deepEqual(await page.$eval('.pd-json-hint', (p) => [p.textContent, [...p.querySelectorAll('code')].map((c) => c.textContent)]), [
    '产品页卡片数组。卡片只写custom（标题 + 内容）和group；templates/devices是功能块。自定义卡片的内容二选一：rows:[{"label","value"}]（标题＝参数行表格，'
    + '标题显示在卡片外、行间有横线）或body（简介＝小字正文）；图片、视频、文件放在files里，用「文件」页签的文件名（不带扩展名）引用。',
    ['custom', 'group', 'templates', 'devices', 'rows:[{"label","value"}]', 'body', 'files'],
  ]);
  const posts = (await previewPosts(page)).length;
  const refusals = [
    ['[{"type":"summary"},]', /^JSON 解析失败：.+/],
    ['{"type":"summary"}', /^最外层要是卡片数组$/],
    ['[{"type":"image","file":"oven-tray"}]', /^第 1 张卡片找不到文件：oven-tray$/],
  ];
  let before = ['', 'editor-status'];
  for (const [text, status] of refusals) {
    await typeJson(page, text);
    await run(page, 349);
    assert.deepEqual(await jsonStatus(page), before, text);
    await run(page, 1);
    before = await jsonStatus(page);
    const [line, cls] = await jsonStatus(page);
    assert.match(line, status);
    assert.equal(cls, 'editor-status err');
    assert.deepEqual(await dirtyMarker(page), ['无改动', 'muted'], 'the layout stays as it was');
    await page.click('[data-mode="cards"]');
    assert.deepEqual(await lastToast(page, '先修正 JSON 的错误再切回卡片', 'err'), ['先修正 JSON 的错误再切回卡片', 'show err']);
    assert.equal(await mode(page), 'json');
  }
  await run(page, 1000);
  assert.equal((await previewPosts(page)).length, posts, 'nothing refused reaches the preview');

  // Taken: the vendor's own formatting stays until the designer writes the box again.
  const compact = JSON.stringify(withTitle('产品亮点'));
  await typeJson(page, compact);
  await run(page, 350);
  assert.deepEqual([await jsonStatus(page), await dirtyMarker(page), await jsonText(page)], [['', 'editor-status'], ['有未提交改动', 'warn-text'], compact]);
  await run(page, 119);
  assert.equal((await previewPosts(page)).length, posts);
  await run(page, 1);
  assert.deepEqual((await previewPosts(page)).map((p) => p.data.layout[2].title).slice(posts), ['产品亮点']);
  await frameOf(page).waitForFunction(() => document.querySelector('#preview-page').textContent.includes('产品亮点'));
  await page.click('[data-mode="cards"]');
  await page.click('[data-mode="json"]');
  assert.equal(await jsonText(page), pretty(withTitle('产品亮点')));
  // A click on the current mode changes nothing.
  await typeJson(page, '[');
  await page.click('[data-mode="json"]');
  assert.equal(await jsonText(page), '[');
  await page.close();
});

test('English mode lists each display text once with its English, and sends only the changed translations', async () => {
  const page = await openDesigner(fx, { state: true });
  await previewReady(page);
  // The asset list read at entry has come, so its preview send is not counted below.
  await assetsReread(page);
  await page.click('[data-lang="en"]');
  assert.deepEqual(await page.$$eval('.pd-toolbar [data-lang]', (bs) => bs.map((b) => b.classList.contains('active'))), [false, true]);
  const listed = collectAllTexts(OVEN.productLayout, OVEN.specs);
  assert.equal(listed.filter((t) => t === '容量').length, 1, 'a text in a card and in the specs is listed once');
  // The model's table has come into the fields.
  const rows = listed.map((t) => [t, EN[t] ?? '']);
  await page.waitForFunction((english) => JSON.stringify([...document.querySelectorAll('#pd-cards input')].map((i) => i.value)) === english,
    JSON.stringify(rows.map((r) => r[1])));
  assert.deepEqual(await translationRows(page), rows);
  assert.deepEqual(await page.$eval('#pd-cards .pd-tr-hint', (h) => h.textContent), '下面是当前布局和参数里的中文文本；右侧填英文，提交审批后 App 英文界面按它显示。结构和数值请在中文模式改。');
  assert.deepEqual(await page.$$eval('#pd-cards input', (is) => [...new Set(is.map((i) => i.placeholder))]), ['English']);
  assert.equal(await page.$eval('#pd-add', (a) => a.childElementCount), 0);
  assert.deepEqual(await dirtyMarker(page), ['无改动', 'muted']);

  // The preview follows in English, whatever the locale select says.
  await run(page, 120);
  const posts = await previewPosts(page);
  const english = posts.at(-1).data;
  assert.equal(await page.$eval('#pd-locale', (s) => s.value), 'zh-CN');
  assert.deepEqual([english.locale, english.model.name, english.layout[2].title, english.layout[4].title, english.model.specs[0].group],
    ['en', 'Acme Oven', 'Introduction', 'Care and cleaning', '基本参数']);
  assert.deepEqual(english.model.productLayout, english.layout);

  await translate(page, '核心参数', 'Key spec');
  await run(page, 60);
  await translate(page, '核心参数', 'Key specs');
  await translate(page, '清洁与保养', '');
  await translate(page, '产品介绍', 'Intro');
  await translate(page, '产品介绍', 'Introduction');
  assert.deepEqual(await dirtyMarker(page), ['有未提交改动', 'warn-text']);
  await run(page, 119);
  assert.equal((await previewPosts(page)).length, posts.length);
  await run(page, 1);
  const edited = (await previewPosts(page)).slice(posts.length);
  assert.deepEqual(edited.map((p) => [p.data.layout[3].title, p.data.layout[4].title, p.data.layout[2].title]), [['Key specs', '清洁与保养', 'Introduction']]);
  await frameOf(page).waitForFunction(() => document.querySelector('#preview-page').textContent.includes('Key specs'));

  assert.deepEqual(await submitAndToast(page), ['产品页排版已提交，等开发者审批', 'show ok']);
  assert.deepEqual(await submitted(fx), [{ patch: { productLayout: OVEN.productLayout, i18n: { 核心参数: 'Key specs', 清洁与保养: '' } }, baseVersion: 3 }]);
  const [pending] = (await standinCall(fx, 'dev', 'GET', '/api/dev/submissions?status=pending')).requests;
  assert.deepEqual(pending.payload.i18n, { 核心参数: 'Key specs', 清洁与保养: '' });
  await page.close();
});

test('English mode follows the layout, keeps what was typed before the table came, and goes back to Chinese', async () => {
  // The table is held back until the vendor is typing.
  const table = heldTranslations();
  const hostile = '<img src=x onerror="window.__hit=1">';
  const page = await openDesigner(fx, {
    handOver: { modelId: 'acme-oven', layout: [{ type: 'text', title: hostile, body: '产品介绍' }, { type: 'devices' }], note: '' },
    prepare: table.prepare,
  });
  await previewReady(page);
  await page.click('[data-lang="en"]');
  assert.deepEqual((await translationRows(page)).slice(0, 2), [[hostile, ''], ['产品介绍', '']]);
  assert.equal(await page.$('#pd-cards img'), null);
  const typed = page.locator('#pd-cards .pd-tr-row').filter({ has: page.getByText(hostile, { exact: true }) }).locator('input');
  await typed.click();
  await page.keyboard.type('Sae');
  await page.keyboard.press('ArrowLeft');
  await table.requested;
  table.release();
  // The table arrives: loaded texts fill in; the typed one, its field, focus and caret stay.
  await page.waitForFunction(() => [...document.querySelectorAll('#pd-cards input')].some((i) => i.value === 'Introduction'));
  await page.keyboard.type('f');
  assert.deepEqual((await translationRows(page)).slice(0, 2), [[hostile, 'Safe'], ['产品介绍', 'Introduction']]);
  assert.equal(await typed.evaluate((field) => field === document.activeElement), true);

  // A JSON edit in English mode changes the Chinese layout; the list follows.
  await page.click('[data-mode="json"]');
  await typeJson(page, JSON.stringify([{ type: 'text', title: '新标题', body: '' }]));
  await run(page, 350);
  await page.click('[data-mode="cards"]');
  assert.deepEqual((await translationRows(page)).map((r) => r[0]), ['新标题', ...collectAllTexts([], OVEN.specs)]);

  await page.click('[data-lang="zh-CN"]');
  assert.deepEqual(await page.$$eval('#pd-cards > *', (els) => els.map((e) => [e.className, e.querySelector('.pd-card-type')?.textContent])), [['pd-card-row', '文字卡片']]);
  assert.equal(await page.$$eval('#pd-add [data-add]', (bs) => bs.length), 4);
  await run(page, 120);
  assert.equal((await previewPosts(page)).at(-1).data.locale, 'zh-CN');
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  await page.close();

  const kettle = await openDesigner(fx, { modelId: 'acme-kettle' });
  await kettle.click('[data-lang="en"]');
  assert.deepEqual(await kettle.$$eval('#pd-cards > *', (els) => els.map((e) => e.textContent)).then((t) => t.slice(1)), ['当前没有可翻译的文字。']);
  await kettle.close();
});

test('the preview: nothing before the frame is ready, the state at once after, one post per burst, nothing once left', async () => {
  let release;
  const held = new Promise((ok) => { release = ok; });
  const page = await openDesigner(fx, {
    state: true,
    // The preview page's script waits, so its ready message comes when the test says.
    prepare: (p) => p.route('**/preview/product-preview.js', async (route) => {
      await held;
      await route.continue();
    }),
  });
  await page.evaluate(() => window.postMessage({ type: 'halvesta-product-preview-ready' }, '*'));
  await page.selectOption('#pd-theme', 'light');
  await run(page, 500);
  assert.deepEqual(await previewPosts(page), []);

  release();
  await previewReady(page);
  const [first] = await previewPosts(page);
  const bundle = await standinCall(fx, 'vendor', 'GET', '/api/vendor/models/acme-oven/bundle');
  assert.deepEqual(first.data, {
    type: 'halvesta-product-preview',
    model: { ...bundle.model, productLayout: OVEN.productLayout, specs: OVEN.specs },
    maker: bundle.manufacturer,
    templates: [{ templateId: 'acme-oven', title: bundle.template.title, shortName: bundle.template.shortName, currentVersion: '1.0.3' }],
    assets: bundle.model.assets,
    layout: OVEN.productLayout,
    base: fx.standin.origin,
    theme: 'light',
    locale: 'zh-CN',
  });
  assert.equal(first.origin, new URL(fx.standin.origin).origin);

  // A burst: the locale select, then an edit through the frame's change step.
  await page.selectOption('#pd-locale', 'en');
  await run(page, 50);
  await page.evaluate(() => {
    window.__pd.layout[2].title = '改过的标题';
    window.__pd.layoutChanged(false);
  });
  assert.equal(JSON.parse(await jsonText(page))[2].title, '改过的标题', 'the change step rewrites the JSON box');
  assert.deepEqual(await dirtyMarker(page), ['有未提交改动', 'warn-text']);
  await run(page, 119);
  assert.equal((await previewPosts(page)).length, 1);
  await run(page, 1);
  const burst = await previewPosts(page);
  assert.deepEqual(burst.slice(1).map((p) => [p.data.locale, p.data.layout[2].title]), [['en', '改过的标题']]);
  await frameOf(page).waitForFunction(() => document.querySelector('#preview-page').textContent.includes('改过的标题'));

  // Leaving with a send pending posts nothing more; the next entry cleans up after this one.
  await page.selectOption('#pd-theme', 'dark');
  await page.evaluate(() => {
    const cleanup = window.__pdPreviewCleanup;
    window.__pdPreviewCleanup = () => { window.__cleaned = (window.__cleaned ?? 0) + 1; cleanup(); };
    location.hash = '#vendor/models';
  });
  await page.waitForFunction(() => !document.querySelector('#pd-frame'));
  await run(page, 1000);
  assert.equal((await previewPosts(page)).length, 2);
  await page.evaluate(() => { location.hash = '#vendor/model:acme-oven/detail'; });
  await page.waitForSelector('#pd-frame');
  assert.equal(await page.evaluate(() => window.__cleaned), 1);
  await page.close();
});
