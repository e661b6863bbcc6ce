// A whole factory flash in the real program: the flashing page drives the
// simulated ESP32-S3 over its pty and registers the unit with the stand-in;
// a registration the stand-in refuses waits in flash-queue.json, across a
// restart of the program, until the stand-in takes it; a stand-in that never
// answers gives 开始烧录 back after the unit's own request, with every
// entry kept in the file until it answers again, and a unit whose request
// went unanswered still noted there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtemp, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { ANSWER_LIMIT_MS } from '../../src/js/api.js';
import { RETRY_EVERY_MS } from '../../src/js/views/flash-queue.js';
import { ROOT, appDataDir, startProgram, startStandin } from './lib/index.mjs';
import { click, closeProgram, logInAsDeveloper, logOut, until } from './lib/page-steps.mjs';
import { DEFAULT_SEED } from '../../tools/standin/server.mjs';
import { factoryImage } from '../../tools/standin/routes/flash.mjs';

const EDITION = 'all';
const SIM = join(ROOT, `build-e2e-${EDITION}`, 'tests', 'sim', 'esp32s3', 'esp32s3-sim');
const MODEL = 'acme-oven';
const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

const seed = JSON.parse(await readFile(DEFAULT_SEED, 'utf8'));
const factory = seed.factoryPackages.find((p) => p.modelId === MODEL).factory;
const expectedImage = factoryImage(MODEL, factory);

let work;
let standin;
const queueFile = join(appDataDir(EDITION), 'flash-queue.json');

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'halvesta-flash-e2e-'));
  await mkdir(appDataDir(EDITION), { recursive: true });
  await rm(queueFile, { force: true });
  standin = await startStandin();
});
after(async () => {
  await standin?.stop();
  await rm(work, { recursive: true, force: true });
  await rm(queueFile, { force: true });
  await rm(join(appDataDir(EDITION), 'test-ports'), { force: true });
});

// Starts the simulator, offers its pty to list_ports, and stops it by its id.
async function startSim(name, mac) {
  const dump = join(work, `${name}.bin`);
  const child = spawn(SIM, ['--dump', dump, '--mac', mac], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((ok) => child.once('exit', ok));
  const path = await new Promise((ok, bad) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) ok(out.split('\n')[0].trim());
    });
    child.once('exit', (code) => bad(new Error(`simulator ended with ${code}`)));
  });
  await writeFile(join(appDataDir(EDITION), 'test-ports'), `${path}\n`);
  return {
    path,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, 'SIGTERM');
      await exited;
      return readFile(dump);
    },
  };
}

// Logs out before the program ends, so no stored session outlives the test.
async function stopProgram(app) {
  try {
    await logOut(app);
  } finally {
    await closeProgram(app);
  }
}

// Logs in afresh as the demo developer and opens the flashing page, with the
// simulator's port chosen when one is given.
async function openFlashPage(app, portPath = null) {
  await logInAsDeveloper(app);
  await app.eval('location.hash = "#dev/flash"');
  await until(app, 'return document.getElementById("fl-fw")?.textContent.includes("可写出厂密钥")', 'the factory metadata');
  if (!portPath) return;
  await until(app, 'return [...document.querySelectorAll("#fl-port option")].some((o) => o.value === arguments[0])',
    'the simulator port', [portPath]);
  await app.eval(`
    const select = document.getElementById('fl-port');
    select.value = arguments[0];
    select.dispatchEvent(new Event('change'));`, [portPath]);
}

const rowIs = (status) => `return document.querySelector("#fl-body .pill")?.textContent === ${JSON.stringify(status)}`;

async function registrationsOf(mac) {
  return (await standin.log())
    .filter((r) => r.method === 'POST' && r.path === '/api/dev/devices')
    .map((r) => JSON.parse(r.body))
    .filter((b) => b.devices[0].mac === mac);
}

// The key the page wrote into the flashed image, checked against the image.
function keyFromDump(dump) {
  const offset = factory.factoryOffset;
  const flashed = dump.subarray(0, expectedImage.length);
  assert.ok(flashed.subarray(0, offset).equals(expectedImage.subarray(0, offset)));
  assert.ok(flashed.subarray(offset + 64).equals(expectedImage.subarray(offset + 64)));
  const key = flashed.subarray(offset, offset + 64).toString('latin1');
  assert.match(key, /^[0-9a-f]{64}$/);
  return key;
}

