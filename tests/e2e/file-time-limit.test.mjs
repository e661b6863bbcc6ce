// A test file stopped at its time limit takes what it started with it: a
// child that holds the run's output open would otherwise keep the whole run
// waiting for good.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const PROCESSES = new URL('./lib/processes.mjs', import.meta.url).href;
const GUARD_MS = 60000;

// A file whose one test starts a long child sharing its output, writes the
// child's id down and never ends.
const hangingFile = (pidFile) => `
import { test } from 'node:test';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import ${JSON.stringify(PROCESSES)};
test('never ends', async () => {
  const child = spawn('sleep', ['600'], { stdio: ['ignore', 'inherit', 'inherit'] });
  writeFileSync(${JSON.stringify(pidFile)}, String(child.pid));
  await new Promise(() => {});
});`;

// Running, and not a zombie left for its parent to collect.
async function running(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
  return stat !== '' && stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
}

test('a file stopped at its time limit ends what it started, and the run ends', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'halvesta-time-limit-'));
  const pidFile = join(dir, 'child.pid');
  let pid = 0;
  try {
    await writeFile(join(dir, 'hangs.test.mjs'), hangingFile(pidFile));
    // A run of its own, not a part of this one's.
    const env = { ...process.env };
    delete env.NODE_TEST_CONTEXT;
    const run = spawn(process.execPath, ['--test', '--test-timeout=3000', 'hangs.test.mjs'], { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'] });
    run.stdout.resume();
    run.stderr.resume();
    const ended = new Promise((ok) => run.once('close', () => ok(true)));
    const guard = new Promise((ok) => { setTimeout(ok, GUARD_MS, false).unref(); });
    const closed = await Promise.race([ended, guard]);
    pid = Number(await readFile(pidFile, 'utf8').catch(() => '0'));
    if (!closed) run.kill('SIGKILL');
    assert.ok(pid > 0, 'the child was started');
    assert.equal(closed, true, 'the run ended');
    assert.equal(await running(pid), false, 'the child ended with the file');
  } finally {
    if (pid && await running(pid)) process.kill(pid, 'SIGKILL');
    await rm(dir, { recursive: true, force: true });
  }
});
