// The recipe screen's calls to the server: the change submission of the
// chosen recipe, the new recipe form with its submission, and creating and
// deleting categories (which act at once, for all the vendor's models).
// Recipes change only once a developer approves; every submission carries
// the screen's translation patch.
//
// `view` is the screen (vendor-recipes.js): { currentValues(), applyValues(values),
// paintList(), paintForm(), backToEdit(), leftForNew() }.
import { api } from '../api.js';
import { freshDraft, isPlainObject, sortCategories, textOf } from '../recipe-rules.js';
import { sameJson } from '../same-json.js';
import { confirmDialog, esc, toast } from '../ui.js';
import { changeMark, comparedReads, runChange } from './change-run.js';
import { earlierMade, toastEnd, viewMoved } from './page-events.js';
import { changeKeys, shownText } from './recipe-form.js';
import { patchOf } from './translations.js';
import { submissionChange, vendorBundle } from './vendor-held.js';
import { modelPath } from './vendor-paths.js';

const NEW_CATEGORY = '__new';
const enc = encodeURIComponent;
// What a recipe submission's payload holds as the screen sent it.
const KEPT_AS_SENT = ['name', 'categoryId', 'variants', 'params', 'baseVersion', 'i18n'];

export function recipeSubmissions(main, screen, view) {
  const $ = (selector) => main.querySelector(selector);
  const categoriesOnServer = async () => {
    const list = (await vendorBundle(screen.modelId))?.recipeCategories;
    return Array.isArray(list) ? list.filter(isPlainObject) : [];
  };
  const withEnglish = (body) => {
    const i18n = patchOf(screen.maps);
    return Object.keys(i18n).length ? { ...body, i18n } : body;
  };

  // One change of the screen (runChange's options) with its end told in a
  // toast; true once it was made. Its button stays disabled after it until
  // the form is painted again.
  const submitted = async (options, done) => toastEnd(await runChange(options), { done, fallback: '提交失败' });

  async function submitSelected() {
    const recipe = screen.mode === 'edit' ? screen.selected : null;
    if (!recipe) return;
    const values = view.currentValues();
    if (!values) return;
    const body = withEnglish({ ...values, baseVersion: recipe.baseVersion });
    await submitted({
      key: changeKeys.submission(screen.modelId, recipe.id),
      input: body,
      name: `配方 ${recipe.id} 的修改提交`,
      send: () => api.post(`${modelPath(screen.modelId)}/recipes/${enc(recipe.id)}/submissions`, body),
      // The server keeps the descriptions of the recipe's own variants only.
      ...submissionChange(screen.modelId, 'recipe', (payload) => KEPT_AS_SENT.every((key) => sameJson(payload[key], body[key]))),
    }, '配方修改已提交，等开发者审批');
  }

  // What the new form holds as typed.
  function readNewMeta() {
    const value = (id) => $(`#${id}`)?.value ?? '';
    return {
      id: value('rec-new-id'), name: value('rec-new-name'), category: value('rec-new-category'),
      categoryName: value('rec-new-catname'), copy: value('rec-new-copy'),
    };
  }

  const showCategoryName = () => $('#rec-new-catname-fld').classList.toggle('hidden', $('#rec-new-category').value !== NEW_CATEGORY);

  function newFormHtml() {
    const categories = screen.categories.map((c) => (
      `<option value="${esc(c.id)}"${c.id === screen.draft.categoryId ? ' selected' : ''}>${esc(shownText(screen, c.name))}</option>`));
    const sources = screen.recipes.filter((r) => isPlainObject(r.params) && Object.keys(r.params).length)
      .map((r) => `<option value="${esc(r.id)}">${esc(r.id)}</option>`);
    const input = (id) => `<input id="${id}" autocomplete="off">`;
    return '<div class="rec-pane-head"><b>新建云配方</b><span class="grow"></span><button class="btn" data-act="new-back">返回</button></div>'
      + '<div class="rec-pane-body rec-form-body"><div class="form-grid rec-new-grid">'
      + `<label class="fld"><span>配方 id（英文/数字）</span>${input('rec-new-id')}</label>`
      + `<label class="fld"><span>名称</span>${input('rec-new-name')}</label>`
      + `<label class="fld"><span>分类</span><select id="rec-new-category" autocomplete="off">${categories.join('')}`
      + `<option value="${NEW_CATEGORY}">＋ 新分类</option></select></label>`
      + `<label class="fld" id="rec-new-catname-fld"><span>新分类名称</span>${input('rec-new-catname')}</label>`
      + '<label class="fld wide"><span>从已有配方复制（可选）</span><select id="rec-new-copy" autocomplete="off">'
      + `<option value="">不复制</option>${sources.join('')}</select></label></div>`
      + '<div class="rec-fields" id="rec-form-fields"></div>'
      + `<div class="row-actions actions-end"><button class="btn primary xl" id="rec-new-submit" data-act="new-submit"${changeMark(changeKeys.newRecipe(screen.modelId))}>提交审批</button></div></div>`;
  }

  // keepDraft: the language switch repaints an open form with what was typed.
  function paintNewForm(keepDraft) {
    const typed = keepDraft ? readNewMeta() : null;
    screen.mode = 'new';
    screen.selected = null;
    if (!keepDraft) {
      view.leftForNew();
      screen.draft = freshDraft(screen.categories);
      screen.variant = screen.draft.variants[0];
    }
    $('#rec-form').innerHTML = newFormHtml();
    if (typed) {
      for (const [id, value] of [['rec-new-id', typed.id], ['rec-new-name', typed.name], ['rec-new-catname', typed.categoryName], ['rec-new-copy', typed.copy]]) {
        $(`#${id}`).value = value;
      }
      if (typed.category) $('#rec-new-category').value = typed.category;
      screen.draft.name = typed.name;
    }
    const category = $('#rec-new-category').value;
    if (typed) screen.draft.categoryId = category === NEW_CATEGORY ? '' : category;
    showCategoryName();
    view.paintForm();
    view.paintList();
  }

  async function submitNew() {
    const values = view.currentValues();
    if (!values) return;
    const meta = readNewMeta();
    const fresh = meta.category === NEW_CATEGORY;
    const body = withEnglish({
      id: meta.id.trim(),
      name: values.name,
      categoryId: fresh ? '' : meta.category,
      categoryName: fresh ? meta.categoryName.trim() : '',
      variants: values.variants,
      params: values.params,
      variantHints: values.variantHints,
    });
    const made = await submitted({
      key: changeKeys.newRecipe(screen.modelId),
      input: body,
      name: `新建配方 ${body.id}`,
      send: () => api.post(`${modelPath(screen.modelId)}/recipe-submissions`, body),
      ...submissionChange(screen.modelId, 'recipe_new', (payload) => payload.id === body.id && payload.name === body.name),
    }, '云配方已提交，等开发者审批');
    if (made && main.isConnected) location.hash = '#vendor/models';
  }

  function chooseCopySource(id) {
    const source = id && screen.recipes.find((r) => r.id === id);
    // "不复制" keeps what an earlier copy brought.
    if (source) view.applyValues({ variants: source.variants, params: source.params, variantHints: source.variantHints });
  }

  const categoryRow = () => $('#rec-cat-new');

  function openCategoryRow() {
    categoryRow().classList.remove('hidden');
    categoryRow().querySelector('input').focus();
  }

  function closeCategoryRow() {
    categoryRow().classList.add('hidden');
    categoryRow().querySelector('input').value = '';
  }

  async function saveCategory(button) {
    const name = categoryRow().querySelector('input').value.trim();
    if (!name) {
      toast('新分类名称', 'err');
      return;
    }
    const result = await runChange({
      key: changeKeys.newCategory(screen.modelId),
      button,
      input: name,
      name: `新增分类 ${name}`,
      async send() {
        const category = (await api.post(`${modelPath(screen.modelId)}/recipe-categories`, { name }))?.category;
        if (!isPlainObject(category) || !textOf(category.id)) throw new Error('服务器没有返回新分类');
        return category;
      },
      // The new one is the one of that name not listed just before the send.
      ...comparedReads(categoriesOnServer, (before, after) => after.find((c) => c.name === name && !before.some((b) => b.id === c.id))),
      alreadyHeld: ['category_exists'],
    });
    const made = toastEnd(result, { done: '分类已添加', fallback: '添加失败' });
    if (!viewMoved(result) || !main.isConnected) return;
    if (made && !earlierMade(result)) screen.categories = sortCategories([...screen.categories, result.value]);
    else {
      // The server has one of that name already, or an earlier one found
      // made: the list as it holds it.
      try {
        screen.categories = sortCategories(await categoriesOnServer());
      } catch (err) {
        toast(err?.message ?? String(err), 'err');
        return;
      }
      if (!main.isConnected) return;
    }
    // Only the earlier one made: the row keeps this name as typed, and the
    // next paint shows the earlier one.
    if (!made && !result.held) return;
    const chosen = made ? result.value : screen.categories.find((c) => c.name === name);
    if (chosen) screen.draft.categoryId = chosen.id;
    view.paintList();
    view.paintForm();
  }

  async function deleteCategory(button) {
    const category = screen.categories.find((c) => c.id === screen.draft.categoryId);
    if (!category) return;
    const result = await runChange({
      key: changeKeys.deleteCategory(category.id),
      button,
      ask: () => confirmDialog({
        title: '删除分类', message: `删除分类「${category.name}」？分类下还有配方时不能删。`, okText: '删除', danger: true,
      }),
      send: () => api.del(`${modelPath(screen.modelId)}/recipe-categories/${enc(category.id)}`),
      ...comparedReads(categoriesOnServer, (before, after) => before.some((c) => c.id === category.id) && !after.some((c) => c.id === category.id)),
      // Gone already: the screen drops it as after a deletion.
      alreadyHeld: ['category_not_found'],
    });
    toastEnd(result, { done: '分类已删除', fallback: '删除失败' });
    if (!viewMoved(result) || !main.isConnected) return;
    screen.categories = screen.categories.filter((c) => c !== category);
    if (!screen.categories.some((c) => c.id === screen.draft.categoryId)) screen.draft.categoryId = textOf(screen.categories[0]?.id);
    view.paintList();
    view.paintForm();
  }

  return {
    paintNewForm,
    actions: {
      'cat-open': openCategoryRow,
      'cat-cancel': closeCategoryRow,
      'cat-save': saveCategory,
      'cat-delete': deleteCategory,
      'new-back': () => view.backToEdit(),
      submit: submitSelected,
      'new-submit': submitNew,
    },
    // Input and change events of the new form's own fields.
    newFormEvent(event) {
      const { id } = event.target;
      if (id === 'rec-new-name' && event.type === 'input') screen.draft.name = event.target.value;
      if (event.type !== 'change') return;
      if (id === 'rec-new-category') {
        screen.draft.categoryId = event.target.value === NEW_CATEGORY ? '' : event.target.value;
        showCategoryName();
      }
      if (id === 'rec-new-copy') chooseCopySource(event.target.value);
    },
  };
}
