// A model's "标题" screen: its name, short name and summary in Chinese, or
// their English texts, sent for review as one info submission.
import { api } from '../api.js';
import { esc, toast } from '../ui.js';
import { changeMark, changed, runChange } from './change-run.js';
import { repaintKeepingFocus } from './keep-focus.js';
import { toastEnd } from './page-events.js';
import { editTranslation, languageToggle, loadTranslations, patchOf, translationMaps, translationOf } from './translations.js';
import { infoSubmissionChange } from './vendor-held.js';
import { modelPath } from './vendor-paths.js';

const FIELDS = [
  { key: 'name', zh: '名称', en: 'Name' },
  { key: 'shortName', zh: '机型', en: 'Model' },
  { key: 'summary', zh: '简介', en: 'Summary', wide: true },
];

const TEXTS = {
  'zh-CN': { caption: '标题（提交后等开发者审批）', submit: '提交审批', done: '机型资料已提交，等开发者审批' },
  en: { caption: 'Titles (submitted for approval)', submit: 'Submit for approval', done: 'Submitted for approval' },
};

const textOf = (value) => (value === undefined || value === null ? '' : String(value));

export function renderTitleScreen(main, modelId, ctx, options) {
  const model = ctx.model;
  const state = { lang: 'zh-CN', maps: translationMaps() };
  const submitKey = `title-submission:${modelId}`;
  const chinese = (field) => textOf(model[field.key]);

  function fieldHtml(field) {
    const source = chinese(field);
    const english = state.lang === 'en';
    const label = english ? `${esc(field.en)}<span class="muted"> · ${esc(source)}</span>` : esc(field.zh);
    const value = english ? (source ? translationOf(state.maps, source) : '') : source;
    return `<label class="fld${field.wide ? ' wide' : ''}"><span>${label}</span>`
      + `<input data-field="${field.key}" value="${esc(value)}" placeholder="${esc(source)}" autocomplete="off"></label>`;
  }

  // Also drawn when the translation table arrives, while the vendor may be typing.
  const paint = () => repaintKeepingFocus(main, () => {
    const texts = TEXTS[state.lang];
    main.innerHTML = options.header
      + '<div class="toolbar pd-toolbar">'
      + `<span class="muted">${esc(texts.caption)}</span><span class="grow"></span>${languageToggle(state.lang)}</div>`
      + `<div class="card"><div class="form-grid">${FIELDS.map(fieldHtml).join('')}</div>`
      + '<div class="row-actions actions-end card-actions">'
      + `<button class="btn primary xl" id="vt-submit"${changeMark(submitKey)}>${esc(texts.submit)}</button>`
      + '</div></div>';
    options.bindHeader(main);
  });

  const valueOf = (key) => main.querySelector(`[data-field="${key}"]`).value.trim();

  function patchToSend() {
    if (state.lang === 'en') {
      const i18n = patchOf(state.maps);
      if (!Object.keys(i18n).length) {
        toast('No changes', 'err');
        return null;
      }
      return { i18n };
    }
    if (!valueOf('name')) {
      toast('名称不能为空', 'err');
      return null;
    }
    return { name: valueOf('name'), shortName: valueOf('shortName'), summary: valueOf('summary') };
  }

  async function submit(button) {
    const patch = patchToSend();
    if (!patch) return;
    const result = await runChange({
      key: submitKey,
      button,
      input: patch,
      name: patch.name ? `标题提交 ${patch.name}` : '英文标题提交',
      send: () => api.post(`${modelPath(modelId)}/info-submissions`, { patch, baseVersion: ctx.data.baseVersion }),
      ...infoSubmissionChange(modelId, patch),
    });
    toastEnd(result, { done: TEXTS[state.lang].done });
    // The screen takes further submissions (another language, another text).
    const current = main.querySelector('#vt-submit');
    if (current && changed(result)) current.disabled = false;
  }

  main.addEventListener('click', (event) => {
    const lang = event.target.closest('[data-lang]');
    if (lang && lang.dataset.lang !== state.lang) {
      state.lang = lang.dataset.lang;
      paint();
      return;
    }
    const button = event.target.closest('#vt-submit');
    if (button) submit(button);
  });

  main.addEventListener('input', (event) => {
    const field = FIELDS.find((f) => f.key === event.target.dataset?.field);
    if (!field || state.lang !== 'en') return;
    const source = chinese(field);
    if (source) editTranslation(state.maps, source, event.target.value);
  });

  paint();
  api.get(`${modelPath(modelId)}/i18n`).then((reply) => {
    loadTranslations(state.maps, reply?.en);
    if (state.lang === 'en') paint();
  }, () => {});
}
