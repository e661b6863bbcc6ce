// The device ledger ("#dev/devices"): every registered device in a tree of
// manufacturers and models, filtered by the address's query, with pinning,
// blocking the bound app accounts and the service period dialogs. The
// developer console's refresh redraws it and restores what the user made of
// the view; it relies on the ids, classes and attributes drawn here.
import { api } from '../api.js';
import { displayNameOf } from './model-record.js';
import { esc, fmtTime, promptDialog, statePill, toast } from '../ui.js';
import { accountKey, blockChange } from './accounts.js';
import { changeMark, comparedReads, runChange } from './change-run.js';
import { toastEnd } from './page-events.js';
import { devicesOnServer, openBulkServiceDialog, openServiceDialog } from './service-dialogs.js';

const NO_KEY = '—';
const SEARCH_HINT = 'MAC / 设备名 / 厂商 / 厂商 ID / 机型 / 邮箱';
const collator = new Intl.Collator('zh-CN');
const enc = encodeURIComponent;
const failureText = (err) => err?.message || String(err);
const pinKey = (deviceId) => `device-pin:${deviceId}`;

// The filter last applied: the address's query after its first "?".
export function addressQuery() {
  const at = location.hash.indexOf('?');
  return at < 0 ? '' : location.hash.slice(at + 1);
}

function filterOf(query) {
  const params = new URLSearchParams(query ?? '');
  return { q: (params.get('q') ?? '').trim(), pinned: params.get('pinned') ?? '' };
}

// The same form for the address and the server: empty values left out.
function filterQuery({ q, pinned }) {
  const params = new URLSearchParams();
  if (q) params.set('q', q);
  if (pinned) params.set('pinned', pinned);
  return params.toString();
}

const accountsOf = (d) => (Array.isArray(d.accounts) ? d.accounts : []);
const isActivated = (d) => accountsOf(d).length > 0 || Boolean(d.boundAt) || Boolean(d.serviceExpiresAt);
// A new unit that was never online and never activated has no period to change.
const isSelectable = (d) => d.online === true || isActivated(d);

// Manufacturers by name, their models by id; devices keep the list order.
function groupDevices(devices) {
  const makers = new Map();
  for (const d of devices) {
    const key = d.manufacturerId || NO_KEY;
    let maker = makers.get(key);
    if (!maker) {
      maker = { key, name: d.manufacturerName || d.manufacturerId || '未归属厂商', models: new Map(), count: 0 };
      makers.set(key, maker);
    }
    const modelKey = d.modelId || NO_KEY;
    if (!maker.models.has(modelKey)) maker.models.set(modelKey, []);
    maker.models.get(modelKey).push(d);
    maker.count += 1;
  }
  return [...makers.values()]
    .sort((a, b) => collator.compare(a.name, b.name))
    .map((maker) => ({
      ...maker,
      models: [...maker.models].map(([key, list]) => ({ key, devices: list })).sort((a, b) => collator.compare(a.key, b.key)),
    }));
}

function modelNamesOf(reply) {
  const names = new Map();
  for (const m of Array.isArray(reply?.models) ? reply.models : []) names.set(m.id, m.name || m.id);
  return names;
}

// A box is named by its row, so a screen reader tells one from the next; the
// tooltip still says what ticking it does.
const rowName = (name, key) => (name && name !== key ? `${name}（${key}）` : key);
const groupBox = (kind, title, name, enabled) => `<input type="checkbox" class="group-check" data-group-check="${kind}" title="${title}" `
  + `aria-label="${esc(`勾选 ${name} 下所有可选的设备`)}"${enabled ? '' : ' disabled'}>`;

function accountHtml(account) {
  const id = account.accountId ?? '';
  const blocked = account.status === 'blocked';
  const mark = changeMark(accountKey(id));
  let action = `<button class="btn danger" data-block="${esc(id)}"${mark}>封号</button>`;
  if (blocked) action = `<button class="btn" data-unblock="${esc(id)}"${mark}>解封</button>`;
  else if (account.protected === true) action = '<span class="muted">不可封禁</span>';
  return `<div class="account-line"><span>${esc(account.email || id)}</span>`
    + `${blocked ? '<span class="pill err">已封号</span>' : '<span class="pill dim">正常</span>'}${action}</div>`;
}

