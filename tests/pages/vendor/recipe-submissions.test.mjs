// What the recipe screen sends: a recipe change with its base version and
// every translation edit of the screen, a new recipe (with a new category,
// copied from another recipe), and categories created and deleted at once,
// with the server's refusal shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dialog } from '../developer/lib/console.mjs';
import { shellFixture } from '../shell/lib/app-page.mjs';
import {
  RECIPE_SUBMIT, fakeBundle, recipeList, recipePage, requestsTo, sentBodies, setValue, standinCall, variantTabs, waitForToast,
} from './lib.mjs';

const fx = shellFixture();

const NEW_PATH = '/api/vendor/models/acme-oven/recipe-submissions';
const CATEGORY_PATH = '/api/vendor/models/acme-oven/recipe-categories';
const SEED_BUNDLE = () => standinCall(fx, 'vendor', 'GET', '/api/vendor/models/acme-oven/bundle');
const pick = (page, name) => page.click(`.rec-item:has(.rec-item-name:text-is("${name}"))`);
const submitEnabled = (page, id = '#rec-submit') => page.$eval(id, (b) => !b.disabled);

test('a change goes with its base version and every translation edit of the screen, once per painting', async () => {
  const page = await recipePage(fx);
  const { recipes } = await SEED_BUNDLE();
  await pick(page, '烤鸡翅');
  await page.click('[data-lang="en"]');
  await page.click('.rec-tab:text-is("大份")');
  await page.fill('[data-tr="variant"]', 'Large portion');
  await page.click('[data-lang="zh-CN"]');
  await pick(page, '吐司面包');
  await setValue(page, '[data-cell="s:0:1"]', '40');
  await page.fill('[data-field="hint"]', ' 450 克吐司盒 ');
  await page.fill('[data-field="name"]', ' 吐司 ');
  await page.click('#rec-submit');
  assert.deepEqual(await waitForToast(page, '配方修改已提交，等开发者审批'), { text: '配方修改已提交，等开发者审批', cls: 'show ok' });
  const toast = recipes.find((r) => r.id === 'toast');
  const expected = {
    name: '吐司', categoryId: 'cat-bake', variants: ['标准'],
    params: { 标准: { ...toast.params.标准, segments: [{ temp: 170, minutes: 40 }] } },
    variantHints: { 标准: ' 450 克吐司盒 ' }, baseVersion: 1, i18n: { 大份: 'Large portion' },
  };
  assert.deepEqual(await sentBodies(fx, RECIPE_SUBMIT('toast')), [expected]);
  assert.equal(await submitEnabled(page), false, 'no second submission until the editor is painted again');
  await page.click('#rec-submit', { force: true });
  assert.equal((await sentBodies(fx, RECIPE_SUBMIT('toast'))).length, 1);
  const [pending] = (await standinCall(fx, 'dev', 'GET', '/api/dev/submissions?status=pending')).requests;
  assert.deepEqual([pending.kind, pending.summary, pending.preview.variants], ['recipe', '改配方：吐司', ['标准']]);

  // Painted again by the language switch: it can go again, the patch with it.
  await page.click('[data-lang="en"]');
  await page.click('[data-lang="zh-CN"]');
  assert.equal(await submitEnabled(page), true);
  await fx.standin.fault({ route: 'POST /api/vendor/models/:id/recipes/:recipeId/submissions', status: 409, body: { error: '配方已经更新过，请重新打开后再提交' } });
  await page.click('#rec-submit');
  assert.deepEqual(await waitForToast(page, '配方已经更新过，请重新打开后再提交'), { text: '配方已经更新过，请重新打开后再提交', cls: 'show err' });
  assert.equal(await submitEnabled(page), true);
  assert.equal((await requestsTo(fx, 'POST', RECIPE_SUBMIT('toast'))).at(-1).body, JSON.stringify(expected), 'the same draft and patch again');

  // Refused before anything is sent.
  await fx.standin.clearFaults();
  await page.fill('[data-field="name"]', '   ');
  await page.click('#rec-submit');
  assert.deepEqual(await waitForToast(page, '配方名称不能为空'), { text: '配方名称不能为空', cls: 'show err' });
  assert.equal((await requestsTo(fx, 'POST', RECIPE_SUBMIT('toast'))).length, 2);
  await page.close();
});

