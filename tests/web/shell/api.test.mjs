// The API client against a recorded fetch: addresses, headers, bodies,
// reply parsing and the error each call raises.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  api, ApiError, assetKind, ChosenFileError, getSession, normalizeServer, setSession, UnansweredError, UnansweredUploadError,
  ANSWER_LIMIT_MS, DOWNLOAD_STALLED, NO_ANSWER_CHANGE, NO_ANSWER_READ, FILE_CHANGED, FIXED_SERVER, UPLOAD_ANSWER_MS, UPLOAD_GIVE_UP_MS, UPLOAD_LEFT_UNANSWERED, UPLOAD_NO_ANSWER, UPLOAD_UNANSWERED,
} from '../../../src/js/api.js';

const SERVER = 'https://api.halvesta.test';
let sent;
let answer;
// The uploads' requests, for tests that move them along themselves.
let requests;
let holdUploads;

// The uploads go out through XMLHttpRequest: this one records the request
// as the fetch below does and answers it from the same `answer`.
class RecordedXhr {
  constructor() {
    this.upload = new EventTarget();
    this.events = new EventTarget();
    this.headers = {};
    requests.push(this);
  }

  open(method, url) { Object.assign(this, { method, url }); }

  setRequestHeader(name, value) { this.headers[name] = value; }

  addEventListener(type, listener) { this.events.addEventListener(type, listener); }

  abort() { this.aborted = true; }

  async send(body) {
    sent.push({ url: this.url, method: this.method, headers: this.headers, body });
    if (holdUploads) return;
    let res;
    try {
      res = await answer(this.url, { method: this.method, headers: this.headers, body });
    } catch {
      this.events.dispatchEvent(new Event('error'));
      return;
    }
    this.upload.dispatchEvent(new Event('load'));
    Object.assign(this, { status: res.status, responseText: await res.text() });
    this.events.dispatchEvent(new Event('load'));
  }
}

const realFetch = globalThis.fetch;

beforeEach(() => {
  sent = [];
  requests = [];
  holdUploads = false;
  answer = () => new Response('{}', { status: 200 });
  globalThis.fetch = async (url, init = {}) => {
    sent.push({ url, method: init.method ?? 'GET', headers: init.headers ?? {}, body: init.body });
    return answer(url, init);
  };
  globalThis.XMLHttpRequest = RecordedXhr;
  setSession({ role: 'developer', server: ` ${SERVER}// `, token: 'tok-1' });
});
afterEach(() => {
  globalThis.fetch = realFetch;
  delete globalThis.XMLHttpRequest;
  setSession(null);
});

const reply = (body, status = 200) => () => new Response(body, { status });
const file = (name, type = '') => Object.assign(new Blob(['x'], { type }), { name });

test('the session is held for every caller and the server is fixed', () => {
  const s = { role: 'vendor', server: SERVER, token: 't' };
  setSession(s);
  assert.equal(getSession(), s);
  setSession(undefined);
  assert.equal(getSession(), null);
  assert.equal(normalizeServer('https://elsewhere.test'), FIXED_SERVER);
});

test('JSON calls: method, address, headers and body', async () => {
  const cases = [
    [() => api.get('/api/dev/models'), 'GET', undefined],
    [() => api.post('/api/dev/x'), 'POST', '{}'],
    [() => api.post('/api/dev/x', null), 'POST', '{}'],
    [() => api.post('/api/dev/x', 0), 'POST', '{}'],
    [() => api.post('/api/dev/x', ''), 'POST', '{}'],
    [() => api.post('/api/dev/x', { a: [1, '中'] }), 'POST', '{"a":[1,"中"]}'],
    [() => api.del('/api/vendor/models/m/recipe-categories/c'), 'DELETE', undefined],
  ];
  for (const [call, method, body] of cases) {
    sent = [];
    await call();
    assert.equal(sent.length, 1);
    assert.equal(sent[0].method, method);
    assert.ok(sent[0].url.startsWith(`${SERVER}/api/`), sent[0].url);
    assert.deepEqual(sent[0].headers, { 'Content-Type': 'application/json', Authorization: 'Bearer tok-1' });
    assert.equal(sent[0].body, body);
  }
});