// Flashes one simulated module from a program of its own and gives the key
// the page wrote, read back from the module's flash. rowWaitMs: how long the
// row may take to read rowStatus; then(app): more steps before the program ends.
async function flashModule(name, mac, rowStatus, { rowWaitMs = 120000, then } = {}) {
  const sim = await startSim(name, mac.toLowerCase().replaceAll('-', ':'));
  let dump;
  try {
    const app = await startProgram({ edition: EDITION });
    try {
      await openFlashPage(app, sim.path);
      await click(app, '#fl-start');
      await until(app, rowIs(rowStatus), `the row to read ${rowStatus}`, [], rowWaitMs);
      await then?.(app);
    } finally {
      await stopProgram(app);
    }
  } finally {
    // Also after a failed step: a simulator left running holds the test file open.
    dump = await sim.stop();
  }
  return keyFromDump(dump);
}

test('a flash from the page lands in the module and the unit is registered', async () => {
  await standin.reset();
  const mac = '3C-84-27-0A-1B-2C';
  const key = await flashModule('first', mac, '已入库');
  assert.deepEqual(await registrationsOf(mac), [{ modelId: MODEL, devices: [{ mac, secretHash: sha256(`${mac}:${key}`) }], reset: true }]);
  assert.equal(await readFile(queueFile, 'utf8'), '[]');
});

test('a refused registration waits in the queue file across a restart and goes up later', async () => {
  await standin.reset();
  await standin.fault({ route: 'POST /api/dev/devices', status: 503, body: { error: '服务暂停' } });
  const mac = '3C-84-27-0A-1B-3D';
  const key = await flashModule('second', mac, '上传失败');
  const [entry, ...rest] = JSON.parse(await readFile(queueFile, 'utf8'));
  assert.equal(rest.length, 0);
  assert.deepEqual([entry.mac, entry.modelId, entry.status, entry.error], [mac, MODEL, 503, '服务暂停']);
  assert.equal(entry.secretHash, sha256(`${mac}:${key}`));
  assert.ok(!(await readFile(queueFile, 'utf8')).includes(key));

  await standin.clearFaults();
  const restarted = await startProgram({ edition: EDITION });
  try {
    await openFlashPage(restarted);
    await until(restarted, 'return document.getElementById("fl-pending-count")?.textContent === ""', 'the queue to empty');
  } finally {
    await stopProgram(restarted);
  }
  const sent = await registrationsOf(mac);
  assert.deepEqual(sent.at(-1), { modelId: MODEL, devices: [{ mac, secretHash: entry.secretHash }], reset: true });
  assert.equal(await readFile(queueFile, 'utf8'), '[]');
});

test('a stand-in that never answers gives 开始烧录 back after the unit\'s own request; the file keeps every entry until it answers', async () => {
  await standin.reset();
  const waiting = ['01', '02', '03', '04', '05'].map((n) => {
    const mac = `AA-AA-AA-AA-00-${n}`;
    return { id: `176500000${n}00-${mac}`, at: '2026/12/1 09:00:00', modelId: MODEL, mac, secretHash: sha256(`${mac}:${n}`), version: '1.4.2', error: '', status: 0 };
  }).reverse();
  await writeFile(queueFile, JSON.stringify(waiting));
  await standin.fault({ route: 'POST /api/dev/devices', unanswered: true });
  const mac = '3C-84-27-0A-1B-4E';
  const macs = [mac, ...waiting.map((e) => e.mac)].sort();
  const fileMacs = async () => JSON.parse(await readFile(queueFile, 'utf8')).map((e) => e.mac).sort();
  // The flash and the unit's own request, not the 5 entries before it.
  const key = await flashModule('third', mac, '未确认', {
    rowWaitMs: 120000 + ANSWER_LIMIT_MS,
    async then(app) {
      await until(app, 'return !document.getElementById("fl-start").disabled', '开始烧录 usable again');
      assert.deepEqual(await fileMacs(), macs, 'the queue file holds every entry');
      await standin.clearFaults();
      await until(app, 'return document.getElementById("fl-pending-count")?.textContent === ""', 'the queue to empty',
        [], ANSWER_LIMIT_MS + RETRY_EVERY_MS + 30000);
      await until(app, rowIs('已入库'), 'the row to read 已入库');
    },
  });
  // No registration waits; the flashed unit, its request left unanswered,
  // stays noted until that request can no longer land (the others too, when
  // a pass reached them while the stand-in gave no answer).
  const left = JSON.parse(await readFile(queueFile, 'utf8'));
  assert.deepEqual(left.filter((e) => e.secretHash), [], 'no registration waits');
  assert.ok(left.some((e) => e.mac === mac), `the flashed unit is noted: ${JSON.stringify(left)}`);
  assert.ok(left.every((e) => macs.includes(e.mac) && e.mayLandUntil > Date.now()), JSON.stringify(left));
  const digests = new Map([[mac, sha256(`${mac}:${key}`)], ...waiting.map((e) => [e.mac, e.secretHash])]);
  for (const [unit, digest] of digests) {
    assert.equal((await registrationsOf(unit)).at(-1)?.devices[0].secretHash, digest, `${unit} registered with its own digest`);
  }
});
