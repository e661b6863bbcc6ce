// The stand-in's flashing routes: lists, factory metadata, the image and the
// registration of flashed units.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { fail, raw } from '../../../tools/standin/lib/replies.mjs';
import flashRoutes from '../../../tools/standin/routes/flash.mjs';
import { standinFixture } from '../lib/standin-fixture.mjs';

const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
const fx = standinFixture();

const call = (path, init = {}) => fetch(fx.standin.origin + path, {
  ...init, headers: { 'content-type': 'application/json', authorization: `Bearer ${fx.token}` },
});

test('models, manufacturers and factory metadata as the station reads them', async () => {
  const { models } = await (await call('/api/dev/models')).json();
  assert.deepEqual(models.map((m) => [m.id, m.manufacturerId ?? '']), SEED.models.map((m) => [m.id, m.manufacturerId ?? '']));
  const { manufacturers } = await (await call('/api/dev/manufacturers')).json();
  assert.deepEqual(manufacturers.map((m) => [m.id, m.name]), SEED.manufacturers.map((m) => [m.id, m.name]));
  assert.deepEqual(manufacturers[0], { ...SEED.manufacturers[0], modelCount: SEED.models.filter((m) => m.manufacturerId === 'acme').length });
  const cases = [
    ['acme-oven', 200, (b) => assert.deepEqual(b.factory, { version: '1.4.2', factoryOffset: 65536 })],
    ['acme-kettle', 200, (b) => assert.deepEqual(b, {})],
    ['QX-01', 200, (b) => assert.equal(b.factory.factoryOffset, null)],
    ['nope', 404, (b) => assert.equal(b.code, 'model_not_found')],
  ];
  for (const [id, status, check] of cases) {
    const res = await call(`/api/dev/models/${encodeURIComponent(id)}/factory`);
    assert.equal(res.status, status, id);
    check(await res.json());
  }
});

test('the factory image is the same every time, its factory partition erased', async () => {
  const get = async () => new Uint8Array(await (await call('/api/dev/models/acme-oven/factory/1.4.2/download')).arrayBuffer());
  const [a, b] = [await get(), await get()];
  assert.equal(a.length, 131072);
  assert.deepEqual(a, b);
  assert.ok(a.subarray(65536, 65536 + 64).every((x) => x === 0xff));
  assert.ok(a.subarray(0, 64).some((x) => x !== 0xff));
  const wrong = await call('/api/dev/models/acme-oven/factory/9.9.9/download');
  assert.equal(wrong.status, 404);
  assert.ok((await wrong.json()).error);
});

test('registrations are checked before they are taken', async () => {
  const unit = { mac: '3C-84-27-0A-1B-2C', secretHash: 'ab'.repeat(32) };
  const post = (body) => call('/api/dev/devices', { method: 'POST', body: JSON.stringify(body) });
  const cases = [
    [{ modelId: 'acme-oven', devices: [unit], reset: true }, 200],
    [{ modelId: 'nope', devices: [unit], reset: true }, 404],
    [{ modelId: 'acme-oven', devices: [{ ...unit, mac: '3c:84:27:0a:1b:2c' }], reset: true }, 400],
    [{ modelId: 'acme-oven', devices: [{ ...unit, secretHash: 'AB'.repeat(32) }], reset: true }, 400],
    [{ modelId: 'acme-oven', devices: [], reset: true }, 400],
  ];
  for (const [body, status] of cases) assert.equal((await post(body)).status, status, JSON.stringify(body));
  const sent = (await fx.standin.log()).filter((r) => r.method === 'POST' && r.path === '/api/dev/devices');
  assert.deepEqual(JSON.parse(sent[0].body).devices, [unit]);
});

test('each unit is kept once by its MAC with its latest digest; a fresh flash is not activated', () => {
  const mac = '3C-84-27-0A-1B-2C';
  const other = '3C-84-27-0A-1B-2D';
  const db = { data: {
    models: [{ id: 'acme-oven', manufacturerId: 'acme' }],
    devices: [{ deviceId: mac, mac, modelId: 'acme-oven', secretHash: 'ab'.repeat(32), activated: true }],
  } };
  const register = flashRoutes({ db, fail, raw }).find((r) => r.method === 'POST' && r.path === '/api/dev/devices');
  const post = (devices, reset) => register.handler({ json: () => ({ modelId: 'acme-oven', devices, reset }) });
  post([{ mac, secretHash: 'cd'.repeat(32) }], true);
  post([{ mac: other, secretHash: 'ef'.repeat(32) }], false);
  const units = db.data.devices.map((d) => [d.mac, d.modelId, d.manufacturerId, d.secretHash, d.activated]);
  assert.deepEqual(units, [
    [mac, 'acme-oven', 'acme', 'cd'.repeat(32), false],
    [other, 'acme-oven', 'acme', 'ef'.repeat(32), false],
  ]);
});
