// The vendor console: picks the page for "#vendor/<view>" and draws the
// model list, where a vendor sees every request they sent for review with
// its result, asks for a new model and opens a model's screens.
//
// The list keeps itself fresh (every 5 s and on focus) until another
// vendor page is drawn or its page element has left the document.
import { api, getSession } from '../api.js';
import { oneAtATime } from '../one-at-a-time.js';
import { esc, toast } from '../ui.js';
import { changeMark, runChange } from './change-run.js';
import { toastEnd, viewMoved } from './page-events.js';
import { renderVendorDevices } from './vendor-devices.js';
import { renderModelScreen } from './vendor-model.js';
import { submissionChange } from './vendor-held.js';
import { MODEL_SCREENS, RESTORE_KEY, modelHash } from './vendor-paths.js';

export { MODEL_SCREENS, RESTORE_KEY, modelHash, renderModelScreen };
export { bindHeader, buildContext, modelHeader } from './vendor-model.js';
export { editTranslation, loadTranslations, patchOf, translationMaps, translationOf } from './translations.js';

export const RECORD_KINDS = ['model_new', 'model_info', 'recipe_new', 'recipe'];
export const SUBMISSION_LABELS = { model_new: '新机型', model_info: '改机型资料', recipe_new: '新云配方', recipe: '改配方' };
export const INFO_FIELD_LABELS = {
  name: '名称', shortName: '机型', summary: '简介', order: '排序', icon: '图标', manual: '说明书', specs: '规格参数', productLayout: '产品页排版',
};
export const RECORD_STATUS = {
  pending: { label: '待审批', tone: 'warn' },
  approved: { label: '已发布', tone: 'ok' },
  rejected: { label: '未通过', tone: 'err' },
};

const REFRESH_MS = 5000;
const LOADING = '<div class="empty">加载中…</div>';
const NEW_MODEL_KEY = 'model-request';

const isObject = (value) => Boolean(value) && typeof value === 'object' && !Array.isArray(value);
const textOf = (value) => (value === undefined || value === null ? '' : String(value));
const own = (table, key) => (Object.hasOwn(table, key) ? table[key] : undefined);
const payloadOf = (request) => (isObject(request?.payload) ? request.payload : {});

const modelsOf = (reply) => (Array.isArray(reply?.models) ? reply.models.filter(isObject) : []);
const listedOf = (reply) => (Array.isArray(reply?.requests) ? reply.requests : [])
  .filter((r) => isObject(r) && RECORD_KINDS.includes(r.kind));

// The text of the "内容" column for a submission of a listed kind.
export function pendingContent(kind, payload) {
  const data = isObject(payload) ? payload : {};
  if (kind === 'model_new' || kind === 'recipe_new') return textOf(data.name);
  if (kind === 'model_info') {
    const keys = Object.keys(data);
    return keys.length ? keys.map((key) => own(INFO_FIELD_LABELS, key) ?? key).join('、') : '资料';
  }
  if (kind === 'recipe') {
    const variants = Array.isArray(data.variants) ? data.variants : [];
    return `档位：${variants.length ? variants.map(textOf).join(' / ') : '—'}`;
  }
  return '';
}

// What the tables show of the two replies; an equal signature means no repaint.
export function listSignature(modelsReply, submissionsReply) {
  return JSON.stringify([
    modelsOf(modelsReply).map((m) => [m.id, m.name, m.templateId, m.rev]),
    listedOf(submissionsReply).map((r) => [r.id, r.status, r.review_note, r.submitted_at]),
  ]);
}

// Only a rejected product page draft can be loaded back: the designer
// restores a layout and nothing else.
export const restorable = (request) => request.status === 'rejected' && request.kind === 'model_info'
  && Array.isArray(payloadOf(request).productLayout);

export function restoreEntry(request) {
  const payload = payloadOf(request);
  return {
    modelId: request.model_id,
    requestId: request.id,
    layout: Array.isArray(payload.productLayout) ? payload.productLayout : null,
    specs: Array.isArray(payload.specs) ? payload.specs : null,
    note: request.review_note || '',
  };
}

// ---- the list's refresh: one timer for the application run ----

let listTimer = null;
let listRefresh = null;
let focusHooked = false;

export function stopModelsAutoRefresh() {
  clearInterval(listTimer);
  listTimer = null;
  listRefresh = null;
}