test('without a session nothing is sent; without a token no authorization', async () => {
  setSession(null);
  for (const call of [() => api.get('/api/x'), () => api.post('/api/x'), () => api.downloadDevFactory('m', '1'), () => api.vendorDeleteAsset('m', 'a')]) {
    await assert.rejects(call(), (err) => err.message === '未登录' && err.status === undefined && err.code === undefined);
  }
  await api.logout();
  assert.equal(sent.length, 0);
  setSession({ role: 'vendor', server: SERVER });
  await api.get('/api/vendor/models');
  await api.logout();
  assert.equal(sent.length, 1);
  assert.deepEqual(sent[0].headers, { 'Content-Type': 'application/json' });
});

test('JSON replies: empty is {}, JSON its value, other text {raw}', async () => {
  const cases = [['', {}], ['{"a":1}', { a: 1 }], ['[1,2]', [1, 2]], ['<html>ok', { raw: '<html>ok' }]];
  for (const [body, expected] of cases) {
    answer = reply(body);
    assert.deepEqual(await api.get('/api/x'), expected);
  }
});

test('JSON failures are ApiError with the server text or the fallback', async () => {
  const cases = [
    ['oops', 500, '请求失败（HTTP 500）', ''],
    ['', 404, '请求失败（HTTP 404）', ''],
    ['{"error":"版本已存在","code":"version_exists"}', 409, '版本已存在', 'version_exists'],
    ['{"error":"","code":"x"}', 400, '请求失败（HTTP 400）', 'x'],
  ];
  for (const [body, status, message, code] of cases) {
    answer = reply(body, status);
    for (const call of [() => api.get('/api/x'), () => api.devFactoryMeta('m'), () => api.devRegisterDevices('m', [])]) {
      await assert.rejects(call(), (err) => {
        assert.ok(err instanceof ApiError);
        assert.deepEqual([err.message, err.status, err.code], [message, status, code]);
        return true;
      });
    }
  }
});

test('a network failure reaches the caller unchanged, except for logout; an upload\'s as a network error', async () => {
  const failure = new TypeError('Failed to fetch');
  answer = () => { throw failure; };
  await assert.rejects(api.get('/api/x'), (err) => err === failure);
  await assert.rejects(api.toolLogin(SERVER, 'a@b', 'p'), (err) => err === failure);
  await assert.rejects(api.devUploadFirmware('m', file('a.bin'), '1'), (err) => {
    assert.deepEqual([err.name, err.message, 'status' in err, 'code' in err], ['TypeError', '网络请求失败', false, false]);
    return true;
  });
  await api.logout();
});

// A file the web view will not read as it was chosen (rewritten, touched or
// removed since): its upload would never send its body.
const changedFile = (name) => Object.assign(new Blob(['x']), {
  name, slice: () => ({ arrayBuffer: () => Promise.reject(new DOMException('The object can not be found here.', 'NotFoundError')) }),
});

test('an upload of a file changed since it was chosen sends nothing and says so', async () => {
  const calls = [
    () => api.devUploadFirmware('m', changedFile('a.bin'), '1'),
    () => api.devUploadFactoryPackage('m', changedFile('a.zip'), '1'),
    () => api.devPublishApp(changedFile('a.apk'), { versionCode: 2, versionName: '1.1' }),
    () => api.vendorUploadAsset('m', changedFile('a.png')),
  ];
  for (const call of calls) await assert.rejects(call(), { message: FILE_CHANGED });
  assert.deepEqual(sent, []);
});

// Runs the event loop until `check` holds, for a bounded number of turns:
// a regression fails at once instead of waiting for ever.
async function soon(check, what) {
  for (let turn = 0; turn < 1000; turn++) {
    if (check()) return;
    await new Promise(setImmediate);
  }
  assert.fail(`never ${what}`);
}

// A few turns of the event loop: looks at a file under way (in-memory reads) end.
async function idle() {
  for (let turn = 0; turn < 20; turn++) await new Promise(setImmediate);
}

// A promise's outcome as far as it has come: { state: 'pending' | 'resolved' | 'rejected', value, error }.
function outcomeOf(promise) {
  const outcome = { state: 'pending' };
  promise.then((value) => Object.assign(outcome, { state: 'resolved', value }), (error) => Object.assign(outcome, { state: 'rejected', error }));
  return outcome;
}

