// Factory flashing station: flashes a model's factory image with a fresh
// per-unit key into an ESP32-S3 module and registers the unit by its MAC and
// key digest. Registrations wait in the pending-upload queue file until the
// server takes them (flash-queue.js). The key itself lives only in memory
// during one flash.
import { api } from '../api.js';
import { esc, toast } from '../ui.js';
import { errorText, invoke } from './flash-host.js';
import {
  CONFIRM_AGAIN, clearFailure, dropKeptAside, enqueue, flushQueue, goesOnceMore, isQueued, keptAsideTexts,
  leftUnconfirmed, loadQueue, onQueueDrawn, passFailures, queueReadError, queuedEntries, queuedEntry,
  removeQueued, sendFlashed, startRetryTimer, wasAccepted, wasReplaced,
} from './flash-queue.js';

const ST_FLASHING = '烧录中';
const ST_PENDING = '待上传';
const ST_SAVED = '已入库';
const ST_FAILED = '上传失败';
// Sent, but the server did not answer: it may hold the unit, or not.
const ST_UNCONFIRMED = '未确认';
// The unit was flashed again before this key was registered: it has the newer one.
const ST_REPLACED = '已被新烧录取代';
const TONE = {
  [ST_FLASHING]: 'dim', [ST_PENDING]: 'warn', [ST_SAVED]: 'ok', [ST_FAILED]: 'err', [ST_UNCONFIRMED]: 'warn', [ST_REPLACED]: 'dim',
};

const UNGROUPED = '（未分组）';
const DISCARD_QUESTION = '丢弃这条待上传？服务器就不知道这台机器的密钥了。';
const DISCARD_KEPT_QUESTION = '丢弃这份无法解析的旧队列内容？里面的记录就找不回来了。';

// Lives for the run of the program; nothing of it is stored.
const state = {
  models: [],
  makers: [],
  makerId: '',
  modelId: '',
  meta: null,
  ports: [],
  port: '',
  rows: [],
  busy: false,
};

const boundMains = new WeakSet();
let renderTicket = 0;

// Every pass ends with the lists drawn anew, also while the page is not shown.
onQueueDrawn(refreshTables);

// ---------- key, image and digest ----------

function toHex(bytes) {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function newFactoryKey() {
  return toHex(crypto.getRandomValues(new Uint8Array(32)));
}

function patchKey(image, offset, key) {
  if (!Number.isInteger(offset) || offset < 0 || offset + key.length > image.length) {
    throw new Error('烧录镜像没有覆盖 factory 分区，无法写作出厂密钥');
  }
  for (let i = 0; i < key.length; i++) image[offset + i] = key.charCodeAt(i);
}

function toBase64(bytes) {
  const pieces = [];
  for (let i = 0; i < bytes.length; i += 0x8000) {
    pieces.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
  }
  return btoa(pieces.join(''));
}

function macText(hostMac) {
  return String(hostMac).replaceAll(':', '-').toUpperCase();
}

async function secretHashOf(mac, key) {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(`${mac}:${key}`));
  return toHex(new Uint8Array(digest));
}

// ---------- groups and lists ----------

function makerOf(model) {
  return model.manufacturerId || '';
}

function buildGroups(manufacturers, models) {
  const owners = new Set(models.map(makerOf));
  const names = new Map(manufacturers.map((m) => [m.id, m.name]));
  const groups = manufacturers
    .filter((m) => owners.has(m.id) && m.id)
    .map((m) => ({ id: m.id, name: m.name || m.id }));
  const seen = new Set(groups.map((g) => g.id));
  for (const model of models) {
    const id = makerOf(model);
    if (!id || seen.has(id)) continue;
    seen.add(id);
    groups.push({ id, name: names.get(id) || id });
  }
  if (owners.has('')) groups.push({ id: '', name: UNGROUPED });
  return groups;
}

function modelsOfGroup(makerId) {
  return state.models.filter((m) => makerOf(m) === makerId);
}

