// The shell: restores the stored session or shows the login page, draws the
// role's sidebar and routes the location hash to the consoles' pages.
import { api, FIXED_SERVER, setSession } from './api.js';
import { startBadges, stopBadges } from './badges.js';
import { keepDragsInside } from './drag-out.js';
import { leaveReloadNotice, showReloadNotice, takeReloadMark } from './reload-notice.js';
import { clearSession, loadSession } from './storage.js';
import { initTheme } from './theme.js';
import { initTitlebar, setTitlebarTitle } from './titlebar.js';
import { esc, hideToast, showFailedOpens, toast } from './ui.js';
import { watchVideos } from './video-fallback.js';
import { loginWindow, mainWindow } from './window-size.js';
import { renderAppRelease } from './views/app-release.js';
import { showRefusedDrops } from './views/file-drop.js';
import { renderDeveloper } from './views/developer.js';
import { renderFlash } from './views/flash.js';
import { renderLogin } from './views/login.js';
import { renderVendor } from './views/vendor.js';

const ROLES = {
  developer: { defaultHash: '#dev/vendors', prefix: '#dev/', heading: '开发者工具', title: 'Halvesta 开发者工具' },
  vendor: { defaultHash: '#vendor/models', prefix: '#vendor/', heading: '厂商工具', title: 'Halvesta 厂商工具' },
};

const NAV = [
  { hash: '#dev/grants', text: '开发授权', role: 'developer', adminOnly: true },
  { hash: '#dev/vendors', text: '厂商授权', role: 'developer' },
  { hash: '#dev/models', text: '机型', role: 'developer' },
  { hash: '#dev/devices', text: '设备', role: 'developer' },
  { hash: '#dev/accounts', text: '账户', role: 'developer' },
  { hash: '#dev/app-release', text: 'APP', role: 'developer' },
  { hash: '#dev/submissions', text: '待审批', role: 'developer' },
  { hash: '#dev/audit', text: '审计', role: 'developer' },
  { hash: '#vendor/models', text: '我的机型', role: 'vendor' },
  { hash: '#vendor/devices', text: '设备台账', role: 'vendor' },
];

const root = document.getElementById('app');
let session = null;

// Every role but "developer" is the vendor role.
const roleKind = (s) => (s.role === 'developer' ? 'developer' : 'vendor');
const accountNameOf = (s) => s.email || s.label || '';
const permissionOf = (toolRole) => (toolRole === 'admin' ? '管理' : '开发');

function boot() {
  if (!session || !session.server) {
    session = null;
    setSession(null);
    loginWindow();
    renderLogin(root, (fresh) => {
      session = fresh;
      setSession(session);
      mainWindow();
      location.hash = ROLES[roleKind(session)].defaultHash;
      renderShell();
    }).then(() => showReloadNotice(root.querySelector('.login-card')));
    return;
  }
  setSession(session);
  mainWindow();
  const { prefix, defaultHash } = ROLES[roleKind(session)];
  if (!location.hash || location.hash === '#' || !location.hash.startsWith(prefix)) location.hash = defaultHash;
  renderShell();
}

function bottomHtml(s) {
  if (roleKind(s) === 'developer') {
    return `<div class="bottom-account">${esc(accountNameOf(s))}</div>`
      + '<div class="bottom-actions">'
      + `<span class="role-pill role-${esc(s.toolRole)}">${esc(permissionOf(s.toolRole))}</span>`
      + '<span class="grow"></span><button class="btn" id="logout">退出登录</button></div>';
  }
  return `<div class="bottom-account">${esc(s.label || '厂商')}</div>`
    + `<div class="bottom-id mono">${esc(s.manufacturerId || '—')}</div>`
    + '<button class="btn bottom-logout" id="logout">退出登录</button>';
}

function renderShell() {
  const kind = roleKind(session);
  const entries = NAV.filter((e) => e.role === kind && (!e.adminOnly || session.toolRole === 'admin'));
  root.innerHTML = '<div class="shell"><aside>'
    + `<div class="brand"><img class="brand-logo" src="./img/brand-mark.svg" alt=""><strong>${esc(ROLES[kind].heading)}</strong></div>`
    + `<nav>${entries.map((e) => `<button data-nav="${esc(e.hash)}">${esc(e.text)}<span class="nav-badge hidden"></span></button>`).join('')}</nav>`
    + `<div class="bottom">${bottomHtml(session)}</div>`
    + '</aside><div class="main-wrap"><main id="main"></main></div></div>';
  showReloadNotice(root.querySelector('.main-wrap'));
  setTitlebarTitle(ROLES[kind].title);
  for (const button of root.querySelectorAll('nav [data-nav]')) {
    button.addEventListener('click', () => { location.hash = button.dataset.nav; });
  }
  startBadges(session.role);
  root.querySelector('#logout').addEventListener('click', logout);
  window.onhashchange = route;
  route();
}

// A store that cannot delete must not keep the user in the shell.
async function dropStoredSession() {
  try {
    await clearSession();
  } catch (err) {
    console.warn('[session] 清除登录状态失败', err);
  }
}

// Leaves at once, whatever the server does: the server's logout goes on in
// the background with the session it ends, taken before that session is
// dropped here, so a new login made meanwhile keeps its own token.
async function logout() {
  stopBadges();
  hideToast();
  api.logout();
  session = null;
  setSession(null);
  await dropStoredSession();
  // The login page routes nothing: the emptied address must not draw it twice.
  window.onhashchange = null;
  location.hash = '';
  boot();
}

function isActive(navHash, entryHash) {
  if (navHash === entryHash || navHash.startsWith(`${entryHash}/`)) return true;
  return entryHash === '#dev/models' && (navHash === '#dev/config' || navHash.startsWith('#dev/config/'));
}

// Every page gets a fresh main element: the handlers a page bound on its
// element leave with it, and a page still loading when the user moved on
// writes only into an element that is no longer shown.
function freshMain() {
  const old = document.getElementById('main');
  if (!old) return null;
  const main = old.cloneNode(false);
  old.replaceWith(main);
  return main;
}

function route() {
  if (!session) {
    boot();
    return;
  }
  leaveReloadNotice();
  const main = freshMain();
  if (!main) return;
  const kind = roleKind(session);
  const hash = location.hash || ROLES[kind].defaultHash;
  const navHash = hash.split('?')[0];
  for (const button of root.querySelectorAll('nav [data-nav]')) {
    button.classList.toggle('active', isActive(navHash, button.dataset.nav));
  }
  if (kind === 'vendor') {
    renderVendor(main, (hash.startsWith('#vendor/') ? hash.slice('#vendor/'.length) : 'models') || 'models');
    return;
  }
  const view = hash.startsWith('#dev/') ? hash.slice('#dev/'.length) : 'vendors';
  if (view.startsWith('grants') && session.toolRole !== 'admin') {
    location.hash = '#dev/vendors';
    return;
  }
  if (view.startsWith('app-release')) renderAppRelease(main);
  else if (view.startsWith('flash')) renderFlash(main);
  else renderDeveloper(main, view || 'vendors');
}

// Start-up: the theme's pre-paint rule and the edition flag have run already.
takeReloadMark();
session = await loadSession();
if (session) session.server = FIXED_SERVER;
initTheme();
initTitlebar();
watchVideos(document);
keepDragsInside(document);
const showHostError = (message) => toast(message, 'err');
showRefusedDrops(showHostError);
showFailedOpens(showHostError);
if (session && session.role === 'developer' && (!session.token || !session.toolRole)) {
  // Earlier versions kept a developer key here instead of an account token.
  await dropStoredSession();
  session = null;
}
boot();
