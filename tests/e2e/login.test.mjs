// Logging in and out in the real program: window modes, title bar, and the
// stored session that lets the next start skip the login.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { startProgram, startStandin } from './lib/index.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { DEFAULT_SEED } from '../../tools/standin/server.mjs';
import { workSize } from '../../src/js/window-size.js';

const DEMO_PASSWORD = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts[0].password;

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const has = (app, selector) => app.eval('return !!document.querySelector(arguments[0])', [selector]);
const text = (app, selector) => app.eval('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
const value = async (app, cmd) => (await app.invoke(cmd)).value;

async function waitForWindow(app, width, height, resizable) {
  return waitFor(async () => {
    const size = await value(app, 'plugin:window|inner_size');
    const flag = await value(app, 'plugin:window|is_resizable');
    return size.width === width && size.height === height && flag === resizable;
  }, `a ${width} x ${height} window, resizable ${resizable}`);
}

async function logInAsVendor(app) {
  await waitFor(() => has(app, '#vendor-email'), 'the vendor login');
  await app.eval(`
    document.querySelector('#vendor-email').value = arguments[0];
    document.querySelector('#vendor-password').value = arguments[1];
    document.querySelector('#login-btn').click();`, ['vendor@halvesta.test', DEMO_PASSWORD]);
  await waitFor(() => has(app, '#main'), 'the main frame');
}

test('the demo vendor logs in, works in the fitted window, and logs out', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await waitFor(() => has(app, '#login-btn'), 'the login page');
    assert.equal(await text(app, '.titlebar-title'), 'Halvesta 厂商工具');
    await waitForWindow(app, 460, 660, false);

    await logInAsVendor(app);
    const screen = await app.eval('return [screen.availWidth, screen.availHeight]');
    const work = workSize(...screen);
    await waitForWindow(app, work.width, work.height, true);
    assert.equal(await text(app, '.titlebar-title'), 'Halvesta 厂商工具');
    assert.equal(await app.eval('return location.hash'), '#vendor/models');
    assert.equal(await text(app, '.bottom-account'), 'Acme 家电');
    assert.equal(await app.eval('return JSON.stringify({ ...localStorage }).includes(arguments[0])', [DEMO_PASSWORD]), false);
    const stored = JSON.parse((await app.credentials('get', 'halvesta_tools_session')).value);
    assert.deepEqual([stored.role, stored.manufacturerId, stored.server], ['vendor', 'acme', standin.origin]);

    await app.eval("document.querySelector('#logout').click()");
    await waitFor(() => has(app, '#login-btn'), 'the login page after logout');
    await waitForWindow(app, 460, 660, false);
    assert.deepEqual(await app.credentials('get', 'halvesta_tools_session'), { ok: true, value: null });
    assert.ok((await standin.log()).some((e) => e.path === '/api/auth/logout'));
  } finally {
    await app.stop();
  }
});

test('a restart with a stored session skips the login', async () => {
  const first = await startProgram({ edition: 'vendor' });
  try {
    await logInAsVendor(first);
  } finally {
    await first.stop();
  }
  const app = await startProgram({ edition: 'vendor' });
  try {
    await waitFor(() => has(app, '#main'), 'the main frame at start');
    assert.equal(await has(app, '#login-btn'), false);
    assert.equal(await text(app, '.titlebar-title'), 'Halvesta 厂商工具');
    const screen = await app.eval('return [screen.availWidth, screen.availHeight]');
    const work = workSize(...screen);
    await waitForWindow(app, work.width, work.height, true);
    await app.eval("document.querySelector('#logout').click()");
    await waitFor(() => has(app, '#login-btn'), 'the login page after logout');
  } finally {
    await app.stop();
  }
});
