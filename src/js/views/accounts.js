// "账户": the app accounts the server knows, also those without a device,
// searched by e-mail or account id and blocked or unblocked. The search text
// lives in the address ("#dev/accounts?q=…"); the page has no auto-refresh.
import { api } from '../api.js';
import { esc, fmtTime, promptDialog } from '../ui.js';
import { changeMark, comparedReads } from './change-run.js';
import { bindActions, isSubmitEnter, messageOf, runAction } from './page-events.js';

const HOME = '#dev/accounts';

const searchOf = (query) => new URLSearchParams(query ?? '').get('q') ?? '';

// Blocking and unblocking one account: the same change on every page that
// offers it (this one and the device ledger).
export const accountKey = (accountId) => `account-block:${accountId}`;

// Whether the server holds the account blocked (undefined when it lists no
// such account).
async function isBlocked(accountId) {
  const reply = await api.get(`/api/dev/accounts?q=${encodeURIComponent(accountId)}`);
  const account = (Array.isArray(reply?.accounts) ? reply.accounts : []).find((a) => String(a?.accountId) === String(accountId));
  return account ? account.status === 'blocked' : undefined;
}

// The read-back of a block (or an unblock): the account went from the other
// state to this one.
export const blockChange = (accountId, blocked) => comparedReads(
  () => isBlocked(accountId),
  (before, after) => after === blocked && before === !blocked,
);

function actionHtml(a) {
  const id = esc(a.accountId);
  const mark = changeMark(accountKey(a.accountId));
  if (a.status === 'blocked') return `<button class="btn" data-act="unblock" data-account="${id}"${mark}>解封</button>`;
  if (a.protected === true) return '<span class="muted">白名单</span>';
  return `<button class="btn danger" data-act="block" data-account="${id}"${mark}>封号</button>`;
}

function rowHtml(a) {
  const pill = a.status === 'blocked' ? '<span class="pill err">已封号</span>' : '<span class="pill dim">正常</span>';
  return `<tr><td>${a.email ? esc(a.email) : '<span class="muted">（无邮箱）</span>'}</td>`
    + `<td class="mono muted">${esc(a.accountId)}</td><td>${pill}</td>`
    + `<td class="muted">${esc(fmtTime(a.createdAt))}</td><td class="mono">${esc(a.deviceCount ?? '—')}</td>`
    + `<td>${actionHtml(a)}</td></tr>`;
}

function pageHtml(accounts, q) {
  const rows = accounts.length ? accounts.map(rowHtml).join('') : '<tr><td colspan="6" class="empty">没有符合条件的账户</td></tr>';
  return '<h2>账户</h2>'
    + `<div class="toolbar"><input class="dev-search" id="acc-q" placeholder="邮箱 / 账户 ID" value="${esc(q)}" autocomplete="off">`
    + '<button class="btn" data-act="search">筛选</button>'
    + `<span class="muted">共 ${esc(accounts.length)} 个账户</span></div>`
    + '<div class="card"><table><thead><tr><th>邮箱</th><th>账户 ID</th><th>状态</th><th>注册时间</th><th>设备</th><th><span class="sr-only">操作</span></th></tr></thead>'
    + `<tbody>${rows}</tbody></table></div>`;
}

// Draws its own failure: the page can be left and opened again.
async function drawPage(main, state) {
  const q = searchOf(state.query);
  let reply;
  try {
    reply = await api.get(`/api/dev/accounts${q ? `?q=${encodeURIComponent(q)}` : ''}`);
  } catch (err) {
    main.innerHTML = `<div class="empty">${esc(messageOf(err, '操作失败'))}</div>`;
    return;
  }
  const accounts = Array.isArray(reply?.accounts) ? reply.accounts.filter((a) => a && typeof a === 'object') : [];
  main.innerHTML = pageHtml(accounts, q);
}

function search(main, state) {
  const text = (main.querySelector('#acc-q')?.value ?? '').trim();
  const target = text ? `${HOME}?q=${encodeURIComponent(text)}` : HOME;
  if (location.hash !== target) {
    location.hash = target; // the router draws the page for the new address
    return;
  }
  state.query = text ? `q=${encodeURIComponent(text)}` : '';
  drawPage(main, state);
}

async function act(main, state, button, block) {
  const accountId = button.dataset.account;
  await runAction(main, {
    key: accountKey(accountId),
    button,
    ask: block ? (typed) => promptDialog({ title: '封号原因', value: typed ?? '开发者工具' }) : undefined,
    send: (reason) => api.post(`/api/dev/accounts/${encodeURIComponent(accountId)}/${block ? 'block' : 'unblock'}`, block ? { reason } : {}),
    ...blockChange(accountId, block),
    repeatable: true,
    done: block ? '已封号' : '已解封',
    draw: () => drawPage(main, state),
    fallback: '操作失败',
  });
}

export async function renderAccounts(main, query) {
  const state = { query };
  await drawPage(main, state);
  bindActions(main, {
    search: () => search(main, state),
    block: (button) => act(main, state, button, true),
    unblock: (button) => act(main, state, button, false),
  });
  main.addEventListener('keydown', (event) => {
    if (!event.target.matches('.dev-search') || !isSubmitEnter(event)) return;
    event.preventDefault();
    search(main, state);
  });
}
