// The stand-in's API as the demo vendor or a developer, for the vendor
// side's stand-in tests: one stand-in per test file, back at its seed with
// fresh tokens before every test, stopped at the file's end.
import { after, before, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';

const DEMO_PASSWORD = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts[0].password;

export function vendorCalls() {
  let standin;
  const tokens = {};
  const login = async (kind, email) => {
    const res = await fetch(`${standin.origin}/api/${kind}/login`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email, password: DEMO_PASSWORD }),
    });
    return (await res.json()).token;
  };
  before(async () => { standin = await spawnStandin(); });
  after(() => standin.stop());
  beforeEach(async () => {
    await standin.reset();
    tokens.vendor = await login('vendor', 'vendor@halvesta.test');
    tokens.dev = await login('tool', 'dev@halvesta.test');
  });

  // as: 'vendor' (default) or 'dev'; the reply's status and parsed body.
  async function call(method, path, { body, as = 'vendor' } = {}) {
    const res = await fetch(standin.origin + path, {
      method,
      headers: { 'content-type': 'application/json', authorization: `Bearer ${tokens[as]}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: res.status, body: await res.json() };
  }
  const get = async (path, as) => {
    const reply = await call('GET', path, { as });
    assert.equal(reply.status, 200, `GET ${path}: ${JSON.stringify(reply.body)}`);
    return reply.body;
  };
  const post = (path, body, as) => call('POST', path, { body, as });
  return {
    call,
    get,
    post,
    bundle: (id) => get(`/api/vendor/models/${encodeURIComponent(id)}/bundle`),
    pending: async () => (await get('/api/dev/submissions?status=pending', 'dev')).requests,
    vendorList: async () => (await get('/api/vendor/submissions')).requests,
    approve: (id, note = '') => post(`/api/dev/submissions/${encodeURIComponent(id)}/approve`, { note }, 'dev'),
    reject: (id, note = '') => post(`/api/dev/submissions/${encodeURIComponent(id)}/reject`, { note }, 'dev'),
  };
}