function startListRefresh(main, page) {
  stopModelsAutoRefresh();
  if (!focusHooked) {
    focusHooked = true;
    window.addEventListener('focus', () => listRefresh?.());
  }
  // One run at a time: a tick or focus while the last is on its way starts none.
  const run = oneAtATime(async () => {
    if (!main.isConnected || !getSession()) {
      if (listRefresh === run) stopModelsAutoRefresh();
      return;
    }
    if (document.visibilityState !== 'visible') return;
    const turn = ++page.turn;
    let replies;
    try {
      replies = await Promise.all([api.get('/api/vendor/models'), api.get('/api/vendor/submissions')]);
    } catch {
      return;
    }
    // A later run or another page overtook this one.
    if (turn !== page.turn || listRefresh !== run) return;
    // The newest replies count even when the tables stay: a restore must
    // never hand over a payload the server has replaced meanwhile.
    [page.models, page.submissions] = replies;
    const signature = listSignature(...replies);
    if (signature === page.signature) return;
    page.signature = signature;
    paintBodies(main, page);
  });
  listRefresh = run;
  listTimer = setInterval(run, REFRESH_MS);
}

// ---- the model list ----

function submittedAt(value) {
  return value ? String(value).replace('T', ' ').slice(0, 16) : '';
}

function statusPill(status) {
  const known = own(RECORD_STATUS, status);
  return `<span class="pill ${known ? known.tone : 'dim'}">${esc(known ? known.label : status)}</span>`;
}

function submissionRow(request) {
  const rejected = request.status === 'rejected';
  const payload = payloadOf(request);
  const content = rejected && !Object.keys(payload).length ? '（已归档）' : pendingContent(request.kind, payload);
  const note = rejected ? `<span class="warn-text">${esc(request.review_note || '（未填写原因）')}</span>` : '';
  const action = restorable(request) ? `<button class="btn" data-restore="${esc(request.id)}">加载并编辑</button>` : '';
  return '<tr>'
    + `<td>${esc(own(SUBMISSION_LABELS, request.kind) ?? request.kind)}</td>`
    + `<td class="mono">${esc(request.model_id)}</td>`
    + `<td>${esc(content)}</td>`
    + `<td>${esc(submittedAt(request.submitted_at))}</td>`
    + `<td>${statusPill(request.status)}</td>`
    + `<td>${note}</td>`
    + `<td>${action}</td>`
    + '</tr>';
}

const SCREEN_BUTTONS = [['title', '标题', 'tone-blue'], ['detail', '详情', 'tone-green'], ['recipes', '配方', 'tone-amber']];

function modelRow(model) {
  const buttons = SCREEN_BUTTONS.map(([screen, label, tone]) => (
    `<button class="btn lg ${tone}" data-model="${esc(model.id)}" data-screen="${screen}">${label}</button>`
  )).join('');
  return '<tr>'
    + `<td class="mono">${esc(model.id)}</td>`
    + `<td>${esc(model.name)}</td>`
    + `<td>${esc(model.templateId || '—')}</td>`
    + `<td><div class="row-actions">${buttons}</div></td>`
    + '</tr>';
}

function paintBodies(main, page) {
  const submissionBody = main.querySelector('#vm-sub-body');
  const modelBody = main.querySelector('#vm-model-body');
  if (!submissionBody || !modelBody) return;
  const listed = listedOf(page.submissions);
  const models = modelsOf(page.models);
  submissionBody.innerHTML = listed.length
    ? listed.map(submissionRow).join('')
    : '<tr><td colspan="7" class="empty">还没有提交记录</td></tr>';
  modelBody.innerHTML = models.length
    ? models.map(modelRow).join('')
    : '<tr><td colspan="4" class="empty">这个厂商还没有机型</td></tr>';
  main.querySelector('#vm-sub-count').textContent = `（${listed.length}）`;
}

function newModelCard(models) {
  const sources = models.filter((m) => Array.isArray(m.templateIds) && m.templateIds.length)
    .map((m) => `<option value="${esc(m.id)}">${esc(m.name || m.id)}</option>`).join('');
  return '<div class="card section hidden" id="vm-new">'
    + '<div class="section-title">新增机型（提交审批）</div>'
    + '<div class="form-grid">'
    + '<label class="fld">机型 id（型号，创建后不改）<input id="vm-new-id" placeholder="例如 QX-02" autocomplete="off"></label>'
    + '<label class="fld">名称<input id="vm-new-name" placeholder="例如 QX-02 冷冻干燥机" autocomplete="off"></label>'
    + '<label class="fld">简称<input id="vm-new-short" autocomplete="off"></label>'
    + `<label class="fld">参考模板<select id="vm-new-template" autocomplete="off"><option value="">不复制模板（等开发者建）</option>${sources}</select></label>`
    + '<label class="fld wide">简介<input id="vm-new-summary" autocomplete="off"></label>'
    + '</div>'
    + '<div class="row-actions actions-end card-actions">'
    + `<button class="btn" id="vm-new-cancel">取消</button><button class="btn primary" id="vm-new-submit"${changeMark(NEW_MODEL_KEY)}>提交审批</button>`
    + '</div></div>';
}

