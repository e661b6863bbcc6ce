// flash_factory through the real program's bridge, against the simulated
// ESP32-S3 offered as a port through the automation build's test-ports file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createInterface } from 'node:readline';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { ROOT, appDataDir, startProgram } from './lib/index.mjs';

const BUILD = join(ROOT, 'build-e2e-vendor');
const SIM = join(BUILD, 'tests', 'sim', 'esp32s3', 'esp32s3-sim');
const testPorts = join(appDataDir('vendor'), 'test-ports');

let app;
let dir;

// Starts the simulator; resolves with its port and a stop() that ends it by its pid.
function startSim(flags) {
  const child = spawn(SIM, flags, { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const port = new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('error', reject);
    exited.then(() => reject(new Error('the simulator ended before printing its port')));
  });
  return port.then((path) => ({
    path,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, 'SIGTERM');
      await exited;
    },
  }));
}

// Pseudo-random firmware followed by erased flash, as a factory image is laid out.
function factoryImage(size, randomBytes) {
  const image = Buffer.alloc(size, 0xff);
  let x = 0x2545f491;
  for (let i = 0; i < randomBytes; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    image[i] = x & 0xff;
  }
  return image;
}

before(async () => {
  const built = spawnSync('cmake', ['--build', BUILD, '--target', 'esp32s3-sim', '-j', '4'], { encoding: 'utf8' });
  assert.equal(built.status, 0, built.stderr);
  dir = await mkdtemp(join(tmpdir(), 'halvesta-flash-e2e-'));
  app = await startProgram({ edition: 'vendor' });
});

after(async () => {
  await app?.stop();
  await rm(testPorts, { force: true });
  if (dir) await rm(dir, { recursive: true, force: true });
});

test('a simulated module is offered, flashed byte for byte and answers its MAC', async () => {
  const dump = join(dir, 'flash.bin');
  const sim = await startSim(['--mac', '3C:84:27:0A:1B:2C', '--dump', dump]);
  try {
    await mkdir(appDataDir('vendor'), { recursive: true });
    await writeFile(testPorts, `${sim.path}\n`);
    const ports = await app.invoke('list_ports', {});
    assert.ok(ports.value.some((p) => p.path === sim.path && p.label === `${sim.path} (simulated)`));

    const image = factoryImage(512 * 1024, 200 * 1024);
    const reply = await app.invoke('flash_factory', { port: sim.path, imageB64: image.toString('base64') });
    assert.deepEqual(reply, { ok: true, value: '3c:84:27:0a:1b:2c' });
  } finally {
    await sim.stop();
  }
  const flash = await readFile(dump);
  assert.ok(flash.subarray(0, 512 * 1024).equals(factoryImage(512 * 1024, 200 * 1024)));
});

test('another chip is refused with the connect text and nothing is written', async () => {
  const dump = join(dir, 'other-chip.bin');
  const sim = await startSim(['--chip', 'esp32c3', '--dump', dump]);
  let reply;
  try {
    reply = await app.invoke('flash_factory', { port: sim.path, imageB64: factoryImage(4096, 4096).toString('base64') });
  } finally {
    await sim.stop();
  }
  assert.deepEqual(reply, {
    ok: false,
    type: 'string',
    error: '连接芯片失败（检查串口/供电/是否被占用）：Chip provided (esp32s3) with `-c/--chip` does not match the detected chip (esp32c3)',
  });
  const flash = await readFile(dump);
  assert.ok(flash.every((b) => b === 0xa5));
});
