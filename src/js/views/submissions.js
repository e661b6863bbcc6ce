// "待审批": the vendors' pending submissions, newest first, each with a
// readable preview, approved or rejected with an optional note. The list
// re-reads itself every 5 s and redraws its rows only when it changed.
import { api } from '../api.js';
import { holdFocus } from '../dialog-focus.js';
import { serverAddress } from '../server-address.js';
import { bindMaskDismiss, esc, externalLinkHtml, fmtTime, promptDialog } from '../ui.js';
import { armAutoRefresh } from './auto-refresh.js';
import { changeMark, HeldOtherwise } from './change-run.js';
import { bindActions, runAction } from './page-events.js';

const REFRESH_MS = 5000;
const PENDING = '/api/dev/submissions?status=pending';

const submittedAt = (r) => r.submittedAt ?? r.submitted_at;
const requestsOf = (reply) => (Array.isArray(reply?.requests) ? reply.requests.filter((r) => r && typeof r === 'object') : []);
const signatureOf = (list) => JSON.stringify(list.map((r) => [r.id, r.status, submittedAt(r)]));
const json = (value) => `<pre class="payload">${esc(JSON.stringify(value, null, 2))}</pre>`;
// A field value as text: texts as they are, anything else as JSON.
const textOf = (value) => (typeof value === 'string' ? value : JSON.stringify(value));

// Approving and rejecting one submission: one change, either way.
const reviewKey = (id) => `review:${id}`;

function rowHtml(r) {
  const id = esc(r.id);
  const mark = changeMark(reviewKey(r.id));
  return '<tr>'
    + `<td>${esc(fmtTime(submittedAt(r)))}</td>`
    + `<td class="mono">${id}</td>`
    + `<td>${esc(r.group || r.manufacturerId || '—')}<div class="muted">${esc(r.submittedBy ?? r.submitted_by ?? '')}</div></td>`
    + `<td>${esc(r.kindLabel || r.kind)}</td>`
    + `<td>${esc(r.summary)}<div class="muted">${esc(r.modelLabel || r.modelId || r.model_id || '')}</div></td>`
    + '<td><div class="row-actions">'
    + `<button class="btn" data-act="preview" data-id="${id}">预览</button>`
    + `<button class="btn primary" data-act="approve" data-id="${id}"${mark}>通过</button>`
    + `<button class="btn danger" data-act="reject" data-id="${id}"${mark}>拒绝</button>`
    + '</div></td></tr>';
}

const rowsHtml = (list) => (list.length ? list.map(rowHtml).join('') : '<tr><td colspan="6" class="empty">没有待审批的提交</td></tr>');

function pageHtml(list) {
  return '<h2>待审批</h2>'
    + '<div class="muted section">按提交时间倒序；审批号与审计里的「单号」对应。</div>'
    + '<div class="card"><table><thead><tr>'
    + '<th>提交时间</th><th>审批号</th><th>厂商</th><th>类型</th><th>内容</th><th>操作</th>'
    + `</tr></thead><tbody id="sub-body">${rowsHtml(list)}</tbody></table></div>`;
}

function remember(state, list) {
  state.list = list;
  state.signature = signatureOf(list);
}

// Reads overlap on a slow server: a tick may still be on its way when a
// review draws the page anew. An answer older than one already taken in is
// dropped (null), so a list read before an approval never brings its row back.
async function readList(state) {
  const read = ++state.reads;
  const list = requestsOf(await api.get(PENDING));
  if (read < state.newest) return null;
  state.newest = read;
  return list;
}

// A tick: only a changed list touches the page, and then only its rows, so
// an open dialog or a half-read row stays as it is.
async function refresh(main, state) {
  const list = await readList(state);
  if (!list || signatureOf(list) === state.signature) return;
  remember(state, list);
  const body = main.querySelector('#sub-body');
  if (body) body.innerHTML = rowsHtml(list);
}

async function drawPage(main, state) {
  const list = await readList(state);
  if (list) remember(state, list);
  main.innerHTML = pageHtml(state.list);
  armAutoRefresh(() => refresh(main, state), REFRESH_MS, main);
}

const REVIEW = {
  approve: { title: '通过审批', done: '已通过并发布', status: 'approved' },
  reject: { title: '拒绝审批', done: '已拒绝', status: 'rejected' },
};
const DECISIONS = { approved: '通过', rejected: '拒绝' };

// Reviewed by this change, the submission has the status the action gives;
// reviewed another way, the server holds another developer's decision.
async function reviewHeld(id, action) {
  const status = requestsOf(await api.get('/api/dev/submissions')).find((r) => String(r.id) === id)?.status;
  if (!status || status === 'pending') return false;
  if (status === REVIEW[action].status) return true;
  return new HeldOtherwise(`这个提交已经被另一位开发者${Object.hasOwn(DECISIONS, status) ? DECISIONS[status] : `处理（${status}）`}了`);
}

async function review(main, state, button, action) {
  const { id } = button.dataset;
  await runAction(main, {
    key: reviewKey(id),
    button,
    // Approving and rejecting are two changes under one key.
    input: action,
    name: `${DECISIONS[REVIEW[action].status]} ${id}`,
    ask: (typed) => promptDialog({ title: REVIEW[action].title, message: '审批备注（可留空）：', value: typed ?? '' }),
    send: (note) => api.post(`/api/dev/submissions/${encodeURIComponent(id)}/${action}`, { note }),
    readBack: () => reviewHeld(id, action),
    alreadyHeld: ['already_reviewed', 'submission_not_found'],
    done: REVIEW[action].done,
    draw: () => drawPage(main, state),
  });
}