function chooseDefaults() {
  if (!state.makerId || !state.makers.some((g) => g.id === state.makerId)) {
    const remembered = state.models.find((m) => m.id === state.modelId);
    state.makerId = remembered ? makerOf(remembered) : (state.makers[0]?.id ?? '');
  }
  const inGroup = modelsOfGroup(state.makerId);
  if (!inGroup.some((m) => m.id === state.modelId)) state.modelId = inGroup[0]?.id ?? '';
}

function option(value, text, selected) {
  return `<option value="${esc(value)}"${selected ? ' selected' : ''}>${esc(text)}</option>`;
}

function makerOptions() {
  if (!state.makers.length) return option('', '（没有厂家）', true);
  return state.makers.map((g) => option(g.id, g.name, g.id === state.makerId)).join('');
}

function modelOptions() {
  const list = modelsOfGroup(state.makerId);
  if (!list.length) return option('', '（该厂家没有机型）', true);
  return list.map((m) => option(m.id, `${m.name || m.id}（${m.id}）`, m.id === state.modelId)).join('');
}

function portOptions() {
  if (!state.ports.length) return option('', '（没有可用串口）', true);
  return state.ports.map((p) => option(p.path, p.label, p.path === state.port)).join('');
}

function byId(id) {
  return document.getElementById(id);
}

// ---------- factory metadata ----------

function hasPackage(meta) {
  return Boolean(meta && meta.package && meta.factory);
}

function hasFactoryOffset(meta) {
  return meta.factory.factoryOffset !== null && meta.factory.factoryOffset !== undefined;
}

function metaMarkup(meta) {
  if (!hasPackage(meta)) return esc('该机型还没有烧录包（先在「机型」里上传）');
  const note = hasFactoryOffset(meta)
    ? esc(' · 可写出厂密钥')
    : `${esc(' · ')}<span class="fl-err">${esc('没有 factory 分区，不能烧')}</span>`;
  return `<b>v${esc(meta.factory.version || '—')}</b><span class="muted">${esc('（当前 OTA 版本）')}</span>`
    + `<div class="muted">包 v${esc(meta.package.version)}${note}</div>`;
}

async function loadMeta() {
  state.meta = null;
  const modelId = state.modelId;
  const box = () => byId('fl-fw');
  const show = (html) => { if (box() && state.modelId === modelId) box().innerHTML = html; };
  if (!modelId) return show('—');
  show(esc('读取中…'));
  try {
    const meta = await api.devFactoryMeta(modelId);
    // A slower answer for a model no longer chosen must not replace the current one.
    if (state.modelId !== modelId) return;
    state.meta = meta;
    show(metaMarkup(meta));
  } catch (error) {
    show(esc(error?.message || '读取失败'));
  }
}

// ---------- ports ----------

async function loadPorts() {
  try {
    const ports = await invoke('list_ports');
    state.ports = Array.isArray(ports) ? ports : [];
  } catch {
    state.ports = [];
  }
  // A chosen port that vanished would be used while the list shows another one.
  if (!state.ports.some((p) => p.path === state.port)) state.port = state.ports[0]?.path ?? '';
  const select = byId('fl-port');
  if (select) select.innerHTML = portOptions();
}

// ---------- log ----------

function log(line) {
  const box = byId('fl-log');
  if (!box) return;
  const div = document.createElement('div');
  div.textContent = line;
  box.append(div);
  box.scrollTop = box.scrollHeight;
}

// ---------- tables ----------

// A row follows its own queue entry: only an accepted entry makes "已入库",
// and one a newer flash of the unit replaced says so.
function syncRowsWithQueue() {
  for (const row of state.rows) {
    if (!row.entryId || row.status === ST_FLASHING) continue;
    const entry = queuedEntry(row.entryId);
    if (wasReplaced(row.entryId)) row.status = ST_REPLACED;
    else if (wasAccepted(row.entryId)) row.status = ST_SAVED;
    else if (entry && !entry.error) row.status = ST_PENDING;
    else if (entry && leftUnconfirmed(entry.id)) row.status = ST_UNCONFIRMED;
    else row.status = ST_FAILED;
  }
}

