// The developer console: picks the page for "#dev/<view>", turns older
// addresses into current ones and keeps the list pages fresh through the
// console's one auto-refresh.
//
// The router hands every page a fresh main element, so handlers that the
// previous page bound on its element go with it, and a page that is still
// loading when the user moves on draws, binds and arms only on an element
// that is no longer shown.
import { esc } from '../ui.js';
import { renderAccounts } from './accounts.js';
import { renderAudit } from './audit.js';
import { armAutoRefresh, stopAutoRefresh } from './auto-refresh.js';
import { addressQuery, renderDevices, setGroupOpen } from './devices.js';
import { renderGrants } from './grants.js';
import { renderModelConfig, renderModelList } from './models.js';
import { renderSubmissions } from './submissions.js';
import { renderTemplateEditor } from './template-editor.js';
import { renderVendors } from './vendors.js';

export { armAutoRefresh, stopAutoRefresh, renderAudit, renderSubmissions, renderVendors };
export { auditTone } from './audit.js';
export { openSubmissionPreview, submissionPreviewHtml } from './submissions.js';

const DEVICE_REFRESH_MS = 15000;
const INCOMPLETE_TEMPLATE_ADDRESS = '模板地址不完整';

function loading(main) {
  main.innerHTML = '<div class="empty">加载中…</div>';
}

// "name?query?rest": the query is what stands between the first and a second "?".
function splitView(view) {
  const parts = String(view ?? '').split('?');
  return { name: parts[0], query: parts[1] ?? '' };
}

const failureText = (err) => (err && err.message ? err.message : String(err));

// "config/<model>[/edit/<template…>]": a template id may itself hold "/".
function configRoute(main, rest) {
  const segments = rest.split('/');
  const modelId = decodeURIComponent(segments[0]);
  if (segments[1] !== 'edit') return renderModelConfig(main, modelId);
  const templateId = decodeURIComponent(segments.slice(2).join('/'));
  if (!modelId || !templateId) throw new Error(INCOMPLETE_TEMPLATE_ADDRESS);
  return renderTemplateEditor(main, modelId, templateId);
}

// The older editor address "template/<model>/<template>".
function oldTemplateAddress(rest) {
  const [model = '', template = ''] = rest.split('/');
  const modelId = decodeURIComponent(model);
  const templateId = decodeURIComponent(template);
  if (!modelId || !templateId) throw new Error(INCOMPLETE_TEMPLATE_ADDRESS);
  return `#dev/config/${encodeURIComponent(modelId)}/edit/${encodeURIComponent(templateId)}`;
}

async function devicesRoute(main, query) {
  const params = new URLSearchParams(query);
  if (params.get('sort') === 'account') {
    // The account list used to be a sorting of the device page.
    params.delete('sort');
    const rest = params.toString();
    location.hash = `#dev/accounts${rest ? `?${rest}` : ''}`;
    return;
  }
  await renderDevices(main, query, 'device');
  armDeviceRefresh(main, 'device');
}

async function showPage(main, name, query) {
  if (name === 'grants') return renderGrants(main);
  if (name === 'vendors') return renderVendors(main);
  if (name === 'models') return renderModelList(main, 'models');
  if (name === 'config') {
    location.hash = '#dev/models';
    return undefined;
  }
  if (name.startsWith('config/')) return configRoute(main, name.slice('config/'.length));
  if (name === 'templates') {
    location.hash = '#dev/config';
    return undefined;
  }
  if (name.startsWith('template/')) {
    location.hash = oldTemplateAddress(name.slice('template/'.length));
    return undefined;
  }
  if (name === 'devices') return devicesRoute(main, query);
  if (name === 'accounts') return renderAccounts(main, query);
  if (name === 'submissions') return renderSubmissions(main);
  if (name === 'audit') return renderAudit(main);
  return undefined; // an unknown page keeps the loading line
}

