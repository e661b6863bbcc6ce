// The stand-in's asset files of a vendor's models: the list with drafts,
// uploads that keep their bytes, kind and name and refuse a clash of stems,
// deletion, the files served at their addresses, and the audit trail.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';

const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
const DEMO_PASSWORD = SEED.accounts[0].password;
const ASSETS = '/api/vendor/models/acme-oven/assets';
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
// Every byte value, so no text decoding on the way passes unnoticed.
const BYTES = Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 31 + (i >> 8)) & 0xff));

let standin;
before(async () => { standin = await spawnStandin(); });
after(() => standin.stop());

const tokens = {};
beforeEach(async () => {
  await standin.reset();
  for (const [kind, email] of [['vendor', 'vendor@halvesta.test'], ['tool', 'dev@halvesta.test']]) {
    const res = await fetch(`${standin.origin}/api/${kind}/login`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email, password: DEMO_PASSWORD }),
    });
    tokens[kind] = (await res.json()).token;
  }
});

async function call(method, path, { as = 'vendor', body, type } = {}) {
  const res = await fetch(standin.origin + path, {
    method, body, headers: { authorization: `Bearer ${tokens[as]}`, ...(type ? { 'content-type': type } : {}) },
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : {} };
}
const upload = (filename, { kind = 'image', bytes = BYTES, type = 'image/png', model = 'acme-oven' } = {}) => call('POST',
  `/api/vendor/models/${encodeURIComponent(model)}/assets?kind=${encodeURIComponent(kind)}&filename=${encodeURIComponent(filename)}`, { body: bytes, type });
const list = async () => (await call('GET', ASSETS)).body.assets;
const audit = async () => (await call('GET', '/api/dev/audit?limit=200', { as: 'tool' })).body.audit;

test('the list holds every file of the model, drafts included, and only the vendor\'s own models answer', async () => {
  const seeded = SEED.modelAssets.filter((a) => a.modelId === 'acme-oven').map(({ modelId, ...a }) => a);
  assert.deepEqual(await list(), seeded);
  assert.ok(seeded.some((a) => a.status === 'pending'));
  assert.deepEqual((await call('GET', '/api/vendor/models/acme-kettle/assets')).body, { assets: [] });
  for (const [method, path] of [['GET', '/api/vendor/models/QX-01/assets'], ['POST', '/api/vendor/models/QX-01/assets?kind=image&filename=a.png'],
    ['DELETE', '/api/vendor/models/nk-steam/assets/as-oven-cover'], ['GET', '/api/vendor/models/nope/assets']]) {
    const reply = await call(method, path, { body: method === 'POST' ? BYTES : undefined });
    assert.deepEqual([reply.status, reply.body.code], [404, 'model_not_found'], `${method} ${path}`);
  }
  assert.equal((await call('GET', ASSETS, { as: 'tool' })).status, 403);
});

test('an upload is a draft that keeps its bytes, kind and name, and is served at its address', async () => {
  const uploads = [
    ['烤盘 实拍.png', 'image', 'image/png', 'image/png'],
    ['demo.v2.MP4', 'video', 'video/mp4', 'video/mp4'],
    ['说明书.pdf', 'file', 'application/pdf', 'application/pdf'],
    ['drawing.dwg', 'file', '', 'application/octet-stream'],
    // Without a type, a known ending names it.
    ['photo.PNG', 'image', 'application/octet-stream', 'image/png'],
    // A page or a script is never served as one.
    ['page.html', 'file', 'text/html', 'application/octet-stream'],
  ];
  for (const [filename, kind, type, served] of uploads) {
    const bytes = Buffer.concat([BYTES, Buffer.from(filename)]);
    const reply = await upload(filename, { kind, bytes, type });
    assert.equal(reply.status, 200, filename);
    const asset = (await list()).at(-1);
    assert.deepEqual(reply.body.asset, asset);
    assert.deepEqual([asset.filename, asset.kind, asset.status], [filename, kind, 'pending']);
    assert.match(asset.url, /^\/media\/[A-Za-z0-9.-]+$/);
    const file = await fetch(standin.origin + asset.url);
    assert.deepEqual([file.status, file.headers.get('content-type'), file.headers.get('x-content-type-options')], [200, served, 'nosniff'], filename);
    assert.equal(sha256(Buffer.from(await file.arrayBuffer())), sha256(bytes), filename);
  }
  const svg = (await upload('logo.svg', { bytes: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>'), type: 'image/svg+xml' })).body.asset;
  assert.equal((await fetch(standin.origin + svg.url)).headers.get('content-security-policy'), 'sandbox');

  // The bundle lists what is public only; the audit trail has each upload.
  const bundle = await call('GET', '/api/vendor/models/acme-oven/bundle');
  assert.equal(bundle.body.model.assets.some((a) => a.filename === '说明书.pdf'), false);
  const [last] = await audit();
  assert.deepEqual([last.action, last.actionLabel, last.target, last.summary, last.operator], ['asset.upload', '上传素材', 'acme-oven', '上传素材 logo.svg（草稿）', 'vendor@halvesta.test']);
});

test('a name whose stem is taken, in any letter case, is refused and changes nothing; bad uploads are refused', async () => {
  const before = await list();
  const entries = (await audit()).length;
  for (const name of ['oven-cover.jpg', 'OVEN-COVER.png', ' Oven-Tray.gif ', 'oven-manual']) {
    const reply = await upload(name);
    assert.deepEqual([reply.status, reply.body.code], [409, 'duplicate_file'], name);
    assert.match(reply.body.error, /已存在/);
  }
  const refusals = [
    [() => upload('a.png', { kind: 'picture' }), 400, 'bad_kind'],
    [() => call('POST', `${ASSETS}?filename=a.png`, { body: BYTES }), 400, 'bad_kind'],
    [() => upload('   '), 400, 'missing_filename'],
    [() => call('POST', `${ASSETS}?kind=image`, { body: BYTES }), 400, 'missing_filename'],
    [() => upload('a/b.png'), 400, 'bad_filename'],
    [() => upload('a\nb.png'), 400, 'bad_filename'],
    [() => upload('a.png', { bytes: Buffer.alloc(0) }), 400, 'empty_file'],
  ];
  for (const [send, status, code] of refusals) {
    const reply = await send();
    assert.deepEqual([reply.status, reply.body.code], [status, code], String(send));
  }
  assert.deepEqual(await list(), before);
  assert.equal((await audit()).length, entries);

  // Once a file is deleted its stem is free again.
  assert.equal((await call('DELETE', `${ASSETS}/as-oven-cover`)).status, 200);
  assert.equal((await upload('OVEN-COVER.webp', { type: 'image/webp' })).status, 200);
});

test('a deleted file leaves the list and the file store; the deletion is in the audit trail', async () => {
  const draft = (await upload('new.png')).body.asset;
  assert.equal((await fetch(standin.origin + draft.url)).status, 200);
  assert.deepEqual((await call('DELETE', `${ASSETS}/${encodeURIComponent(draft.id)}`)).body, { ok: true });
  assert.equal((await fetch(standin.origin + draft.url)).status, 404);
  assert.deepEqual((await call('DELETE', `${ASSETS}/as-oven-detail`)).status, 200);
  assert.deepEqual((await list()).map((a) => a.id), ['as-oven-cover', 'as-oven-manual', 'as-oven-tray']);
  const [approved, pending] = await audit();
  assert.deepEqual([approved.action, approved.summary], ['asset.delete', '删除素材 oven-detail.png']);
  assert.deepEqual([pending.action, pending.summary], ['asset.delete', '删除素材 new.png（草稿）']);
  const again = await call('DELETE', `${ASSETS}/as-oven-detail`);
  assert.deepEqual([again.status, again.body.code], [404, 'asset_not_found']);
});

test('a product page submission carries the drafts uploaded for it, and the approval makes them public', async () => {
  const draft = (await upload('赠品.png')).body.asset;
  const layout = [{ type: 'custom', title: '赠品', body: '', files: ['赠品'] }];
  const sent = await call('POST', '/api/vendor/models/acme-oven/info-submissions', {
    body: JSON.stringify({ patch: { productLayout: layout }, baseVersion: 3 }), type: 'application/json',
  });
  assert.equal(sent.status, 200);
  const approved = await call('POST', `/api/dev/submissions/${encodeURIComponent(sent.body.id)}/approve`, {
    as: 'tool', body: JSON.stringify({ note: '' }), type: 'application/json',
  });
  assert.equal(approved.status, 200);
  const { model } = (await call('GET', '/api/vendor/models/acme-oven/bundle')).body;
  assert.deepEqual(model.assets.find((a) => a.id === draft.id), { ...draft, status: 'approved' });
  assert.deepEqual(model.productLayout, layout);
});