const bodyMoved = (xhr, loaded) => xhr.upload.dispatchEvent(Object.assign(new Event('progress'), { loaded }));

// The four uploads, each with the watch it is given (the files tab has none).
const UPLOADS = [
  ['firmware', (f, watch) => api.devUploadFirmware('m', f('a.bin'), '1', '', 100, watch)],
  ['package', (f, watch) => api.devUploadFactoryPackage('m', f('a.zip'), '1', watch)],
  ['app', (f, watch) => api.devPublishApp(f('a.apk'), { versionCode: 2, versionName: '1.1' }, watch)],
  ['asset', (f) => api.vendorUploadAsset('m', f('a.png'))],
];

test('a body that stays still while its file reads as chosen (a slow preflight, a server that reads late) is given up only after the long limit, within a second, as the network\'s failure', async (t) => {
  holdUploads = true;
  t.mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  for (const [name, upload] of UPLOADS) {
    requests = [];
    const outcome = outcomeOf(upload(file));
    await soon(() => requests.length === 1, `${name}: the request sent`);
    const [xhr] = requests;
    // Still before the body begins, then still after it has begun.
    t.mock.timers.tick(30000);
    bodyMoved(xhr, 4096);
    t.mock.timers.tick(UPLOAD_GIVE_UP_MS);
    await idle();
    assert.deepEqual([outcome.state, xhr.aborted], ['pending', undefined], name);
    t.mock.timers.tick(1000);
    await soon(() => outcome.state !== 'pending', `${name}: the upload given up`);
    assert.deepEqual([outcome.state, outcome.error.name, outcome.error.message, xhr.aborted], ['rejected', 'TypeError', UPLOAD_NO_ANSWER, true], name);
  }
});

test('an upload waiting for the server says so, and stops waiting once its body moves or has all gone out; the answer is then awaited up to its own limit', async (t) => {
  holdUploads = true;
  t.mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  const waits = [];
  const outcome = outcomeOf(api.devUploadFirmware('m', file('a.bin'), '1', '', 100, { onWait: (waiting) => waits.push(waiting), onSent: () => waits.push('sent') }));
  await soon(() => requests.length === 1, 'the request sent');
  const [xhr] = requests;
  t.mock.timers.tick(9000);
  bodyMoved(xhr, 8192);
  t.mock.timers.tick(9000);
  await idle();
  assert.deepEqual(waits, [], 'moved within 10 s');
  t.mock.timers.tick(2000);
  await soon(() => waits.length === 1, 'the wait told');
  bodyMoved(xhr, 8192);
  t.mock.timers.tick(1000);
  assert.deepEqual(waits, [true], 'the same count is no movement');
  bodyMoved(xhr, 16384);
  t.mock.timers.tick(1000);
  assert.deepEqual(waits, [true, false], 'the wait ends once the body moves');
  t.mock.timers.tick(10000);
  await soon(() => waits.length === 3, 'the second wait told');
  t.mock.timers.tick(500);
  xhr.upload.dispatchEvent(new Event('load'));
  t.mock.timers.tick(UPLOAD_ANSWER_MS - 1000);
  await idle();
  assert.deepEqual([waits, outcome.state, xhr.aborted], [[true, false, true, false, 'sent'], 'pending', undefined]);
  Object.assign(xhr, { status: 200, responseText: '{"firmware":{"version":"1"}}' });
  xhr.events.dispatchEvent(new Event('load'));
  await soon(() => outcome.state === 'resolved', 'the answer taken');
  assert.deepEqual(outcome.value, { firmware: { version: '1' } });
});

// A file that reads at the first look and is gone at the next.
function goneAfterOneRead(name) {
  let reads = 0;
  return Object.assign(new Blob(['x']), {
    name,
    slice: () => ({ arrayBuffer: () => (++reads > 1 ? Promise.reject(new DOMException('gone', 'NotFoundError')) : Promise.resolve(new ArrayBuffer(1))) }),
  });
}

