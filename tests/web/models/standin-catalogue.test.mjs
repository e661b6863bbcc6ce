// The stand-in's catalogue: bundles and templates, a first template copied
// from another model, the three uploads keeping what they received, the
// factory image that follows a new package, and the app releases' rules.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { fail } from '../../../tools/standin/lib/replies.mjs';
import { Router } from '../../../tools/standin/lib/router.mjs';
import appReleaseRoutes from '../../../tools/standin/routes/app-releases.mjs';
import catalogueRoutes from '../../../tools/standin/routes/catalogue.mjs';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';

const DEVELOPER = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts.find((a) => a.toolRole === 'developer');
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const ZIP = Buffer.from([0x50, 0x4b, 0x03, 0x04]);
const bytesOf = (size, zip = false) => {
  const b = Buffer.alloc(size, 0);
  for (let i = 0; i < size; i++) b[i] = (i * 13) & 0xff;
  if (zip) ZIP.copy(b);
  return b;
};

let standin;
let token;
before(async () => { standin = await spawnStandin(); });
after(() => standin.stop());
beforeEach(async () => {
  await standin.reset();
  const res = await fetch(`${standin.origin}/api/tool/login`, { method: 'POST', body: JSON.stringify({ email: DEVELOPER.email, password: DEVELOPER.password }) });
  token = (await res.json()).token;
});

const get = async (path) => (await fetch(standin.origin + path, { headers: { authorization: `Bearer ${token}` } })).json();
const post = (path, body, type = 'application/json') => fetch(standin.origin + path, {
  method: 'POST', headers: { 'content-type': type, authorization: `Bearer ${token}` }, body,
});
const query = (fields) => new URLSearchParams(fields).toString();

test('bundles carry the model, its current templates, its one firmware and its translations', async () => {
  const oven = await get('/api/dev/models/acme-oven/bundle');
  assert.deepEqual(oven.model, { id: 'acme-oven', name: 'Acme 烤箱', manufacturerId: 'acme' });
  assert.deepEqual(oven.templates.map((t) => [t.templateId, t.currentVersion, t.content.templateVersion]), [['acme-oven', '1.0.3', '1.0.3']]);
  assert.deepEqual(oven.firmware.map((f) => [f.version, f.rolloutPercent]), [['1.4.2', 100]]);
  const seeded = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).models.find((m) => m.id === 'acme-oven');
  assert.deepEqual(oven.i18n, { en: seeded.i18n.en });
  const kettle = await get('/api/dev/models/acme-kettle/bundle');
  assert.deepEqual([kettle.templates, kettle.firmware], [[], []]);
  const { templates } = await get('/api/templates');
  assert.deepEqual(templates, [
    { templateId: 'acme-oven', modelId: 'acme-oven', currentVersion: '1.0.3' },
    { templateId: 'qx-01', modelId: 'QX-01', currentVersion: '0.9.12' },
  ]);
  assert.equal((await fetch(`${standin.origin}/api/dev/models/nope/bundle`, { headers: { authorization: `Bearer ${token}` } })).status, 404);
});

test('a first template is a copy of the source\'s current one at 0.0.0; refusals change nothing', async () => {
  const create = (id, sourceModelId) => post(`/api/dev/models/${encodeURIComponent(id)}/templates`, JSON.stringify({ sourceModelId }));
  const refusals = [
    ['acme-oven', 'QX-01', 409, 'template_exists'],
    ['acme-kettle', 'acme-kettle', 400, 'bad_source'],
    ['acme-kettle', 'nope', 404, 'source_not_found'],
    ['nope', 'QX-01', 404, 'model_not_found'],
  ];
  for (const [id, source, status, code] of refusals) {
    const res = await create(id, source);
    assert.deepEqual([res.status, (await res.json()).code], [status, code], `${id} from ${source}`);
  }
  assert.equal((await get('/api/templates')).templates.length, 2);

  assert.equal((await create('acme-kettle', 'QX-01')).status, 200);
  const bundle = await get('/api/dev/models/acme-kettle/bundle');
  const source = (await get('/api/dev/models/QX-01/bundle')).templates[0].content;
  assert.deepEqual(bundle.templates.map((t) => [t.templateId, t.currentVersion]), [['acme-kettle', '0.0.0']]);
  assert.deepEqual(bundle.templates[0].content, { ...source, templateId: 'acme-kettle', templateVersion: '0.0.0' });
  const kettle = (await get('/api/dev/models')).models.find((m) => m.id === 'acme-kettle');
  assert.deepEqual([kettle.templateId, kettle.templateIds], ['acme-kettle', ['acme-kettle']]);
});