export async function renderSubmissions(main) {
  const state = { list: [], signature: '', reads: 0, newest: 0 };
  await drawPage(main, state);
  const find = (id) => state.list.find((r) => String(r.id) === id);
  bindActions(main, {
    preview: (el) => {
      const req = find(el.dataset.id);
      if (req) openSubmissionPreview(req);
    },
    approve: (el) => review(main, state, el, 'approve'),
    reject: (el) => review(main, state, el, 'reject'),
  });
}

// An address the server did not give on its own origin is not loaded.
const offServer = (url) => `<div class="warn-text">地址不在平台服务器上，未加载：<span class="mono">${esc(url)}</span></div>`;

function assetHtml(p) {
  const url = serverAddress(p.url);
  if (p.kind === 'file') {
    const open = url ? externalLinkHtml(url, '下载 / 打开') : offServer(p.url);
    return `<div class="preview-block"><span class="muted">文件</span><span>${esc(p.filename || '未命名')}</span>${open}</div>`;
  }
  if (!url) return offServer(p.url);
  if (p.kind === 'video') return `<video class="preview-media" src="${esc(url)}" data-filename="${esc(p.filename)}" controls preload="metadata"></video>`;
  return `<img class="preview-media" src="${esc(url)}" alt="${esc(p.filename)}">`;
}

function fieldsTable(heads, rows, emptyText) {
  const body = rows.length ? rows.map((cells) => `<tr>${cells.join('')}</tr>`).join('')
    : `<tr><td colspan="${heads.length}" class="muted">${esc(emptyText)}</td></tr>`;
  return `<div class="preview-fields"><table><thead><tr>${heads.map((h) => `<th>${esc(h)}</th>`).join('')}</tr></thead>`
    + `<tbody>${body}</tbody></table></div>`;
}

const fieldsOf = (p) => (Array.isArray(p.fields) ? p.fields.filter((f) => f && typeof f === 'object') : []);
const titled = (title, value) => `<div class="section-title">${esc(title)}</div>${json(value)}`;

function modelInfoHtml(p) {
  const shown = (v) => (v === undefined || v === null || v === '' ? '—' : textOf(v));
  const rows = fieldsOf(p).map((f) => [`<td>${esc(f.label)}</td>`, `<td class="muted">${esc(shown(f.before))}</td>`, `<td>${esc(shown(f.after))}</td>`]);
  let html = fieldsTable(['字段', '原来', '提交后'], rows, '没有字段变更');
  if (Array.isArray(p.specsAfter) && p.specsAfter.length) html += titled('规格参数（提交后）', p.specsAfter);
  if (Array.isArray(p.layoutAfter)) html += titled('产品页排版（提交后）', p.layoutAfter);
  return html;
}

function modelNewHtml(p) {
  const shown = (v) => (v === undefined || v === null ? '—' : textOf(v));
  const rows = fieldsOf(p).map((f) => [`<td>${esc(f.label)}</td>`, `<td>${esc(shown(f.after))}</td>`]);
  return fieldsTable(['字段', '值'], rows, '没有内容');
}

function recipeHtml(p) {
  const variants = Array.isArray(p.variants) && p.variants.length ? p.variants.map(textOf).join(' / ') : '—';
  return `<div class="preview-block"><span class="muted">档位</span><span>${esc(variants)}</span></div>`
    + titled('工艺参数', p.params ?? {});
}

// The body of the preview dialog, by the type of the server's preview; a
// request without one shows its payload.
export function submissionPreviewHtml(req) {
  const p = req.preview && typeof req.preview === 'object' ? req.preview : { type: 'json', payload: req.payload };
  if (p.type === 'asset') return assetHtml(p);
  if (p.type === 'model_info') return modelInfoHtml(p);
  if (p.type === 'model_new') return modelNewHtml(p);
  if (p.type === 'recipe') return recipeHtml(p);
  return json(p.payload ?? req.payload ?? {});
}

export function openSubmissionPreview(req) {
  const mask = document.createElement('div');
  mask.className = 'modal-mask';
  const line = `审批号 ${req.id || '—'} · ${req.modelLabel || req.modelId || '—'} · 提交人 ${req.submittedBy || '—'} · ${fmtTime(req.submittedAt)}`;
  mask.innerHTML = '<div class="modal-card preview-card">'
    + `<div class="modal-title">${esc(req.group || '—')} · ${esc(req.kindLabel || req.kind)}</div>`
    + `<div class="muted">${esc(line)}</div>`
    + `<div class="preview-summary">${esc(req.summary)}</div>`
    + submissionPreviewHtml(req)
    + '<div class="row-actions actions-end"><button class="btn" data-close>关闭</button></div>'
    + '</div>';
  const close = () => {
    mask.remove();
    release();
  };
  bindMaskDismiss(mask, close);
  mask.querySelector('[data-close]').addEventListener('click', close);
  document.body.appendChild(mask);
  // Nothing to fill in: the focus starts on 关闭.
  const release = holdFocus(mask, { focusIn: () => mask.querySelector('[data-close]').focus() });
}
