// A model's "配方" screen: its cloud recipes grouped by category on the
// left, the chosen recipe's form in the middle (drawn from the template's
// recipe spec: the header cells, the segment table, the variants and their
// descriptions), the AI recipe assistant on the right. Chinese mode edits
// the recipe, English mode only its translations. Nothing is stored until
// a submission, which a developer approves (recipe-submit.js).
//
// The screen's state, shared with the modules that draw and send it:
//   screen = { modelId, spec (read), recipes (by id), categories, mode
//     ("edit" | "new"), selected (the chosen recipe), draft, variant (the
//     shown one), lang ("zh-CN" | "en"), maps (translations) }
import { api } from '../api.js';
import {
  SEGMENTS_KEY, clampNumber, draftValues, ensureSegments, getOwn, isEnum, isPlainObject, loadDraft, readSpec, removeVariant,
  renameVariant, replaceValues, setOwn, sortRecipes, textOf, uniqueVariantName, variantKeysError,
} from '../recipe-rules.js';
import { confirmDialog, esc, toast } from '../ui.js';
import { bindActions } from './page-events.js';
import { repaintKeepingFocus } from './keep-focus.js';
import { startRecipeAiPane, recipeAiLayerHtml, recipeAiPaneHtml } from './recipe-ai-pane.js';
import {
  editHeadHtml, englishOf, formHtml, listHtml, segmentCardHtml, segmentRowHtml, shownText,
} from './recipe-form.js';
import { recipeSubmissions } from './recipe-submit.js';
import { editTranslation, languageToggle, loadTranslations, translationMaps } from './translations.js';
import { modelPath } from './vendor-paths.js';

const NO_RECIPE_SECTION = '这个机型的模板没有声明云配方区，不能新建或修改配方。';
const HINT = '中文模式改源数据；English 模式改英文译文（提交审批后 App 才显示）';

function skeletonHtml(header) {
  return `<div class="rec-wrap">${header}`
    + `<div class="toolbar pd-toolbar"><span class="muted">${HINT}</span><span class="grow"></span><span id="rec-lang"></span></div>`
    + '<div class="rec-grid">'
    + '<div class="rec-pane"><div class="rec-pane-head"><b>配方</b><span class="muted">（按分类）</span><span class="grow"></span>'
    + '<button class="btn primary" data-act="new">＋ 新建</button></div><div class="rec-pane-body rec-list" id="rec-list"></div></div>'
    + '<div class="rec-pane" id="rec-form"></div>'
    + `<div class="ai-pane" id="rec-ai">${recipeAiPaneHtml()}</div></div>`
    + `${recipeAiLayerHtml()}</div>`;
}

