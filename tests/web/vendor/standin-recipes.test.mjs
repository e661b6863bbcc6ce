// The stand-in's cloud recipes: change and new-recipe submissions checked,
// listed for the developer and published on approval; categories created
// and deleted at once, a category that still holds recipes refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { vendorCalls } from '../lib/vendor-calls.mjs';

const {
  call, get, post, bundle, pending, vendorList, approve, reject,
} = vendorCalls();

const CHANGE = (recipeId, model = 'acme-oven') => `/api/vendor/models/${encodeURIComponent(model)}/recipes/${encodeURIComponent(recipeId)}/submissions`;
const NEW = '/api/vendor/models/acme-oven/recipe-submissions';
const CATEGORIES = '/api/vendor/models/acme-oven/recipe-categories';

const toastChange = {
  name: ' 吐司面包 ',
  categoryId: 'cat-bake',
  variants: ['标准', '大号'],
  params: {
    标准: { preheat: 1, segCount: 1, segments: [{ temp: 175, minutes: 35 }] },
    大号: { preheat: 1, segCount: 2, segments: [{ temp: 170, minutes: 30 }, { temp: 180, minutes: 10 }] },
  },
  variantHints: { 标准: '450 克吐司盒', 旧档位: '不再有这个档位' },
  baseVersion: 1,
  i18n: { 大号: 'Large', 标准: '' },
};

const recipeOf = async (id) => (await bundle('acme-oven')).recipes.find((r) => r.id === id);

test('a recipe change is checked, waits for review with its preview, and is published on approval', async () => {
  const refusals = [
    [CHANGE('nope'), toastChange, 404, 'recipe_not_found'],
    [CHANGE('wings', 'QX-01'), toastChange, 404, 'model_not_found'],
    [CHANGE('toast'), { ...toastChange, name: '  ' }, 400, 'empty_name'],
    [CHANGE('toast'), { ...toastChange, categoryId: 'cat-nope' }, 400, 'category_not_found'],
    [CHANGE('toast'), { ...toastChange, variants: [] }, 400, 'bad_variants'],
    [CHANGE('toast'), { ...toastChange, variants: ['标准', ' 标准'] }, 400, 'bad_variants'],
    [CHANGE('toast'), { ...toastChange, params: [] }, 400, 'bad_params'],
    [CHANGE('toast'), { ...toastChange, params: { 标准: {} } }, 400, 'bad_params'],
    [CHANGE('toast'), { ...toastChange, params: { ...toastChange.params, 大号: { segments: {} } } }, 400, 'bad_params'],
    [CHANGE('toast'), { ...toastChange, variantHints: { 标准: 1 } }, 400, 'bad_hints'],
    [CHANGE('toast'), { ...toastChange, i18n: { 标准: null } }, 400, 'bad_i18n'],
    [CHANGE('toast'), { ...toastChange, baseVersion: undefined }, 400, 'missing_base_version'],
    [CHANGE('toast'), { ...toastChange, baseVersion: 0 }, 409, 'stale_version'],
  ];
  const before = (await pending()).length;
  for (const [path, body, status, code] of refusals) {
    const reply = await post(path, body);
    assert.deepEqual([reply.status, reply.body.code, typeof reply.body.error], [status, code, 'string'], `${path} ${JSON.stringify(body).slice(0, 90)}`);
  }
  assert.equal((await pending()).length, before, 'nothing refused was stored');

  const { status, body } = await post(CHANGE('toast'), toastChange);
  assert.equal(status, 200);
  const [first] = await pending();
  assert.deepEqual([first.id, first.kind, first.kindLabel, first.modelLabel, first.summary, first.recipeId, first.group],
    [body.id, 'recipe', '改配方', 'Acme 烤箱', '改配方：吐司面包', 'toast', 'Acme 家电']);
  const { i18n, ...content } = toastChange;
  assert.deepEqual(first.payload, { ...content, name: '吐司面包', variantHints: { 标准: '450 克吐司盒' }, i18n });
  assert.deepEqual(first.preview, { type: 'recipe', variants: toastChange.variants, params: toastChange.params });
  assert.deepEqual((await vendorList())[0].payload.variants, ['标准', '大号']);
  assert.deepEqual([(await recipeOf('toast')).variants, (await recipeOf('toast')).baseVersion], [['标准'], 1], 'nothing changes before the review');

  // A second change against the same version: the first approval wins, the second is refused.
  const second = await post(CHANGE('toast'), { ...toastChange, name: '吐司' });
  assert.equal((await approve(body.id)).status, 200);
  const [approval] = (await get('/api/dev/audit?limit=1', 'dev')).audit;
  assert.deepEqual([approval.action, approval.summary], ['submission.approve', '改配方：吐司面包']);
  const toast = await recipeOf('toast');
  assert.deepEqual(toast, {
    id: 'toast', name: '吐司面包', categoryId: 'cat-bake', variants: ['标准', '大号'], params: toastChange.params,
    variantHints: { 标准: '450 克吐司盒' }, baseVersion: 2,
  });
  const { en } = await get('/api/vendor/models/acme-oven/i18n');
  assert.deepEqual([en.大号, Object.hasOwn(en, '标准'), en.烤鸡翅], ['Large', false, 'Roast chicken wings']);
  const stale = await approve(second.body.id);
  assert.deepEqual([stale.status, stale.body.code], [409, 'stale_version']);
  assert.equal((await recipeOf('toast')).name, '吐司面包');
  assert.equal((await post(CHANGE('toast'), { ...toastChange, baseVersion: 2 })).status, 200);
});

