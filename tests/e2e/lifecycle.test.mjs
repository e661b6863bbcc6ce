// How the program ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';

import { programPath, startProgram } from './lib/index.mjs';

test('closing the window through the bridge ends the program with 0 and writes no error', async () => {
  const app = await startProgram();
  try {
    await app.evalAsync(`
      const done = arguments[0];
      window.__HALVESTA__.window.getCurrentWindow().close();
      setTimeout(() => done('sent'), 50);`).catch(() => {});
    assert.equal(await app.exitCode(), 0);
    assert.equal(await app.stderr(), '');
  } finally {
    await app.stop();
  }
});

test('without a display start-up fails with 101 and says why', async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(programPath('vendor'), ['--any', 'arguments'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const code = await new Promise((resolve) => child.once('exit', resolve));
  assert.equal(code, 101);
  assert.match(stderr, /error while running Halvesta tools: /);
});

test('command-line arguments change nothing', async () => {
  const app = await startProgram({ args: ['--help', '--display=:99', 'halvesta://localhost/other.html', '-x'] });
  try {
    assert.equal((await app.session.url()).replace(/#.*/, ''), 'halvesta://localhost/index.html');
    const rect = await app.session.windowRect();
    assert.deepEqual([rect.width, rect.height], [460, 660]);
    assert.deepEqual(await app.invoke('plugin:window|title'), { ok: true, value: 'Halvesta 厂商工具' });
  } finally {
    await app.stop();
  }
});
