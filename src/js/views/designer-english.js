// English mode of the designer: every Chinese display text of the page with
// a field for its English text, recorded against the model's translation
// table as loaded (translations.js), so only changed entries are submitted.
import { api } from '../api.js';
import { collectAllTexts } from '../layout-texts.js';
import { esc } from '../ui.js';
import { editTranslation, loadTranslations, translationOf } from './translations.js';
import { modelPath } from './vendor-paths.js';

const HINT = '下面是当前布局和参数里的中文文本；右侧填英文，提交审批后 App 英文界面按它显示。结构和数值请在中文模式改。';

// Drawn from the current layout each time, so it follows JSON and AI edits.
// Fields name their text by position: a text may hold anything, line
// breaks included, which an attribute would not keep. Each field's
// accessible name carries its text, so the rows are told apart.
export function paintTranslations(pd) {
  const texts = collectAllTexts(pd.layout, pd.specs);
  pd.translationKeys = texts;
  const rows = texts.map((text, i) => '<div class="pd-tr-row">'
    + `<span class="pd-tr-zh" title="${esc(text)}">${esc(text)}</span>`
    + `<input data-tr="${i}" value="${esc(translationOf(pd.translations, text))}" placeholder="English" aria-label="${esc(`英文：${text}`)}" autocomplete="off"></div>`);
  pd.main.querySelector('#pd-cards').innerHTML = `<div class="muted pd-tr-hint">${esc(HINT)}</div>`
    + (rows.length ? rows.join('') : '<div class="muted">当前没有可翻译的文字。</div>');
  pd.main.querySelector('#pd-add').innerHTML = '';
}

export function bindTranslations(pd) {
  const list = pd.main.querySelector('#pd-cards');
  list.addEventListener('input', (event) => {
    // The card editor's fields share the list's element.
    const field = event.target.closest('[data-tr]');
    if (!field) return;
    const key = pd.translationKeys?.[Number(field.dataset.tr)];
    if (key === undefined) return;
    editTranslation(pd.translations, key, field.value);
    pd.markDirty();
    pd.schedulePreview();
  });
}

// The loaded texts written into the fields of a list drawn for the same
// texts, so the field the vendor is typing in keeps its focus and caret
// (what was typed is laid over the table, so that field's text stands); a
// list drawn for other texts is drawn anew.
function fillTranslations(pd) {
  const texts = collectAllTexts(pd.layout, pd.specs);
  const drawn = pd.translationKeys ?? [];
  if (drawn.length !== texts.length || texts.some((text, i) => text !== drawn[i])) {
    paintTranslations(pd);
    return;
  }
  for (const field of pd.main.querySelectorAll('#pd-cards [data-tr]')) {
    const text = translationOf(pd.translations, texts[Number(field.dataset.tr)]);
    if (field.value !== text) field.value = text;
  }
}

// Asked for at entry without waiting; a failure leaves the table empty.
export function loadEnglish(pd) {
  api.get(`${modelPath(pd.modelId)}/i18n`).then((reply) => {
    loadTranslations(pd.translations, reply?.en);
    pd.markDirty();
    if (pd.pageLocale !== 'en') return;
    fillTranslations(pd);
    pd.schedulePreview();
  }, () => {});
}
