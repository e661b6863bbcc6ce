// Factory flashing station: flashes a model's factory image with a fresh
// per-unit key into an ESP32-S3 module and registers the unit by its MAC and
// key digest. Registrations wait in the pending-upload queue file until the
// server takes them. The key itself lives only in memory during one flash.
import { ANSWER_LIMIT_MS, api } from '../api.js';
import { esc, toast } from '../ui.js';

export const RETRY_EVERY_MS = 15000;

const ST_FLASHING = '烧录中';
const ST_PENDING = '待上传';
const ST_SAVED = '已入库';
const ST_FAILED = '上传失败';
// Sent, but the server did not answer: it may hold the unit, or not.
const ST_UNCONFIRMED = '未确认';
const TONE = { [ST_FLASHING]: 'dim', [ST_PENDING]: 'warn', [ST_SAVED]: 'ok', [ST_FAILED]: 'err', [ST_UNCONFIRMED]: 'warn' };
export const REGISTRATION_UNCONFIRMED = '服务器没有回应，没有确认这次上传；会自动重试';
// Taken, while an older key of the unit may still land: it goes once more.
export const CONFIRM_AGAIN = '服务器已收到；这台设备较早的一次上传没有回应、可能迟到，稍后再上传一次确认';

const UNGROUPED = '（未分组）';
const NO_BRIDGE = '不在桌面工具里，无法烧录';
const DISCARD_QUESTION = '丢弃这条待上传？服务器就不知道这台机器的密钥了。';
const DISCARD_KEPT_QUESTION = '丢弃这份无法解析的旧队列内容？里面的记录就找不回来了。';

// Lives for the run of the program; nothing of it is stored except the queue.
const state = {
  models: [],
  makers: [],
  makerId: '',
  modelId: '',
  meta: null,
  ports: [],
  port: '',
  rows: [],
  queue: [],
  busy: false,
  // The latest pass, which automatic requests share.
  flushPromise: null,
  // The one registration on its way per MAC: {id, sent} (a promise of its outcome).
  sending: new Map(),
  // Ids of entries the server accepted in this run: only those rows are "已入库".
  accepted: new Set(),
  // Ids of entries whose last upload the server left unanswered.
  unconfirmed: new Set(),
  // Ids of entries the server took before their settlesAt (see settleAfter):
  // each goes once more from then on.
  takenEarly: new Set(),
  // Id of the entry the last pass stopped at, unanswered.
  stoppedAt: '',
  // Unparsable queue file contents, carried along in the file so they are never lost.
  keptAside: [],
  // The host could not read the queue file: it is not overwritten while this is set.
  readError: '',
  // The last queue write failed, so memory holds entries the file lacks.
  unsaved: false,
  // Counts changes of the queue in memory: a file read that was under way
  // meanwhile returns an older text, which must not replace them.
  edits: 0,
  retryTimer: null,
};

const boundMains = new WeakSet();
let renderTicket = 0;

// ---------- host bridge ----------

function invoke(cmd, args = {}) {
  const core = globalThis.__HALVESTA__?.core;
  if (!core || typeof core.invoke !== 'function') return Promise.reject(new Error(NO_BRIDGE));
  return core.invoke(cmd, args);
}

// Host rejections are plain texts; everything else carries a message.
function errorText(error) {
  return (error && error.message) || String(error);
}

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

// ---------- queue file ----------

function isEntry(value) {
  return Boolean(value && typeof value === 'object' && !Array.isArray(value) && value.mac && value.secretHash);
}

function isKeptAside(value) {
  return Boolean(value && typeof value === 'object' && typeof value.keptAside === 'string');
}

// Reads a queue file text into its entries and kept-aside records. A text that
// is not a JSON array is not taken as an empty queue: it becomes a new
// kept-aside record (`fresh`), carried in every later write of the file.
export function parseQueueText(text, at = new Date().toLocaleString()) {
  if (text.trim() === '') return { entries: [], keptAside: [], fresh: false };
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    value = undefined;
  }
  if (!Array.isArray(value)) return { entries: [], keptAside: [{ keptAside: text, at }], fresh: true };
  return { entries: value.filter(isEntry), keptAside: value.filter(isKeptAside), fresh: false };
}

