// Logging in and out in the real program: window modes, title bar, and the
// stored session that lets the next start skip the login.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram, startStandin } from './lib/index.mjs';
import { VENDOR, closeProgram, logInAsVendor, logOut, text } from './lib/page-steps.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { workSize } from '../../src/js/window-size.js';

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const has = (app, selector) => app.eval('return !!document.querySelector(arguments[0])', [selector]);
const value = async (app, cmd) => (await app.invoke(cmd)).value;

async function waitForWindow(app, width, height, resizable) {
  return waitFor(async () => {
    const size = await value(app, 'plugin:window|inner_size');
    const flag = await value(app, 'plugin:window|is_resizable');
    return size.width === width && size.height === height && flag === resizable;
  }, `a ${width} x ${height} window, resizable ${resizable}`);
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
    assert.equal(await app.eval('return JSON.stringify({ ...localStorage }).includes(arguments[0])', [VENDOR.password]), false);
    const stored = JSON.parse((await app.credentials('get', 'halvesta_tools_session')).value);
    assert.deepEqual([stored.role, stored.manufacturerId, stored.server], ['vendor', 'acme', standin.origin]);

    await logOut(app);
    await waitForWindow(app, 460, 660, false);
    // The logout goes on in the background: it counts once the stand-in has it.
    await waitFor(async () => (await standin.log()).some((e) => e.path === '/api/auth/logout'), 'the logout at the server');
  } finally {
    await closeProgram(app);
  }
});

test('a restart with a stored session skips the login', async () => {
  const first = await startProgram({ edition: 'vendor' });
  try {
    await logInAsVendor(first);
  } catch (error) {
    await closeProgram(first);
    throw error;
  }
  await first.stop();
  const app = await startProgram({ edition: 'vendor' });
  try {
    await waitFor(() => has(app, '#main'), 'the main frame at start');
    assert.equal(await has(app, '#login-btn'), false);
    assert.equal(await text(app, '.titlebar-title'), 'Halvesta 厂商工具');
    const screen = await app.eval('return [screen.availWidth, screen.availHeight]');
    const work = workSize(...screen);
    await waitForWindow(app, work.width, work.height, true);
    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});