test('firmware: the upload replaces the model\'s firmware, keeps size, digest and fields, and the image follows', async () => {
  const bytes = bytesOf(70000);
  const upload = (fields, body = bytes) => post(`/api/dev/models/QX-01/firmware?${query(fields)}`, body, 'application/octet-stream');
  const refusals = [
    [{ version: '1.0', rolloutPercent: '12.5' }, 'bad_rollout'],
    [{ version: '1.0', rolloutPercent: '101' }, 'bad_rollout'],
    [{ version: '1.0', rolloutPercent: '' }, 'bad_rollout'],
    [{ version: 'v1.0' }, 'bad_version'],
    [{ version: '1..0' }, 'bad_version'],
    [{ version: '1.0' }, 'empty_file', Buffer.alloc(0)],
  ];
  for (const [fields, code, body] of refusals) {
    const res = await upload(fields, body);
    assert.deepEqual([res.status, (await res.json()).code], [400, code], JSON.stringify(fields));
  }
  assert.deepEqual((await get('/api/dev/models/QX-01/bundle')).firmware.map((f) => f.version), ['0.9.0']);

  const res = await upload({ version: '1.0.19', filename: 'TVQ_QX_V1.0.19.bin', notes: '冷阱 & 真空', rolloutPercent: '0' });
  assert.equal(res.status, 200);
  const { firmware } = await get('/api/dev/models/QX-01/bundle');
  assert.equal(firmware.length, 1);
  assert.deepEqual(
    [firmware[0].version, firmware[0].filename, firmware[0].notes, firmware[0].rolloutPercent, firmware[0].size, firmware[0].sha256, firmware[0].contentType],
    ['1.0.19', 'TVQ_QX_V1.0.19.bin', '冷阱 & 真空', 0, bytes.length, sha256(bytes), 'application/octet-stream'],
  );
  const model = (await get('/api/dev/models')).models.find((m) => m.id === 'QX-01');
  assert.equal(model.otaVersion, '1.0.19');
  assert.equal((await get('/api/dev/models/QX-01/factory')).factory.version, '1.0.19');
  // Without a file name and a rollout the defaults hold.
  await upload({ version: '1.0.20' });
  const [latest] = (await get('/api/dev/models/QX-01/bundle')).firmware;
  assert.deepEqual([latest.filename, latest.rolloutPercent], ['1.0.20.bin', 100]);
});

test('factory package: a zip becomes the model\'s package and the image the flashing station downloads', async () => {
  const download = async (id, version) => {
    const res = await fetch(`${standin.origin}/api/dev/models/${id}/factory/${version}/download`, { headers: { authorization: `Bearer ${token}` } });
    return Buffer.from(await res.arrayBuffer());
  };
  const before = await download('acme-oven', '1.4.2');
  const upload = (id, fields, body) => post(`/api/dev/models/${id}/factory-package?${query(fields)}`, body, 'application/zip');
  for (const [fields, body, code] of [
    [{ version: '1.0.23' }, bytesOf(100), 'not_zip'],
    [{ version: '1.0.23' }, Buffer.alloc(0), 'empty_file'],
    [{ version: 'V1.0.23' }, bytesOf(100, true), 'bad_version'],
  ]) {
    const res = await upload('acme-oven', fields, body);
    assert.deepEqual([res.status, (await res.json()).code], [400, code], code);
  }

  const bytes = bytesOf(5000, true);
  const res = await upload('acme-oven', { version: '1.0.23', filename: 'ACME_V1.0.23.zip' }, bytes);
  assert.deepEqual((await res.json()).factory, { version: '1.4.2', factoryOffset: 65536 });
  const meta = await get('/api/dev/models/acme-oven/factory');
  assert.deepEqual(
    [meta.package.version, meta.package.filename, meta.package.size, meta.package.sha256, meta.factory],
    ['1.0.23', 'ACME_V1.0.23.zip', bytes.length, sha256(bytes), { version: '1.4.2', factoryOffset: 65536 }],
  );
  const after = await download('acme-oven', '1.4.2');
  assert.equal(after.length, before.length);
  assert.ok(!after.equals(before), 'the image is composed from the new package');
  assert.ok(after.subarray(65536, 65536 + 64).every((x) => x === 0xff));
  assert.equal((await get('/api/dev/models')).models.find((m) => m.id === 'acme-oven').packageVersion, '1.0.23');

  // A model without OTA firmware gets the package's version; a layout
  // without a factory partition stays so.
  await upload('acme-kettle', { version: '2.0.1' }, bytes);
  assert.deepEqual((await get('/api/dev/models/acme-kettle/factory')).factory, { version: '2.0.1', factoryOffset: 65536 });
  await upload('QX-01', { version: '0.9.1' }, bytes);
  assert.deepEqual((await get('/api/dev/models/QX-01/factory')).factory, { version: '0.9.0', factoryOffset: null });
});

