// The product page designer, a model's "详情" screen: the vendor lays out
// the page buyers see in the mobile app (the model's `productLayout`), in
// cards or as JSON, translates its texts in English mode, watches it in the
// phone preview and sends it for review. The layout and its English texts
// change only through that submission.
//
// This module is the frame: the screen, the working state that every piece
// shares, the change and dirty rules, the hand-over of a refused draft and
// the submission. The pieces beside it:
//   designer-json.js     JSON mode and the cards / JSON switch
//   designer-english.js  English mode's translation list
//   designer-preview.js  the preview column and its link to the frame
//   designer-cards.js    the card editor (#pd-cards, #pd-add)
//   designer-group.js    the group page editor (#pd-modal)
//   designer-files.js    the "文件" tab (#pd-media) and its rename dialog
//   designer-ai.js       the AI column (#pd-ai) and its proposal layer
//
// The working state `pd`, one per opening; nothing of it is stored locally:
//   main, modelId        the page element and the model's id
//   model, maker         ctx.model ({} when missing), ctx.manufacturer or null
//   base                 the server base the preview puts before asset urls
//   layout               the working card array; editors write into it in place
//   baseline             JSON text of the server's layout at entry
//   specs                copy of the model's parameter groups (read-only here)
//   assets               the model's assets: the bundle's, then the full list
//   templates            the model's templates as the preview lists them
//   pageLocale           "zh-CN" (editing) or "en" (translating)
//   translations         the three maps of translations.js; enTable, enOrigin
//                        and i18nDirty are its working table, loaded table and patch
//   editorMode           "cards" or "json"
//   selectedCard, expandedCard   card positions, -1 for none
//   designDirty          the JSON box holds text not yet taken
//   pendingProposal, aiBusy, aiHistory   the AI pane's state
//   uploads              the upload runs: settles when the last batch offered is done
//   groupIndex           position of the group card the group editor shows, -1 for none
//   releaseGroupFocus    while the group editor is open: gives its hold of the keyboard back
//   restored, restoreNote   a refused submission was restored, and its note
// and the hooks the pieces call:
//   layoutChanged(structural)  after every card or group edit: the JSON box
//                        rewritten, the card area repainted when the change
//                        altered its shape, markDirty, a preview send
//   markDirty()          the change indicator
//   schedulePreview()    one preview send 120 ms after the last call
//   paintDesign()        the JSON box rewritten from the layout
//   applyDesignJson()    the box's text taken; false when it cannot be
//   paintCardArea()      the card list, or in English mode the translation list
//   readAssets()         the asset list as the server holds it now (a promise)
//   refreshAssets({redraw})  the asset list read again (a promise)
//   alive()              the page is still shown
import { api, normalizeServer } from '../api.js';
import { isDraft } from '../asset-rules.js';
import { DEFAULT_LAYOUT, layoutError } from '../layout-rules.js';
import { esc, toast } from '../ui.js';
import { startDesignerAi } from './designer-ai.js';
import { bindCardEditor, paintCardList } from './designer-cards.js';
import { bindTranslations, loadEnglish, paintTranslations } from './designer-english.js';
import { bindFilesTab, paintFiles } from './designer-files.js';
import { bindGroupEditor } from './designer-group.js';
import { jsonAreaHtml, modeBarHtml, startJsonMode } from './designer-json.js';
import { linkPreview, previewColumnHtml } from './designer-preview.js';
import { runChange } from './change-run.js';
import { carriesFiles, guardDrops } from './file-drop.js';
import { toastEnd } from './page-events.js';
import { languageToggle, patchOf, translationMaps } from './translations.js';
import { infoSubmissionChange } from './vendor-held.js';
import { RESTORE_KEY, modelPath } from './vendor-paths.js';

export { DEFAULT_LAYOUT };

const LANGUAGES = ['zh-CN', 'en'];

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const listOf = (value) => (Array.isArray(value) ? value : []);
const clone = (value) => JSON.parse(JSON.stringify(value));

// The refused draft the model list handed over for this model, or null. The
// entry is removed once read, whichever model it names; one that does not
// parse is removed as well, rather than read again at every entry.
function takeHandOver(modelId) {
  let text = null;
  try {
    text = sessionStorage.getItem(RESTORE_KEY);
    if (text !== null) sessionStorage.removeItem(RESTORE_KEY);
  } catch {
    return null;
  }
  if (text === null) return null;
  let entry;
  try {
    entry = JSON.parse(text);
  } catch {
    return null;
  }
  return isObject(entry) && entry.modelId === modelId ? entry : null;
}