async function loadQueue() {
  const edits = state.edits;
  let text;
  try {
    text = await invoke('queue_read');
    state.readError = '';
  } catch (error) {
    // Unreadable is not empty: a file the host could not read is never overwritten.
    state.readError = errorText(error);
    return;
  }
  const { entries, keptAside, fresh } = parseQueueText(typeof text === 'string' ? text : '');
  const newer = state.unsaved || state.edits !== edits;
  if (newer) {
    // Memory holds changes the file lacks (a failed write, or a change made
    // while the file was read): keep them and add only what memory never had.
    // An accepted entry, or an older one of a unit flashed again, stays out.
    const ids = new Set([...state.queue.map((e) => e.id), ...state.accepted]);
    const macs = new Set(state.queue.map((e) => e.mac));
    state.queue = [...state.queue, ...entries.filter((e) => !ids.has(e.id) && !macs.has(e.mac))];
    const texts = new Set(state.keptAside.map((k) => k.keptAside));
    state.keptAside = [...state.keptAside, ...keptAside.filter((k) => !texts.has(k.keptAside))];
  } else {
    state.queue = entries;
    state.keptAside = keptAside;
  }
  if (newer || fresh) await saveQueue().catch(() => {});
}

async function saveQueue() {
  state.edits += 1;
  if (state.readError) {
    state.unsaved = true;
    throw new Error(`待上传队列文件读不出来，没有覆盖它：${state.readError}`);
  }
  try {
    await invoke('queue_write', { text: JSON.stringify([...state.queue, ...state.keptAside]) });
    state.unsaved = false;
  } catch (error) {
    state.unsaved = true;
    throw error;
  }
}

async function enqueue(entry) {
  // A re-flashed unit's older entry carries a key the unit no longer has.
  const older = state.queue.filter((e) => e.mac === entry.mac);
  state.queue = [entry, ...state.queue.filter((e) => e.mac !== entry.mac)];
  for (const e of older) {
    if (e.settlesAt) settleAfter(entry, e.settlesAt);
    if (leftUnanswered(e)) settleAfter(entry, Date.now() + ANSWER_LIMIT_MS);
  }
  try {
    await saveQueue();
  } catch (error) {
    toast(`本地队列写不进去：${errorText(error)}`, 'err');
  }
}

async function removeQueued(id) {
  state.queue = state.queue.filter((e) => e.id !== id);
  await saveQueue().catch(() => {});
}

function isQueued(id) {
  return state.queue.some((e) => e.id === id);
}

// ---------- older keys that may still land ----------

// A registration the server left unanswered may still be made by a slow
// server, up to one answer limit after the page gave up on it: the newer key
// of its unit then holds only if the server takes it again after that. The
// entry's settlesAt (ms since 1970, kept in the file) is that time; only a
// confirmation of a send from then on lets the entry leave the queue.
function settleAfter(entry, at) {
  if ((entry.settlesAt ?? 0) >= at) return;
  entry.settlesAt = at;
  state.edits += 1;
}

function leftUnanswered(entry) {
  return state.unconfirmed.has(entry.id) || entry.error === REGISTRATION_UNCONFIRMED;
}

// Taken before its settlesAt: sent again then, not before.
function waitsToSettle(entry) {
  return state.takenEarly.has(entry.id) && Date.now() < entry.settlesAt;
}

// Client errors (a deleted model, a withdrawn right) wait for the user.
function autoEligible(entry) {
  return !waitsToSettle(entry) && !(entry.error && entry.status >= 1 && entry.status <= 499);
}

// ---------- upload passes ----------

const ACCEPTED = 'accepted';
// Taken, but an older key of the unit may still land after it.
const TAKEN_EARLY = 'taken early';
const REFUSED = 'refused';
const UNANSWERED = 'unanswered';
const GONE = 'gone';

