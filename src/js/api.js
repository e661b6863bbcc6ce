// Client of the platform API server: JSON calls with the session's bearer
// token, raw-body uploads, the factory image download and the logins. No
// request waits for ever: a plain one ends when no answer has come within
// ANSWER_LIMIT_MS, the download when its bytes stop for as long, an upload
// by the limits of sendFile.
import { ANSWER_LIMIT_MS, deadline } from './deadline.js';

export { ANSWER_LIMIT_MS };
export const FIXED_SERVER = "@HALVESTA_SERVER@";

let current = null;

export function setSession(value) {
  current = value || null;
}

export function getSession() {
  return current;
}

// Tells whether the session logged in at the call is still the one logged
// in: work started in a session sends, draws and says nothing once that
// session has ended, also after a new login.
export function sessionCheck() {
  const session = current;
  return () => session !== null && current === session;
}

// The server is fixed at build time, whatever a caller or an old session says.
export function normalizeServer(_server) {
  return FIXED_SERVER;
}

export class ApiError extends Error {
  constructor(message, status, code) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
  }
}

const enc = (value) => encodeURIComponent(value ?? '');

function serverBase(server) {
  return String(server || FIXED_SERVER).trim().replace(/\/+$/, '');
}

function authHeader(session) {
  return session?.token ? { Authorization: `Bearer ${session.token}` } : {};
}

function requireSession() {
  if (!current) throw new Error('未登录');
  return current;
}

const textOf = (value) => (value === undefined || value === null || value === '' ? '' : String(value));
const field = (data, key) => (data && typeof data === 'object' ? textOf(data[key]) : '');

// JSON calls: empty is {}, JSON is its value, anything else is {raw}.
function parseJsonReply(text) {
  if (text === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    return { raw: text };
  }
}

// Raw calls: anything that is not JSON is {}.
function parseRawReply(text) {
  try {
    return text === '' ? {} : JSON.parse(text);
  } catch {
    return {};
  }
}

// The error of a refused raw call: the server's text or the fallback, with
// `status` and `code` only where the caller's contract carries them.
function refusal(data, fallback, res, { status = false, code = false } = {}) {
  const err = new Error(field(data, 'error') || fallback);
  if (status) err.status = res.status;
  if (code) err.code = field(data, 'code');
  return err;
}

const NO_ANSWER = `服务器 ${ANSWER_LIMIT_MS / 1000} 秒没有回应`;
export const NO_ANSWER_READ = `${NO_ANSWER}，请稍后再试`;
export const NO_ANSWER_CHANGE = `${NO_ANSWER}，没有确认这次操作；请刷新查看是否已完成`;
export const DOWNLOAD_STALLED = `下载停住超过 ${ANSWER_LIMIT_MS / 1000} 秒，已中止：服务器没有回应，请稍后再试`;

// What a request raises when its server did not answer in time. It carries
// no status. `unconfirmed`: the request may have changed something (it was
// no read), so the caller must not say that nothing was done.
export class UnansweredError extends Error {
  constructor(message, { unconfirmed = false } = {}) {
    super(message);
    this.name = 'UnansweredError';
    this.unconfirmed = unconfirmed;
  }
}

// One plain request and its reply's text, within the answer limit. A
// network failure rejects with the web platform's own error. `changes`: the
// request may change something on the server.
async function exchange(url, init, changes = (init.method ?? 'GET') !== 'GET') {
  const ending = deadline(ANSWER_LIMIT_MS);
  try {
    // Never from or into the HTTP cache: a read must tell what the server
    // holds now, and a browser holds a second read of an address back while
    // a first one to it waits for its answer.
    const res = await fetch(url, { ...init, cache: 'no-store', signal: ending.signal });
    return { status: res.status, ok: res.ok, text: await res.text() };
  } catch (err) {
    if (!ending.late()) throw err;
    throw new UnansweredError(changes ? NO_ANSWER_CHANGE : NO_ANSWER_READ, { unconfirmed: changes });
  } finally {
    ending.done();
  }
}