export function renderVendorRecipes(main, modelId, ctx, options) {
  if (!ctx.has('recipes')) {
    main.innerHTML = `${options.header}<p class="muted">${esc(NO_RECIPE_SECTION)}</p>`;
    options.bindHeader(main);
    return;
  }
  const rawSpec = isPlainObject(ctx.template?.recipe) ? ctx.template.recipe : {};
  const screen = {
    modelId,
    spec: readSpec(rawSpec),
    recipes: sortRecipes(ctx.recipes.filter(isPlainObject)),
    categories: ctx.recipeCategories.filter(isPlainObject).map((c) => ({ ...c })),
    mode: 'edit',
    selected: null,
    draft: null,
    variant: '',
    lang: 'zh-CN',
    maps: translationMaps(),
  };
  main.innerHTML = skeletonHtml(options.header);
  options.bindHeader(main);
  const $ = (selector) => main.querySelector(selector);

  const setTranslation = (text, english) => {
    const key = textOf(text).trim();
    if (key) editTranslation(screen.maps, key, english);
  };
  // A text another recipe of the model (or a category) still uses keeps its English.
  const inUse = (text) => screen.categories.some((c) => c.name === text) || screen.recipes.some((r) => r !== screen.selected
    && (r.name === text || (Array.isArray(r.variants) && r.variants.includes(text))
      || (isPlainObject(r.variantHints) && Object.values(r.variantHints).includes(text))));
  const translations = { translated: (text) => englishOf(screen, text), translate: setTranslation, inUse };

  function paintList() {
    $('#rec-list').innerHTML = listHtml(screen);
  }

  // Drawn anew after a change the user clicked for (a variant shown, added
  // or deleted, a category) or values replaced as a whole.
  function paintForm() {
    if (!$('#rec-form-fields')) return;
    if (screen.draft.variants.length) ensureSegments(getOwn(screen.draft.params, screen.variant), screen.spec);
    repaintKeepingFocus(main, () => {
      const fields = $('#rec-form-fields');
      if (fields) fields.innerHTML = formHtml(screen);
    });
  }

  // A count changes only the segment rows, and the rows that stay are kept:
  // the count is left by a click or by Tab, and what the click pressed (a
  // button, a caption, a place in a field) or the cell Tab reached must stay
  // where it is. changed: the count cell, which focus may be leaving.
  function paintSegments(changed) {
    ensureSegments(getOwn(screen.draft.params, screen.variant), screen.spec);
    repaintKeepingFocus(main, () => {
      const card = $('#rec-segments');
      if (!card) return;
      const params = getOwn(screen.draft.params, screen.variant);
      const segments = getOwn(params, SEGMENTS_KEY);
      const rows = card.querySelector('tbody');
      if (!rows || !segments.length) {
        card.outerHTML = segmentCardHtml(screen, params);
        return;
      }
      while (rows.rows.length > segments.length) rows.lastElementChild.remove();
      const kept = rows.rows.length;
      rows.insertAdjacentHTML('beforeend', segments.slice(kept).map((segment, i) => segmentRowHtml(screen, segment, kept + i)).join(''));
    }, changed);
  }

  function paintEditor() {
    const pane = $('#rec-form');
    if (!screen.selected) {
      pane.innerHTML = '';
      return;
    }
    pane.innerHTML = editHeadHtml(screen)
      + '<div class="rec-pane-body rec-form-body"><div class="rec-fields" id="rec-form-fields"></div></div>';
    paintForm();
  }

  function load(recipe) {
    screen.mode = 'edit';
    screen.selected = recipe;
    screen.draft = loadDraft(recipe, screen.categories);
    screen.variant = screen.draft.variants[0] ?? '';
  }

  const showVariant = (name) => {
    screen.variant = screen.draft.variants.includes(name) ? name : screen.draft.variants[0] ?? '';
  };

  // The validated copy of the draft, or null after telling why.
  function currentValues() {
    const values = draftValues(screen.draft);
    const problem = (!values.name && '配方名称不能为空')
      || (screen.mode === 'edit' && !values.categoryId && '请选择配方分类')
      || variantKeysError(values.variants, values.params);
    if (problem) {
      toast(problem, 'err');
      return null;
    }
    return values;
  }

  function applyValues(values) {
    replaceValues(screen.draft, values);
    showVariant(screen.variant);
    paintList();
    paintForm();
  }

  let ai = null;
  const submissions = recipeSubmissions(main, screen, {
    currentValues,
    applyValues,
    paintList,
    paintForm,
    leftForNew: () => ai.openNew(),
    backToEdit() {
      if (screen.recipes.length) {
        choose(screen.recipes[0]);
        return;
      }
      screen.mode = 'edit';
      screen.selected = null;
      paintList();
      $('#rec-form').innerHTML = '<div class="empty">（还没有配方）</div>';
    },
  });

  function choose(recipe) {
    load(recipe);
    paintList();
    paintEditor();
    ai.switchTo(recipe.id);
  }

  function paintLanguage() {
    $('#rec-lang').innerHTML = languageToggle(screen.lang);
    paintList();
    if (screen.mode === 'new') submissions.paintNewForm(true);
    else paintEditor();
  }

  async function deleteVariant() {
    const { draft, variant } = screen;
    if (draft.variants.length <= 1) {
      toast('至少保留一个档位', 'err');
      return;
    }
    const yes = await confirmDialog({ title: '删除档位', message: `删除「${variant}」和它的全部参数？`, okText: '删除', danger: true });
    // The dialog may outlive the recipe it asked about.
    if (!yes || draft !== screen.draft || !draft.variants.includes(variant)) return;
    removeVariant(draft, variant, translations);
    screen.variant = draft.variants[0];
    paintList();
    paintForm();
  }

  // Only the texts that show the name change (the list shows none), so that
  // a tab or a button pressed as the name field is left gets its click.
  function rename(input) {
    const result = renameVariant(screen.draft, screen.variant, input.value, translations);
    if (result.error) {
      toast(result.error, 'err');
      input.value = screen.variant;
      return;
    }
    screen.variant = result.name;
    input.value = result.name;
    $(`.rec-tab[data-index="${screen.draft.variants.indexOf(result.name)}"]`).textContent = shownText(screen, result.name);
  }

  // A cell of the shown variant: h:<field> in the header, s:<row>:<field> in the segment table.
  function storeCell(cell) {
    const [part, a, b] = cell.dataset.cell.split(':');
    const params = getOwn(screen.draft.params, screen.variant);
    const field = part === 'h' ? screen.spec.header[Number(a)] : screen.spec.fields[Number(b)];
    if (!field || !params) return;
    const holder = part === 'h' ? params : ensureSegments(params, screen.spec)[Number(a)];
    if (!holder) return;
    if (isEnum(field)) {
      setOwn(holder, field.key, Number(cell.value));
    } else {
      const value = clampNumber(field, cell.value);
      if (value === null) {
        cell.value = textOf(getOwn(holder, field.key));
        return;
      }
      cell.value = String(value);
      setOwn(holder, field.key, value);
    }
    // The segment table follows the count, whichever kind of cell holds it.
    if (part === 'h' && field.key === screen.spec.countKey) paintSegments(cell);
  }

  bindActions(main, {
    ...submissions.actions,
    new: () => submissions.paintNewForm(false),
    pick: (button) => choose(screen.recipes[Number(button.dataset.index)]),
    tab(button) {
      showVariant(screen.draft.variants[Number(button.dataset.index)]);
      paintForm();
    },
    'variant-add'() {
      const name = uniqueVariantName(screen.draft.variants);
      screen.draft.variants.push(name);
      setOwn(screen.draft.params, name, {});
      screen.variant = name;
      paintList();
      paintForm();
    },
    'variant-delete': deleteVariant,
  });

  main.addEventListener('click', (event) => {
    const lang = event.target.closest('[data-lang]');
    if (!lang || !main.contains(lang) || lang.dataset.lang === screen.lang) return;
    screen.lang = lang.dataset.lang;
    paintLanguage();
    ai.refreshKey();
  });

  main.addEventListener('input', (event) => {
    const { target } = event;
    if (target.closest('#rec-ai')) return;
    submissions.newFormEvent(event);
    const field = target.dataset?.field;
    if (field === 'name') screen.draft.name = target.value;
    if (field === 'hint') setOwn(screen.draft.variantHints, screen.variant, target.value);
    const kind = target.dataset?.tr;
    if (!kind) return;
    const source = {
      name: () => screen.draft.name,
      category: () => screen.categories.find((c) => c.id === screen.draft.categoryId)?.name,
      variant: () => screen.variant,
      hint: () => getOwn(screen.draft.variantHints, screen.variant),
    }[kind];
    if (source) setTranslation(source(), target.value);
  });

  main.addEventListener('change', (event) => {
    const { target } = event;
    if (target.closest('#rec-ai')) return;
    submissions.newFormEvent(event);
    if (target.dataset?.field === 'category') screen.draft.categoryId = target.value;
    if (target.dataset?.field === 'variant-name') rename(target);
    if (target.dataset?.cell) storeCell(target);
  });

  ai = startRecipeAiPane($('#rec-ai'), main, {
    alive: () => main.isConnected,
    chosen: () => (screen.mode === 'edit' ? screen.selected : null),
    values: currentValues,
    spec: rawSpec,
    applyValues,
  });

  if (screen.recipes.length) load(screen.recipes[0]);
  paintLanguage();

  api.get(`${modelPath(modelId)}/i18n`).then((reply) => {
    if (!main.isConnected) return;
    loadTranslations(screen.maps, reply?.en);
    // The vendor may be typing a translation as it comes.
    repaintKeepingFocus(main, () => {
      paintList();
      if (screen.lang === 'en') paintLanguage();
    });
  }, () => {});
}
