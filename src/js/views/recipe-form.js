// Markup of the recipe screen's list and form, drawn from the screen's state
// (see vendor-recipes.js): the category-grouped list, the name and category
// rows, the variant tabs and the shown variant's form with its header cells,
// segment table and description. Chinese mode edits the recipe itself,
// English mode only its translations; every value goes through esc.
import {
  SEGMENTS_KEY, enumOptions, fieldCaption, getOwn, isEnum, segmentCount, textOf,
} from '../recipe-rules.js';
import { esc, textAreaHtml } from '../ui.js';
import { changeMark } from './change-run.js';
import { translationOf } from './translations.js';

// The screen's changes, by the keys their buttons carry (recipe-submit.js
// sends them).
export const changeKeys = {
  submission: (modelId, recipeId) => `recipe-submission:${modelId}:${recipeId}`,
  newRecipe: (modelId) => `recipe-new:${modelId}`,
  newCategory: (modelId) => `recipe-category-new:${modelId}`,
  deleteCategory: (categoryId) => `recipe-category-delete:${categoryId}`,
};

const EN_ONLY_HINT = '英文模式下只能改译文；结构、数值请在中文模式改。';
const UNCATEGORISED = '未分类';

// The working table's English text of a Chinese text ('' when none).
export const englishOf = (screen, text) => {
  const key = textOf(text).trim();
  return key ? translationOf(screen.maps, key) : '';
};
// What English mode shows of a text: its translation, else the text itself.
export const shownText = (screen, text) => (screen.lang === 'en' && englishOf(screen, text)) || textOf(text);

const inList = (screen, id) => screen.categories.some((c) => c.id === id);

function itemHtml(screen, recipe, index) {
  const chosen = screen.mode === 'edit' && screen.selected === recipe;
  const variants = chosen ? screen.draft.variants : recipe.variants;
  const count = Array.isArray(variants) ? variants.length : 0;
  const name = textOf(recipe.name) ? shownText(screen, recipe.name) : textOf(recipe.id);
  return `<button class="rec-item${chosen ? ' active' : ''}" data-act="pick" data-index="${index}">`
    + `<span class="rec-item-name">${esc(name)}</span><span class="rec-item-count muted">${count} 个档位</span></button>`;
}

export function listHtml(screen) {
  if (!screen.recipes.length) return '<div class="muted">（还没有配方）</div>';
  const items = (filter) => screen.recipes.map((r, i) => (filter(r) ? itemHtml(screen, r, i) : '')).join('');
  const groups = screen.categories.map((category) => {
    const held = screen.recipes.some((r) => r.categoryId === category.id);
    return `<div class="rec-cat">${esc(shownText(screen, category.name))}${held ? '' : '<span class="muted">（空）</span>'}</div>`
      + items((r) => r.categoryId === category.id);
  });
  const loose = (r) => !textOf(r.categoryId) || !inList(screen, r.categoryId);
  if (screen.recipes.some(loose)) groups.push(`<div class="rec-cat">${UNCATEGORISED}</div>${items(loose)}`);
  return groups.join('');
}

// A labelled row whose English caption names the Chinese text it translates.
const englishLabel = (caption, source) => `${esc(caption)}<span class="muted"> · ${esc(source)}</span>`;

function translationInput(screen, kind, source, { area = false } = {}) {
  const attrs = `data-tr="${kind}" placeholder="${esc(source)}" autocomplete="off"`;
  const value = englishOf(screen, source);
  return area ? textAreaHtml(`rows="2" ${attrs}`, value) : `<input ${attrs} value="${esc(value)}">`;
}

function categoryOptions(screen) {
  const options = screen.categories.map((c) => (
    `<option value="${esc(c.id)}"${c.id === screen.draft.categoryId ? ' selected' : ''}>${esc(c.name)}</option>`));
  // A category that is gone from the list stays the draft's until another is chosen.
  if (screen.draft.categoryId && !inList(screen, screen.draft.categoryId)) {
    options.unshift(`<option value="${esc(screen.draft.categoryId)}" selected>${UNCATEGORISED}</option>`);
  }
  return options.join('');
}

function nameRowsHtml(screen) {
  const { draft } = screen;
  if (screen.lang === 'en') {
    const category = screen.categories.find((c) => c.id === draft.categoryId);
    return (draft.name
      ? `<label class="fld"><span>${englishLabel('英文名称（App 英文界面显示）', draft.name)}</span>${translationInput(screen, 'name', draft.name)}</label>`
      : `<div class="muted">${EN_ONLY_HINT}</div>`)
      + (category ? `<label class="fld"><span>${englishLabel('分类英文名', category.name)}</span>${translationInput(screen, 'category', category.name)}</label>` : '');
  }
  if (screen.mode !== 'edit') return '';
  return `<label class="fld"><span>配方名称（中文，App 的配方目录里显示）</span><input data-field="name" value="${esc(draft.name)}" autocomplete="off"></label>`
    + '<div class="rec-cat-row"><label class="fld"><span>分类</span>'
    + `<select data-field="category">${categoryOptions(screen)}</select></label>`
    + `<button class="btn" data-act="cat-open">＋ 分类</button><button class="btn danger" data-act="cat-delete"${changeMark(changeKeys.deleteCategory(draft.categoryId))}>删除当前分类</button></div>`
    + `<div class="rec-cat-row hidden" id="rec-cat-new"><input data-field="new-category" placeholder="新分类名称" autocomplete="off">`
    + `<button class="btn primary" data-act="cat-save"${changeMark(changeKeys.newCategory(screen.modelId))}>保存</button><button class="btn" data-act="cat-cancel">取消</button></div>`;
}