async function request(path, method = 'GET', body) {
  const session = requireSession();
  const init = { method, headers: { 'Content-Type': 'application/json', ...authHeader(session) } };
  if (body !== undefined) init.body = JSON.stringify(body);
  const res = await exchange(serverBase(session.server) + path, init);
  const data = parseJsonReply(res.text);
  if (!res.ok) {
    throw new ApiError(field(data, 'error') || `请求失败（HTTP ${res.status}）`, res.status, field(data, 'code'));
  }
  return data;
}

// query: [key, value, plain?] entries; values are encoded unless plain.
function queryText(query) {
  return query.map(([key, value, plain]) => `${key}=${plain ? value : enc(value)}`).join('&');
}

export const FILE_CHANGED = '所选文件在选择之后已改变或已删除，请重新选择';
export const UPLOAD_NO_ANSWER = '上传停住超过 60 秒，已中止：网络或服务器没有响应，请稍后再试';
// How often an upload's body is looked at: whether it has moved since.
const STALL_TICK_MS = 1000;
// A body that has not moved for this long has the chosen file looked at again.
const STALL_LOOK_MS = 10000;
// Nothing moving for this long, the file still as chosen: the network or the
// server is gone, and the upload ends.
export const UPLOAD_GIVE_UP_MS = 60000;
// The body all sent, the answer is awaited this long: gateways in front of
// real servers give up on a request between one and two minutes.
export const UPLOAD_ANSWER_MS = 90000;
export const UPLOAD_UNANSWERED = `文件已发出，但服务器 ${UPLOAD_ANSWER_MS / 1000} 秒没有回应，已不再等待`;
export const UPLOAD_LEFT_UNANSWERED = '已停止等待服务器回应（文件已发出）';

// What an upload raises when its body had all gone out and no answer came:
// at the limit, or `stopped` by its signal. The server may hold the file.
export class UnansweredUploadError extends Error {
  constructor(message, { stopped = false } = {}) {
    super(message);
    this.name = 'UnansweredUploadError';
    this.stopped = stopped;
  }
}

// What an upload raises when its file has to be chosen again.
export class ChosenFileError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ChosenFileError';
  }
}

// Whether a chosen file still reads as it was chosen. The web view refuses
// to read one that was rewritten, touched or removed since (to the second),
// and a request carrying it would wait for its body for ever.
async function readsAsChosen(file) {
  try {
    await file.slice(0, 1).arrayBuffer();
    return true;
  } catch {
    return false;
  }
}