function deviceHtml(d) {
  const id = d.deviceId ?? '';
  const selectable = isSelectable(d);
  const accounts = accountsOf(d);
  const checkTip = selectable ? '勾选后可批量改时长' : '新设备未联网且未激活，不能勾选';
  return `<div class="device-row" data-device="${esc(id)}">`
    + `<div class="device-main"><b>${esc(d.name || id)}</b><span class="mono muted">${esc(id)}</span>`
    + `${d.pinned === true ? '<span class="pill dim">置顶</span>' : ''}</div>`
    + `<div>${statePill(d.serviceState)}${d.blocked === true ? ' <span class="pill err">有封号账号</span>' : ''}</div>`
    + `<div>${d.serviceExpiresAt ? esc(fmtTime(d.serviceExpiresAt)) : '<span class="muted">未激活</span>'}</div>`
    + `<div class="device-accounts">${accounts.length ? accounts.map(accountHtml).join('') : '<span class="muted">未绑定</span>'}</div>`
    + `<div class="row-actions"><button class="btn" data-pin="${esc(id)}"${changeMark(pinKey(id))}>${d.pinned === true ? '取消置顶' : '置顶'}</button>`
    + `<button class="btn" data-service="${esc(id)}">改时长</button></div>`
    + `<input type="checkbox" class="device-check" data-check="${esc(id)}" `
    + `title="${checkTip}" aria-label="${esc(`勾选 ${rowName(d.name, id)}`)}"${selectable ? '' : ' disabled'}></div>`;
}

const DEVICE_COLUMNS = '<div class="device-row device-row-head"><span>设备</span><span>服务状态</span><span>到期</span>'
  + '<span>绑定账号</span><span>操作</span><span>选择</span></div>';

// Groups below the first screens are laid out only once scrolled near
// (.model-group.lazy); the first ones are drawn with the page, where skipping
// would save nothing and only leave their rows for the next frame (a lazy
// row takes a click once drawn: WebKit's WebDriver cannot scroll to one and
// click it in one step).
const EAGER_DEVICES = 100;

function markLazyGroups(makers) {
  let above = 0;
  for (const model of makers.flatMap((maker) => maker.models)) {
    model.lazy = above >= EAGER_DEVICES;
    above += model.devices.length;
  }
  return makers;
}

// A lazy group carries the figures the style sheet estimates its height
// from until it is drawn.
function groupStart(model) {
  if (!model.lazy) return '<section class="model-group is-open">';
  const extraLines = model.devices.reduce((n, d) => n + Math.max(0, accountsOf(d).length - 1), 0);
  return `<section class="model-group is-open lazy" style="--devices:${model.devices.length};--extra-lines:${extraLines}">`;
}

function modelHtml(model, modelNames) {
  const label = displayNameOf({ id: model.key, name: modelNames.get(model.key) });
  return groupStart(model)
    + `<div class="model-head" data-model-group="${esc(model.key)}"><span class="chevron">▸</span><b>${esc(label)}</b>`
    + `<span class="mono muted">${esc(model.key)}</span><span class="muted">${model.devices.length} 台设备</span>`
    + `<span class="grow"></span>${groupBox('model', '勾选这个机型下所有可选的设备', rowName(label, model.key), model.devices.some(isSelectable))}</div>`
    + `<div class="model-body">${DEVICE_COLUMNS}${model.devices.map(deviceHtml).join('')}</div></section>`;
}

function makerHtml(maker, modelNames) {
  const selectable = maker.models.some((model) => model.devices.some(isSelectable));
  return '<section class="vendor-group is-open">'
    + `<div class="vendor-head" data-maker="${esc(maker.key)}"><span class="chevron">▸</span><b>${esc(maker.name)}</b>`
    + `<span class="mono muted">${esc(maker.key)}</span>`
    + `<span class="muted">${maker.models.length} 个机型 · ${maker.count} 台设备</span>`
    + `<span class="grow"></span>${groupBox('maker', '勾选这个厂商下所有可选的设备', maker.key === NO_KEY ? maker.name : rowName(maker.name, maker.key), selectable)}</div>`
    + `<div class="vendor-body">${maker.models.map((model) => modelHtml(model, modelNames)).join('')}</div></section>`;
}