// Sends one entry. An unanswered registration may have been stored: the
// entry stays queued and goes again later as the same registration (same
// MAC and digest, reset true), which the server takes twice without harm.
async function register(entry) {
  // Discarded or superseded while it waited to be sent.
  if (!isQueued(entry.id)) return GONE;
  const sentAt = Date.now();
  // The page may have reread the file meanwhile: mark the entry that is queued now.
  const live = () => state.queue.find((e) => e.id === entry.id) ?? entry;
  try {
    await api.devRegisterDevices(entry.modelId, [{ mac: entry.mac, secretHash: entry.secretHash }], true);
  } catch (error) {
    const failed = live();
    failed.error = error?.unconfirmed ? REGISTRATION_UNCONFIRMED : error?.message || '上传失败';
    failed.status = typeof error?.status === 'number' ? error.status : 0;
    state.edits += 1;
    state.takenEarly.delete(entry.id);
    if (error?.unconfirmed) {
      state.unconfirmed.add(entry.id);
      await outlastUnanswered(entry);
      return UNANSWERED;
    }
    state.unconfirmed.delete(entry.id);
    return REFUSED;
  }
  state.unconfirmed.delete(entry.id);
  const taken = live();
  if (sentAt < (taken.settlesAt ?? 0)) {
    await takeAgainLater(taken);
    return TAKEN_EARLY;
  }
  state.accepted.add(entry.id);
  await removeQueued(entry.id);
  return ACCEPTED;
}

// An unanswered entry that a newer one of its unit replaced meanwhile: the
// newer key must outlast it. In the file at once, so a restart keeps it.
async function outlastUnanswered(entry) {
  const newer = isQueued(entry.id) ? null : state.queue.find((e) => e.mac === entry.mac);
  if (!newer) return;
  settleAfter(newer, Date.now() + ANSWER_LIMIT_MS);
  await saveQueue().catch(() => {});
}

// The server holds the newest key now, but an older one may still land: the
// entry stays queued, and an automatic pass sends it again from its
// settlesAt on (the one started then, or the next timer tick's).
async function takeAgainLater(entry) {
  entry.error = '';
  entry.status = 0;
  state.takenEarly.add(entry.id);
  await saveQueue().catch(() => {});
  setTimeout(() => flushQueue(false), entry.settlesAt - Date.now());
}

// One request per unit at a time, whichever passes want it: a pass that
// reaches an entry on its way waits for that request, and a re-flashed
// unit's entry goes only after its superseded one has ended (the flash waits
// for both), so an old key never lands after the new one.
function sendEntry(entry) {
  const prior = state.sending.get(entry.mac);
  if (prior?.id === entry.id) return prior.sent;
  const sent = (prior ? prior.sent.then(() => register(entry)) : register(entry)).finally(() => {
    if (state.sending.get(entry.mac)?.sent === sent) state.sending.delete(entry.mac);
  });
  state.sending.set(entry.mac, { id: entry.id, sent });
  return sent;
}

// The queue as it is now, oldest first, or with one entry first (a flashed
// unit, a retried entry). An automatic pass starts after the entry the last
// pass stopped at, so one entry the server never answers holds no other
// for good.
function passOrder(manual, firstId) {
  const oldestFirst = [...state.queue].reverse();
  if (!manual) {
    const after = oldestFirst.findIndex((e) => e.id === state.stoppedAt) + 1;
    return [...oldestFirst.slice(after), ...oldestFirst.slice(0, after)];
  }
  return [...oldestFirst.filter((e) => e.id === firstId), ...oldestFirst.filter((e) => e.id !== firstId)];
}

// A pass stops at the first entry the server leaves unanswered and the rest
// wait for the next pass, so a server that does not answer holds a pass for
// one answer limit, however long the queue.
async function runPass(manual, firstId) {
  const order = passOrder(manual, firstId);
  const due = (entry) => isQueued(entry.id) && (manual || autoEligible(entry));
  const result = { uploaded: 0, failed: 0, unconfirmed: 0, left: 0, empty: false };
  for (const [i, entry] of order.entries()) {
    if (!due(entry)) continue;
    const outcome = await sendEntry(entry);
    if (outcome === ACCEPTED || outcome === TAKEN_EARLY) result.uploaded += 1;
    else if (outcome !== GONE) result.failed += 1;
    if (outcome === UNANSWERED) {
      state.stoppedAt = entry.id;
      result.unconfirmed += 1;
      result.left = order.slice(i + 1).filter(due).length;
      break;
    }
  }
  await saveQueue().catch(() => {});
  refreshTables();
  return result;
}

// A pass's outcome for a toast: what failed, what the server left
// unconfirmed (it may hold those), and what waits since the pass stopped.
function passFailures({ failed, unconfirmed = 0, left = 0 }, uploadedNote = '') {
  const refused = failed - unconfirmed;
  const said = [refused ? `上传失败：${refused} 台` : '', unconfirmed ? `服务器没有确认：${unconfirmed} 台` : ''].filter(Boolean).join('，');
  return `${said}${uploadedNote}${left ? `；其余 ${left} 台等下次重试` : ''}`;
}

