// When the page's web process ended, the host loads the start page again
// with a marker in its address (that reload only: not a normal start, not
// the stopped page's button). The page that comes back, console or login
// page, then says why what was being edited is gone, until the user closes
// the notice or goes to another page.
import { esc } from './ui.js';

const MARK = 'reloaded';
const RELOAD_NOTICE = '页面意外中断，已重新加载；未提交的修改没有保留。';

let pending = false;

// The page an address shows; filters after "?" keep the page.
const pageOf = (hash) => hash.split('?')[0];

// Reads the marker once and takes it out of the address, so a later reload
// of the same address does not bring the notice back.
export function takeReloadMark() {
  const params = new URLSearchParams(location.search);
  if (!params.has(MARK)) return;
  params.delete(MARK);
  const search = params.toString();
  history.replaceState(history.state, '', `${location.pathname}${search ? `?${search}` : ''}${location.hash}`);
  pending = true;
}

// At the top of the first page drawn after such a reload; later pages get none.
export function showReloadNotice(container) {
  if (!pending || !container) return;
  pending = false;
  container.insertAdjacentHTML('afterbegin', '<div class="reload-notice" id="reload-notice" role="status"'
    + ` data-page="${esc(pageOf(location.hash))}"><span>${esc(RELOAD_NOTICE)}</span>`
    + '<button type="button" class="reload-notice-close" title="关闭提示" aria-label="关闭提示">×</button></div>');
  const notice = container.firstElementChild;
  notice.querySelector('button').addEventListener('click', () => notice.remove());
}

// Called on every route: the notice stays with the page it came with.
export function leaveReloadNotice() {
  const notice = document.getElementById('reload-notice');
  if (notice && pageOf(location.hash) !== notice.dataset.page) notice.remove();
}
