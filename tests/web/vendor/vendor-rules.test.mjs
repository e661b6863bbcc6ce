// The vendor console's pure rules: the list signature, the content column,
// which rejected rows can be loaded back, the model sections, the header
// facts, the translation edit rule and the ledger's days left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  buildContext, editTranslation, listSignature, modelHash, modelHeader, patchOf, pendingContent,
  restorable, restoreEntry, translationMaps, translationOf, loadTranslations,
} from '../../../src/js/views/vendor.js';
import { remainingDays, remainingText } from '../../../src/js/views/vendor-devices.js';

test('listSignature covers what the tables show, of the listed kinds only', () => {
  const models = { models: [{ id: 'A', name: 'a', templateId: 't', rev: 1, summary: 'x' }] };
  const requests = {
    requests: [
      { id: 's1', kind: 'model_info', status: 'pending', review_note: '', submitted_at: '2026-12-01', payload: { name: 'x' }, reviewed_at: '' },
      { id: 's2', kind: 'asset', status: 'pending', submitted_at: '2026-12-02' },
    ],
  };
  const base = listSignature(models, requests);
  assert.equal(base, JSON.stringify([[['A', 'a', 't', 1]], [['s1', 'pending', '', '2026-12-01']]]));
  const changed = (mutate) => {
    const m = structuredClone(models);
    const r = structuredClone(requests);
    mutate(m, r);
    return listSignature(m, r) !== base;
  };
  const cases = [
    ['a model name', (m) => { m.models[0].name = 'b'; }, true],
    ['a model revision', (m) => { m.models[0].rev = 2; }, true],
    ['a default template', (m) => { delete m.models[0].templateId; }, true],
    ['a model added', (m) => { m.models.push({ id: 'B' }); }, true],
    ['a status', (_m, r) => { r.requests[0].status = 'approved'; }, true],
    ['a review note', (_m, r) => { r.requests[0].review_note = 'no'; }, true],
    ['a submission time', (_m, r) => { r.requests[0].submitted_at = '2026-12-03'; }, true],
    ['the order', (_m, r) => { r.requests.unshift({ id: 's0', kind: 'recipe' }); }, true],
    ['a payload alone', (_m, r) => { r.requests[0].payload = {}; }, false],
    ['a review time alone', (_m, r) => { r.requests[0].reviewed_at = '2026-12-04'; }, false],
    ['a model field outside the tables', (m) => { m.models[0].summary = 'y'; }, false],
    ['an unlisted kind', (_m, r) => { r.requests[1].status = 'approved'; }, false],
  ];
  for (const [what, mutate, expected] of cases) assert.equal(changed(mutate), expected, what);
  assert.equal(listSignature({}, { requests: 'x' }), '[[],[]]');
});

test('pendingContent gives the content column of each listed kind', () => {
  const cases = [
    ['model_new', { name: 'QX-02 冻干机' }, 'QX-02 冻干机'],
    ['model_new', {}, ''],
    ['model_info', { name: 'n', shortName: 's', summary: 'x' }, '名称、机型、简介'],
    ['model_info', { productLayout: [], i18n: {}, order: 1 }, '产品页排版、i18n、排序'],
    ['model_info', { specs: [], icon: '', manual: '', toString: 1 }, '规格参数、图标、说明书、toString'],
    ['model_info', {}, '资料'],
    ['model_info', null, '资料'],
    ['recipe_new', { name: '烤鸡翅' }, '烤鸡翅'],
    ['recipe', { variants: ['标准', '大份'] }, '档位：标准 / 大份'],
    ['recipe', { variants: [] }, '档位：—'],
    ['recipe', {}, '档位：—'],
    ['asset', { name: 'x' }, ''],
  ];
  for (const [kind, payload, expected] of cases) assert.equal(pendingContent(kind, payload), expected, `${kind} ${JSON.stringify(payload)}`);
});

test('only a rejected product page draft can be loaded back, with its note', () => {
  const row = (over) => ({ id: 's', kind: 'model_info', status: 'rejected', model_id: 'A/1', payload: { productLayout: [{ type: 'summary' }] }, review_note: 'why', ...over });
  const cases = [
    [row(), true],
    [row({ payload: { productLayout: [], specs: [{ group: 'g' }] } }), true],
    [row({ payload: { specs: [{ group: 'g' }] } }), false],
    [row({ payload: { name: 'x', shortName: 'y', summary: 'z' } }), false],
    [row({ payload: {} }), false],
    [row({ payload: { productLayout: 'x' } }), false],
    [row({ status: 'pending' }), false],
    [row({ status: 'approved' }), false],
    [row({ kind: 'recipe' }), false],
  ];
  for (const [request, expected] of cases) assert.equal(restorable(request), expected, JSON.stringify(request));
  assert.deepEqual(restoreEntry(row({ payload: { productLayout: [{ type: 'text' }], specs: [{ group: 'g' }] } })), {
    modelId: 'A/1', requestId: 's', layout: [{ type: 'text' }], specs: [{ group: 'g' }], note: 'why',
  });
  assert.deepEqual(restoreEntry(row({ review_note: undefined, payload: { productLayout: [], specs: 'x' } })), {
    modelId: 'A/1', requestId: 's', layout: [], specs: null, note: '',
  });
});