function pageHtml(filter, devices, modelNames) {
  const tree = devices.length
    ? `<div class="vendor-tree">${markLazyGroups(groupDevices(devices)).map((maker) => makerHtml(maker, modelNames)).join('')}</div>`
    : '<div class="empty">没有符合的设备</div>';
  return '<h2>设备</h2><div class="toolbar">'
    + `<input id="dev-q" class="dev-search" placeholder="${SEARCH_HINT}" value="${esc(filter.q)}" autocomplete="off">`
    + '<select id="dev-pinned" aria-label="置顶筛选"><option value="">全部</option>'
    + `<option value="1"${filter.pinned === '1' ? ' selected' : ''}>只看置顶</option></select>`
    + '<button class="btn" id="dev-filter">筛选</button>'
    + `<span class="muted">共 ${devices.length} 台</span><span class="grow"></span>`
    + '<span class="muted" id="dev-selection">未选择设备</span>'
    + '<button class="btn primary" id="dev-bulk" disabled>批量改时长</button></div>'
    + tree;
}

// Opens or closes one manufacturer or model group: a click on its head and
// the refresh's restore leave it alike.
export function setGroupOpen(group, open) {
  group.classList.toggle('is-open', open);
  const body = group.querySelector(':scope > .vendor-body, :scope > .model-body');
  if (body) body.hidden = !open;
}

// The latest draw of each main element: an older one that finishes later
// (a slow refresh behind a pin's redraw) draws nothing.
const draws = new WeakMap();

// options.beforeDraw: asked once the data is in; false keeps the page as it is.
// Resolves true when the page was drawn.
export async function renderDevices(main, query, mode, { beforeDraw } = {}) {
  const filter = filterOf(query);
  const serverQuery = filterQuery(filter);
  const draw = (draws.get(main) ?? 0) + 1;
  draws.set(main, draw);
  const [list, models] = await Promise.all([
    api.get(`/api/dev/devices${serverQuery ? `?${serverQuery}` : ''}`),
    api.get('/api/dev/models').catch(() => null),
  ]);
  if (draws.get(main) !== draw || (beforeDraw && beforeDraw() === false)) return false;
  const devices = Array.isArray(list?.devices) ? list.devices : [];
  main.innerHTML = pageHtml(filter, devices, modelNamesOf(models));
  const redraw = () => renderDevices(main, addressQuery(), mode);
  bindFilter(main, mode);
  bindDeviceActions(main, redraw, devices);
  bindSelection(main, redraw);
  return true;
}

function applyFilter(main, mode) {
  const query = filterQuery({ q: main.querySelector('#dev-q').value.trim(), pinned: main.querySelector('#dev-pinned').value });
  const target = `#dev/devices${query ? `?${query}` : ''}`;
  if (target !== location.hash) {
    location.hash = target;
    return;
  }
  // A failed read leaves the page as it was.
  renderDevices(main, query, mode).catch(() => {});
}

function bindFilter(main, mode) {
  main.querySelector('#dev-filter').addEventListener('click', () => applyFilter(main, mode));
  main.querySelector('#dev-q').addEventListener('keydown', (event) => {
    // While an input method composes, Enter picks its candidate.
    if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
    applyFilter(main, mode);
  });
}

// The ledger drawn again after a change; a failed read is a toast.
const drawAgain = (refresh) => refresh().catch((err) => toast(failureText(err), 'err'));

// One change of a row (runChange's options), then the ledger drawn again; a
// failure is a toast and leaves the page as it is. The rows' changes set a
// state, so one left unknown can be tried again.
async function change(refresh, options) {
  if (toastEnd(await runChange({ repeatable: true, ...options }), {})) await drawAgain(refresh);
}

// 改时长: the dialog makes the change; the button is held while it is open.
async function openService(button, device, refresh) {
  button.disabled = true;
  const saved = await openServiceDialog(device);
  button.disabled = false;
  if (saved) await drawAgain(refresh);
}

