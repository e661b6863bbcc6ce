// The stand-in's device ledger: the list with its derived fields and search,
// and pin, block and service changes that really change the data.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { Db } from '../../../tools/standin/lib/db.mjs';
import { fail } from '../../../tools/standin/lib/replies.mjs';
import deviceRoutes, { serviceStateAt } from '../../../tools/standin/routes/devices.mjs';
import { parseLocalDateTime, toLocalSeconds } from '../../../src/js/service-period.js';
import { DEVELOPER, standinFixture } from '../lib/standin-fixture.mjs';

const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
const fx = standinFixture();

const call = async (path, body) => {
  const res = await fetch(fx.standin.origin + path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${fx.token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
};
const devices = async (query = '') => (await call(`/api/dev/devices${query}`)).body.devices;
const device = async (id) => (await devices()).find((d) => d.deviceId === id);

test('the list: pinned first, accounts and blocking from the app accounts, maker names', async () => {
  const list = await devices();
  assert.equal(list.length, SEED.devices.length);
  assert.deepEqual(list.slice(0, 2).map((d) => d.deviceId), ['3C-84-27-10-00-01', '7C-DF-A1-20-00-01']);
  assert.ok(list.slice(2).every((d) => !d.pinned));
  assert.deepEqual(list.find((d) => d.deviceId === '7C-DF-A1-20-00-01'), {
    deviceId: '7C-DF-A1-20-00-01', name: '冻干机 1 号', modelId: 'FL-200', manufacturerId: 'frostline', manufacturerName: '霜线科技',
    serviceState: 'active', serviceExpiresAt: '2027-01-15T09:30:00', boundAt: '2026-01-15T09:30:00', pinned: true, online: true,
    blocked: true, accounts: [{ accountId: 'app-1006', email: 'qa@halvesta.test', status: 'blocked', protected: true }],
  });
  const never = list.find((d) => d.deviceId === '7C-DF-A1-30-00-01');
  assert.deepEqual([never.serviceExpiresAt, never.boundAt, never.accounts, never.blocked, never.serviceState], ['', '', [], false, 'unbound']);
  assert.equal(list.find((d) => d.deviceId === '24-0A-C4-00-00-01').manufacturerName, '');
  // every state the ledgers show, for the vendor's manufacturer too
  const acme = list.filter((d) => d.manufacturerId === 'acme');
  assert.deepEqual([...new Set(acme.map((d) => d.serviceState))].sort(), ['active', 'expired', 'grace', 'unbound']);
  assert.ok(list.every((d) => !('secretHash' in d) && !('accountIds' in d)));
});

test('search and the pinned filter', async () => {
  const ids = async (query) => (await devices(query)).map((d) => d.deviceId);
  const cases = [
    ['?q=frostline', ['7C-DF-A1-20-00-01', '7C-DF-A1-20-00-02', '7C-DF-A1-30-00-01']],
    ['?q=%E9%9C%9C%E7%BA%BF', ['7C-DF-A1-20-00-01', '7C-DF-A1-20-00-02', '7C-DF-A1-30-00-01']], // 霜线
    ['?q=7cdfa12000', ['7C-DF-A1-20-00-01', '7C-DF-A1-20-00-02']],
    ['?q=3c-84-27-10-00-05', ['3C-84-27-10-00-05']],
    ['?q=%E5%AE%B6%E7%94%A8', ['7C-DF-A1-20-00-01', '7C-DF-A1-20-00-02']], // 家用: a model's name
    ['?q=fl-300', ['7C-DF-A1-30-00-01']],
    ['?q=LI.WEI%40example', ['3C-84-27-10-00-01', '7C-DF-A1-20-00-02']],
    ['?q=%20%20', await ids('')],
    ['?q=nothing-like-this', []],
    ['?pinned=1', ['3C-84-27-10-00-01', '7C-DF-A1-20-00-01']],
    ['?pinned=1&q=acme', ['3C-84-27-10-00-01']],
    ['?pinned=0', await ids('')],
  ];
  for (const [query, expected] of cases) assert.deepEqual(await ids(query), expected, query);
});

test('pinning: a boolean only, then the list shows it', async () => {
  const id = '3C-84-27-10-00-03';
  for (const bad of [{}, { pinned: 'true' }, { pinned: 1 }]) {
    assert.equal((await call(`/api/dev/devices/${id}/pinned`, bad)).status, 400, JSON.stringify(bad));
  }
  assert.equal((await call('/api/dev/devices/NO-SUCH/pinned', { pinned: true })).status, 404);
  assert.equal((await call(`/api/dev/devices/${id}/pinned`, { pinned: true })).status, 200);
  assert.equal((await device(id)).pinned, true);
  assert.deepEqual((await devices()).slice(0, 3).map((d) => d.deviceId), ['3C-84-27-10-00-01', id, '7C-DF-A1-20-00-01'], 'now with the pinned ones');
  await call(`/api/dev/devices/${id}/pinned`, { pinned: false });
  assert.equal((await device(id)).pinned, false);
});

test('blocking a bound account marks its devices', async () => {
  assert.equal((await device('3C-84-27-10-00-01')).blocked, false);
  await call('/api/dev/accounts/app-1001/block', { reason: '刷单' });
  for (const id of ['3C-84-27-10-00-01', '7C-DF-A1-20-00-02']) {
    const d = await device(id);
    assert.equal(d.blocked, true, id);
    assert.equal(d.accounts.find((a) => a.accountId === 'app-1001').status, 'blocked', id);
  }
  await call('/api/dev/accounts/app-1001/unblock', { reason: '' });
  assert.equal((await device('3C-84-27-10-00-01')).blocked, false);
});

test('one device\'s new end: the exact local form only, its state worked out again', async () => {
  const id = '3C-84-27-10-00-03';
  for (const bad of ['2027-01-01T10:00', '2027-01-01 10:00:00', '2027-02-30T10:00:00', '2027-01-01T10:00:00Z', '', 42]) {
    const res = await call(`/api/dev/devices/${id}/service`, { expiresAt: bad, reason: 'x' });
    assert.equal(res.status, 400, String(bad));
    assert.ok(res.body.error);
  }
  assert.equal((await device(id)).serviceExpiresAt, '2026-10-01T00:00:00', 'refusals change nothing');
  assert.equal((await call('/api/dev/devices/NO-SUCH/service', { expiresAt: '2099-01-01T00:00:00' })).status, 404);
  const res = await call(`/api/dev/devices/${id}/service`, { expiresAt: '2099-01-01T10:00:00', reason: '开发者工具改时长' });
  assert.equal(res.status, 200);
  assert.deepEqual([(await device(id)).serviceExpiresAt, (await device(id)).serviceState], ['2099-01-01T10:00:00', 'active']);
});

test('service states from the end and the clock', () => {
  const now = new Date(2026, 11, 15, 12, 0, 0);
  const cases = [
    [new Date(2026, 11, 15, 12, 0, 1), 'active'],
    [new Date(2026, 11, 15, 12, 0, 0), 'grace'],
    [new Date(2026, 11, 8, 12, 0, 1), 'grace'],
    [new Date(2026, 11, 8, 12, 0, 0), 'expired'],
  ];
  for (const [end, state] of cases) assert.equal(serviceStateAt(end, now), state, end.toString());
});

test('bulk days: each device from its own end or from now, a result per device', async () => {
  for (const bad of [{ macs: [], days: 3 }, { macs: 'a', days: 3 }, { macs: [1], days: 3 }, { macs: ['3C-84-27-10-00-01'], days: 0 },
    { macs: ['3C-84-27-10-00-01'], days: 2.5 }, { macs: ['3C-84-27-10-00-01'], days: '3' }]) {
    assert.equal((await call('/api/dev/devices/batch-service', bad)).status, 400, JSON.stringify(bad));
  }
  const before = Date.now();
  const res = await call('/api/dev/devices/batch-service', {
    macs: ['3C-84-27-10-00-02', 'NO-SUCH', '3C-84-27-10-00-04'], days: -3, reason: '开发者工具批量改时长',
  });
  assert.deepEqual(res.body.results.map((r) => [r.mac, r.ok]), [['3C-84-27-10-00-02', true], ['NO-SUCH', false], ['3C-84-27-10-00-04', true]]);
  assert.equal(res.body.results[1].error, '没有这个设备');
  assert.equal((await device('3C-84-27-10-00-02')).serviceExpiresAt, '2026-12-09T08:00:00');
  // the never activated one counts from now
  const fromNow = parseLocalDateTime((await device('3C-84-27-10-00-04')).serviceExpiresAt).getTime();
  const lowest = parseLocalDateTime(toLocalSeconds(new Date(before - 3 * 86400000))).getTime();
  assert.ok(fromNow >= lowest && fromNow <= Date.now() - 3 * 86400000 + 1000, 'three days before the request');
  assert.equal((await device('3C-84-27-10-00-04')).serviceState, 'grace');
});

test('every change leaves an audit entry', () => {
  const db = new Db(SEED);
  const entries = [];
  const routes = deviceRoutes({ db, fail, recordAudit: (session, entry) => entries.push({ by: session.email, ...entry }) });
  const run = (path, params, body) => routes.find((r) => r.method === 'POST' && r.path === path)
    .handler({ params, json: () => body, session: { email: DEVELOPER.email } });
  run('/api/dev/devices/:id/pinned', { id: '3C-84-27-10-00-03' }, { pinned: true });
  run('/api/dev/devices/:id/service', { id: '3C-84-27-10-00-03' }, { expiresAt: '2099-01-01T10:00:00', reason: '开发者工具改时长' });
  run('/api/dev/devices/batch-service', {}, { macs: ['3C-84-27-10-00-02', 'NO-SUCH'], days: 30, reason: '开发者工具批量改时长' });
  assert.deepEqual(entries.map((e) => [e.by, e.action, e.target, e.targetLabel]), [
    [DEVELOPER.email, 'device.pin', '3C-84-27-10-00-03', '样机 A（3C-84-27-10-00-03）'],
    [DEVELOPER.email, 'device.service', '3C-84-27-10-00-03', '样机 A（3C-84-27-10-00-03）'],
    [DEVELOPER.email, 'device.batchService', '3C-84-27-10-00-02, NO-SUCH', '2 台设备'],
  ]);
  assert.equal(entries[1].summary, '到期 2026-10-01T00:00:00 → 2099-01-01T10:00:00；原因：开发者工具改时长');
  assert.equal(entries[2].summary, '增加 30 天：成功 1 台，失败 1 台；原因：开发者工具批量改时长');
});