test('a new recipe with a new category, copied from another recipe, as typed across a language switch', async () => {
  const page = await recipePage(fx);
  const { recipes } = await SEED_BUNDLE();
  await pick(page, '烤鸡翅');
  await setValue(page, '[data-cell="s:0:0"]', '230');
  await page.click('[data-act="new"]');
  assert.equal(await page.$eval('#rec-form .rec-pane-head', (h) => h.textContent), '新建云配方返回');
  const fields = () => page.$$eval('.rec-new-grid .fld', (flds) => flds.map((f) => {
    const control = f.querySelector('input, select');
    return [f.firstElementChild.textContent, control.value, control.autocomplete, f.classList.contains('hidden')];
  }));
  assert.deepEqual(await fields(), [
    ['配方 id（英文/数字）', '', 'off', false], ['名称', '', 'off', false], ['分类', 'cat-meat', 'off', false],
    ['新分类名称', '', 'off', true], ['从已有配方复制（可选）', '', 'off', false],
  ]);
  assert.deepEqual(await page.$$eval('#rec-new-category option', (os) => os.map((o) => [o.value, o.textContent])),
    [['cat-meat', '肉类'], ['cat-bake', '烘焙'], ['cat-veg', '蔬菜'], ['__new', '＋ 新分类']]);
  assert.deepEqual(await page.$$eval('#rec-new-copy option', (os) => os.map((o) => o.textContent)), ['不复制', 'potato', 'toast', 'wings']);
  assert.deepEqual(await variantTabs(page), [['档位1', true]], 'a fresh draft, not the recipe shown before');
  assert.equal((await recipeList(page)).some((item) => item[2] === true), false, 'no item is active');

  await page.fill('#rec-new-id', ' pizza ');
  await page.fill('#rec-new-name', ' 披萨 ');
  await page.selectOption('#rec-new-category', '__new');
  assert.equal((await fields())[3][3], false, 'the new category field shows');
  await page.fill('#rec-new-catname', ' 面食 ');
  await page.selectOption('#rec-new-copy', 'wings');
  assert.deepEqual(await variantTabs(page), [['标准', true], ['大份', false]]);
  await page.selectOption('#rec-new-copy', '');
  assert.deepEqual(await variantTabs(page), [['标准', true], ['大份', false]], '"不复制" keeps the copy');
  await page.click('[data-lang="en"]');
  assert.equal(await page.$eval('#rec-form-fields .fld', (f) => f.firstElementChild.textContent), '英文名称（App 英文界面显示） ·  披萨 ', 'the name as typed');
  await page.fill('[data-tr="name"]', 'Pizza');
  await page.click('[data-lang="zh-CN"]');
  assert.deepEqual((await fields()).map((f) => [f[1], f[3]]), [[' pizza ', false], [' 披萨 ', false], ['__new', false], [' 面食 ', false], ['', false]]);

  await page.click('#rec-new-submit');
  assert.deepEqual(await waitForToast(page, '云配方已提交，等开发者审批'), { text: '云配方已提交，等开发者审批', cls: 'show ok' });
  const wings = recipes.find((r) => r.id === 'wings');
  assert.deepEqual(await sentBodies(fx, NEW_PATH), [{
    id: 'pizza', name: '披萨', categoryId: '', categoryName: '面食',
    variants: wings.variants, params: wings.params, variantHints: wings.variantHints, i18n: { 披萨: 'Pizza' },
  }]);
  await page.waitForFunction(() => location.hash === '#vendor/models');
  await page.waitForSelector('#vm-sub-body tr');
  assert.deepEqual(await page.$eval('#vm-sub-body tr', (tr) => [...tr.cells].slice(0, 3).map((c) => c.textContent)), ['新云配方', 'acme-oven', '披萨']);
  await page.close();
});

test('the new form: refusals, going back, and a vendor without categories', async () => {
  await fakeBundle(fx, (b) => { b.recipeCategories = []; });
  const page = await recipePage(fx);
  // In edit mode a recipe needs a category.
  await page.click('#rec-submit');
  assert.deepEqual(await waitForToast(page, '请选择配方分类'), { text: '请选择配方分类', cls: 'show err' });
  await page.click('[data-act="new"]');
  assert.deepEqual(await page.$$eval('#rec-new-category option', (os) => os.map((o) => o.value)), ['__new']);
  assert.equal(await page.$eval('#rec-new-catname-fld', (f) => f.classList.contains('hidden')), false);
  await page.click('#rec-new-submit');
  assert.deepEqual(await waitForToast(page, '配方名称不能为空'), { text: '配方名称不能为空', cls: 'show err' });
  await page.fill('#rec-new-id', 'wings');
  await page.fill('#rec-new-name', '又一个鸡翅');
  await page.click('#rec-new-submit');
  assert.deepEqual(await waitForToast(page, '这个配方 id 已经存在'), { text: '这个配方 id 已经存在', cls: 'show err' });
  assert.equal(await submitEnabled(page, '#rec-new-submit'), true);
  assert.deepEqual(await sentBodies(fx, NEW_PATH), [{
    id: 'wings', name: '又一个鸡翅', categoryId: '', categoryName: '', variants: ['档位1'], params: { 档位1: { segments: [] } }, variantHints: {},
  }]);
  await page.click('[data-act="new-back"]');
  assert.equal(await page.$eval('#rec-form b.mono', (b) => b.textContent), 'potato');
  assert.deepEqual((await recipeList(page)).filter((item) => item[2]), [['烤土豆', '2 个档位', true]]);
  await page.close();

  // No recipes at all: back from the new form, the form pane says so.
  await fx.standin.clearFaults();
  await fakeBundle(fx, (b) => { b.recipes = []; });
  const empty = await recipePage(fx);
  assert.deepEqual(await recipeList(empty), [['（还没有配方）']]);
  assert.equal(await empty.$eval('#rec-form', (f) => f.textContent), '');
  await empty.click('[data-act="new"]');
  await empty.click('[data-act="new-back"]');
  assert.equal(await empty.$eval('#rec-form .empty', (e) => e.textContent), '（还没有配方）');
  await empty.close();
});

