// The credential store: set / get / delete through the bridge, kept in the
// session's Secret Service across a restart, separate per edition.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startProgram } from './lib/index.mjs';

const NAME = 'halvesta_tools_session';
const VALUE = JSON.stringify({ role: 'vendor', token: 't-秘密-1', email: 'vendor@halvesta.test' });

test('a credential survives a restart and is gone after delete', async () => {
  let app = await startProgram({ edition: 'vendor' });
  try {
    assert.deepEqual(await app.credentials('get', NAME), { ok: true, value: null });
    assert.deepEqual(await app.credentials('set', NAME, VALUE), { ok: true, value: null });
    assert.deepEqual(await app.credentials('get', NAME), { ok: true, value: VALUE });
  } finally {
    await app.stop();
  }

  const other = await startProgram({ edition: 'all' });
  try {
    assert.deepEqual(await other.credentials('get', NAME), { ok: true, value: null }, 'editions never meet');
  } finally {
    await other.stop();
  }

  app = await startProgram({ edition: 'vendor' });
  try {
    assert.deepEqual(await app.credentials('get', NAME), { ok: true, value: VALUE });
    assert.deepEqual(await app.credentials('delete', NAME), { ok: true, value: null });
    assert.deepEqual(await app.credentials('get', NAME), { ok: true, value: null });
    assert.deepEqual(await app.credentials('delete', NAME), { ok: true, value: null }, 'deleting nothing is fine');
  } finally {
    await app.stop();
  }
});

test('bad names and values get clear texts', async () => {
  const app = await startProgram();
  try {
    const cases = [
      ['get', '', null, 'credential name must be a non-empty text'],
      ['get', 5, null, 'credential name must be a non-empty text'],
      ['set', 'x', 7, 'credential value must be a text'],
    ];
    for (const [op, name, value, error] of cases) {
      assert.deepEqual(await app.credentials(op, name, value), { ok: false, error, type: 'string' });
    }
  } finally {
    await app.stop();
  }
});

// A session bus that offers no Secret Service and cannot start one.
async function busWithoutSecrets() {
  const dir = await mkdtemp(join(tmpdir(), 'halvesta-bus-'));
  const config = join(dir, 'bus.conf');
  await writeFile(config, `<busconfig><type>session</type><listen>unix:dir=${dir}</listen>
    <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
    <allow own="*"/></policy></busconfig>`);
  const child = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((resolve) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.trim());
    });
  });
  return {
    address,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        process.kill(child.pid, 'SIGTERM');
        const late = setTimeout(() => process.kill(child.pid, 'SIGKILL'), 3000);
        await exited;
        clearTimeout(late);
      }
      await rm(dir, { recursive: true, force: true, maxRetries: 5 });
    },
  };
}

test('without a Secret Service the page gets a clear text, not a hang', async (t) => {
  const bus = await busWithoutSecrets();
  t.after(() => bus.stop());
  const app = await startProgram({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  try {
    for (const [op, value] of [['get', null], ['set', 'v'], ['delete', null]]) {
      const reply = await app.credentials(op, NAME, value);
      assert.equal(reply.ok, false, op);
      assert.equal(reply.type, 'string');
      assert.match(reply.error, /^凭据存储(不可用：.+|没有应答（10 秒）)$/, op);
    }
  } finally {
    await app.stop();
  }
});
