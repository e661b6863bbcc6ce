// The window's own title bar (the window has no system frame): title, theme
// toggle and the caption buttons, dragged through the shell's drag marker.
import { bindThemeToggle, themeToggleHtml } from './theme.js';
import { currentWindow } from './window-size.js';

const DRAG = 'data-halvesta-drag-region=""';

export function setTitlebarTitle(title) {
  const el = document.querySelector('.titlebar-title');
  if (el) el.textContent = title || '';
}

export function initTitlebar() {
  const bar = document.createElement('div');
  bar.className = 'titlebar';
  bar.setAttribute('data-halvesta-drag-region', '');
  bar.innerHTML = `<span class="titlebar-title" ${DRAG}></span>`
    + `<span class="grow" ${DRAG}></span>`
    + themeToggleHtml()
    + '<button type="button" class="caption-btn" id="win-min" title="最小化" aria-label="最小化">─</button>'
    + '<button type="button" class="caption-btn hidden" id="win-max" title="最大化" aria-label="最大化">□</button>'
    + '<button type="button" class="caption-btn close" id="win-close" title="关闭" aria-label="关闭">✕</button>';
  document.body.insertBefore(bar, document.body.firstChild);
  bindThemeToggle(bar);

  const buttons = { 'win-min': 'minimize', 'win-max': 'toggleMaximize', 'win-close': 'close' };
  const win = currentWindow();
  for (const [id, op] of Object.entries(buttons)) {
    const button = bar.querySelector(`#${id}`);
    if (!win) button.classList.add('hidden');
    // A failed caption operation leaves the window as it was, unreported.
    else button.addEventListener('click', () => { Promise.resolve(win[op]?.()).catch(() => {}); });
  }
  window.addEventListener('halvesta:window-mode', (event) => {
    bar.querySelector('#win-max').classList.toggle('hidden', !event.detail?.resizable);
  });
  setTitlebarTitle(document.title);
}