test('a body that stays still because its file is gone since the upload began fails at once with the file\'s message', async (t) => {
  holdUploads = true;
  t.mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  for (const [name, upload] of UPLOADS) {
    requests = [];
    const waits = [];
    const outcome = outcomeOf(upload(goneAfterOneRead, { onWait: (waiting) => waits.push(waiting) }));
    await soon(() => requests.length === 1, `${name}: the request sent`);
    t.mock.timers.tick(10000);
    await soon(() => outcome.state !== 'pending', `${name}: the upload ended`);
    assert.deepEqual([outcome.error instanceof ChosenFileError, outcome.error.message, requests[0].aborted, waits], [true, FILE_CHANGED, true, []], name);
  }
});

test('the answer to a body all sent is awaited between one and two minutes; then the upload ends as unanswered, as a stop does meanwhile', async (t) => {
  assert.ok(UPLOAD_ANSWER_MS >= 60000 && UPLOAD_ANSWER_MS <= 120000, String(UPLOAD_ANSWER_MS));
  holdUploads = true;
  t.mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  // A stop for the uploads with a watch.
  const cases = UPLOADS.flatMap(([name, upload]) => [
    [name, upload, 'limit', UPLOAD_UNANSWERED], ...(name === 'asset' ? [] : [[name, upload, 'stop', UPLOAD_LEFT_UNANSWERED]]),
  ]);
  for (const [name, upload, end, message] of cases) {
    const what = `${name} ${end}`;
    requests = [];
    const stopper = new AbortController();
    const sentTold = [];
    const outcome = outcomeOf(upload(file, { signal: stopper.signal, onSent: () => sentTold.push(true) }));
    await soon(() => requests.length === 1, `${what}: the request sent`);
    const [xhr] = requests;
    t.mock.timers.tick(3000);
    bodyMoved(xhr, 1);
    xhr.upload.dispatchEvent(new Event('load'));
    t.mock.timers.tick(UPLOAD_ANSWER_MS - 1000);
    await idle();
    assert.deepEqual([outcome.state, xhr.aborted], ['pending', undefined], what);
    if (end === 'stop') stopper.abort();
    else t.mock.timers.tick(1000);
    await soon(() => outcome.state !== 'pending', `${what}: the upload ended`);
    const { error } = outcome;
    assert.ok(error instanceof UnansweredUploadError, `${what}: ${error}`);
    assert.deepEqual([error.message, error.stopped, xhr.aborted], [message, end === 'stop', true], what);
    // Only the uploads with a watch are told.
    assert.equal(sentTold.length, name === 'asset' ? 0 : 1, what);
  }
});

test('a stopped upload ends at once: before sending nothing goes out, while waiting its request is aborted', async (t) => {
  holdUploads = true;
  t.mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  const early = new AbortController();
  early.abort();
  const refused = outcomeOf(api.devPublishApp(file('a.apk'), {}, { signal: early.signal }));
  await soon(() => refused.state !== 'pending', 'the upload stopped before it began');
  assert.deepEqual([refused.error?.name, sent], ['AbortError', []]);

  const stopper = new AbortController();
  const waits = [];
  const outcome = outcomeOf(api.devUploadFactoryPackage('m', file('a.zip'), '1', { signal: stopper.signal, onWait: (waiting) => waits.push(waiting) }));
  await soon(() => requests.length === 1, 'the request sent');
  t.mock.timers.tick(10000);
  await soon(() => waits.length === 1, 'the wait told');
  stopper.abort();
  await soon(() => outcome.state !== 'pending', 'the upload stopped');
  assert.deepEqual([outcome.error.name, requests[0].aborted], ['AbortError', true]);
});

// A server that takes the request and never answers: the request ends only
// when its signal does.
const neverAnswered = (_url, init) => new Promise((_ok, fail) => {
  init.signal?.addEventListener('abort', () => fail(init.signal.reason));
});

// A download whose server sends one chunk and then nothing more.
const stalledAfterOneChunk = (_url, init) => new Response(new ReadableStream({
  start(controller) {
    controller.enqueue(new Uint8Array([0xe9]));
    init.signal.addEventListener('abort', () => controller.error(init.signal.reason));
  },
}), { status: 200 });