test('a recipe may go without a category; a rejected change is archived only by one of the same recipe', async () => {
  const potato = await recipeOf('potato');
  const body = { name: potato.name, categoryId: '', variants: potato.variants, params: potato.params, baseVersion: 1 };
  assert.equal((await post(CHANGE('potato'), body)).status, 200, 'no category');
  const wings = await recipeOf('wings');
  const wingsBody = { name: wings.name, categoryId: 'cat-meat', variants: wings.variants, params: wings.params, variantHints: wings.variantHints, baseVersion: 2 };
  const { body: refused } = await post(CHANGE('wings'), wingsBody);
  assert.equal((await reject(refused.id, '温度太高')).status, 200);
  const payloadOf = async (id) => (await vendorList()).find((r) => r.id === id).payload;
  await post(CHANGE('potato'), body);
  assert.deepEqual((await payloadOf(refused.id)).variants, ['标准', '大份'], 'another recipe\'s change leaves it');
  await post(CHANGE('wings'), wingsBody);
  assert.deepEqual(await payloadOf(refused.id), {});
});

test('a new recipe is checked, and its new category is created when it is approved', async () => {
  const good = {
    id: 'pizza', name: '披萨', categoryId: '', categoryName: ' 面食 ', variants: ['9 寸'],
    params: { '9 寸': { preheat: 1, segCount: 1, segments: [{ temp: 230, minutes: 12 }] } }, variantHints: {}, i18n: { 披萨: 'Pizza' },
  };
  const refusals = [
    [{ ...good, id: '' }, 400, 'missing_recipe_id'],
    [{ ...good, id: '披萨' }, 400, 'bad_recipe_id'],
    [{ ...good, id: 'a b' }, 400, 'bad_recipe_id'],
    [{ ...good, id: 'wings' }, 409, 'recipe_exists'],
    [{ ...good, name: '' }, 400, 'empty_name'],
    [{ ...good, categoryId: 'cat-nope' }, 400, 'category_not_found'],
    [{ ...good, categoryName: 3 }, 400, 'bad_field'],
    [{ ...good, params: { 其他: {} } }, 400, 'bad_params'],
  ];
  for (const [body, status, code] of refusals) {
    const reply = await post(NEW, body);
    assert.deepEqual([reply.status, reply.body.code], [status, code], JSON.stringify(body).slice(0, 80));
  }
  const { status, body } = await post(NEW, good);
  assert.equal(status, 200);
  assert.deepEqual((await post(NEW, good)).body.code, 'recipe_pending');
  const [first] = await pending();
  assert.deepEqual([first.kind, first.kindLabel, first.summary, first.payload.categoryName, first.preview.type], ['recipe_new', '新配方', '新配方：披萨', '面食', 'recipe']);
  assert.equal((await vendorList())[0].payload.name, '披萨');

  assert.equal((await approve(body.id)).status, 200);
  const oven = await bundle('acme-oven');
  const made = oven.recipeCategories.at(-1);
  assert.deepEqual([made.name, made.order], ['面食', 4]);
  assert.deepEqual(oven.recipes.at(-1), {
    id: 'pizza', name: '披萨', categoryId: made.id, variants: good.variants, params: good.params, variantHints: {}, baseVersion: 1,
  });
  assert.equal((await get('/api/vendor/models/acme-oven/i18n')).en.披萨, 'Pizza');
  // A second new recipe naming the same new category joins it.
  const { body: again } = await post(NEW, { ...good, id: 'pizza2', categoryName: '面食' });
  await approve(again.id);
  const twice = await bundle('acme-oven');
  assert.equal(twice.recipeCategories.length, 4);
  assert.equal(twice.recipes.at(-1).categoryId, made.id);
  const plain = await post(NEW, { ...good, id: 'plain', categoryName: '' });
  await approve(plain.body.id);
  assert.equal((await recipeOf('plain')).categoryId, '');
});