// A request whose body is a chosen file, through XMLHttpRequest, since only
// it tells how far the body has gone. Refused at once when the file has
// changed since it was chosen. While the body is not moving (nor begun: a
// slow preflight, a server that reads late) the file is looked at again
// every STALL_LOOK_MS: one that no longer reads ends the upload; one that
// does leaves it waiting for the server, told by onWait(true) and, once the
// body moves, onWait(false). Nothing moving for UPLOAD_GIVE_UP_MS ends it as
// a network failure; `signal` stops it. An upload ended so is never whole at
// the server. Once the body is all sent (onSent()), the answer is awaited for
// UPLOAD_ANSWER_MS; its end at that limit or by `signal` is an
// UnansweredUploadError, since the server may have stored the file. The
// body's progress is only counted: it comes every few kilobytes.
async function sendFile(method, url, headers, file, { signal, onWait, onSent }) {
  signal?.throwIfAborted();
  if (!(await readsAsChosen(file))) throw new ChosenFileError(FILE_CHANGED);
  signal?.throwIfAborted();
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    let done = false;
    let sent = false;
    let moved = 0;
    let seen = 0;
    let still = 0;
    let waiting = false;
    let ticks = 0;
    const finish = (settle) => {
      if (done) return;
      done = true;
      clearInterval(ticks);
      signal?.removeEventListener('abort', stop);
      settle();
    };
    const end = (error) => finish(() => {
      xhr.abort();
      reject(error);
    });
    function stop() {
      end(sent ? new UnansweredUploadError(UPLOAD_LEFT_UNANSWERED, { stopped: true }) : signal.reason);
    }
    const wait = (value) => {
      if (waiting === value) return;
      waiting = value;
      onWait?.(value);
    };
    const lookAtFile = async () => {
      const reads = await readsAsChosen(file);
      if (done || sent || moved !== seen) return;
      if (reads) wait(true);
      else end(new ChosenFileError(FILE_CHANGED));
    };
    const tick = () => {
      still += STALL_TICK_MS;
      if (sent) {
        if (still >= UPLOAD_ANSWER_MS) end(new UnansweredUploadError(UPLOAD_UNANSWERED));
        return;
      }
      if (moved > seen) {
        seen = moved;
        still = 0;
        wait(false);
        return;
      }
      if (still >= UPLOAD_GIVE_UP_MS) end(new TypeError(UPLOAD_NO_ANSWER));
      else if (still % STALL_LOOK_MS === 0) lookAtFile();
    };
    xhr.open(method, url);
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    xhr.upload.addEventListener('progress', (event) => {
      moved = Math.max(moved, event.loaded);
    });
    // All of it sent: it can no longer be taken back, only no longer awaited.
    xhr.upload.addEventListener('load', () => {
      // An upload already ended watches nothing more.
      if (done) return;
      sent = true;
      wait(false);
      // The answer's limit counted from here, in whole ticks.
      still = 0;
      clearInterval(ticks);
      ticks = setInterval(tick, STALL_TICK_MS);
      onSent?.();
    });
    xhr.addEventListener('load', () => finish(() => resolve({ status: xhr.status, ok: xhr.status >= 200 && xhr.status < 300, text: xhr.responseText })));
    xhr.addEventListener('error', () => finish(() => reject(new TypeError('网络请求失败'))));
    signal?.addEventListener('abort', stop);
    ticks = setInterval(tick, STALL_TICK_MS);
    xhr.send(file);
  });
}

// watch: an upload's { signal, onWait, onSent } (sendFile).
async function rawCall({ method = 'POST', path, query = [], type, file, fallback, carries, watch = {} }) {
  const session = requireSession();
  const headers = { ...(type ? { 'Content-Type': type } : {}), ...authHeader(session) };
  const url = serverBase(session.server) + path + (query.length ? `?${queryText(query)}` : '');
  // The file object itself is the body: the web view streams it from disk,
  // which reading it into the page first would only slow down.
  const res = file === undefined ? await exchange(url, { method, headers }) : await sendFile(method, url, headers, file, watch);
  const data = parseRawReply(res.text);
  if (!res.ok) throw refusal(data, `${fallback}（HTTP ${res.status}）`, res, carries);
  return data;
}

// A login changes nothing that a user must check for: an unanswered one is
// only tried again.
async function login(server, path, email, password, fallback) {
  const res = await exchange(serverBase(server) + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  }, false);
  const data = parseRawReply(res.text);
  if (!res.ok) throw refusal(data, `${fallback}（HTTP ${res.status}）`, res);
  return data;
}

// A download read whole into memory. It ends when its answer or its next
// bytes have not come within ANSWER_LIMIT_MS; refused(res, text) makes the
// error of a reply outside 2xx.
async function readAll(url, init, refused) {
  const ending = deadline(ANSWER_LIMIT_MS);
  try {
    const res = await fetch(url, { ...init, signal: ending.signal });
    if (!res.ok) throw refused(res, await res.text());
    const reader = res.body.getReader();
    const parts = [];
    for (;;) {
      ending.renew();
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
    }
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  } catch (err) {
    if (ending.late()) throw new UnansweredError(DOWNLOAD_STALLED);
    throw err;
  } finally {
    ending.done();
  }
}

const IMAGE_EXT = /\.(png|jpe?g|gif|webp|bmp|svg)$/i;
const VIDEO_EXT = /\.(mp4|webm|mov|m4v)$/i;