function rowsMarkup() {
  if (!state.rows.length) return '<tr><td colspan="6" class="muted">这一页还没烧过</td></tr>';
  return state.rows.map((r) => `<tr>
    <td class="muted">${esc(r.at)}</td>
    <td class="mono">${esc(r.port)}</td>
    <td class="mono">${esc(r.mac || '—')}</td>
    <td>${esc(r.modelId)}</td>
    <td>${esc(r.version || '—')}</td>
    <td><span class="pill ${TONE[r.status]}">${esc(r.status)}</span></td>
  </tr>`).join('');
}

// What the queue line says after the entry's time: its last failure, or
// that it waits to be sent once more.
function entryNote(entry) {
  const note = entry.error || (goesOnceMore(entry.id) ? CONFIRM_AGAIN : '');
  return note ? ` · ${note}` : '';
}

function queueMarkup() {
  const notes = [];
  const readError = queueReadError();
  if (readError) {
    notes.push(`<div class="fl-queue-note">${esc(`待上传队列文件读不出来，为免丢失没有覆盖它：${readError}`)}</div>`);
  }
  for (const kept of keptAsideTexts()) {
    notes.push(`<div class="fl-queue-row fl-queue-note">
      <div class="grow">${esc(`队列文件里有一份无法解析的旧内容（${kept.at || '—'}，${kept.keptAside.length} 字符），已原样保留在 flash-queue.json 里，请人工核对。`)}</div>
      <div class="row-actions"><button class="btn danger" data-drop-kept="${esc(kept.at)}">丢弃</button></div>
    </div>`);
  }
  const queue = queuedEntries();
  if (!queue.length) return `${notes.join('')}<div class="fl-queue-empty">没有待上传的记录</div>`;
  return notes.join('') + queue.map((e) => `<div class="fl-queue-row">
    <div class="model-main grow"><b class="mono">${esc(e.mac)}</b> <span class="muted">${esc(`${e.modelId} · v${e.version || '—'}`)}</span></div>
    <div class="muted">${esc(e.at)}${esc(entryNote(e))}</div>
    <div class="row-actions">
      <button class="btn" data-retry="${esc(e.id)}">重试</button>
      <button class="btn danger" data-drop="${esc(e.id)}">丢弃</button>
    </div>
  </div>`).join('');
}

function refreshTables() {
  syncRowsWithQueue();
  const body = byId('fl-body');
  if (body) body.innerHTML = rowsMarkup();
  const list = byId('fl-pending');
  if (list) list.innerHTML = queueMarkup();
  const count = byId('fl-pending-count');
  if (count) count.textContent = queuedEntries().length ? `（${queuedEntries().length}）` : '';
}

// ---------- flashing ----------

function setStartEnabled(enabled) {
  const button = byId('fl-start');
  if (button) button.disabled = !enabled;
}

function refuseStart() {
  if (!state.modelId) return ['先选机型', ''];
  if (!hasPackage(state.meta)) return ['该机型还没有烧录包', ''];
  if (!hasFactoryOffset(state.meta)) return ['烧录包的分区表没有 factory 分区，写不了出厂密钥', 'err'];
  if (!state.port) return ['先选串口', ''];
  return null;
}

