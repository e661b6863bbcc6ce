// The window when its page's web process ends: the front-end comes back, an
// end soon after shows the stopped page instead of another reload, and that
// page's button brings the front-end back.
//
// The WebDriver session goes with the page's process, while the program and
// its window go on: after each end, once the program has said what it does
// about it, the test attaches a new session to the same program
// (app.attachAgain) and reads the window through that.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram, startStandin } from './lib/index.mjs';
import { closeProgram, click, logInAsVendor, text, until } from './lib/page-steps.mjs';
import { waitFor } from './lib/webdriver.mjs';

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const RELOADED = "halvesta-tools: the page's web process crashed; loading the start page again";
const STOPPED = "halvesta-tools: the page's web process crashed again soon after the start page was reloaded; showing the stopped page";

// What a user sees of the console: the model list the stand-in answered.
const consoleShown = (app) => until(app, `
  return location.href.startsWith('halvesta://localhost/index.html#vendor/models') && !!window.__HALVESTA__
    && !!document.querySelector('#vm-model-body tr')`, 'the vendor console');

const modelListRequests = async () => (await standin.log())
  .filter((r) => r.method === 'GET' && r.path === '/api/vendor/models').length;

// SIGKILL to the program's own web processes, as when one crashes.
async function killWebProcesses(app) {
  const pids = await app.webProcesses();
  assert.ok(pids.length > 0, 'the program has a web process');
  for (const pid of pids) process.kill(pid, 'SIGKILL');
}

const errorLines = async (app) => (await app.stderr()).split('\n').filter((line) => line.startsWith('halvesta-tools:'));
const errorLinesAre = (app, lines) => waitFor(
  async () => JSON.stringify(await errorLines(app)) === JSON.stringify(lines), `the error output ${JSON.stringify(lines)}`);

test('a crashed page comes back once; a second crash soon after shows the stopped page, whose button loads the front-end', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await logInAsVendor(app);
    await consoleShown(app);

    const heard = await modelListRequests();
    await killWebProcesses(app);
    await errorLinesAre(app, [RELOADED]);
    await app.attachAgain();
    await consoleShown(app);
    assert.ok(await modelListRequests() > heard, 'the stand-in hears from the console again');

    // At once again: no second reload but the stopped page, read through the
    // still running program.
    await killWebProcesses(app);
    await errorLinesAre(app, [RELOADED, STOPPED]);
    await app.attachAgain();
    await until(app, 'return location.protocol === "data:" && !!document.getElementById("reload")', 'the stopped page');
    assert.equal(await text(app, 'h1'), '页面已停止运行');
    assert.equal(await text(app, '#reload'), '重新加载');
    assert.equal(await app.eval('return window.__HALVESTA__ === undefined'), true);

    const stopped = await modelListRequests();
    await click(app, '#reload');
    await consoleShown(app);
    assert.ok(await modelListRequests() > stopped, 'the stand-in hears from the console after the click');
    assert.deepEqual(await errorLines(app), [RELOADED, STOPPED]);
  } finally {
    await closeProgram(app);
  }
});