// Automatic requests share the running pass. A manual one (a flash, "全部重试",
// "重试") gets a pass of its own at once, beside a pass that may be waiting
// on an unanswered entry; firstId: the entry it sends first.
function flushQueue(manual = false, firstId = '') {
  if (!manual && state.flushPromise) return state.flushPromise;
  if (!state.queue.length) return Promise.resolve({ uploaded: 0, failed: 0, empty: true });
  const pass = runPass(manual, firstId).finally(() => {
    if (state.flushPromise === pass) state.flushPromise = null;
  });
  state.flushPromise = pass;
  return pass;
}

function startRetryTimer() {
  if (state.retryTimer) return;
  state.retryTimer = setInterval(() => {
    if (state.queue.some(autoEligible)) flushQueue(false);
  }, RETRY_EVERY_MS);
}

// ---------- tables ----------

// A row follows its own queue entry: only an accepted entry makes "已入库".
function syncRowsWithQueue() {
  for (const row of state.rows) {
    if (!row.entryId || row.status === ST_FLASHING) continue;
    const entry = state.queue.find((e) => e.id === row.entryId);
    if (state.accepted.has(row.entryId)) row.status = ST_SAVED;
    else if (entry && !entry.error) row.status = ST_PENDING;
    else if (entry && state.unconfirmed.has(entry.id)) row.status = ST_UNCONFIRMED;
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
  const note = entry.error || (state.takenEarly.has(entry.id) ? CONFIRM_AGAIN : '');
  return note ? ` · ${note}` : '';
}

function queueMarkup() {
  const notes = [];
  if (state.readError) {
    notes.push(`<div class="fl-queue-note">${esc(`待上传队列文件读不出来，为免丢失没有覆盖它：${state.readError}`)}</div>`);
  }
  for (const kept of state.keptAside) {
    notes.push(`<div class="fl-queue-row fl-queue-note">
      <div class="grow">${esc(`队列文件里有一份无法解析的旧内容（${kept.at || '—'}，${kept.keptAside.length} 字符），已原样保留在 flash-queue.json 里，请人工核对。`)}</div>
      <div class="row-actions"><button class="btn danger" data-drop-kept="${esc(kept.at)}">丢弃</button></div>
    </div>`);
  }
  if (!state.queue.length) return `${notes.join('')}<div class="fl-queue-empty">没有待上传的记录</div>`;
  return notes.join('') + state.queue.map((e) => `<div class="fl-queue-row">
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
  if (count) count.textContent = state.queue.length ? `（${state.queue.length}）` : '';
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
    // The unit goes first in a pass of its own, and the flash waits for one
    // request alone, so one answer limit at most, while that pass goes on:
    // its entry's or, for a unit flashed again while its older registration
    // is on its way, that one's (its entry is sent next).
    const before = state.sending.get(entry.mac);
    flushQueue(true, id);
    await (before ? before.sent : sendEntry(entry));
    if (before && isQueued(id) && !state.queue.find((e) => e.id === id).error) {
      log('这台设备上一次的台账刚结束，这一次的台账接着上传（结果见下表）');
    } else if (state.accepted.has(id)) {
      row.status = ST_SAVED;
      log('台账已入库');
      toast('已全部上传', 'ok');
    } else if (isQueued(id) && state.takenEarly.has(id)) {
      log(CONFIRM_AGAIN);
      toast(CONFIRM_AGAIN);
    } else if (isQueued(id) && state.unconfirmed.has(id)) {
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
  const entry = state.queue.find((e) => e.id === id);
  if (entry) {
    entry.error = '';
    entry.status = 0;
    state.edits += 1;
  }
  refreshTables();
  const result = await flushQueue(true, id);
  if (isQueued(id) && state.takenEarly.has(id)) toast(CONFIRM_AGAIN);
  else if (isQueued(id)) toast(state.unconfirmed.has(id) ? '服务器没有确认这次上传，会自动重试' : '上传失败', 'err');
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
  state.keptAside = state.keptAside.filter((k) => k.at !== at);
  await saveQueue().catch(() => {});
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