async function startFlash() {
  if (state.busy) return;
  const refusal = refuseStart();
  if (refusal) {
    toast(refusal[0], refusal[1]);
    return;
  }
  // Everything the flash uses is fixed now; later list changes do not affect it.
  const { modelId, port } = state;
  const version = state.meta.factory.version || '';
  const offset = state.meta.factory.factoryOffset;
  state.busy = true;
  setStartEnabled(false);
  const row = { at: new Date().toLocaleString(), port, mac: '', modelId, version, status: ST_FLASHING, entryId: '' };
  state.rows.unshift(row);
  refreshTables();
  try {
    log(`下载烧录镜像 v${version}…`);
    const image = new Uint8Array(await api.downloadDevFactory(modelId, version));
    log(`镜像 ${image.length} 字节；生成出厂密钥…`);
    const key = newFactoryKey();
    patchKey(image, offset, key);
    log('出厂密钥已补进镜像，开始烧录…');
    const imageB64 = toBase64(image);
    image.fill(0);
    row.mac = macText(await invoke('flash_factory', { port, imageB64 }));
    log(`烧录完成，MAC = ${row.mac}`);
    const secretHash = await secretHashOf(row.mac, key);
    const id = `${Date.now()}-${row.mac}`;
    row.entryId = id;
    row.status = ST_PENDING;
    const entry = { id, at: row.at, modelId, mac: row.mac, secretHash, version, error: '', status: 0 };
    await enqueue(entry);
    // The unit is no longer flashing: its row and queue line show while it uploads.
    refreshTables();
    log('已记入待上传，开始上传台账…');
    const followed = await sendFlashed(entry);
    if (followed && isQueued(id) && !queuedEntry(id).error) {
      log('这台设备上一次的台账刚结束，这一次的台账接着上传（结果见下表）');
    } else if (wasAccepted(id)) {
      row.status = ST_SAVED;
      log('台账已入库');
      toast('已全部上传', 'ok');
    } else if (isQueued(id) && goesOnceMore(id)) {
      log(CONFIRM_AGAIN);
      toast(CONFIRM_AGAIN);
    } else if (isQueued(id) && leftUnconfirmed(id)) {
      row.status = ST_UNCONFIRMED;
      log('服务器没有回应，台账是否入库未确认，已留在待上传里（会自动重试）');
      toast('服务器没有确认台账上传，会自动重试', 'err');
    } else {
      row.status = ST_FAILED;
      log(isQueued(id) ? '台账上传失败，已留在待上传里（会自动重试）' : '这条待上传已丢弃，台账没有入库');
      toast('上传失败', 'err');
    }
  } catch (error) {
    row.status = ST_FAILED;
    log(`失败：${errorText(error)}`);
    toast(error?.message || '烧录失败', 'err');
  } finally {
    state.busy = false;
    setStartEnabled(true);
    refreshTables();
  }
}

// ---------- queue actions ----------

async function retryAll() {
  const result = await flushQueue(true);
  if (result.empty) {
    if (state.rows.some((r) => r.status === ST_SAVED)) toast('已全部上传', 'ok');
    else toast('没有待上传的记录');
  } else if (result.failed) {
    toast(passFailures(result, result.uploaded ? `（${result.uploaded} 台已上传）` : ''), 'err');
  } else {
    toast(`已全部上传（${result.uploaded} 台）`, 'ok');
  }
  refreshTables();
}

async function retryOne(id) {
  clearFailure(id);
  refreshTables();
  const result = await flushQueue(true, id);
  if (isQueued(id) && goesOnceMore(id)) toast(CONFIRM_AGAIN);
  else if (isQueued(id)) toast(leftUnconfirmed(id) ? '服务器没有确认这次上传，会自动重试' : '上传失败', 'err');
  else if (result.failed) toast(passFailures(result), 'err');
  else toast('已全部上传', 'ok');
  refreshTables();
}

async function dropOne(id) {
  if (!window.confirm(DISCARD_QUESTION)) return;
  await removeQueued(id);
  refreshTables();
}

async function dropKept(at) {
  if (!window.confirm(DISCARD_KEPT_QUESTION)) return;
  await dropKeptAside(at);
  refreshTables();
}