test('model sections follow the template declaration, else the defaults', () => {
  const withTemplate = (template) => buildContext({ model: { id: 'A' }, template });
  const cases = [
    ['no template', buildContext({ model: { id: 'A' } }), ['specs', 'media']],
    ['no declaration, no recipe spec', withTemplate({ templateVersion: '1' }), ['specs', 'media']],
    ['no declaration, a recipe spec', withTemplate({ recipe: { header: [] } }), ['specs', 'media', 'recipes']],
    ['declared with an unknown name', withTemplate({ vendorConfig: { sections: ['recipes', 'gallery'] } }), ['recipes']],
    ['declared in another order', withTemplate({ vendorConfig: { sections: ['media', 'specs'] }, recipe: {} }), ['media', 'specs']],
    ['declared empty beside a recipe spec', withTemplate({ vendorConfig: { sections: [] }, recipe: {} }), []],
    ['a declaration that is no list', withTemplate({ vendorConfig: { sections: 'recipes' } }), ['specs', 'media']],
  ];
  for (const [what, ctx, expected] of cases) {
    assert.deepEqual(ctx.sections, expected, what);
    for (const name of ['specs', 'media', 'recipes']) assert.equal(ctx.has(name), expected.includes(name), `${what}: ${name}`);
  }
});

test('the context fills what the bundle lacks', () => {
  const empty = buildContext(null);
  assert.deepEqual({ ...empty, has: undefined }, {
    data: {}, model: {}, template: null, manufacturer: null, recipes: [], firmware: [], recipeCategories: [], assets: [],
    sections: ['specs', 'media'], has: undefined,
  });
  const bundle = { baseVersion: 4, model: { id: 'A', assets: [{ id: 'x' }] }, recipes: 'no', firmware: [{ version: '1.2' }], manufacturer: { name: 'm' } };
  const ctx = buildContext(bundle);
  assert.equal(ctx.data, bundle);
  assert.deepEqual([ctx.assets, ctx.recipes, ctx.firmware, ctx.manufacturer], [[{ id: 'x' }], [], [{ version: '1.2' }], { name: 'm' }]);
});

test('the header names the model and its template, firmware and counts', () => {
  const facts = (bundle) => [...modelHeader('A/1', buildContext(bundle), 'title').matchAll(/<span>([^<]*)<\/span>/g)].map((m) => m[1]);
  const recipes = [{ id: 'r1' }, { id: 'r2' }];
  const cases = [
    [{ model: { id: 'A/1' } }, ['模板：未发布', '固件：无', '图片/视频：0 个']],
    [{ model: { id: 'A/1', assets: [{}, {}] }, template: { templateVersion: '1.0.3', recipe: {} }, firmware: [{ version: '2.1' }, { version: '2.0' }], recipes },
      ['模板：M1.0.3', '固件：2.1', '配方：2 个', '图片/视频：2 个']],
    [{ model: { id: 'A/1' }, template: { templateVersion: '', vendorConfig: { sections: ['recipes', 'x'] } }, recipes }, ['模板：M?', '固件：无', '配方：2 个']],
    [{ model: { id: 'A/1' }, template: { vendorConfig: { sections: [] }, recipe: {} }, recipes }, ['模板：M?', '固件：无']],
  ];
  for (const [bundle, expected] of cases) assert.deepEqual(facts(bundle), expected, JSON.stringify(bundle));
  const html = modelHeader('<A/1>', buildContext({ model: { name: '<b>烤箱</b>' } }), 'recipes');
  assert.match(html, /<h2>&lt;b&gt;烤箱&lt;\/b&gt; <span class="muted mono">&lt;A\/1&gt;<\/span><\/h2>/);
  assert.match(html, /class="btn lg primary" data-vh-screen="recipes">配方/);
  assert.equal((html.match(/ primary/g) ?? []).length, 1);
  assert.match(modelHeader('A1', buildContext({ model: {} }), 'title'), /<h2>A1 <span/);
  assert.equal(modelHash('A/1 x', 'recipes'), '#vendor/model:A%2F1%20x/recipes');
});