test('app releases: a new code above the channel\'s live one, never reused, with the APK kept', async () => {
  const apk = bytesOf(9000, true);
  const publish = (fields, body = apk) => post(`/api/dev/app/releases?${query(fields)}`, body, 'application/vnd.android.package-archive');
  const base = { versionCode: '31', versionName: '1.1.0-beta.2', channel: 'beta', minSdk: '26' };
  const refusals = [
    [{ ...base, channel: 'nightly' }, 400, 'bad_channel'],
    [{ ...base, versionCode: '0' }, 400, 'bad_version_code'],
    [{ ...base, versionCode: '2.5' }, 400, 'bad_version_code'],
    [{ ...base, versionName: '  ' }, 400, 'bad_version_name'],
    [{ ...base, minSdk: '0' }, 400, 'bad_min_sdk'],
    [{ ...base, versionCode: '28' }, 409, 'version_code_used'],
    [{ ...base, versionCode: '29' }, 409, 'version_code_not_newer'],
    [base, 400, 'not_zip', bytesOf(10)],
    [base, 400, 'empty_file', Buffer.alloc(0)],
  ];
  for (const [fields, status, code, body] of refusals) {
    const res = await publish(fields, body);
    assert.deepEqual([res.status, (await res.json()).code], [status, code], code);
  }
  assert.equal((await get('/api/dev/app/releases')).releases.length, 3);

  assert.equal((await publish({ ...base, notes: '内测', notesEn: 'Beta', filename: 'b.apk' })).status, 200);
  // Channel and minSdk have their defaults; the stable channel takes 32 after beta's 31.
  assert.equal((await publish({ versionCode: '32', versionName: '1.0.28' })).status, 200);
  const { latest, releases } = await get('/api/dev/app/releases');
  assert.deepEqual(releases.map((r) => [r.channel, r.versionCode]), [['stable', 32], ['beta', 31], ['beta', 30], ['stable', 28], ['stable', 27]]);
  assert.deepEqual([latest.versionCode, latest.minSdk, latest.filename], [32, 24, 'app.apk']);
  const beta = releases[1];
  assert.deepEqual([beta.notes, beta.notesEn, beta.filename, beta.size, beta.sha256], ['内测', 'Beta', 'b.apk', apk.length, sha256(apk)]);
});

test('one method and path cannot be declared twice', () => {
  const handler = () => null;
  const router = new Router();
  router.add({ method: 'GET', path: '/x', handler }, 'a');
  assert.throws(() => router.add({ method: 'get', path: '/x', handler }, 'b'), /declared twice/);
});

test('every change leaves an audit entry naming the model or channel', () => {
  const seed = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
  const db = { data: structuredClone(seed) };
  const entries = [];
  const helpers = { db, fail, recordAudit: (session, entry) => entries.push([session.email, entry]) };
  const routes = [...catalogueRoutes(helpers), ...appReleaseRoutes(helpers)];
  const handler = (path) => routes.find((r) => r.method === 'POST' && r.path === path).handler;
  const ctx = (params, fields, body, json = {}) => ({
    params, query: new URLSearchParams(fields), body, req: { headers: { 'content-type': 'x' } }, session: { email: DEVELOPER.email }, json: () => json,
  });
  handler('/api/dev/models/:id/templates')(ctx({ id: 'acme-kettle' }, {}, Buffer.alloc(0), { sourceModelId: 'acme-oven' }));
  handler('/api/dev/models/:id/firmware')(ctx({ id: 'acme-oven' }, { version: '1.4.2' }, bytesOf(10)));
  handler('/api/dev/models/:id/firmware')(ctx({ id: 'acme-oven' }, { version: '1.5.0', rolloutPercent: '10' }, bytesOf(10)));
  handler('/api/dev/models/:id/factory-package')(ctx({ id: 'QX-01' }, { version: '0.9.1' }, bytesOf(10, true)));
  handler('/api/dev/app/releases')(ctx({}, { versionCode: '40', versionName: '2.0.0' }, bytesOf(10, true)));
  assert.deepEqual(entries.map(([email, e]) => [email, e.action, e.actionLabel, e.target]), [
    [DEVELOPER.email, 'template.create', '创建模板', 'acme-kettle'],
    [DEVELOPER.email, 'firmware.upload', '覆盖固件', 'acme-oven'],
    [DEVELOPER.email, 'firmware.upload', '上传固件', 'acme-oven'],
    [DEVELOPER.email, 'factory_package.upload', '上传烧录包', 'QX-01'],
    [DEVELOPER.email, 'app.publish', '发布 App', 'stable'],
  ]);
  assert.match(entries[2][1].summary, /^v1\.5\.0（1\.5\.0\.bin，10 字节，灰度 10%），替换 v1\.4\.2；SHA-256 [0-9a-f]{64}$/);
});