// The templates card's entries: the context's template in full, any other
// id as a template whose file is missing.
function templatesOf(model, template) {
  return listOf(model.templateIds).map((templateId) => (template && templateId === template.templateId
    ? { templateId, title: template.title, shortName: template.shortName, currentVersion: template.templateVersion }
    : { templateId, currentVersion: null }));
}

function workingState(main, modelId, ctx) {
  const model = isObject(ctx?.model) ? ctx.model : {};
  const serverLayout = clone(Array.isArray(model.productLayout) && model.productLayout.length ? model.productLayout : DEFAULT_LAYOUT);
  const pd = {
    main,
    modelId,
    model,
    maker: isObject(ctx?.manufacturer) ? ctx.manufacturer : null,
    base: normalizeServer(),
    baseline: JSON.stringify(serverLayout),
    layout: clone(serverLayout),
    specs: clone(listOf(model.specs)),
    assets: listOf(ctx?.assets),
    templates: templatesOf(model, isObject(ctx?.template) ? ctx.template : null),
    pageLocale: 'zh-CN',
    translations: translationMaps(),
    get enTable() { return this.translations.working; },
    get enOrigin() { return this.translations.loaded; },
    get i18nDirty() { return this.translations.patch; },
    editorMode: 'cards',
    selectedCard: -1,
    expandedCard: -1,
    designDirty: false,
    pendingProposal: null,
    aiBusy: false,
    aiHistory: [],
    uploads: Promise.resolve(),
    groupIndex: -1,
    releaseGroupFocus: null,
    restored: false,
    restoreNote: '',
    alive: () => main.isConnected,
  };
  // The restored layout is not checked here, and the baseline stays the
  // server's: a restored layout that differs counts as a change.
  const handed = takeHandOver(modelId);
  if (handed) {
    if (Array.isArray(handed.layout)) pd.layout = handed.layout;
    pd.restoreNote = typeof handed.note === 'string' ? handed.note : '';
    pd.restored = true;
  }
  return pd;
}

const hasChanges = (pd) => JSON.stringify(pd.layout) !== pd.baseline
  || pd.assets.some(isDraft) || Object.keys(pd.i18nDirty).length > 0;

function screenHtml(pd, header) {
  const note = pd.restored
    ? `<div class="pd-restore">被拒原因：${esc(pd.restoreNote || '（未填写）')} <span class="muted">· 编辑区是上次提交的内容，改完重新提交。</span></div>`
    : '';
  return `<div class="pd-wrap">${header ?? ''}`
    + '<div class="toolbar pd-toolbar"><span class="muted">产品详情页排版 · 素材随这次提交一起上报，通过后发布</span>'
    + (pd.restored ? '<span class="pill warn">已还原被拒提交</span>' : '')
    + `<span class="grow"></span><span id="pd-dirty" class="muted">无改动</span>${languageToggle(pd.pageLocale)}`
    + '<button class="btn primary xl" id="pd-submit">提交审批</button></div>'
    + note
    + `<div class="editor pd-editor">${previewColumnHtml()}`
    + '<div class="pd-main"><div class="pd-tabs">'
    + '<button class="btn pd-tab active" data-tab="layout">排版</button><button class="btn pd-tab" data-tab="media">文件</button></div>'
    + `<div class="pd-pane pd-layout" data-pane="layout">${modeBarHtml()}`
    + `<div class="pd-card-area" id="pd-card-area"><div id="pd-cards"></div><div id="pd-add"></div></div>${jsonAreaHtml()}</div>`
    + '<div class="pd-pane hidden" data-pane="media" id="pd-media"></div></div>'
    + '<div class="ai-pane" id="pd-ai"></div></div>'
    + '<div class="ai-propose-layer off" id="ai-preview"></div>'
    + '<div class="pd-modal hidden" id="pd-modal"><div class="pd-modal-card" id="pd-modal-card"></div></div>'
    + '<div class="pd-modal hidden" id="pd-rename"></div>'
    + '</div>';
}

