// "开发授权": the administrator gives registered app accounts the developer
// role of this tool and takes it back. The page only asks; the server checks
// on every request that the caller is the administrator account.
import { api } from '../api.js';
import { confirmDialog, esc, fmtTime, toast } from '../ui.js';
import { changeMark, comparedReads } from './change-run.js';
import { bindActions, isSubmitEnter, runAction } from './page-events.js';

const ROLE_PILLS = { admin: ['warn', '管理'], developer: ['ok', '开发'] };

function rolePill(role) {
  const [tone, text] = Object.hasOwn(ROLE_PILLS, String(role)) ? ROLE_PILLS[role] : ['dim', role || '—'];
  return `<span class="pill ${tone}">${esc(text)}</span>`;
}

const GRANT_KEY = 'grant-developer';
const revokeKey = (accountId) => `revoke-developer:${accountId}`;

function rowHtml(u) {
  const grantedBy = u.grantedBy && u.grantedBy !== 'seed' ? esc(u.grantedBy) : '<span class="muted">服务器播种</span>';
  const action = u.role === 'developer'
    ? `<button class="btn danger" data-act="revoke" data-account="${esc(u.accountId)}"${changeMark(revokeKey(u.accountId))}>撤销</button>`
    : '<span class="muted">—</span>';
  return `<tr><td>${esc(u.email || u.accountId)}</td><td>${rolePill(u.role)}</td><td>${grantedBy}</td>`
    + `<td>${esc(fmtTime(u.grantedAt))}</td><td>${action}</td></tr>`;
}

function pageHtml(users, adminEmail) {
  const rows = users.length ? users.map(rowHtml).join('') : '<tr><td colspan="5" class="empty">还没有授权记录</td></tr>';
  return '<h2>开发授权</h2>'
    + `<div class="muted section">只有管理账户（${esc(adminEmail)}）能签发；服务器每次请求都会核验，客户端改不了。</div>`
    + '<div class="toolbar" id="grant-form" data-form><input id="grant-email" type="email" placeholder="要授权的账户邮箱" autocomplete="off">'
    + `<button class="btn primary" id="grant-btn" data-act="grant"${changeMark(GRANT_KEY)}>授予开发权限</button></div>`
    + '<div class="card"><table><thead><tr><th>账户</th><th>权限</th><th>授予人</th><th>授予时间</th><th>操作</th></tr></thead>'
    + `<tbody>${rows}</tbody></table></div>`;
}

async function readUsers() {
  const reply = await api.get('/api/dev/tool-users');
  return { users: Array.isArray(reply?.users) ? reply.users.filter((u) => u && typeof u === 'object') : [], adminEmail: reply?.adminEmail };
}

async function drawPage(main, state) {
  const { users, adminEmail } = await readUsers();
  state.users = users;
  main.innerHTML = pageHtml(users, adminEmail);
}

// Whether a read of the users lists a developer grant that `matches`.
const developerIn = ({ users }, matches) => users.some((u) => u.role === 'developer' && matches(u));
const sameEmail = (a, b) => String(a ?? '').toLowerCase() === String(b ?? '').toLowerCase();

async function grant(main, state, button) {
  const field = main.querySelector('#grant-email');
  const email = (field?.value ?? '').trim();
  if (!email) {
    toast('请填写账户邮箱', 'err');
    field?.focus();
    return;
  }
  await runAction(main, {
    key: GRANT_KEY,
    button,
    input: email,
    name: `授予 ${email}`,
    send: () => api.post('/api/dev/tool-users', { email, role: 'developer' }),
    // Granted by this change: listed now, and not just before it was sent.
    ...comparedReads(readUsers, (before, after) => {
      const granted = (u) => sameEmail(u.email, email);
      return developerIn(after, granted) && !developerIn(before, granted);
    }),
    alreadyHeld: ['already_tool_user'],
    done: '已授予开发权限',
    draw: () => drawPage(main, state),
  });
}

async function revoke(main, state, button) {
  const accountId = button.dataset.account;
  const user = state.users.find((u) => String(u.accountId) === accountId);
  await runAction(main, {
    key: revokeKey(accountId),
    button,
    ask: () => confirmDialog({
      title: '撤销开发权限',
      message: `撤销「${user?.email || '这个账户'}」的开发权限？`,
      okText: '撤销',
      danger: true,
    }),
    send: () => api.post('/api/dev/tool-users/revoke', { accountId }),
    ...comparedReads(readUsers, (before, after) => {
      const revoked = (u) => String(u.accountId) === accountId;
      return developerIn(before, revoked) && !developerIn(after, revoked);
    }),
    alreadyHeld: ['not_tool_user'],
    done: '已撤销开发权限',
    draw: () => drawPage(main, state),
  });
}

export async function renderGrants(main) {
  const state = { users: [] };
  await drawPage(main, state);
  bindActions(main, {
    grant: (button) => grant(main, state, button),
    revoke: (button) => revoke(main, state, button),
  });
  main.addEventListener('keydown', (event) => {
    if (event.target.id !== 'grant-email' || !isSubmitEnter(event)) return;
    event.preventDefault();
    main.querySelector('#grant-btn')?.click();
  });
}