// A download whose server sends a chunk at once and one every 20 s, and ends
// with the one at 100 s: its bytes never stop for the answer limit.
const TRICKLE_MS = 20000;
const TRICKLE_CHUNKS = 6;
const trickling = (_url, init) => new Response(new ReadableStream({
  start(controller) {
    let next = 0;
    let timer = 0;
    const send = () => {
      controller.enqueue(new Uint8Array([next]));
      next += 1;
      if (next === TRICKLE_CHUNKS) controller.close();
      else timer = setTimeout(send, TRICKLE_MS);
    };
    send();
    init.signal.addEventListener('abort', () => {
      clearTimeout(timer);
      controller.error(init.signal.reason);
    });
  },
}), { status: 200 });

// The clock of a row: the call still waits after every tick but the last,
// and has ended after that one.
const TO_THE_LIMIT = [ANSWER_LIMIT_MS - 1, 1];

test('a plain request whose server never answers ends at the answer limit, a change as unconfirmed; logout still returns; a download whose bytes move arrives whole', async (t) => {
  assert.ok(ANSWER_LIMIT_MS >= 20000 && ANSWER_LIMIT_MS <= 60000, String(ANSWER_LIMIT_MS));
  t.mock.timers.enable({ apis: ['setTimeout'] });
  // An ending is an UnansweredError's [message, unconfirmed], or { value } resolved.
  const read = [NO_ANSWER_READ, false];
  const change = [NO_ANSWER_CHANGE, true];
  const stalled = [DOWNLOAD_STALLED, false];
  const cases = [
    ['get', () => api.get('/api/x'), read],
    ['post', () => api.post('/api/x', { a: 1 }), change],
    ['del', () => api.del('/api/x'), change],
    ['factory meta', () => api.devFactoryMeta('m'), read],
    ['app releases', () => api.devAppReleases(), read],
    ['registration', () => api.devRegisterDevices('m', [], true), change],
    ['tool login', () => api.toolLogin(SERVER, 'a@b', 'p'), read],
    ['vendor login', () => api.vendorLogin(SERVER, 'a@b', 'p'), read],
    ['asset deletion', () => api.vendorDeleteAsset('m', 'a'), change],
    ['download, no answer', () => api.downloadDevFactory('m', '1'), stalled],
    ['download, its bytes stopped', () => api.downloadDevFactory('m', '1'), stalled, stalledAfterOneChunk],
    ['download, its bytes moving for 100 s', () => api.downloadDevFactory('m', '1'), { value: Uint8Array.from([0, 1, 2, 3, 4, 5]) },
      trickling, Array(TRICKLE_CHUNKS - 1).fill(TRICKLE_MS)],
    ['logout', () => api.logout(), { value: undefined }],
  ];
  for (const [name, call, ending, server = neverAnswered, clock = TO_THE_LIMIT] of cases) {
    answer = server;
    sent = [];
    const outcome = outcomeOf(call());
    await soon(() => sent.length === 1, `${name}: sent`);
    await idle();
    for (const [step, ms] of clock.entries()) {
      t.mock.timers.tick(ms);
      if (step === clock.length - 1) break;
      await idle();
      assert.equal(outcome.state, 'pending', `${name}: still waiting after tick ${step + 1} of ${clock.length}`);
    }
    await soon(() => outcome.state !== 'pending', `${name}: ended after its last tick`);
    if (!Array.isArray(ending)) {
      assert.deepEqual([outcome.state, outcome.value], ['resolved', ending.value], `${name}: ${outcome.error}`);
      continue;
    }
    const { error } = outcome;
    assert.ok(error instanceof UnansweredError, `${name}: ${error}`);
    assert.deepEqual([error.message, error.unconfirmed, 'status' in error, 'code' in error], [...ending, false, false], name);
  }
});

test('logout posts {} with the bearer token and ignores the answer', async () => {
  answer = reply('{"error":"gone"}', 500);
  assert.equal(await api.logout(), undefined);
  assert.deepEqual(sent.map((s) => [s.url, s.method, s.body, s.headers.Authorization]), [[`${SERVER}/api/auth/logout`, 'POST', '{}', 'Bearer tok-1']]);
});