export function renderProductDesigner(main, modelId, ctx, options = {}) {
  const pd = workingState(main, modelId, ctx);
  main.innerHTML = screenHtml(pd, options.header);
  if (typeof options.bindHeader === 'function') options.bindHeader(main);

  const dirty = main.querySelector('#pd-dirty');
  pd.markDirty = () => {
    const changed = hasChanges(pd);
    dirty.textContent = changed ? '有未提交改动' : '无改动';
    dirty.className = changed ? 'warn-text' : 'muted';
  };
  pd.paintCardArea = () => (pd.pageLocale === 'en' ? paintTranslations(pd) : paintCardList(pd));
  pd.layoutChanged = (structural) => {
    pd.paintDesign();
    if (structural) pd.paintCardArea();
    pd.markDirty();
    pd.schedulePreview();
  };
  pd.readAssets = async () => listOf((await api.get(`${modelPath(modelId)}/assets`))?.assets);
  pd.refreshAssets = async ({ redraw = true } = {}) => {
    pd.assets = await pd.readAssets();
    if (redraw) paintFiles(pd);
    pd.markDirty();
    pd.schedulePreview();
  };

  const json = startJsonMode(pd);
  bindTranslations(pd);
  const cards = bindCardEditor(pd);
  bindGroupEditor(pd);
  bindFilesTab(pd);
  // Files are taken only by the files tab and cards move only within their
  // list: dropped anywhere else on the page (or its preview) nothing happens.
  guardDrops(document, main, (event) => carriesFiles(event) || cards.dragging());
  const frame = main.querySelector('#pd-frame');
  frame.addEventListener('load', () => {
    if (frame.contentDocument) guardDrops(frame.contentDocument, main);
  });
  const link = linkPreview(pd);
  pd.schedulePreview = () => link.schedule();
  const previous = window.__pdPreviewCleanup;
  if (typeof previous === 'function') previous();
  window.__pdPreviewCleanup = () => {
    link.cleanup();
    json.cleanup();
  };
  startDesignerAi(pd);

  function showTab(name) {
    for (const tab of main.querySelectorAll('.pd-tab')) tab.classList.toggle('active', tab.dataset.tab === name);
    for (const pane of main.querySelectorAll('.pd-pane')) pane.classList.toggle('hidden', pane.dataset.pane !== name);
  }

  function switchLanguage(lang) {
    if (lang === pd.pageLocale || !LANGUAGES.includes(lang)) return;
    pd.pageLocale = lang;
    for (const button of main.querySelectorAll('.pd-toolbar [data-lang]')) button.classList.toggle('active', button.dataset.lang === lang);
    pd.paintCardArea();
    pd.markDirty();
    pd.schedulePreview();
  }

  function refuse(message) {
    toast(message, 'err');
  }

  async function submit(button) {
    if (pd.aiBusy) return refuse('AI 正在回复，等它结束再提交');
    if (pd.pendingProposal) return refuse('先确认或取消上方的 AI 修改预览');
    if (pd.designDirty && !pd.applyDesignJson()) return refuse('设计 JSON 还有错误，先修一下');
    const problem = layoutError(pd.layout, pd.assets);
    if (problem) return refuse(problem);
    if (!hasChanges(pd)) return refuse('没有改动');
    // Drafts go with the submission on the server's side; they are not listed.
    const i18n = patchOf(pd.translations);
    const patch = { productLayout: pd.layout, ...(Object.keys(i18n).length ? { i18n } : {}) };
    const result = await runChange({
      key: `page-submission:${modelId}`,
      button,
      input: patch,
      name: '产品页排版提交',
      send: () => api.post(`${modelPath(modelId)}/info-submissions`, { patch, baseVersion: ctx?.data?.baseVersion }),
      ...infoSubmissionChange(modelId, patch),
    });
    if (!toastEnd(result, { done: '产品页排版已提交，等开发者审批' })) return;
    // A vendor who moved on meanwhile stays where they went.
    if (pd.alive()) location.hash = '#vendor/models';
  }

  main.addEventListener('click', (event) => {
    const target = event.target;
    const tab = target.closest('.pd-tab');
    const mode = target.closest('.pd-mode [data-mode]');
    const lang = target.closest('.pd-toolbar [data-lang]');
    if (tab) showTab(tab.dataset.tab);
    else if (mode) json.switchMode(mode.dataset.mode);
    else if (lang) switchLanguage(lang.dataset.lang);
    else if (target.closest('#pd-submit')) submit(main.querySelector('#pd-submit'));
  });

  pd.paintDesign();
  pd.paintCardArea();
  paintFiles(pd);
  pd.markDirty();
  // Neither waits: until they answer, the bundle's assets and an empty
  // translation table stand.
  pd.refreshAssets().catch(() => {});
  loadEnglish(pd);
}
