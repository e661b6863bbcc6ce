// The stand-in as `make run` starts it (scripts/run-with-standin.sh) keeps
// its logins across restarts until their logout, as the platform does; the
// file it keeps them in is its owner's alone and holds no token.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT_SEED, startStandin } from '../../../tools/standin/server.mjs';

const SCRIPT = fileURLToPath(new URL('../../../scripts/run-with-standin.sh', import.meta.url));
const PASSWORD = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts[0].password;

const scratch = mkdtempSync(join(tmpdir(), 'standin-sessions-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const started = new Set();
after(() => {
  for (const child of started) {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch (err) {
      if (err.code !== 'ESRCH') throw err;
    }
  }
});

const within = (ms, what, promise) => Promise.race([promise, new Promise((_, bad) => {
  setTimeout(() => bad(new Error(`timed out waiting for ${what}`)), ms).unref();
})]);

// The script with `cat` as the program: the window stays open until its
// input ends, and the stand-in stops with it.
async function runLikeMakeRun(stateDir) {
  const child = spawn('bash', [SCRIPT, '0', 'cat'], {
    env: { ...process.env, HALVESTA_STANDIN_STATE: stateDir },
    stdio: ['pipe', 'pipe', 'inherit'],
    detached: true,
  });
  started.add(child);
  const exited = new Promise((ok) => child.once('exit', ok));
  const origin = await within(20000, 'the stand-in to listen', new Promise((ok, bad) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^stand-in: listening on (http:\/\/127\.0\.0\.1:\d+) /m.exec(out);
      if (m) ok(m[1]);
    });
    exited.then((code) => bad(new Error(`run-with-standin.sh ended with ${code}: ${out}`)));
  }));
  return {
    origin,
    async close() {
      child.stdin.end();
      await within(20000, 'the script to end with its program', exited);
      started.delete(child);
      await within(20000, 'the stand-in to stop', (async () => {
        while (await fetch(origin).then(() => true, () => false)) await new Promise((ok) => setTimeout(ok, 50));
      })());
    },
  };
}

const call = (origin, path, token, init = {}) => fetch(origin + path, {
  ...init, headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
});

async function login(origin, kind, email) {
  const res = await fetch(`${origin}/api/${kind}/login`, { method: 'POST', body: JSON.stringify({ email, password: PASSWORD }) });
  assert.equal(res.status, 200, `${kind} login of ${email}`);
  return (await res.json()).token;
}

const logout = async (origin, token) => assert.equal((await call(origin, '/api/auth/logout', token, { method: 'POST', body: '{}' })).status, 200);

const CHECKS = { dev: '/api/dev/submissions?status=pending', vendor: '/api/vendor/submissions', admin: '/api/dev/submissions?status=pending' };

async function statuses(origin, tokens) {
  const seen = {};
  for (const [name, token] of Object.entries(tokens)) seen[name] = (await call(origin, CHECKS[name], token)).status;
  return seen;
}

test('a login outlives restarts until its logout; logouts and a reset are remembered too', async () => {
  const state = join(scratch, 'state');
  const first = await runLikeMakeRun(state);
  const tokens = {
    dev: await login(first.origin, 'tool', 'dev@halvesta.test'),
    vendor: await login(first.origin, 'vendor', 'vendor@halvesta.test'),
    admin: await login(first.origin, 'tool', 'admin@halvesta.test'),
  };
  await logout(first.origin, tokens.admin);
  await first.close();

  const second = await runLikeMakeRun(state);
  assert.deepEqual(await statuses(second.origin, tokens), { dev: 200, vendor: 200, admin: 401 }, 'after a restart');
  await logout(second.origin, tokens.vendor);
  await second.close();

  const third = await runLikeMakeRun(state);
  assert.deepEqual(await statuses(third.origin, tokens), { dev: 200, vendor: 401, admin: 401 }, 'after a logout and a restart');
  assert.equal((await fetch(`${third.origin}/__standin/reset`, { method: 'POST' })).status, 200);
  await third.close();

  const fourth = await runLikeMakeRun(state);
  assert.deepEqual(await statuses(fourth.origin, tokens), { dev: 401, vendor: 401, admin: 401 }, 'after a reset and a restart');
  await fourth.close();

  assert.equal(statSync(state).mode & 0o777, 0o700);
  const files = readdirSync(state);
  assert.deepEqual(files, ['sessions.json']);
  assert.equal(statSync(join(state, 'sessions.json')).mode & 0o777, 0o600);
  const kept = readFileSync(join(state, 'sessions.json'), 'utf8');
  for (const token of Object.values(tokens)) assert.ok(!kept.includes(token), 'no token in the file');
});

test('a sessions file that is not one is moved aside, and the stand-in starts without its logins', async (t) => {
  const state = join(scratch, 'broken');
  const cases = ['{"sessions": ', '{"sessions": {"dev@halvesta.test": 1}}', '[]'];
  const warned = t.mock.method(console, 'error', () => {});
  for (const [i, text] of cases.entries()) {
    rmSync(state, { recursive: true, force: true });
    mkdirSync(state);
    const broken = join(state, 'sessions.json');
    writeFileSync(broken, text);
    const standin = await startStandin({ port: 0, stateDir: state });
    try {
      const aside = readdirSync(state).filter((f) => f.startsWith('sessions.json.unreadable-'));
      assert.deepEqual(aside.map((f) => readFileSync(join(state, f), 'utf8')), [text], text);
      assert.match(warned.mock.calls[i].arguments[0], /sessions\.json is not a sessions file; moved it to .*sessions\.json\.unreadable-\d+/);
      const token = await login(standin.origin, 'tool', 'dev@halvesta.test');
      assert.equal((await call(standin.origin, CHECKS.dev, token)).status, 200);
      assert.equal(Object.keys(JSON.parse(readFileSync(broken, 'utf8')).sessions).length, 1, text);
    } finally {
      await standin.close();
    }
  }
});
