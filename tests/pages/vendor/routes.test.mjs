// The vendor dispatcher: which page each route draws, encoded model ids,
// older queries, the hand-over to the model screens and failures as text.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { shellFixture } from '../shell/lib/app-page.mjs';
import { approvedModel, requestsTo, vendorPage } from './lib.mjs';

const fx = shellFixture();

// The designer and the recipe editor record how they were called and draw
// the header they were given, bound as they were told.
const SCREEN_STUB = (fn, screen) => `export function ${fn}(main, modelId, ctx, options) {
  (window.__screens ||= []).push({
    screen: ${JSON.stringify(screen)}, modelId, model: ctx.model.id, baseVersion: ctx.data.baseVersion,
    ctxKeys: Object.keys(ctx).sort(), optionKeys: Object.keys(options).sort(), recipes: ctx.has('recipes'),
  });
  main.innerHTML = options.header + '<div class="empty">加载中…</div>';
  options.bindHeader(main);
}`;

async function stubScreens(page) {
  await page.route('**/__standin/app/js/views/product-designer.js', (r) => r.fulfill({ contentType: 'text/javascript', body: SCREEN_STUB('renderProductDesigner', 'detail') }));
  await page.route('**/__standin/app/js/views/vendor-recipes.js', (r) => r.fulfill({ contentType: 'text/javascript', body: SCREEN_STUB('renderVendorRecipes', 'recipes') }));
}

beforeEach(async () => {
  await approvedModel(fx, { id: 'A/1', name: '斜杠机型', templateSourceId: 'acme-oven' });
  await approvedModel(fx, { id: 'A1', name: 'A1 型' });
});

const screens = (page) => page.evaluate(() => window.__screens ?? []);

async function go(page, hash) {
  await page.evaluate((h) => { location.hash = h; }, hash);
}

test('model routes: encoded ids, screens, older queries and the hand-over to each screen', async () => {
  const page = await vendorPage(fx, { prepare: stubScreens });
  await page.waitForSelector('#vm-model-body tr');
  const cases = [
    ['#vendor/model:A%2F1/recipes', 'recipes', 'A/1'],
    ['#vendor/model:A%2F1/detail?specs=1', 'detail', 'A/1'],
    ['#vendor/model:A1', 'title', 'A1'],
    ['#vendor/model:A1/specs?x=1', 'title', 'A1'],
    ['#vendor/model:A1/recipes/more', 'title', 'A1'],
  ];
  for (const [hash, screen, id] of cases) {
    const before = (await screens(page)).length;
    // The title screens of A1 follow one another and read alike: only one
    // drawn after the address changed counts.
    await page.evaluate(() => { for (const shown of document.querySelectorAll('#main > *')) shown.dataset.old = '1'; });
    await go(page, hash);
    const bundlePath = `/api/vendor/models/${encodeURIComponent(id)}/bundle`;
    if (screen === 'title') {
      await page.waitForFunction(() => document.querySelector('#vt-submit') && !document.querySelector('[data-old]'));
    } else {
      await page.waitForFunction((n) => (window.__screens ?? []).length > n, before);
      const call = (await screens(page)).at(-1);
      assert.deepEqual(call, {
        screen, modelId: id, model: id, baseVersion: 1, recipes: true,
        ctxKeys: ['assets', 'data', 'firmware', 'has', 'manufacturer', 'model', 'recipeCategories', 'recipes', 'sections', 'template'],
        optionKeys: ['bindHeader', 'header'],
      }, hash);
    }
    assert.equal(await page.$$eval('.vm-head .btn.primary', (bs) => bs.map((b) => b.textContent).join()), { title: '标题', detail: '详情', recipes: '配方' }[screen], hash);
    assert.equal(await page.$eval('.vm-head h2', (h) => h.textContent), `${id === 'A1' ? 'A1 型' : '斜杠机型'} ${id}`, hash);
    assert.ok((await requestsTo(fx, 'GET', bundlePath)).length > 0, `${hash} asks for ${bundlePath}`);
  }
  assert.deepEqual(await page.$$eval('nav [data-nav].active', (bs) => bs.length), 0, 'no sidebar entry on a model screen');

  // The header the screens were given takes the user on, with the id encoded.
  await go(page, '#vendor/model:A%2F1/detail');
  await page.waitForFunction(() => (window.__screens ?? []).at(-1)?.screen === 'detail' && document.querySelector('[data-vh-screen]'));
  await page.click('[data-vh-screen="recipes"]');
  await page.waitForFunction(() => location.hash === '#vendor/model:A%2F1/recipes');
  await page.waitForFunction(() => (window.__screens ?? []).at(-1)?.screen === 'recipes' && document.querySelector('[data-vh-screen]'));
  await page.click('[data-vh-screen="title"]');
  await page.waitForSelector('#vt-submit');
  assert.equal(await page.evaluate(() => location.hash), '#vendor/model:A%2F1/title');
  await page.click('[data-vh-back]');
  await page.waitForSelector('#vm-model-body tr');
  assert.equal(await page.evaluate(() => location.hash), '#vendor/models');
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('the other routes, and failures shown as text in place of the page', async () => {
  const page = await vendorPage(fx, { hash: '#vendor/devices' });
  await page.waitForSelector('#vd-body tr');
  assert.equal(await page.$eval('h2', (h) => h.textContent), '设备台账');
  for (const hash of ['#vendor/models', '#vendor/', '#vendor/elsewhere?x=1']) {
    await go(page, '#vendor/devices');
    await page.waitForSelector('#vd-body tr');
    await go(page, hash);
    await page.waitForSelector('#vm-model-body tr');
  }
  await go(page, '#vendor/model:%E0%A4%A/title');
  await page.waitForFunction(() => document.querySelector('#main .empty')?.textContent === 'URI malformed');
  await go(page, '#vendor/model:nope/title');
  await page.waitForFunction(() => document.querySelector('#main .empty')?.textContent === '没有这个机型');

  const failures = [
    ['GET /api/vendor/models', '#vendor/models', { error: '<b>维护中</b>' }, 503, '<b>维护中</b>'],
    ['GET /api/vendor/submissions', '#vendor/models', null, 502, '请求失败（HTTP 502）'],
    ['GET /api/vendor/devices', '#vendor/devices', { error: '台账暂不可用' }, 500, '台账暂不可用'],
    ['GET /api/vendor/models/:id/bundle', '#vendor/model:A1/recipes', { code: 'x' }, 404, '请求失败（HTTP 404）'],
  ];
  for (const [route, hash, body, status, text] of failures) {
    await go(page, '#vendor/model:A1/title');
    await page.waitForSelector('#vt-submit');
    await fx.standin.fault({ route, status, body });
    await go(page, hash);
    await page.waitForFunction((t) => document.querySelector('#main > .empty')?.textContent === t, text);
    assert.equal(await page.$$eval('#main > *', (els) => els.length), 1, route);
    assert.equal(await page.$('#main b'), null, 'the server text is shown as text');
    await fx.standin.clearFaults();
  }
  await page.close();
});