export async function renderDeveloper(main, view) {
  stopAutoRefresh();
  const cleanup = window.__tplPreviewCleanup;
  window.__tplPreviewCleanup = null;
  if (typeof cleanup === 'function') {
    try {
      cleanup();
    } catch (err) {
      // a broken hook of the page before must not keep this one from drawing
      console.warn('[developer] 预览清理失败', err);
    }
  }
  loading(main);
  const { name, query } = splitView(view);
  try {
    await showPage(main, name, query);
  } catch (err) {
    main.innerHTML = `<div class="empty">${esc(failureText(err))}</div>`;
  }
}

// A ledger group far down counts as high as estimated until it is drawn
// (.model-group.lazy), so a redraw would move what a restored scroll offset
// shows. The refresh hands the drawn heights of the groups, by maker and
// model, on to the new draw.
function groupKey(group) {
  const maker = group.closest('.vendor-group')?.firstElementChild.dataset.maker;
  return `${maker}\n${group.firstElementChild.dataset.modelGroup}`;
}

function drawnGroupHeights(main) {
  const heights = new Map();
  for (const group of main.querySelectorAll('.model-group')) {
    // the estimate is of the inside, without the borders; a group inside a
    // closed maker has no height to hand on
    const inside = group.getBoundingClientRect().height - (group.offsetHeight - group.clientHeight);
    if (inside > 0) heights.set(groupKey(group), inside);
  }
  return heights;
}

function keepGroupHeights(main, heights) {
  for (const group of main.querySelectorAll('.model-group')) {
    const height = heights.get(groupKey(group));
    if (height) group.style.containIntrinsicBlockSize = `auto ${height}px`;
  }
}

// What the user made of the ledger's view: collapsed groups, typed but
// unapplied filter values and the scroll offset (with the heights the
// groups were drawn at, which that offset depends on).
function rememberDeviceView(main) {
  const value = (selector) => main.querySelector(selector)?.value;
  const collapsed = (groupClass, attr) => [...main.querySelectorAll(`.${groupClass}:not(.is-open)`)]
    .map((group) => group.querySelector(`[${attr}]`)?.getAttribute(attr))
    .filter((id) => id !== undefined && id !== null);
  return {
    q: value('#dev-q'),
    pinned: value('#dev-pinned'),
    makers: collapsed('vendor-group', 'data-maker'),
    models: collapsed('model-group', 'data-model-group'),
    heights: drawnGroupHeights(main),
    scrollTop: main.scrollTop,
  };
}

function restoreDeviceView(main, view) {
  const collapse = (groupClass, attr, ids) => {
    for (const id of ids) {
      const group = main.querySelector(`[${attr}="${CSS.escape(id)}"]`)?.closest(`.${groupClass}`);
      if (group) setGroupOpen(group, false);
    }
  };
  collapse('vendor-group', 'data-maker', view.makers);
  collapse('model-group', 'data-model-group', view.models);
  const q = main.querySelector('#dev-q');
  if (q && view.q !== undefined) q.value = view.q;
  const pinned = main.querySelector('#dev-pinned');
  if (pinned && view.pinned !== undefined) pinned.value = view.pinned;
  keepGroupHeights(main, view.heights);
  main.scrollTop = view.scrollTop;
}

// Busy means the user is in the middle of something the redraw would undo.
function userIsBusy(main) {
  if (document.querySelector('.modal-mask')) return true;
  const focused = document.activeElement;
  if (focused && main.contains(focused) && ['INPUT', 'SELECT', 'TEXTAREA'].includes(focused.tagName)) return true;
  return Boolean(main.querySelector('input[type="checkbox"]:checked'));
}

// The rules are asked twice: before the request, and again when its answer
// is in, since the user may have started something while it was on its way.
// The view is remembered just before the redraw, so nothing typed meanwhile
// is lost.
export function armDeviceRefresh(main, mode) {
  armAutoRefresh(async () => {
    if (userIsBusy(main)) return;
    let view = null;
    const drawn = await renderDevices(main, addressQuery(), mode, {
      beforeDraw() {
        if (userIsBusy(main)) return false;
        view = rememberDeviceView(main);
        return true;
      },
    }).catch(() => false);
    if (drawn) restoreDeviceView(main, view);
  }, DEVICE_REFRESH_MS, main);
}
