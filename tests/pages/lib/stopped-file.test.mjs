// A page-test file stopped at its time limit (SIGTERM, as the test runner
// sends it) ends, and its browser and stand-in end with it, so the run goes
// on; the browser's folders go too, its profile and what it made in the
// system's temporary folder.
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

test('a file stopped while its test hangs ends, and its browser and stand-in with it, leaving no temporary folder', async () => {
  // The file's system temporary folder, to see exactly what it left beside
  // the file it writes when it hangs.
  const dir = mkdtempSync(join(tmpdir(), 'halvesta-stopped-'));
  const ready = join(dir, 'ready');
  const left = () => readdirSync(dir, { recursive: true }).filter((name) => name !== 'ready');
  const file = spawn(process.execPath, [FIXTURE], { env: { ...process.env, READY_FILE: ready, TMPDIR: dir }, stdio: 'ignore' });
  const ended = () => file.exitCode !== null || file.signalCode !== null;
  try {
    await until(() => existsSync(ready) || ended(), 'the fixture\'s test to hang');
    assert.ok(!ended(), 'the fixture runs');
    const started = childrenOf(file.pid);
    assert.equal(started.length, 2, 'a browser and a stand-in');
    assert.ok(left().some((name) => name.startsWith('halvesta-chromium-')), 'the browser\'s profile');
    file.kill('SIGTERM');
    await until(ended, 'the stopped file to end');
    await until(() => !started.some(alive), 'its browser and stand-in to end');
    assert.deepEqual(left(), [], 'nothing left in the temporary folder');
  } finally {
    if (!ended()) file.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  }
});
