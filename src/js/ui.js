// Helpers every desktop page shares: escaping, text area markup, the toast,
// the service-state pill, the time format, the link out of the program, what
// the host reports on its own and the in-page dialogs.
import { holdFocus } from './dialog-focus.js';

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function esc(value) {
  if (value === undefined || value === null) return '';
  return String(value).replace(/[&<>"']/g, (ch) => ENTITIES[ch]);
}

// The parser drops one line break right after a text area's opening tag, so
// one is written there and a value's own first line break stays.
export const textAreaHtml = (attributes, value) => `<textarea ${attributes}>\n${esc(value)}</textarea>`;

const TOAST_MS = 2000;
let toastTimer = null;

// ms: how long it shows unless another toast comes first (a state that
// lasts, such as a change being watched for, says so for as long).
export function toast(message, type = '', ms = TOAST_MS) {
  let el = document.getElementById('toast');
  if (!el) {
    el = document.createElement('div');
    el.id = 'toast';
    document.body.appendChild(el);
  }
  el.textContent = message ? String(message) : '';
  el.className = type ? `show ${type}` : 'show';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { el.className = ''; }, ms);
}

// Hides the toast at once: what it says belongs to a session that ended.
export function hideToast() {
  clearTimeout(toastTimer);
  const el = document.getElementById('toast');
  if (el) el.className = '';
}

const STATES = {
  active: ['ok', '正常'],
  grace: ['warn', '宽限期'],
  expired: ['err', '已停机'],
  unbound: ['dim', '未绑定'],
};

export function statePill(state) {
  const known = typeof state === 'string' && Object.hasOwn(STATES, state) ? STATES[state] : null;
  const [tone, label] = known ?? ['dim', state === undefined || state === null || state === '' ? '—' : state];
  return `<span class="pill ${tone}">${esc(label)}</span>`;
}

export function fmtTime(value) {
  if (!value) return '—';
  return String(value).replace('T', ' ').slice(0, 16);
}

// A link that leaves the program: the host hands a new window's address to
// the system browser.
export function externalLinkHtml(url, text) {
  return `<a class="btn" href="${esc(url)}" target="_blank" rel="noopener">${esc(text)}</a>`;
}

// What the host tells the page without being asked comes as a window event
// of its own type with `detail.message`: show(message) for each.
export function onHostReport(type, show) {
  window.addEventListener(type, (event) => show(String(event.detail?.message ?? '')));
}

// An address the desktop has no program for, or whose program did not start.
export const showFailedOpens = (show) => onHostReport('halvesta:open-failed', show);

// Only a press that started on the mask itself may dismiss: a drag out of
// the card that ends over the mask leaves the dialog open.
export function bindMaskDismiss(mask, close) {
  let armed = false;
  mask.addEventListener('mousedown', (event) => { armed = event.target === mask; });
  mask.addEventListener('click', (event) => {
    const dismiss = armed && event.target === mask;
    armed = false;
    if (dismiss) close(false);
  });
}

// One dialog: the mask with its card, its keys (Escape cancels; Return or
// Space on a focused button is that button's click), the mask rule and the
// two buttons. Resolves once with the chosen result.
function openDialog({ cardClass, body, okText, cancelText, okClass, cancelResult, okResult, onKey, focus }) {
  return new Promise((resolve) => {
    const mask = document.createElement('div');
    mask.className = 'modal-mask';
    mask.innerHTML = `<div class="modal-card ${cardClass}">${body}`
      + '<div class="row-actions actions-end">'
      + `<button class="btn" data-cancel>${esc(cancelText)}</button>`
      + `<button class="btn ${okClass}" data-ok>${esc(okText)}</button>`
      + '</div></div>';
    let done = false;
    const finish = (result) => {
      if (done) return;
      done = true;
      mask.remove();
      release();
      resolve(result);
    };
    document.body.appendChild(mask);
    const release = holdFocus(mask, {
      focusIn: () => focus(mask),
      onKey(event) {
        if (event.key === 'Escape') finish(cancelResult);
        else onKey(event, mask, finish);
      },
    });
    bindMaskDismiss(mask, () => finish(cancelResult));
    mask.querySelector('[data-cancel]').addEventListener('click', () => finish(cancelResult));
    mask.querySelector('[data-ok]').addEventListener('click', () => finish(okResult(mask)));
  });
}

function dialogHead(title, message) {
  return `<div class="modal-title">${esc(title)}</div>`
    + (message ? `<div class="modal-message">${esc(message)}</div>` : '');
}

export function promptDialog({ title = '输入', message = '', value = '', placeholder = '', okText = '确定', cancelText = '取消' } = {}) {
  const input = (mask) => mask.querySelector('.modal-input');
  return openDialog({
    cardClass: 'prompt-card',
    body: dialogHead(title, message)
      + `<input class="modal-input" value="${esc(value)}" placeholder="${esc(placeholder)}" autocomplete="off">`,
    okText, cancelText, okClass: 'primary',
    cancelResult: null,
    okResult: (mask) => input(mask).value,
    onKey(event, mask, finish) {
      if (event.key === 'Enter' && event.target === input(mask)) {
        event.preventDefault();
        finish(input(mask).value);
      }
    },
    focus(mask) {
      input(mask).focus();
      input(mask).select();
    },
  });
}

export function confirmDialog({ title = '确认', message = '', okText = '确定', cancelText = '取消', danger = false } = {}) {
  return openDialog({
    cardClass: 'confirm-card',
    body: dialogHead(title, message),
    okText, cancelText, okClass: danger ? 'danger' : 'primary',
    cancelResult: false,
    okResult: () => true,
    // Only with the focus on no button: one that has it is pressed instead.
    onKey(event, _mask, finish) {
      if (event.key === 'Enter') finish(true);
    },
    focus: (mask) => mask.querySelector('[data-ok]').focus(),
  });
}