test('logins send only the content type and fail with their own fallback texts', async () => {
  setSession(null);
  answer = reply('{"token":"t","role":"admin","user":{"email":"a@b"}}');
  assert.equal((await api.toolLogin(`${SERVER}/`, 'a@b', ' pw ')).token, 't');
  assert.deepEqual(sent[0], {
    url: `${SERVER}/api/tool/login`, method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"email":"a@b","password":" pw "}',
  });
  const cases = [
    [() => api.toolLogin(SERVER, 'a', 'b'), '', 401, '登录失败（HTTP 401）'],
    [() => api.toolLogin(SERVER, 'a', 'b'), 'not json', 502, '登录失败（HTTP 502）'],
    [() => api.vendorLogin(SERVER, 'a', 'b'), '{}', 403, '厂商邮箱或密码不对（HTTP 403）'],
    [() => api.vendorLogin(SERVER, 'a', 'b'), '{"error":"账户已停用","code":"off"}', 403, '账户已停用'],
  ];
  for (const [call, body, status, message] of cases) {
    answer = reply(body, status);
    await assert.rejects(call(), (err) => {
      assert.deepEqual([err.message, 'status' in err, 'code' in err], [message, false, false]);
      return true;
    });
  }
});

test('ids, versions and query values are percent-encoded', async () => {
  await api.devFactoryMeta('A/1 b');
  await api.downloadDevFactory('A/1', '1.0 beta');
  await api.vendorDeleteAsset('m#1', "a'b?");
  await api.devUploadFactoryPackage('A/1', file(''), '2.0/rc');
  assert.deepEqual(sent.map((s) => s.url.slice(SERVER.length)), [
    '/api/dev/models/A%2F1%20b/factory',
    '/api/dev/models/A%2F1/factory/1.0%20beta/download',
    "/api/vendor/models/m%231/assets/a'b%3F",
    '/api/dev/models/A%2F1/factory-package?version=2.0%2Frc&filename=2.0%2Frc.zip',
  ]);
});

test('raw uploads: query order, defaults, content types and the file object itself as body', async () => {
  const fw = file('fw 1.bin');
  await api.devUploadFirmware('m1', fw, '1.2.3', undefined, undefined);
  await api.devUploadFirmware('m1', file(''), '1.2.4', '修复', 50);
  await api.devPublishApp(file(''), { versionCode: 12, versionName: '1.2' });
  await api.devPublishApp(file('h.apk'), { versionCode: 13, versionName: '1.3', channel: 'beta', minSdk: 26, notes: 'n', notesEn: 'e' });
  await api.vendorUploadAsset('m1', file('', ''), undefined);
  await api.vendorUploadAsset('m1', file('photo.JPG', ''), 'photo-2.JPG');
  const q = (i) => sent[i].url.split('?')[1];
  assert.equal(q(0), 'version=1.2.3&filename=fw%201.bin&notes=&rolloutPercent=100');
  assert.equal(q(1), `version=1.2.4&filename=1.2.4.bin&notes=${encodeURIComponent('修复')}&rolloutPercent=50`);
  assert.equal(q(2), 'versionCode=12&versionName=1.2&channel=stable&minSdk=24&notes=&notesEn=&filename=app.apk');
  assert.equal(q(3), 'versionCode=13&versionName=1.3&channel=beta&minSdk=26&notes=n&notesEn=e&filename=h.apk');
  assert.equal(q(4), 'kind=file&filename=asset');
  assert.equal(q(5), 'kind=image&filename=photo-2.JPG');
  assert.equal(sent[0].body, fw);
  assert.deepEqual(sent.map((s) => s.headers['Content-Type']), [
    'application/octet-stream', 'application/octet-stream', 'application/vnd.android.package-archive',
    'application/vnd.android.package-archive', 'application/octet-stream', 'application/octet-stream',
  ]);
  assert.ok(sent.every((s) => s.method === 'POST' && s.headers.Authorization === 'Bearer tok-1'));
});

test('the asset deletion sends the bearer header only', async () => {
  await api.vendorDeleteAsset('m', 'a');
  assert.deepEqual([sent[0].method, sent[0].headers, sent[0].body], ['DELETE', { Authorization: 'Bearer tok-1' }, undefined]);
});

