// The five native commands through the real program's bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { appDataDir, startProgram } from './lib/index.mjs';
import { buildSimulator, startSimulator } from './lib/simulator.mjs';

let app;
let keylineSim;
const dataDir = appDataDir('vendor');
const queueFile = join(dataDir, 'flash-queue.json');
const testPorts = join(dataDir, 'test-ports');

before(async () => {
  keylineSim = buildSimulator('keyline-sim', 'keyline');
  await rm(queueFile, { force: true });
  app = await startProgram({ edition: 'vendor' });
});
after(async () => {
  await app?.stop();
  await rm(testPorts, { force: true });
  await rm(queueFile, { force: true });
});

test('list_ports answers an array of path and label, simulated ports last', async () => {
  const plain = await app.invoke('list_ports', {});
  assert.equal(plain.ok, true);
  assert.ok(Array.isArray(plain.value));

  await mkdir(dataDir, { recursive: true });
  await writeFile(testPorts, '/dev/pts/901\n\n/dev/pts/902\n');
  const withSim = await app.invoke('list_ports', { ignored: 1 });
  assert.deepEqual(withSim.value.slice(plain.value.length), [
    { path: '/dev/pts/901', label: '/dev/pts/901 (simulated)' },
    { path: '/dev/pts/902', label: '/dev/pts/902 (simulated)' },
  ]);
  // Member order as the page sees it (WebDriver's own answer does not keep it).
  const keys = await app.evalAsync(`
    const done = arguments[arguments.length - 1];
    window.__HALVESTA__.core.invoke('list_ports', {}).then((ports) => done(ports.map((p) => Object.keys(p).join())));`);
  assert.deepEqual(keys, withSim.value.map(() => 'path,label'));
});

test('queue_write then queue_read round-trips the exact text', async () => {
  const text = JSON.stringify([{ id: '1-AA-BB-CC-DD-EE-FF', mac: 'AA-BB-CC-DD-EE-FF', secretHash: 'ab', note: '出厂' }]);
  assert.deepEqual(await app.invoke('queue_write', { text }), { ok: true, value: null });
  assert.equal(await readFile(queueFile, 'utf8'), text);
  assert.deepEqual(await app.invoke('queue_read', {}), { ok: true, value: text });
  assert.deepEqual(await app.invoke('queue_write', { text: '' }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('queue_read', {}), { ok: true, value: '' });
});

test('malformed calls get the exact argument texts and change nothing', async () => {
  await app.invoke('queue_write', { text: '[]' });
  const cases = [
    ['queue_write', {}, 'invalid args `text` for command `queue_write`: command queue_write missing required key text'],
    ['queue_write', { text: null }, 'invalid args `text` for command `queue_write`: invalid type: null, expected a string'],
    ['queue_write', { text: 5 }, 'invalid args `text` for command `queue_write`: invalid type: integer `5`, expected a string'],
    ['write_secret', {}, 'invalid args `port` for command `write_secret`: command write_secret missing required key port'],
    ['flash_factory', { port: '/dev/pts/901', imageb64: 'AA==' },
      'invalid args `imageB64` for command `flash_factory`: command flash_factory missing required key imageB64'],
    ['write_secret', { port: '/dev/pts/901', secretHex: 'abc' }, '密钥必须是 64 位十六进制'],
    ['flash_factory', { port: '/dev/pts/901', imageB64: '' }, '固件镜像是空的'],
  ];
  for (const [cmd, args, text] of cases) {
    assert.deepEqual(await app.invoke(cmd, args), { ok: false, error: text, type: 'string' }, cmd);
  }
  assert.equal(await readFile(queueFile, 'utf8'), '[]');
});

test('write_secret sends the key line to the unit and answers null or the firmware refusal', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'halvesta-keyline-e2e-'));
  const key = 'a5'.repeat(32);
  try {
    for (const [scenario, expected] of [
      ['success', { ok: true, value: null }],
      ['refuse', { ok: false, error: '固件拒绝写入：密钥校验失败，拒绝写入', type: 'string' }],
    ]) {
      const record = join(dir, scenario);
      const sim = await startSimulator(keylineSim, ['--scenario', scenario, '--record', record]);
      try {
        assert.deepEqual(await app.invoke('write_secret', { port: sim.path, secretHex: key }), expected, scenario);
        assert.equal(await readFile(record, 'utf8'), `key ${key}\n`);
      } finally {
        await sim.stop();
      }
    }
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
