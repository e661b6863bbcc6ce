// The stand-in platform server as the front-end and the tests use it.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';

const DEMO_PASSWORD = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts[0].password;

let standin;
before(async () => { standin = await spawnStandin(); });
after(() => standin.stop());
beforeEach(() => standin.reset());

const call = (path, { token, ...init } = {}) => fetch(standin.origin + path, {
  ...init,
  headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}), ...init.headers },
});

async function login(kind, email, password = DEMO_PASSWORD) {
  const res = await call(`/api/${kind}/login`, { method: 'POST', body: JSON.stringify({ email, password }) });
  return { status: res.status, body: await res.json() };
}

test('logins answer each kind of account', async () => {
  const cases = [
    ['tool', 'admin@halvesta.test', undefined, 200, (b) => assert.equal(b.role, 'admin')],
    ['tool', ' DEV@halvesta.test ', undefined, 200, (b) => assert.deepEqual([b.role, b.user.email], ['developer', 'dev@halvesta.test'])],
    ['vendor', 'vendor@halvesta.test', undefined, 200, (b) => assert.deepEqual([b.manufacturerId, b.name], ['acme', 'Acme 家电'])],
    ['tool', 'admin@halvesta.test', 'wrong', 401, (b) => assert.equal(b.code, 'bad_credentials')],
    ['tool', 'vendor@halvesta.test', undefined, 403, (b) => assert.equal(b.code, 'not_tool_user')],
    ['vendor', 'dev@halvesta.test', undefined, 403, (b) => assert.equal(b.code, 'not_vendor')],
    ['vendor', 'nobody@halvesta.test', undefined, 401, (b) => assert.ok(b.error)],
  ];
  for (const [kind, email, password, status, check] of cases) {
    const { status: got, body } = await login(kind, email, password);
    assert.equal(got, status, `${kind} ${email}`);
    check(body);
    if (status === 200) assert.match(body.token, /^[0-9a-f]{48}$/);
  }
});

test('every call checks the bearer token and the account kind', async () => {
  const dev = (await login('tool', 'dev@halvesta.test')).body.token;
  const vendor = (await login('vendor', 'vendor@halvesta.test')).body.token;
  const cases = [
    ['/api/dev/submissions?status=pending', undefined, 401],
    ['/api/dev/submissions?status=pending', 'not-a-token', 401],
    ['/api/dev/submissions?status=pending', vendor, 403],
    ['/api/vendor/submissions', dev, 403],
    ['/api/dev/submissions?status=pending', dev, 200],
    ['/api/vendor/submissions', vendor, 200],
    ['/api/no/such/path', dev, 404],
    ['/api/dev/models/%E0%A4%A/factory', dev, 400],
  ];
  for (const [path, token, status] of cases) assert.equal((await call(path, { token })).status, status, `${path} ${token}`);
  const refused = await (await call('/api/vendor/submissions')).json();
  assert.deepEqual(Object.keys(refused).sort(), ['code', 'error']);
});

test('the submission lists: pending for developers, own results in snake case for vendors', async () => {
  const dev = (await login('tool', 'admin@halvesta.test')).body.token;
  const pending = await (await call('/api/dev/submissions?status=pending', { token: dev })).json();
  assert.ok(pending.requests.length > 0);
  assert.ok(pending.requests.every((r) => r.status === 'pending'));
  const vendor = (await login('vendor', 'vendor@halvesta.test')).body.token;
  const mine = await (await call('/api/vendor/submissions', { token: vendor })).json();
  const reviewed = mine.requests.find((r) => r.status === 'approved');
  assert.match(reviewed.reviewed_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.ok('model_id' in reviewed && 'submitted_at' in reviewed);
});

test('logout revokes the token', async () => {
  const token = (await login('vendor', 'vendor@halvesta.test')).body.token;
  assert.equal((await call('/api/auth/logout', { method: 'POST', body: '{}', token })).status, 200);
  assert.equal((await call('/api/vendor/submissions', { token })).status, 401);
});

test('the program origin gets CORS answers and preflights; others get none', async () => {
  const pre = await fetch(`${standin.origin}/api/vendor/submissions`, {
    method: 'OPTIONS',
    headers: { origin: 'halvesta://localhost', 'access-control-request-method': 'DELETE', 'access-control-request-headers': 'authorization,content-type' },
  });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers.get('access-control-allow-origin'), 'halvesta://localhost');
  assert.match(pre.headers.get('access-control-allow-headers'), /Authorization/);
  assert.match(pre.headers.get('access-control-allow-methods'), /DELETE/);
  const refused = await call('/api/vendor/submissions', { headers: { origin: 'halvesta://localhost' } });
  assert.equal(refused.headers.get('access-control-allow-origin'), 'halvesta://localhost');
  const foreign = await call('/api/vendor/submissions', { headers: { origin: 'https://elsewhere.test' } });
  assert.equal(foreign.headers.get('access-control-allow-origin'), null);
});

