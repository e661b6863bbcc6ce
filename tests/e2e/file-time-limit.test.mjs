// A test file stopped at its time limit takes what it started with it: a
// child that holds the run's output open would otherwise keep the whole run
// waiting for good, and the temporary folders its after() hooks never
// removed would stay in the system's temporary folder. Its exit handlers,
// which remove those folders, run only once what it started has ended, and
// a large program takes a while to end after its kill.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { running } from './lib/processes.mjs';

const lib = (name) => JSON.stringify(new URL(`./lib/${name}`, import.meta.url).href);
// Room for the file to start a program and a browser before it is stopped.
const LIMIT_MS = 10000;
const GUARD_MS = 60000;
// The long child: a program with threads and memory to give back when it
// ends, as the program and its web processes have, which tells once it
// holds that memory. Killed, its first thread is one of many to end and
// seldom the last: it shows as a zombie while another one gives the memory
// back, which for this much takes longer than the file's other processes
// take to end.
const HELD_MB = 1024;
const THREADS = 8;
const HOLDER = `const { Worker } = require('node:worker_threads');
for (let i = 0; i < ${THREADS}; i++) new Worker('setInterval(() => {}, 1 << 30)', { eval: true });
globalThis.held = Buffer.alloc(${HELD_MB} << 20, 1); process.send('held'); setInterval(() => {}, 1 << 30);`;

// The threads of `pid` not ended yet (their state letters), read from their
// status apart from running(), which is what the file under test ends by.
function threadsLeft(pid) {
  let tasks;
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
  const stateOf = (task) => {
    try {
      return /^State:\s+(\S)/m.exec(readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8'))[1];
    } catch {
      return 'gone';
    }
  };
  return tasks.map(stateOf).filter((state) => !['Z', 'gone'].includes(state));
}

// A file whose one test starts a long child sharing its output, a stand-in
// browser and the program, writes down the child's id and the temporary
// folders made so far once the program's run folder is among them, and
// never ends. Its first exit handler, before those that remove its folders,
// writes down the threads of the child not ended yet.
const hangingFile = (readyFile, exitFile) => `
import { test } from 'node:test';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { startProgram } from ${lib('index.mjs')};
import { recordingBrowser } from ${lib('recording-browser.mjs')};
const made = () => readdirSync(tmpdir());
const threadsLeft = ${threadsLeft};
test('never ends', async () => {
  const child = spawn(process.execPath, ['-e', ${JSON.stringify(HOLDER)}], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
  await once(child, 'message');
  process.prependListener('exit', () => writeFileSync(${JSON.stringify(exitFile)}, JSON.stringify(threadsLeft(child.pid))));
  await recordingBrowser();
  // Still starting, or started, when the limit comes.
  startProgram().catch(() => {});
  while (!made().some((name) => name.startsWith('halvesta-run-'))) await new Promise((ok) => { setTimeout(ok, 10); });
  writeFileSync(${JSON.stringify(readyFile)}, JSON.stringify({ pid: child.pid, made: made() }));
  await new Promise(() => {});
});`;

test('a file stopped at its time limit ends what it started, then removes its temporary folders, and the run ends', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'halvesta-time-limit-'));
  // The file's own system temporary folder, to see exactly what it left.
  const temp = join(dir, 'tmp');
  const readyFile = join(dir, 'ready.json');
  const exitFile = join(dir, 'child-ran-at-exit');
  let pid = 0;
  try {
    await mkdir(temp);
    await writeFile(join(dir, 'hangs.test.mjs'), hangingFile(readyFile, exitFile));
    // A run of its own, not a part of this one's.
    const env = { ...process.env, TMPDIR: temp };
    delete env.NODE_TEST_CONTEXT;
    const run = spawn(process.execPath, ['--test', `--test-timeout=${LIMIT_MS}`, 'hangs.test.mjs'], { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'] });
    run.stdout.resume();
    run.stderr.resume();
    const ended = new Promise((ok) => run.once('close', () => ok(true)));
    const guard = new Promise((ok) => { setTimeout(ok, GUARD_MS, false).unref(); });
    const closed = await Promise.race([ended, guard]);
    const ready = JSON.parse(await readFile(readyFile, 'utf8').catch(() => '{"pid":0,"made":[]}'));
    pid = ready.pid;
    if (!closed) run.kill('SIGKILL');
    assert.ok(pid > 0, 'the file got as far as its hang');
    for (const prefix of ['halvesta-run-', 'halvesta-browser-']) {
      assert.ok(ready.made.some((name) => name.startsWith(prefix)), `a ${prefix}* folder made: ${ready.made}`);
    }
    assert.equal(closed, true, 'the run ended');
    assert.deepEqual(JSON.parse(await readFile(exitFile, 'utf8').catch(() => 'null')), [], 'the child had ended when the exit handlers ran');
    assert.deepEqual(threadsLeft(pid), [], 'the child ended with the file');
    assert.deepEqual(await readdir(temp, { recursive: true }), [], 'nothing left in the temporary folder');
  } finally {
    if (pid && running(pid)) process.kill(pid, 'SIGKILL');
    await rm(dir, { recursive: true, force: true });
  }
});
