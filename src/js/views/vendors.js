// "厂商授权": the manufacturers and the app account each one logs in to the
// vendor console with. Administrators create manufacturers here; every
// developer can bind another login e-mail. The server checks every right.
import { api, getSession } from '../api.js';
import { esc, promptDialog, toast } from '../ui.js';
import { changeMark, comparedReads } from './change-run.js';
import { bindActions, runAction } from './page-events.js';

const FIELDS = [
  ['vd-id', 'id', '厂商 id（英文/数字，创建后不改）', 'text', '例如 tolvane'],
  ['vd-name', 'name', '厂商名称', 'text', '例如 Tolvane'],
  ['vd-email', 'loginEmail', '登录账户邮箱（必须是已注册的 App 账户）', 'email', ''],
  ['vd-website', 'website', '网站（可选）', 'text', ''],
  ['vd-intro', 'intro', '简介（可选）', 'text', '', 'wide'],
];

const isAdmin = () => getSession()?.toolRole === 'admin';

const CREATE_KEY = 'manufacturer-create';
const emailKey = (id) => `vendor-email:${id}`;

function formHtml() {
  const fields = FIELDS.map(([id, , label, type, placeholder, wide]) => `<label class="fld${wide ? ' wide' : ''}">${esc(label)}`
    + `<input id="${id}" type="${type}" placeholder="${esc(placeholder)}" autocomplete="off"></label>`).join('');
  return '<div class="card section hidden" id="vd-form" data-form>'
    + '<div class="section-title">新增厂商（厂商用 App 账户登录）</div>'
    + `<div class="form-grid">${fields}`
    + '<div class="muted wide">厂商工具用这个邮箱 + 该 App 账户的密码登录，不再单独发密钥。</div>'
    + '<div class="row-actions actions-end wide"><button class="btn" data-act="vendor-cancel">取消</button>'
    + `<button class="btn primary" data-act="vendor-create"${changeMark(CREATE_KEY)}>创建厂商</button></div></div>`
    + '</div>';
}

function rowHtml(m) {
  const email = m.loginEmail ? esc(m.loginEmail) : '<span class="muted">未设置</span>';
  return `<tr><td class="mono">${esc(m.id)}</td><td>${esc(m.name)}</td><td>${email}</td>`
    + `<td>${esc(m.modelCount ?? '—')}</td>`
    + `<td><div class="row-actions"><button class="btn" data-act="vendor-email" data-id="${esc(m.id)}"${changeMark(emailKey(m.id))}>改绑定邮箱</button></div></td></tr>`;
}

function pageHtml(list, admin) {
  const rows = list.length ? list.map(rowHtml).join('') : '<tr><td colspan="5" class="empty">暂无厂商</td></tr>';
  return '<div class="toolbar"><h2>厂商授权</h2><span class="grow"></span>'
    + (admin ? '<button class="btn primary" data-act="vendor-new">＋ 新增厂商</button>' : '')
    + '</div>'
    + (admin ? formHtml() : '')
    + '<div class="card"><table class="center-table"><thead><tr>'
    + '<th>厂商 id</th><th>名称</th><th>关联登录邮箱</th><th>机型数</th><th>操作</th>'
    + `</tr></thead><tbody>${rows}</tbody></table></div>`;
}

async function readMakers() {
  const reply = await api.get('/api/dev/manufacturers');
  return Array.isArray(reply?.manufacturers) ? reply.manufacturers.filter((m) => m && typeof m === 'object') : [];
}

async function drawPage(main, state) {
  state.list = await readMakers();
  main.innerHTML = pageHtml(state.list, isAdmin());
}

// The login e-mail the server holds for the manufacturer `id`, lower case.
const loginEmailOnServer = async (id) => String((await readMakers()).find((m) => String(m.id) === id)?.loginEmail ?? '').toLowerCase();
// Manufacturer ids are unique whatever their case.
const sameId = (a, b) => String(a).toLowerCase() === String(b).toLowerCase();

async function create(main, state, button) {
  const body = Object.fromEntries(FIELDS.map(([id, key]) => [key, (main.querySelector(`#${id}`)?.value ?? '').trim()]));
  if (!body.id || !body.name) {
    toast('厂商 id 和名称必填', 'err');
    return;
  }
  await runAction(main, {
    key: CREATE_KEY,
    button,
    input: body,
    name: `新建厂商 ${body.id}`,
    send: () => api.post('/api/dev/manufacturers', body),
    // Created by this change: listed now as sent, and no manufacturer of that
    // id just before it was sent.
    ...comparedReads(readMakers, (before, after) => !before.some((m) => sameId(m.id, body.id))
      && after.some((m) => String(m.id) === body.id && m.name === body.name)),
    // The id taken meanwhile: the list shows who holds it, and the form
    // stays as typed for another id.
    alreadyHeld: ['manufacturer_exists'],
    done: '厂商已创建；用该邮箱的 App 密码登录厂商工具',
    draw: () => drawPage(main, state),
  });
}

async function changeEmail(main, state, button) {
  const { id } = button.dataset;
  const maker = state.list.find((m) => String(m.id) === id);
  await runAction(main, {
    key: emailKey(id),
    button,
    ask: (typed) => promptDialog({
      title: '改绑定邮箱',
      message: '必须是已注册的 App 账户；留空 = 清除。',
      value: typed ?? maker?.loginEmail ?? '',
      placeholder: 'vendor@example.com',
    }),
    send: (typed) => api.post(`/api/dev/vendors/${encodeURIComponent(id)}/email`, { email: typed.trim() }),
    ...comparedReads(() => loginEmailOnServer(id), (before, after, typed) => {
      const wanted = typed.trim().toLowerCase();
      return after === wanted && before !== wanted;
    }),
    repeatable: true,
    done: '已更新厂商邮箱',
    draw: () => drawPage(main, state),
  });
}

export async function renderVendors(main) {
  const state = { list: [] };
  await drawPage(main, state);
  const form = () => main.querySelector('#vd-form');
  bindActions(main, {
    'vendor-new': () => form()?.classList.remove('hidden'),
    'vendor-cancel': () => form()?.classList.add('hidden'),
    'vendor-create': (button) => create(main, state, button),
    'vendor-email': (button) => changeEmail(main, state, button),
  });
}