function variantRowHtml(screen) {
  const tabs = screen.draft.variants.map((v, i) => (
    `<button class="rec-tab${v === screen.variant ? ' active' : ''}" data-act="tab" data-index="${i}">${esc(shownText(screen, v))}</button>`));
  const add = screen.lang === 'en' ? '' : '<button class="btn" data-act="variant-add">＋ 档位</button>';
  return `<div class="rec-tabs"><span class="muted">档位</span>${tabs.join('')}${add}</div>`;
}

// name: the accessible name of a cell that no label element names (the
// segment table's).
function cellHtml(screen, field, value, address, name) {
  const attrs = (screen.lang === 'en' ? ' disabled' : '') + (name ? ` aria-label="${esc(name)}"` : '');
  if (isEnum(field)) {
    const options = enumOptions(field).map((o) => {
      const chosen = value !== undefined && String(o.value) === String(value);
      return `<option value="${esc(o.value)}"${chosen ? ' selected' : ''}>${esc(o.label ?? String(o.value))}</option>`;
    });
    return `<select data-cell="${address}"${attrs}>${options.join('')}</select>`;
  }
  const limit = (name) => (Number.isFinite(field[name]) ? ` ${name}="${field[name]}"` : '');
  return `<input type="number" step="1"${limit('min')}${limit('max')} data-cell="${address}" value="${esc(value)}" autocomplete="off"${attrs}>`;
}

function headerCardHtml(screen, params) {
  const cells = screen.spec.header.map((field, i) => (
    `<label class="fld"><span>${esc(fieldCaption(field))}</span>${cellHtml(screen, field, getOwn(params, field.key), `h:${i}`)}</label>`));
  return `<div class="rec-card"><div class="rec-card-title">基本参数</div><div class="rec-cells">${cells.join('')}</div></div>`;
}

// Row `row` (from 0) of the segment table.
export function segmentRowHtml(screen, segment, row) {
  const { spec } = screen;
  return `<tr><td class="rec-seg-no">${row + 1}</td>`
    + spec.fields.map((f, i) => `<td>${cellHtml(screen, f, getOwn(segment, f.key), `s:${row}:${i}`,
      `${shownText(screen, spec.label)} ${row + 1} ${fieldCaption(f)}`)}</td>`).join('')
    + '</tr>';
}

// params: the shown variant's, its segment list made to fit its count.
export function segmentCardHtml(screen, params) {
  const { spec } = screen;
  let body;
  if (!segmentCount(params, spec)) {
    body = '<div class="muted">把「总段数」设成 1 以上，再逐段填。</div>';
  } else {
    const head = `<tr><th class="rec-seg-no">${esc(shownText(screen, spec.label))}</th>${spec.fields.map((f) => `<th>${esc(fieldCaption(f))}</th>`).join('')}</tr>`;
    const rows = getOwn(params, SEGMENTS_KEY).map((segment, row) => segmentRowHtml(screen, segment, row));
    body = `<table class="rec-seg-table"><thead>${head}</thead><tbody>${rows.join('')}</tbody></table>`;
  }
  return `<div class="rec-card" id="rec-segments"><div class="rec-card-title">段参数</div>${body}</div>`;
}

function hintHtml(screen) {
  const hint = textOf(getOwn(screen.draft.variantHints, screen.variant));
  if (screen.lang !== 'en') {
    return `<label class="fld"><span>档位说明（只在云配方目录里显示，可空）</span>${textAreaHtml('rows="2" data-field="hint"', hint)}</label>`;
  }
  if (!hint) return '<div class="muted">先在中文模式写档位说明，再回来填英文。</div>';
  return `<label class="fld"><span>${englishLabel('档位说明英文（App 英文界面显示）', hint)}</span>${translationInput(screen, 'hint', hint, { area: true })}</label>`;
}

// The shown variant's form; its segment list has been made to fit its count.
function variantFormHtml(screen) {
  const { variant } = screen;
  const params = getOwn(screen.draft.params, variant);
  const nameRow = screen.lang === 'en'
    ? `<label class="fld"><span>${englishLabel('档位英文名', variant)}</span>${translationInput(screen, 'variant', variant)}</label>`
    : '<div class="rec-cat-row"><label class="fld"><span>档位名称</span>'
      + `<input data-field="variant-name" value="${esc(variant)}" autocomplete="off"></label>`
      + '<button class="btn danger" data-act="variant-delete">删除档位</button></div>';
  return nameRow
    + (screen.spec.header.length ? headerCardHtml(screen, params) : '')
    + (screen.spec.fields.length ? segmentCardHtml(screen, params) : '')
    + hintHtml(screen);
}

export function formHtml(screen) {
  return nameRowsHtml(screen)
    + variantRowHtml(screen)
    + (screen.draft.variants.length ? variantFormHtml(screen) : '<div class="muted">先加一个档位。</div>');
}

export function editHeadHtml(screen) {
  const recipe = screen.selected;
  return `<div class="rec-pane-head"><b class="mono">${esc(recipe.id)}</b><span class="grow"></span>`
    + `<span class="muted">${EN_ONLY_HINT}</span>`
    + `<button class="btn primary xl" id="rec-submit" data-act="submit"${changeMark(changeKeys.submission(screen.modelId, recipe.id))}>提交审批</button></div>`;
}
