// Login page: the edition's logins, the remembered login per role, and the
// session built from the server's reply.
import { api, FIXED_SERVER } from '../api.js';
import { credentialStore, saveSession } from '../storage.js';
import { setTitlebarTitle } from '../titlebar.js';
import { esc } from '../ui.js';

const REMEMBER_PREFIX = 'halvesta_remember_login_';

const VARIANTS = {
  developer: { tabs: false, role: 'developer', title: 'Halvesta 开发者工具', sub: '开发者控制台' },
  vendor: { tabs: false, role: 'vendor', title: 'Halvesta 厂商工具', sub: '设备厂商控制台' },
  all: { tabs: true, role: 'developer', title: 'Halvesta 工具', sub: '开发者 / 厂商桌面控制台' },
};

const FIELDS = {
  developer: [
    { id: 'dev-email', label: '账户邮箱', type: 'email', placeholder: 'App 账户邮箱', autocomplete: 'username' },
    { id: 'dev-password', label: '密码', type: 'password', placeholder: '账户密码', autocomplete: 'current-password' },
  ],
  vendor: [
    { id: 'vendor-email', label: '厂商关联邮箱', type: 'email', placeholder: '厂商账号（邮箱）', autocomplete: 'off' },
    { id: 'vendor-password', label: '密码', type: 'password', placeholder: '账户密码', autocomplete: 'current-password' },
  ],
};

const MISSING = { developer: '请填写账户邮箱和密码', vendor: '请填写厂商邮箱和密码' };

// Any flag but "developer" or "vendor", a missing one included, offers both.
function variantOf(flag) {
  return VARIANTS[flag === 'developer' || flag === 'vendor' ? flag : 'all'];
}

// The remembered e-mail from web storage; the password is in the credential store.
function rememberedEmail(role) {
  try {
    const entry = JSON.parse(localStorage.getItem(REMEMBER_PREFIX + role));
    return entry && typeof entry.email === 'string' && entry.email ? entry.email : '';
  } catch {
    return '';
  }
}

async function remembered(role) {
  const email = rememberedEmail(role);
  if (!email) return null;
  let secret = '';
  try {
    secret = (await credentialStore().get(REMEMBER_PREFIX + role)) ?? '';
  } catch {
    // an unreadable password only leaves the field empty
  }
  return { email, secret };
}

async function remember(role, email, secret) {
  localStorage.setItem(REMEMBER_PREFIX + role, JSON.stringify({ email }));
  await credentialStore().set(REMEMBER_PREFIX + role, secret);
}

async function forget(role) {
  localStorage.removeItem(REMEMBER_PREFIX + role);
  await credentialStore().delete(REMEMBER_PREFIX + role);
}

function fieldsHtml(role, hidden) {
  const fields = FIELDS[role].map((f) => `<div class="field"><label for="${esc(f.id)}">${esc(f.label)}</label>`
    + `<input id="${esc(f.id)}" type="${esc(f.type)}" placeholder="${esc(f.placeholder)}" autocomplete="${esc(f.autocomplete)}"></div>`).join('');
  return `<div id="${role === 'developer' ? 'dev-fields' : 'vendor-fields'}"${hidden ? ' class="hidden"' : ''}>${fields}</div>`;
}

function sessionFrom(role, reply, email) {
  if (role === 'developer') {
    return {
      role: 'developer', server: FIXED_SERVER, token: reply.token,
      email: reply.user.email, toolRole: reply.role, label: reply.user.email,
    };
  }
  return {
    role: 'vendor', server: FIXED_SERVER, token: reply.token, email,
    manufacturerId: reply.manufacturerId, label: reply.name || reply.manufacturerId || email,
  };
}

export async function renderLogin(root, onSuccess) {
  const variant = variantOf(window.HALVESTA_TOOLS_VARIANT);
  let role = variant.role;
  document.title = variant.title;
  setTitlebarTitle(variant.title);
  const saved = { developer: await remembered('developer'), vendor: await remembered('vendor') };

  root.innerHTML = '<div class="login-wrap"><div class="login-card">'
    + `<h1>${esc(variant.title)}</h1><div class="sub">${esc(variant.sub)}</div>`
    + (variant.tabs ? '<div class="role-tabs"><button data-role="developer" class="active">开发者</button><button data-role="vendor">厂商</button></div>' : '')
    + fieldsHtml('developer', role !== 'developer') + fieldsHtml('vendor', role !== 'vendor')
    + '<label class="remember"><input type="checkbox" id="remember-password"><span>记住密码（只保存在本机）</span></label>'
    + '<div class="error" id="login-error"></div>'
    + '<button class="btn primary" id="login-btn" style="width:100%;padding:11px">登录</button>'
    + '</div></div>';

  const $ = (id) => root.querySelector(`#${id}`);
  const emailOf = (r) => $(FIELDS[r][0].id);
  const passwordOf = (r) => $(FIELDS[r][1].id);
  const box = $('remember-password');
  const errorLine = $('login-error');
  const button = $('login-btn');
  const showError = (err) => { errorLine.textContent = err?.message || String(err); };

  for (const r of ['developer', 'vendor']) {
    emailOf(r).value = saved[r]?.email ?? '';
    passwordOf(r).value = saved[r]?.secret ?? '';
  }
  box.checked = Boolean(saved[role]);

  for (const tab of root.querySelectorAll('.role-tabs [data-role]')) {
    tab.addEventListener('click', () => {
      role = tab.dataset.role;
      for (const other of root.querySelectorAll('.role-tabs [data-role]')) other.classList.toggle('active', other === tab);
      $('dev-fields').classList.toggle('hidden', role !== 'developer');
      $('vendor-fields').classList.toggle('hidden', role !== 'vendor');
      box.checked = Boolean(rememberedEmail(role));
      errorLine.textContent = '';
    });
  }

  box.addEventListener('change', () => {
    if (!box.checked) forget(role).catch(showError);
  });

  async function login() {
    if (button.disabled) return;
    errorLine.textContent = '';
    button.disabled = true;
    // The form as sent decides, whatever tab is chosen while the server answers.
    const loginRole = role;
    const keep = box.checked;
    try {
      const email = emailOf(loginRole).value.trim();
      const password = passwordOf(loginRole).value;
      if (!email || !password) throw new Error(MISSING[loginRole]);
      const reply = loginRole === 'developer'
        ? await api.toolLogin(FIXED_SERVER, email, password)
        : await api.vendorLogin(FIXED_SERVER, email, password);
      const session = sessionFrom(loginRole, reply, email);
      if (keep) await remember(loginRole, email, password);
      else await forget(loginRole);
      await saveSession(session);
      onSuccess(session);
    } catch (err) {
      showError(err);
    } finally {
      button.disabled = false;
    }
  }

  button.addEventListener('click', login);
  for (const r of ['developer', 'vendor']) {
    for (const input of [emailOf(r), passwordOf(r)]) {
      input.addEventListener('keydown', (event) => { if (event.key === 'Enter') login(); });
    }
  }
}
