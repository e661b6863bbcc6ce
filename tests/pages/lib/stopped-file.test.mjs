// A page-test file stopped at its time limit (SIGTERM, as the test runner
// sends it) ends, and its browser and stand-in end with it, so the run goes
// on; the browser's profile folder goes too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const FIXTURE = new URL('./fixtures/stopped-file.mjs', import.meta.url).pathname;

const childrenOf = (pid) => execFileSync('ps', ['-o', 'pid=', '--ppid', String(pid)], { encoding: 'utf8' })
  .split('\n').map(Number).filter(Boolean);

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function until(check, what) {
  for (let end = Date.now() + 120000; Date.now() < end;) {
    if (check()) return;
    await new Promise((ok) => setTimeout(ok, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

test('a file stopped while its test hangs ends, and its browser and stand-in with it', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'halvesta-stopped-'));
  const ready = join(dir, 'ready');
  // The file's temporary folders are made in `dir`.
  const file = spawn(process.execPath, [FIXTURE], { env: { ...process.env, READY_FILE: ready, TMPDIR: dir }, stdio: 'ignore' });
  const profiles = () => readdirSync(dir).filter((name) => name.startsWith('halvesta-chromium-'));
  const ended = () => file.exitCode !== null || file.signalCode !== null;
  try {
    await until(() => existsSync(ready) || ended(), 'the fixture\'s test to hang');
    assert.ok(!ended(), 'the fixture runs');
    const started = childrenOf(file.pid);
    assert.equal(started.length, 2, 'a browser and a stand-in');
    assert.equal(profiles().length, 1, 'the browser\'s profile');
    file.kill('SIGTERM');
    await until(ended, 'the stopped file to end');
    await until(() => !started.some(alive), 'its browser and stand-in to end');
    assert.deepEqual(profiles(), []);
  } finally {
    if (!ended()) file.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  }
});