test('categories are added and deleted at once; one that still holds recipes is refused with the server\'s words', async () => {
  const page = await recipePage(fx);
  await pick(page, '烤鸡翅');
  const row = () => page.$eval('#rec-cat-new', (r) => [r.classList.contains('hidden'), r.querySelector('input').value, r.querySelector('input').placeholder]);
  assert.deepEqual(await row(), [true, '', '新分类名称']);
  await page.click('[data-act="cat-open"]');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.field), 'new-category');
  await page.fill('[data-field="new-category"]', '草稿');
  await page.click('[data-act="cat-cancel"]');
  assert.deepEqual(await row(), [true, '', '新分类名称']);
  await page.click('[data-act="cat-open"]');
  await page.click('[data-act="cat-save"]');
  assert.deepEqual(await waitForToast(page, '新分类名称'), { text: '新分类名称', cls: 'show err' });
  assert.equal((await requestsTo(fx, 'POST', CATEGORY_PATH)).length, 0);

  await page.fill('[data-field="new-category"]', ' 甜点 ');
  await page.click('[data-act="cat-save"]');
  assert.deepEqual(await waitForToast(page, '分类已添加'), { text: '分类已添加', cls: 'show ok' });
  assert.deepEqual(await sentBodies(fx, CATEGORY_PATH), [{ name: '甜点' }]);
  const { recipeCategories } = await SEED_BUNDLE();
  const made = recipeCategories.at(-1);
  assert.deepEqual(await page.$eval('[data-field="category"]', (s) => [s.value, [...s.options].map((o) => o.textContent)]), [made.id, ['肉类', '烘焙', '蔬菜', '甜点']]);
  assert.deepEqual((await recipeList(page)).slice(-3), [['甜点（空）'], ['未分类'], ['烤土豆', '2 个档位', false]]);
  assert.deepEqual(await row(), [true, '', '新分类名称']);

  await page.click('[data-act="cat-delete"]');
  assert.deepEqual(await dialog(page), {
    title: '删除分类', message: '删除分类「甜点」？分类下还有配方时不能删。', value: null, placeholder: null, ok: '删除', okClass: 'btn danger',
  });
  await page.click('.modal-mask [data-ok]');
  assert.deepEqual(await waitForToast(page, '分类已删除'), { text: '分类已删除', cls: 'show ok' });
  const deleted = await requestsTo(fx, 'DELETE', `${CATEGORY_PATH}/${encodeURIComponent(made.id)}`);
  assert.equal(deleted.length, 1);
  assert.equal(await page.$eval('[data-field="category"]', (s) => s.value), 'cat-meat', 'the draft moves to the first category');
  assert.equal((await recipeList(page)).some((item) => item[0] === '甜点（空）'), false);

  await page.click('[data-act="cat-delete"]');
  await dialog(page);
  await page.click('.modal-mask [data-ok]');
  assert.deepEqual(await waitForToast(page, '分类「肉类」下还有 1 个配方，不能删除'), { text: '分类「肉类」下还有 1 个配方，不能删除', cls: 'show err' });
  assert.deepEqual((await recipeList(page))[0], ['肉类']);
  // A cancelled question sends nothing.
  const deletes = (await fx.standin.log()).filter((e) => e.method === 'DELETE').length;
  await page.click('[data-act="cat-delete"]');
  await dialog(page);
  await page.click('.modal-mask [data-cancel]');
  assert.equal((await fx.standin.log()).filter((e) => e.method === 'DELETE').length, deletes);
  await page.close();
});