test('raw replies: JSON or {}; failures carry status and code as each call does', async () => {
  answer = reply('<html>');
  assert.deepEqual(await api.devUploadFirmware('m', file('a'), '1'), {});
  const cases = [
    [() => api.devUploadFirmware('m', file('a'), '1'), '上传失败（HTTP 500）', [false, false]],
    [() => api.devUploadFactoryPackage('m', file('a'), '1'), '上传失败（HTTP 500）', [false, true]],
    [() => api.devPublishApp(file('a'), {}), '发布失败（HTTP 500）', [false, true]],
    [() => api.vendorUploadAsset('m', file('a.png', 'image/png')), '上传失败（HTTP 500）', [true, true]],
    [() => api.vendorDeleteAsset('m', 'a'), '删除失败（HTTP 500）', [false, false]],
    [() => api.downloadDevFactory('m', '1'), '下载整机镜像失败（HTTP 500）', [false, false]],
  ];
  for (const [call, fallback, [hasStatus, hasCode]] of cases) {
    answer = reply('not json', 500);
    await assert.rejects(call(), (err) => {
      assert.deepEqual([err.message, 'status' in err, 'code' in err], [fallback, hasStatus, hasCode]);
      if (hasStatus) assert.equal(err.status, 500);
      if (hasCode) assert.equal(err.code, '');
      return true;
    });
    answer = reply('{"error":"文件重名","code":"duplicate_file"}', 409);
    await assert.rejects(call(), (err) => {
      assert.equal(err.message, '文件重名');
      if (hasCode) assert.equal(err.code, 'duplicate_file');
      return true;
    });
  }
});

test('the factory image arrives as bytes', async () => {
  answer = () => new Response(new Uint8Array([0xe9, 0, 0xff]), { status: 200 });
  const bytes = await api.downloadDevFactory('m', '1');
  assert.ok(bytes instanceof Uint8Array);
  assert.deepEqual([...bytes], [0xe9, 0, 0xff]);
  assert.deepEqual(sent[0].headers, { Authorization: 'Bearer tok-1' });
});

test('device registration sends modelId, devices and a boolean reset', async () => {
  const devices = [{ mac: '3C-84-27-0A-1B-2C', secretHash: 'ab' }];
  await api.devRegisterDevices('m', devices);
  await api.devRegisterDevices('m', devices, true);
  assert.deepEqual(sent.map((s) => JSON.parse(s.body)), [{ modelId: 'm', devices, reset: false }, { modelId: 'm', devices, reset: true }]);
  assert.equal(sent[0].url, `${SERVER}/api/dev/devices`);
});

test('the asset kind comes from the type, else from the name', () => {
  const cases = [
    ['image/png', 'a.bin', 'image'], ['', 'A.JPG', 'image'], ['', 'x.svg', 'image'], ['', 'x.webp', 'image'],
    ['video/mp4', 'a.png', 'image'], ['video/mp4', 'clip', 'video'], ['', 'a.MOV', 'video'], ['', 'a.m4v', 'video'],
    ['application/pdf', 'a.pdf', 'file'], ['', 'png', 'file'], ['', '', 'file'],
  ];
  for (const [type, name, kind] of cases) assert.equal(assetKind(type, name), kind, `${type} ${name}`);
});

test('any 2xx is a success whatever its body; a call keeps the session it started with', async () => {
  answer = reply('{"error":"ignored","code":"x"}', 201);
  assert.deepEqual(await api.post('/api/dev/x', { a: 1 }), { error: 'ignored', code: 'x' });
  answer = reply('{"error":"ignored"}', 299);
  assert.deepEqual(await api.devUploadFirmware('m', file('a.bin'), '1'), { error: 'ignored' });

  const pending = [];
  answer = () => new Promise((ok) => { pending.push(() => ok(new Response('{}'))); });
  const first = api.get('/api/dev/models');
  setSession({ role: 'vendor', server: 'https://other.halvesta.test', token: 'tok-2' });
  const second = api.get('/api/vendor/models');
  for (const release of pending) release();
  await Promise.all([first, second]);
  assert.deepEqual(sent.slice(-2).map((s) => [s.url, s.headers.Authorization]), [
    [`${SERVER}/api/dev/models`, 'Bearer tok-1'],
    ['https://other.halvesta.test/api/vendor/models', 'Bearer tok-2'],
  ]);
});