test('categories are created and deleted at once for all the vendor\'s models; one that holds recipes stays', async () => {
  const made = await post(CATEGORIES, { name: ' 甜点 ' });
  assert.equal(made.status, 200);
  assert.deepEqual([made.body.category.name, made.body.category.order, Object.keys(made.body.category)], ['甜点', 4, ['id', 'name', 'order']]);
  assert.deepEqual((await bundle('acme-kettle')).recipeCategories.map((c) => c.name), ['肉类', '烘焙', '蔬菜', '甜点'], 'shared by the vendor\'s models');
  const refusals = [
    ['POST', CATEGORIES, { name: '' }, 400, 'empty_name'],
    ['POST', CATEGORIES, { name: '肉类' }, 409, 'category_exists'],
    ['POST', '/api/vendor/models/QX-01/recipe-categories', { name: '别人的' }, 404, 'model_not_found'],
    ['DELETE', `${CATEGORIES}/cat-meat`, undefined, 409, 'category_in_use'],
    ['DELETE', `${CATEGORIES}/c-meat`, undefined, 404, 'category_not_found'],
    ['DELETE', `${CATEGORIES}/nope`, undefined, 404, 'category_not_found'],
  ];
  for (const [method, path, body, status, code] of refusals) {
    const reply = await call(method, path, { body });
    assert.deepEqual([reply.status, reply.body.code], [status, code], `${method} ${path}`);
  }
  assert.equal((await call('DELETE', `${CATEGORIES}/cat-meat`)).body.error, '分类「肉类」下还有 1 个配方，不能删除');
  for (const id of [made.body.category.id, 'cat-veg']) assert.equal((await call('DELETE', `${CATEGORIES}/${id}`)).status, 200);
  assert.deepEqual((await bundle('acme-oven')).recipeCategories.map((c) => c.id), ['cat-meat', 'cat-bake']);
  const audit = (await get('/api/dev/audit?limit=200', 'dev')).audit.slice(0, 3);
  assert.deepEqual(audit.map((e) => [e.action, e.summary]), [
    ['recipe_category.delete', '删除配方分类：蔬菜'], ['recipe_category.delete', '删除配方分类：甜点'], ['recipe_category.create', '新建配方分类：甜点'],
  ]);
});
