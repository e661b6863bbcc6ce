// The stand-in's developer console routes: manufacturers and their vendor
// logins, tool grants, the audit trail and the submissions' previews.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';
import { Db } from '../../../tools/standin/lib/db.mjs';
import { modelInfoPreview, modelNewPreview, recipePreview } from '../../../tools/standin/lib/previews.mjs';

const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
const PASSWORD = SEED.accounts[0].password;

let standin;
let admin;
let dev;
before(async () => { standin = await spawnStandin(); });
after(() => standin.stop());
beforeEach(async () => {
  await standin.reset();
  admin = await login('tool', 'admin@halvesta.test');
  dev = await login('tool', 'dev@halvesta.test');
});

async function call(path, { token, body, method = body === undefined ? 'GET' : 'POST' } = {}) {
  const res = await fetch(standin.origin + path, {
    method,
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

async function login(kind, email) {
  return (await call(`/api/${kind}/login`, { body: { email, password: PASSWORD } })).body.token;
}

const makers = async () => (await call('/api/dev/manufacturers', { token: dev })).body.manufacturers;
const latestAudit = async () => (await call('/api/dev/audit?limit=1', { token: admin })).body.audit[0];

test('administrators create manufacturers; bad, taken or unregistered input is refused', async () => {
  const good = { id: 'Tolvane2', name: 'Tolvane 二', loginEmail: '', website: 'https://t.example', intro: '' };
  const cases = [
    [dev, good, 403, 'forbidden'],
    [admin, { ...good, id: '' }, 400, 'bad_manufacturer'],
    [admin, { ...good, name: '  ' }, 400, 'bad_manufacturer'],
    [admin, { ...good, id: 'to-lv' }, 400, 'bad_manufacturer_id'],
    [admin, { ...good, id: 'ACME' }, 409, 'manufacturer_exists'],
    [admin, { ...good, loginEmail: 'nobody@example.com' }, 400, 'account_not_found'],
    [admin, { ...good, loginEmail: 'vendor@halvesta.test' }, 409, 'account_bound'],
  ];
  for (const [token, body, status, code] of cases) {
    const res = await call('/api/dev/manufacturers', { token, body });
    assert.deepEqual([res.status, res.body.code], [status, code], JSON.stringify(body));
  }
  assert.deepEqual((await makers()).map((m) => m.id), SEED.manufacturers.map((m) => m.id), 'nothing stored by a refusal');

  const created = await call('/api/dev/manufacturers', { token: admin, body: { ...good, name: ' Tolvane 二 ', loginEmail: 'TOLVANE@halvesta.test' } });
  assert.equal(created.status, 200);
  const maker = (await makers()).at(-1);
  assert.deepEqual(maker, { ...good, name: 'Tolvane 二', loginEmail: 'tolvane@halvesta.test', modelCount: 0 });
  const vendor = await call('/api/vendor/login', { body: { email: 'tolvane@halvesta.test', password: PASSWORD } });
  assert.deepEqual([vendor.body.manufacturerId, vendor.body.name], ['Tolvane2', 'Tolvane 二']);
  const entry = await latestAudit();
  assert.deepEqual([entry.group, entry.action, entry.target, entry.operator], ['管理', 'manufacturer.create', 'Tolvane2', 'admin@halvesta.test']);
});

test('binding a login e-mail moves the vendor login; an empty e-mail clears it', async () => {
  const bind = (id, email, token = dev) => call(`/api/dev/vendors/${encodeURIComponent(id)}/email`, { token, body: { email } });
  assert.equal((await bind('nope', 'tolvane@halvesta.test')).status, 404);
  assert.equal((await bind('tolvane', 'stranger@example.com')).body.code, 'account_not_found');
  assert.equal((await bind('tolvane', 'nordkok@halvesta.test')).body.code, 'account_bound');

  assert.equal((await bind('tolvane', ' tolvane@halvesta.test ')).status, 200);
  assert.equal((await makers()).find((m) => m.id === 'tolvane').loginEmail, 'tolvane@halvesta.test');
  assert.equal((await call('/api/vendor/login', { body: { email: 'tolvane@halvesta.test', password: PASSWORD } })).body.manufacturerId, 'tolvane');

  // An app account the stand-in has no password for keeps the binding but cannot log in.
  assert.equal((await bind('tolvane', 'li.wei@example.com')).status, 200);
  assert.equal((await call('/api/vendor/login', { body: { email: 'tolvane@halvesta.test', password: PASSWORD } })).status, 403);
  assert.equal((await call('/api/vendor/login', { body: { email: 'li.wei@example.com', password: PASSWORD } })).status, 401);

  const vendorToken = await login('vendor', 'vendor@halvesta.test');
  assert.equal((await bind('acme', '')).status, 200);
  assert.equal((await makers()).find((m) => m.id === 'acme').loginEmail, '');
  assert.equal((await call('/api/vendor/submissions', { token: vendorToken })).status, 403, 'the old login loses the console at once');
  const entry = await latestAudit();
  assert.deepEqual([entry.group, entry.action, entry.summary], ['开发', 'manufacturer.email', '登录邮箱：vendor@halvesta.test → 未设置']);
});

test('only the administrator lists, grants and revokes the developer role', async () => {
  for (const [path, body] of [['/api/dev/tool-users'], ['/api/dev/tool-users', { email: 'li.wei@example.com', role: 'developer' }], ['/api/dev/tool-users/revoke', { accountId: 'u-ops' }]]) {
    assert.equal((await call(path, { token: dev, body })).status, 403, path);
  }
  const list = (await call('/api/dev/tool-users', { token: admin })).body;
  assert.equal(list.adminEmail, 'admin@halvesta.test');
  assert.deepEqual(list.users.slice(0, 2).map((u) => [u.email, u.role, u.grantedBy]), [['admin@halvesta.test', 'admin', 'seed'], ['dev@halvesta.test', 'developer', 'seed']]);

  const cases = [
    [{ email: 'stranger@example.com', role: 'developer' }, 400, 'account_not_found'],
    [{ email: '', role: 'developer' }, 400, 'account_not_found'],
    [{ email: 'li.wei@example.com', role: 'admin' }, 400, 'bad_role'],
    [{ email: 'dev@halvesta.test', role: 'developer' }, 409, 'already_tool_user'],
  ];
  for (const [body, status, code] of cases) {
    const res = await call('/api/dev/tool-users', { token: admin, body });
    assert.deepEqual([res.status, res.body.code], [status, code], JSON.stringify(body));
  }
  assert.equal((await call('/api/dev/tool-users', { token: admin, body: { email: 'tolvane@halvesta.test', role: 'developer' } })).status, 200);
  const granted = (await call('/api/dev/tool-users', { token: admin })).body.users.at(-1);
  assert.deepEqual([granted.email, granted.accountId, granted.role, granted.grantedBy], ['tolvane@halvesta.test', 'app-1007', 'developer', 'admin@halvesta.test']);
  assert.match(granted.grantedAt, /^\d{4}-\d\d-\d\dT/);
  assert.ok(await login('tool', 'tolvane@halvesta.test'), 'the granted account logs in to the tool');

  assert.deepEqual((await call('/api/dev/tool-users/revoke', { token: admin, body: { accountId: 'u-admin' } })).body.code, 'admin_role');
  assert.deepEqual((await call('/api/dev/tool-users/revoke', { token: admin, body: { accountId: 'app-1001' } })).body.code, 'not_tool_user');
  assert.equal((await call('/api/dev/tool-users/revoke', { token: admin, body: { accountId: 'u-dev' } })).status, 200);
  assert.equal((await call('/api/dev/manufacturers', { token: dev })).status, 403, 'the revoked session loses the tool at once');
  assert.equal((await call('/api/tool/login', { body: { email: 'dev@halvesta.test', password: PASSWORD } })).status, 403);
  const entry = await latestAudit();
  assert.deepEqual([entry.group, entry.action, entry.target], ['管理', 'tool_user.revoke', 'u-dev']);
});

test('the audit trail: newest first, every group seeded, limited as asked', async () => {
  const all = (await call('/api/dev/audit?limit=200', { token: dev })).body.audit;
  assert.deepEqual(all, SEED.audit);
  const groups = new Set(all.map((e) => e.group ?? ''));
  for (const group of ['管理', '开发', '厂商 · Acme 家电', '用户', '']) assert.ok(groups.has(group), group);
  for (const [query, count] of [['?limit=2', 2], ['', all.length], ['?limit=0', all.length], ['?limit=x', all.length]]) {
    assert.equal((await call(`/api/dev/audit${query}`, { token: dev })).body.audit.length, count, query);
  }
  assert.equal((await call('/api/dev/audit', { token: await login('vendor', 'vendor@halvesta.test') })).status, 403);
});

test('a review names the submission\'s kind once in the audit trail, and the seed\'s entries read so too', async () => {
  const cases = [
    ['sub-1307', 'approve', '', '配方修改：烤鸡翅 温度 210°C'],
    ['sub-1306', 'reject', '重复了', '新配方：烤红薯；备注：重复了'],
    ['sub-1301', 'approve', '', '申请新机型：Nordkok 咖啡机'],
    ['sub-1308', 'reject', '', '机型信息：英文翻译'],
  ];
  for (const [id, verb, note, summary] of cases) {
    assert.equal((await call(`/api/dev/submissions/${id}/${verb}`, { token: dev, body: { note } })).status, 200, id);
    assert.equal((await latestAudit()).summary, summary, id);
  }
  const repeated = SEED.audit.filter((e) => /^([^：]+)：\1：/.test(e.summary ?? '')).map((e) => e.summary);
  assert.deepEqual(repeated, []);
});

test('the pending list is newest first and carries previews of every kind', async () => {
  const { requests } = (await call('/api/dev/submissions?status=pending', { token: dev })).body;
  const times = requests.map((r) => r.submittedAt);
  assert.deepEqual(times, [...times].sort().reverse());
  const types = new Set(requests.map((r) => (r.preview ? `${r.preview.type}${r.preview.kind ? `:${r.preview.kind}` : ''}` : 'none')));
  for (const type of ['asset:image', 'asset:video', 'asset:file', 'model_info', 'model_new', 'recipe', 'none']) assert.ok(types.has(type), type);
  assert.deepEqual(new Set(requests.map((r) => r.kind)), new Set(['model_new', 'model_info', 'recipe_new', 'recipe']));
  for (const r of requests.filter((x) => x.preview?.type === 'asset')) {
    const res = await fetch(standin.origin + r.preview.url);
    assert.equal(res.status, 200, r.preview.url);
  }
});

test('previews are made from what a submission carries', () => {
  const oven = SEED.models.find((m) => m.id === 'acme-oven');
  assert.deepEqual(modelInfoPreview(oven, { name: 'Acme 新烤箱', productLayout: [], specs: [{ group: 'g' }] }),
    { type: 'model_info', fields: [{ label: '名称', before: 'Acme 烤箱', after: 'Acme 新烤箱' }], specsAfter: [{ group: 'g' }], layoutAfter: [] });
  assert.deepEqual(modelInfoPreview({}, { summary: 's' }), { type: 'model_info', fields: [{ label: '简介', before: '', after: 's' }] });
  assert.deepEqual(modelNewPreview({ id: 'm', name: 'M', shortName: '', summary: '', templateSourceId: '' }).fields.slice(0, 2),
    [{ label: '机型 id', after: 'm' }, { label: '名称', after: 'M' }]);
  const cases = [
    [{ variants: ['a'], params: { a: { t: 1 } } }, { type: 'recipe', variants: ['a'], params: { a: { t: 1 } } }],
    [{ variants: 'x' }, { type: 'recipe', variants: [], params: {} }],
    [null, { type: 'recipe', variants: [], params: {} }],
  ];
  for (const [payload, expected] of cases) assert.deepEqual(recipePreview(payload), expected, JSON.stringify(payload));
});