// The page element outlives the page, so its delegated handler is bound once.
function bindQueueButtons(main) {
  if (boundMains.has(main)) return;
  boundMains.add(main);
  main.addEventListener('click', (event) => {
    const button = event.target.closest?.('#fl-pending button');
    if (!button) return;
    const { retry, drop, dropKept: kept } = button.dataset;
    if (retry) retryOne(retry);
    else if (drop) dropOne(drop);
    else if (kept !== undefined) dropKept(kept);
  });
}

// ---------- page ----------

function pageMarkup() {
  return `<h2>烧录</h2>
  <div class="card section">
    <div class="form-grid">
      <label class="fld">厂家<select id="fl-maker">${makerOptions()}</select></label>
      <label class="fld">型号<select id="fl-model">${modelOptions()}</select></label>
      <div class="fld">烧录镜像<div id="fl-fw" class="muted">—</div></div>
      <label class="fld">串口<select id="fl-port">${portOptions()}</select></label>
    </div>
    <div class="row-actions fl-actions">
      <button class="btn" id="fl-refresh">刷新串口</button>
      <button class="btn primary" id="fl-start"${state.busy ? ' disabled' : ''}>开始烧录</button>
    </div>
    <div id="fl-log" class="fl-log mono"></div>
  </div>
  <div class="section-title">待上传<span id="fl-pending-count" class="muted"></span></div>
  <div class="card section">
    <div id="fl-pending"></div>
    <div class="row-actions fl-actions"><span class="grow"></span><button class="btn" id="fl-retry-all">全部重试</button></div>
  </div>
  <div class="section-title">本次已烧</div>
  <div class="card">
    <table>
      <thead><tr><th>时间</th><th>串口</th><th>MAC</th><th>机型</th><th>镜像版本</th><th>状态</th></tr></thead>
      <tbody id="fl-body"></tbody>
    </table>
  </div>`;
}

function bindPage(main) {
  byId('fl-maker').addEventListener('change', (event) => {
    state.makerId = event.target.value;
    state.modelId = modelsOfGroup(state.makerId)[0]?.id ?? '';
    byId('fl-model').innerHTML = modelOptions();
    loadMeta();
  });
  byId('fl-model').addEventListener('change', (event) => {
    state.modelId = event.target.value;
    loadMeta();
  });
  byId('fl-port').addEventListener('change', (event) => { state.port = event.target.value; });
  byId('fl-refresh').addEventListener('click', () => loadPorts());
  byId('fl-start').addEventListener('click', () => startFlash());
  byId('fl-retry-all').addEventListener('click', () => retryAll());
  bindQueueButtons(main);
}

// The page is drawn after awaits; the user may have moved on meanwhile.
function stillShown(main, ticket) {
  return ticket === renderTicket && main.isConnected && location.hash.startsWith('#dev/flash');
}

export async function renderFlash(main) {
  const ticket = ++renderTicket;
  main.innerHTML = '<div class="empty">加载中…</div>';
  let makersReply;
  let modelsReply;
  try {
    [makersReply, modelsReply] = await Promise.all([api.get('/api/dev/manufacturers'), api.get('/api/dev/models')]);
  } catch (error) {
    if (stillShown(main, ticket)) main.innerHTML = `<div class="empty">${esc(errorText(error))}</div>`;
    return;
  }
  state.models = Array.isArray(modelsReply?.models) ? modelsReply.models : [];
  const manufacturers = Array.isArray(makersReply?.manufacturers) ? makersReply.manufacturers : [];
  state.makers = buildGroups(manufacturers, state.models);
  chooseDefaults();
  await loadQueue();
  startRetryTimer();
  if (!stillShown(main, ticket)) return;
  main.innerHTML = pageMarkup();
  bindPage(main);
  refreshTables();
  await loadMeta();
  await loadPorts();
  refreshTables();
  flushQueue(false);
}

export function openFlashForModel(modelId) {
  state.modelId = modelId === null || modelId === undefined ? '' : String(modelId);
  state.makerId = '';
  state.meta = null;
  location.hash = '#dev/flash';
}