test('the log keeps method, path, query, headers and the body as text', async () => {
  await call('/api/dev/submissions?status=pending', { token: 'abc' });
  await login('vendor', 'vendor@halvesta.test');
  const log = await standin.log();
  assert.equal(log.length, 2);
  assert.deepEqual([log[0].method, log[0].path, log[0].query, log[0].headers.authorization], ['GET', '/api/dev/submissions', { status: 'pending' }, 'Bearer abc']);
  assert.equal(log[1].body, JSON.stringify({ email: 'vendor@halvesta.test', password: DEMO_PASSWORD }));
});

test('an unanswered fault runs the route and never answers, until the client leaves', async () => {
  const token = (await login('vendor', 'vendor@halvesta.test')).body.token;
  await standin.fault({ route: 'POST /api/vendor/models/:id/assets', unanswered: true });
  const leave = new AbortController();
  const reply = call('/api/vendor/models/acme-oven/assets?kind=image&filename=kept.png', { method: 'POST', token, body: 'png', signal: leave.signal });
  let answered = false;
  reply.then(() => { answered = true; }, () => {});
  const listed = async () => (await (await call('/api/vendor/models/acme-oven/assets', { token })).json()).assets.map((a) => a.filename);
  for (let turn = 0; turn < 500 && !(await listed()).includes('kept.png'); turn++);
  assert.ok((await listed()).includes('kept.png'), 'the upload stored');
  await listed();
  assert.equal(answered, false);
  leave.abort();
  await assert.rejects(reply, { name: 'AbortError' });
});

test('an unanswered fault holds a read too; given times, only that many requests', async () => {
  const token = (await login('vendor', 'vendor@halvesta.test')).body.token;
  await standin.fault({ route: 'GET /api/vendor/models/:id/assets', unanswered: true, times: 1 });
  const leave = new AbortController();
  const held = call('/api/vendor/models/acme-oven/assets', { token, signal: leave.signal });
  let answered = false;
  held.then(() => { answered = true; }, () => {});
  const reads = async () => (await standin.log()).filter((e) => e.path === '/api/vendor/models/acme-oven/assets').length;
  for (let turn = 0; turn < 500 && (await reads()) === 0; turn++);
  const next = await call('/api/vendor/models/acme-oven/assets', { token });
  assert.equal(next.status, 200, 'the second read is answered');
  assert.ok(Array.isArray((await next.json()).assets));
  assert.equal(answered, false, 'the first never is');
  leave.abort();
  await assert.rejects(held, { name: 'AbortError' });
});

test('an unanswered fault withholds a refusal too', async () => {
  const token = (await login('tool', 'admin@halvesta.test')).body.token;
  await standin.fault({ route: 'POST /api/dev/manufacturers', unanswered: true, times: 1 });
  const leave = new AbortController();
  const held = call('/api/dev/manufacturers', { method: 'POST', token, body: JSON.stringify({ id: 'acme', name: 'Acme' }), signal: leave.signal });
  let answered = false;
  held.then(() => { answered = true; }, () => {});
  const sent = async () => (await standin.log()).filter((e) => e.path === '/api/dev/manufacturers').length;
  for (let turn = 0; turn < 500 && (await sent()) === 0; turn++);
  const again = await call('/api/dev/manufacturers', { method: 'POST', token, body: JSON.stringify({ id: 'acme', name: 'Acme' }) });
  assert.equal(again.status, 409, 'refused once the fault is spent');
  assert.equal(answered, false, 'the refusal under the fault never went out');
  leave.abort();
  await assert.rejects(held, { name: 'AbortError' });
});

