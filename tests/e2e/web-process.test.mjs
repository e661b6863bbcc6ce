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
import { LOGIN_WINDOW, closeProgram, click, logInAsVendor, text, until, windowCentredAt } from './lib/page-steps.mjs';
import { frameExtents } from './lib/window-frame.mjs';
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

const stoppedPageShown = (app) => until(app, 'return location.protocol === "data:" && !!document.getElementById("reload")', 'the stopped page');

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
    await stoppedPageShown(app);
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

const NOTICE = '页面意外中断，已重新加载；未提交的修改没有保留。';
const LEFT = "halvesta-tools: the stopped page's web process crashed too; leaving the window as it is";

const NOTICE_TEXT = 'return document.querySelector("#reload-notice span")?.textContent ?? null';
const noticeText = (app) => app.eval(NOTICE_TEXT);
const noticeShown = (app) => until(app, NOTICE_TEXT, 'the notice');
const loginShown = (app) => until(app, 'return !!document.getElementById("login-btn") && !!window.__HALVESTA__', 'the login page');

test('after the reload the console says why, and logging out gives the centred login window', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await logInAsVendor(app);
    await consoleShown(app);
    assert.equal(await noticeText(app), null, 'no notice on a normal start');

    await killWebProcesses(app);
    await errorLinesAre(app, [RELOADED]);
    await app.attachAgain();
    await consoleShown(app);
    assert.equal(await noticeShown(app), NOTICE);
    assert.equal(await app.eval('return location.search'), '', 'the marker has left the address');

    // The work window the page came back in gives way to the login window.
    await click(app, '#logout');
    await loginShown(app);
    await windowCentredAt(app, LOGIN_WINDOW, 'the login window after the reload');
    assert.equal(await noticeText(app), null);
  } finally {
    await closeProgram(app);
  }
});

// The frame the window manager draws: none on the program's pages, which
// draw their own title bar.
const frameTop = async (app, framed) => waitFor(async () => {
  const top = (await frameExtents(app))?.top;
  return top !== undefined && (framed ? top > 0 : top === 0);
}, framed ? 'the window with the system\'s frame' : 'the frameless window');

test('the stopped page has the system\'s frame; its button brings back the frameless program without the notice', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await loginShown(app);
    assert.equal(await noticeText(app), null, 'no notice on a normal start');
    await frameTop(app, false);

    await killWebProcesses(app);
    await errorLinesAre(app, [RELOADED]);
    await app.attachAgain();
    await loginShown(app);
    assert.equal(await noticeShown(app), NOTICE);

    await killWebProcesses(app);
    await errorLinesAre(app, [RELOADED, STOPPED]);
    await frameTop(app, true);
    await app.attachAgain();
    await stoppedPageShown(app);
    await click(app, '#reload');
    await loginShown(app);
    await frameTop(app, false);
    assert.equal(await noticeText(app), null, 'no notice after the stopped page\'s button');
  } finally {
    await closeProgram(app);
  }
});

test('when the stopped page\'s own process ends too, the window keeps its frame', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await loginShown(app);
    await killWebProcesses(app);
    await errorLinesAre(app, [RELOADED]);
    await app.attachAgain();
    await loginShown(app);
    await killWebProcesses(app);
    await errorLinesAre(app, [RELOADED, STOPPED]);
    await app.attachAgain();
    await stoppedPageShown(app);

    await killWebProcesses(app);
    await errorLinesAre(app, [RELOADED, STOPPED, LEFT]);
    await frameTop(app, true);
    assert.ok(await app.programPid(), 'the program still runs');
  } finally {
    await closeProgram(app);
  }
});