test('translation edits: the working table shows them, the patch keeps what differs from the loaded table', () => {
  const maps = translationMaps({ 烤箱: 'Oven', 标准: 'Standard' });
  // Expected maps as JSON texts, so "__proto__" is a key like any other.
  const steps = [
    ['烤箱', 'Oven!', '{"烤箱":"Oven!","标准":"Standard"}', '{"烤箱":"Oven!"}'],
    ['烤箱', 'Oven', '{"烤箱":"Oven","标准":"Standard"}', '{}'],
    ['标准', '', '{"烤箱":"Oven"}', '{"标准":""}'],
    ['标准', 'Standard', '{"烤箱":"Oven","标准":"Standard"}', '{}'],
    ['大份', 'Large', '{"烤箱":"Oven","标准":"Standard","大份":"Large"}', '{"大份":"Large"}'],
    ['大份', '', '{"烤箱":"Oven","标准":"Standard"}', '{}'],
    ['__proto__', 'Proto', '{"烤箱":"Oven","标准":"Standard","__proto__":"Proto"}', '{"__proto__":"Proto"}'],
    ['constructor', 'Maker', '{"烤箱":"Oven","标准":"Standard","__proto__":"Proto","constructor":"Maker"}', '{"__proto__":"Proto","constructor":"Maker"}'],
  ];
  for (const [key, text, working, patch] of steps) {
    editTranslation(maps, key, text);
    assert.equal(JSON.stringify(maps.working), working, `${key} → ${text}`);
    assert.equal(JSON.stringify(patchOf(maps)), patch, `${key} → ${text}`);
  }
  assert.equal(Object.getPrototypeOf(patchOf(maps)), Object.prototype, 'the patch copy stays a plain object');
  assert.equal(translationOf(maps, '烤箱'), 'Oven');
  assert.equal(translationOf(maps, 'toString'), '');

  const late = translationMaps();
  assert.equal(translationOf(late, '烤箱'), '');
  loadTranslations(late, { 烤箱: 'Oven' });
  editTranslation(late, '烤箱', '');
  assert.deepEqual(patchOf(late), { 烤箱: '' });
  loadTranslations(late, 'not a table');
  assert.deepEqual({ ...late.loaded, ...late.working }, {});
});

test('days left: rounded up, "已过期" only after a whole day, "—" without a readable expiry', () => {
  const now = Date.parse('2026-12-15T10:00:00Z');
  const hour = 3600000;
  const iso = (ms) => new Date(ms).toISOString();
  const cases = [
    [{ activated: true, serviceExpiresAt: iso(now + hour) }, '剩 1 天'],
    [{ activated: true, serviceExpiresAt: iso(now + 24 * hour) }, '剩 1 天'],
    [{ activated: true, serviceExpiresAt: iso(now + 25 * hour) }, '剩 2 天'],
    [{ activated: true, serviceExpiresAt: iso(now) }, '剩 0 天'],
    [{ activated: true, serviceExpiresAt: iso(now - 5 * hour) }, '剩 0 天'],
    [{ activated: true, serviceExpiresAt: iso(now - 25 * hour) }, '已过期'],
    [{ activated: true, serviceExpiresAt: `  ${iso(now + 48 * hour)}  ` }, '剩 2 天'],
    [{ activated: true, serviceExpiresAt: '' }, '—'],
    [{ activated: true, serviceExpiresAt: '   ' }, '—'],
    [{ activated: true }, '—'],
    [{ activated: true, serviceExpiresAt: 'soon' }, '—'],
    [{ activated: true, serviceExpiresAt: '2026-13-45T00:00:00' }, '—'],
    [{ activated: false, serviceExpiresAt: iso(now + 48 * hour) }, '未激活'],
    [{ serviceExpiresAt: iso(now - 48 * hour) }, '未激活'],
  ];
  for (const [device, expected] of cases) assert.equal(remainingText(device, now), expected, JSON.stringify(device));
});

test('days left: a time without an offset is local time, with or without the "T"', (t) => {
  // A zone far from UTC, so local and UTC readings differ by hours.
  const zone = process.env.TZ;
  process.env.TZ = 'Asia/Shanghai';
  t.after(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });
  assert.equal(new Date(2026, 11, 20).getTimezoneOffset(), -480);
  const local = new Date(2026, 11, 20, 9, 0, 0).getTime();
  for (const text of ['2026-12-20T09:00:00', '2026-12-20 09:00:00', '2026-12-20T09:00']) {
    assert.equal(remainingDays(text, local), 0, text);
    assert.equal(remainingDays(text, local - 1), 1, text);
  }
  const midnight = new Date(2026, 11, 20).getTime();
  assert.equal(remainingDays('2026-12-20', midnight), 0);
  assert.equal(remainingDays('2026-12-20', midnight + 1), 0);
  assert.equal(remainingDays('2026-12-20', midnight - 1), 1);
  assert.equal(remainingDays('2026-12-20T09:00:00+08:00', Date.parse('2026-12-20T01:00:00Z')), 0);
  assert.equal(remainingDays(null, 0), null);
});