test('a lost request is neither carried out nor answered', async () => {
  const token = (await login('tool', 'admin@halvesta.test')).body.token;
  await standin.fault({ route: 'POST /api/dev/vendors/:id/email', lost: true, times: 1 });
  const leave = new AbortController();
  const held = call('/api/dev/vendors/acme/email', { method: 'POST', token, body: JSON.stringify({ email: '' }), signal: leave.signal });
  let answered = false;
  held.then(() => { answered = true; }, () => {});
  const sent = async () => (await standin.log()).filter((e) => e.path === '/api/dev/vendors/acme/email').length;
  for (let turn = 0; turn < 500 && (await sent()) === 0; turn++);
  const makers = (await (await call('/api/dev/manufacturers', { token })).json()).manufacturers;
  assert.equal(makers.find((m) => m.id === 'acme').loginEmail, 'vendor@halvesta.test', 'not carried out');
  assert.equal(answered, false);
  leave.abort();
  await assert.rejects(held, { name: 'AbortError' });
});

test('scripted faults answer, delay or drop until cleared', async () => {
  const token = (await login('vendor', 'vendor@halvesta.test')).body.token;
  await standin.fault({ route: 'GET /api/vendor/submissions', status: 503, body: { error: '维护中', code: 'down' } });
  const res = await call('/api/vendor/submissions', { token });
  assert.deepEqual([res.status, await res.json()], [503, { error: '维护中', code: 'down' }]);
  await standin.fault({ route: 'GET /api/vendor/submissions', status: 500, body: '<html>oops' });
  assert.equal(await (await call('/api/vendor/submissions', { token })).text(), '<html>oops');
  await standin.fault({ route: 'GET /api/vendor/submissions', drop: true });
  await assert.rejects(call('/api/vendor/submissions', { token }));
  await standin.fault({ route: 'GET /api/vendor/submissions', delayMs: 50 });
  assert.equal((await call('/api/vendor/submissions', { token })).status, 200);
  await standin.fault({ route: 'POST /api/vendor/login', status: 401 });
  const empty = await call('/api/vendor/login', { method: 'POST', body: '{}' });
  assert.deepEqual([empty.status, await empty.text()], [401, '']);
  await standin.clearFaults();
  assert.equal((await login('vendor', 'vendor@halvesta.test')).status, 200);
});

test('reset restores the seed and forgets tokens', async () => {
  const token = (await login('vendor', 'vendor@halvesta.test')).body.token;
  await standin.reset();
  assert.deepEqual(await standin.log(), []);
  assert.equal((await call('/api/vendor/submissions', { token })).status, 401);
});

test('the front-end is served with this server and edition all filled in', async () => {
  const res = await fetch(`${standin.origin}/__standin/app/js/api.js`);
  assert.equal(res.status, 200);
  const text = await res.text();
  assert.ok(text.includes(`"${standin.origin}"`));
  assert.ok(!text.includes('@HALVESTA_'));
  const variant = await (await fetch(`${standin.origin}/__standin/app/js/variant.js`)).text();
  assert.ok(variant.includes('"all"'));
  assert.equal((await fetch(`${standin.origin}/__standin/app/%2e%2e/tools/standin/seed.json`)).status, 404);
  assert.equal((await fetch(`${standin.origin}/__standin/app/js/%E0%A4%A.js`)).status, 404);
  const index = await fetch(`${standin.origin}/__standin/app`, { redirect: 'manual' });
  assert.equal(index.headers.get('location'), '/__standin/app/');
});