function pageHtml(page) {
  return '<h2>我的机型</h2>'
    + '<div class="toolbar"><button class="btn primary" id="vm-new-open">＋ 新增机型</button>'
    + '<span class="muted">新增机型需开发者审批后才会进入产品库</span></div>'
    + newModelCard(modelsOf(page.models))
    + '<div class="card section">'
    + '<div class="section-title"><span>最新提交<span id="vm-sub-count"></span></span>'
    + '<span class="muted">只保留最新一版，历史自动清理</span></div>'
    + '<table><thead><tr><th>类型</th><th>机型 id</th><th>内容</th><th>提交时间</th><th>状态</th><th>未通过原因</th><th><span class="sr-only">操作</span></th></tr></thead>'
    + '<tbody id="vm-sub-body"></tbody></table></div>'
    + '<div class="card section">'
    + '<div class="section-title">当前使用<span class="muted">（标题 / 详情 / 配方）</span></div>'
    + '<table class="center-table"><thead><tr><th>机型 id</th><th>名称</th><th>默认模板</th><th><span class="sr-only">操作</span></th></tr></thead>'
    + '<tbody id="vm-model-body"></tbody></table></div>';
}

// Page state per main element: the latest replies and the tables' signature.
const pages = new WeakMap();

function restore(page, id) {
  const request = (Array.isArray(page.submissions?.requests) ? page.submissions.requests : [])
    .find((r) => isObject(r) && r.id === id);
  if (!request || !restorable(request)) return;
  sessionStorage.setItem(RESTORE_KEY, JSON.stringify(restoreEntry(request)));
  location.hash = modelHash(request.model_id, 'detail');
}

function bindList(main, page) {
  main.addEventListener('click', (event) => {
    const target = event.target.closest('button');
    if (!target) return;
    if (target.dataset.screen && MODEL_SCREENS.includes(target.dataset.screen)) {
      location.hash = modelHash(target.dataset.model, target.dataset.screen);
    } else if (target.dataset.restore !== undefined) {
      restore(page, target.dataset.restore);
    } else if (target.id === 'vm-new-open') {
      main.querySelector('#vm-new').classList.remove('hidden');
    } else if (target.id === 'vm-new-cancel') {
      main.querySelector('#vm-new').classList.add('hidden');
    } else if (target.id === 'vm-new-submit') {
      submitNewModel(main);
    }
  });
}

export async function renderModels(main) {
  const models = await api.get('/api/vendor/models');
  const submissions = await api.get('/api/vendor/submissions');
  let page = pages.get(main);
  if (!page) {
    page = { turn: 0 };
    pages.set(main, page);
    bindList(main, page);
  }
  page.turn += 1;
  Object.assign(page, { models, submissions, signature: listSignature(models, submissions) });
  main.innerHTML = pageHtml(page);
  paintBodies(main, page);
  // A page overtaken while it loaded must not take the timer from the page shown.
  if (main.isConnected) startListRefresh(main, page);
}

export async function submitNewModel(main) {
  const value = (selector) => main.querySelector(selector).value;
  const id = value('#vm-new-id').trim();
  const name = value('#vm-new-name').trim();
  if (!id || !name) {
    toast('机型 id 和名称必填', 'err');
    return;
  }
  const body = {
    id, name, shortName: value('#vm-new-short').trim(), summary: value('#vm-new-summary').trim(), templateSourceId: value('#vm-new-template'),
  };
  const result = await runChange({
    key: NEW_MODEL_KEY,
    button: main.querySelector('#vm-new-submit'),
    input: body,
    name: `新增机型 ${id}`,
    send: () => api.post('/api/vendor/model-submissions', body),
    ...submissionChange(id, 'model_new', (payload) => payload.id === id && payload.name === name),
    alreadyHeld: ['model_pending', 'model_exists'],
  });
  const made = toastEnd(result, { done: '已提交，等开发者审批' });
  // The list shows what the server already holds of that id, or an earlier
  // request found made; the form stays.
  if (viewMoved(result) && !made) listRefresh?.();
  if (!made) return;
  try {
    await renderModels(main);
  } catch (err) {
    toast(err?.message ?? String(err), 'err');
  }
}

// ---- the dispatcher ----

function modelRoute(main, rest) {
  const [idPart, screen] = rest.split('?')[0].split(/\/(.*)/s);
  const known = MODEL_SCREENS.includes(screen) ? screen : 'title';
  return renderModelScreen(main, decodeURIComponent(idPart), known);
}

export async function renderVendor(main, view) {
  stopModelsAutoRefresh();
  main.innerHTML = LOADING;
  const route = String(view ?? '');
  try {
    if (route === 'devices') await renderVendorDevices(main);
    else if (route.startsWith('model:')) await modelRoute(main, route.slice('model:'.length));
    else await renderModels(main);
  } catch (err) {
    main.innerHTML = `<div class="empty">${esc(err?.message || String(err))}</div>`;
  }
}