export function assetKind(type, name) {
  const t = String(type || '');
  const n = String(name || '');
  if (t.startsWith('image/') || IMAGE_EXT.test(n)) return 'image';
  if (t.startsWith('video/') || VIDEO_EXT.test(n)) return 'video';
  return 'file';
}

const modelPath = (scope, modelId) => `/api/${scope}/models/${enc(modelId)}`;

export const api = {
  get: (path) => request(path),
  post: (path, body) => request(path, 'POST', body || {}),
  del: (path) => request(path, 'DELETE'),

  devFactoryMeta: (modelId) => request(`${modelPath('dev', modelId)}/factory`),
  devAppReleases: () => request('/api/dev/app/releases'),
  devRegisterDevices: (modelId, devices, reset) => request('/api/dev/devices', 'POST', { modelId, devices, reset: Boolean(reset) }),

  toolLogin: (server, email, password) => login(server, '/api/tool/login', email, password, '登录失败'),
  vendorLogin: (server, email, password) => login(server, '/api/vendor/login', email, password, '厂商邮箱或密码不对'),

  // Never fails: an unanswered logout lets the token lapse on the server.
  // It logs out the session current at the call, so its caller may drop
  // that session at once and leave the logout to go on in the background.
  async logout() {
    const session = current;
    if (!session?.token) return;
    try {
      await exchange(`${serverBase(session.server)}/api/auth/logout`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...authHeader(session) },
        body: '{}',
      });
    } catch {
      // the server's own expiry ends the token
    }
  },

  // watch (the uploads): { signal, onWait, onSent }, as rawCall takes it.
  devUploadFirmware: (modelId, file, version, notes, rolloutPercent, watch) => rawCall({
    path: `${modelPath('dev', modelId)}/firmware`,
    query: [['version', version], ['filename', file?.name || `${version}.bin`], ['notes', notes ?? ''], ['rolloutPercent', rolloutPercent ?? 100]],
    type: 'application/octet-stream', file, fallback: '上传失败', watch,
  }),

  devUploadFactoryPackage: (modelId, file, version, watch) => rawCall({
    path: `${modelPath('dev', modelId)}/factory-package`,
    query: [['version', version], ['filename', file?.name || `${version}.zip`]],
    type: 'application/zip', file, fallback: '上传失败', carries: { code: true }, watch,
  }),

  devPublishApp: (file, meta = {}, watch) => rawCall({
    path: '/api/dev/app/releases',
    query: [
      ['versionCode', meta.versionCode], ['versionName', meta.versionName], ['channel', meta.channel || 'stable'],
      ['minSdk', meta.minSdk || 24], ['notes', meta.notes ?? ''], ['notesEn', meta.notesEn ?? ''], ['filename', file?.name || 'app.apk'],
    ],
    type: 'application/vnd.android.package-archive', file, fallback: '发布失败', carries: { code: true }, watch,
  }),

  vendorUploadAsset(modelId, file, filename, watch) {
    const name = filename || file?.name || 'asset';
    return rawCall({
      path: `${modelPath('vendor', modelId)}/assets`,
      query: [['kind', assetKind(file?.type, name), true], ['filename', name]],
      type: file?.type || 'application/octet-stream', file, fallback: '上传失败', carries: { status: true, code: true }, watch,
    });
  },

  vendorDeleteAsset: (modelId, assetId) => rawCall({
    method: 'DELETE', path: `${modelPath('vendor', modelId)}/assets/${enc(assetId)}`, fallback: '删除失败',
  }),

  async downloadDevFactory(modelId, version) {
    const session = requireSession();
    const url = `${serverBase(session.server)}${modelPath('dev', modelId)}/factory/${enc(version)}/download`;
    return readAll(url, { headers: authHeader(session) }, (res, text) => refusal(parseRawReply(text), `下载整机镜像失败（HTTP ${res.status}）`, res));
  },
};
