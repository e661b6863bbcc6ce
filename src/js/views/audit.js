// "审计": the server's latest 200 audit entries, newest first. The server
// makes the readable columns; entries without them fall back to the raw
// fields. The list re-reads itself every 10 s and redraws its rows only when
// it changed.
import { api } from '../api.js';
import { esc, fmtTime } from '../ui.js';
import { armAutoRefresh } from './auto-refresh.js';

const REFRESH_MS = 10000;
const LATEST = '/api/dev/audit?limit=200';

// The actor's group as a pill tone: administrators red, developers green,
// vendors blue, everyone else yellow.
export function auditTone(group) {
  const text = group === undefined || group === null ? '' : String(group);
  if (text === '管理') return 'err';
  if (text === '开发') return 'ok';
  if (text.includes('厂商')) return 'blue';
  return 'warn';
}

const entriesOf = (reply) => (Array.isArray(reply?.audit) ? reply.audit.filter((e) => e && typeof e === 'object') : []);
const signatureOf = (list) => JSON.stringify(list.map((e) => [e.id ?? e.createdAt, e.time ?? e.createdAt]));

function rowHtml(e) {
  const raw = `${e.action ?? ''} · ${e.target ?? ''} · ${e.actor ?? ''}`;
  const refs = (e.refId ? `<div class="mono">单号：${esc(e.refId)}</div>` : '')
    + (e.approvalId ? `<div class="mono">审批号：${esc(e.approvalId)}</div>` : '');
  return `<tr title="${esc(raw)}">`
    + `<td>${esc(fmtTime(e.time ?? e.createdAt))}</td>`
    + `<td><span class="pill ${auditTone(e.group)}">${esc(e.group || '—')}</span></td>`
    + `<td>${esc(e.operator || '—')}</td>`
    + `<td>${esc(e.targetLabel || e.target || '—')}</td>`
    + `<td>${esc(e.actionLabel || e.action || '—')}</td>`
    + `<td class="audit-summary muted">${esc(e.summary)}${refs}</td></tr>`;
}

const rowsHtml = (list) => (list.length ? list.map(rowHtml).join('') : '<tr><td colspan="6" class="empty">暂无记录</td></tr>');

export async function renderAudit(main) {
  let list = entriesOf(await api.get(LATEST));
  let signature = signatureOf(list);
  main.innerHTML = '<h2>审计</h2>'
    + '<div class="muted section">最近 200 条，按时间倒序；单号 / 审批号写在「说明」里，过长会自动换行。</div>'
    + '<div class="card"><table><thead><tr><th>时间</th><th>组别</th><th>操作者</th><th>目标</th><th>动作</th><th>说明</th></tr></thead>'
    + `<tbody id="audit-body">${rowsHtml(list)}</tbody></table></div>`;
  armAutoRefresh(async () => {
    list = entriesOf(await api.get(LATEST));
    const next = signatureOf(list);
    if (next === signature) return;
    signature = next;
    const body = main.querySelector('#audit-body');
    if (body) body.innerHTML = rowsHtml(list);
  }, REFRESH_MS, main);
}