function toggleGroup(head) {
  const group = head.closest(head.hasAttribute('data-maker') ? '.vendor-group' : '.model-group');
  setGroupOpen(group, !group.classList.contains('is-open'));
}

// The tree's clicks. Handlers are properties of the main element, so each
// redraw replaces them instead of adding more.
export function bindDeviceActions(main, refresh, devices) {
  const byId = new Map(devices.map((d) => [d.deviceId, d]));
  main.onclick = (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target || target.closest('[data-group-check]')) return;
    const head = target.closest('[data-maker], [data-model-group]');
    if (head) {
      toggleGroup(head);
      return;
    }
    const button = target.closest('button');
    if (!button) return;
    const { pin, service, block, unblock } = button.dataset;
    if (pin !== undefined) {
      const pinned = byId.get(pin)?.pinned !== true;
      change(refresh, {
        key: pinKey(pin),
        button,
        send: () => api.post(`/api/dev/devices/${enc(pin)}/pinned`, { pinned }),
        ...comparedReads(async () => {
          const device = (await devicesOnServer(pin)).find((d) => d.deviceId === pin);
          return device && device.pinned === true;
        }, (before, after) => after === pinned && before === !pinned),
      });
    } else if (service !== undefined) {
      const device = byId.get(service);
      if (device) openService(button, device, refresh);
      else toast('设备不存在', 'err');
    } else if (block !== undefined) {
      change(refresh, {
        key: accountKey(block),
        button,
        ask: (typed) => promptDialog({ title: '封号原因', value: typed ?? '开发者工具' }),
        send: (reason) => api.post(`/api/dev/accounts/${enc(block)}/block`, { reason }),
        ...blockChange(block, true),
      });
    } else if (unblock !== undefined) {
      change(refresh, {
        key: accountKey(unblock),
        button,
        send: () => api.post(`/api/dev/accounts/${enc(unblock)}/unblock`, { reason: '' }),
        ...blockChange(unblock, false),
      });
    }
  };
}

// A group box follows its group's enabled device boxes: none, all or some.
function alignGroupBox(box, group) {
  const boxes = [...group.querySelectorAll('[data-check]:not(:disabled)')];
  const ticked = boxes.filter((b) => b.checked).length;
  box.disabled = boxes.length === 0;
  box.checked = boxes.length > 0 && ticked === boxes.length;
  box.indeterminate = ticked > 0 && ticked < boxes.length;
}

// Only the changed manufacturer's boxes can have moved.
function alignMaker(makerGroup) {
  for (const model of makerGroup.querySelectorAll('.model-group')) {
    alignGroupBox(model.querySelector('[data-group-check="model"]'), model);
  }
  alignGroupBox(makerGroup.querySelector('[data-group-check="maker"]'), makerGroup);
}

function bindSelection(main, redraw) {
  const selected = new Set();
  const label = main.querySelector('#dev-selection');
  const bulk = main.querySelector('#dev-bulk');
  const mark = (box) => {
    if (box.checked) selected.add(box.dataset.check);
    else selected.delete(box.dataset.check);
  };
  main.onchange = (event) => {
    const box = event.target;
    if (!(box instanceof HTMLInputElement)) return;
    if (box.dataset.check !== undefined) mark(box);
    else if (box.dataset.groupCheck) {
      const group = box.closest(box.dataset.groupCheck === 'model' ? '.model-group' : '.vendor-group');
      for (const device of group.querySelectorAll('[data-check]:not(:disabled)')) {
        device.checked = box.checked;
        mark(device);
      }
    } else return;
    alignMaker(box.closest('.vendor-group'));
    bulk.disabled = selected.size === 0;
    bulk.textContent = selected.size ? `批量改时长（${selected.size}）` : '批量改时长';
    label.textContent = selected.size ? `已选 ${selected.size} 台` : '未选择设备';
  };
  bulk.addEventListener('click', async () => {
    if (!selected.size || !(await openBulkServiceDialog([...selected]))) return;
    // The new draw starts with nothing selected.
    drawAgain(redraw);
  });
}
