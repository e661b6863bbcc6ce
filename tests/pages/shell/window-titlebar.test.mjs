// Window modes through the shell bridge, the title bar, and logout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { settle, untilSent } from '../lib/requests.mjs';
import { until } from '../developer/lib/console.mjs';
import { DEMO_PASSWORD, loginToken, openApp, sessionEntry, storedSession, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

const calls = (page) => page.evaluate(() => window.__fake.calls);
const size = (width, height) => ({ type: 'Logical', width, height });
const LOGIN_MODE = [['setMinSize', size(440, 560)], ['setSize', size(460, 660)], ['setResizable', false], ['center']];
const maxHidden = (page) => page.$eval('#win-max', (b) => b.classList.contains('hidden'));

async function vendorSession() {
  return { role: 'vendor', server: fx.standin.origin, token: await loginToken(fx.standin, 'vendor', 'vendor@halvesta.test'), manufacturerId: 'acme', label: 'Acme 家电', email: 'vendor@halvesta.test' };
}

test('the title bar: first in the body, its parts, tooltips and drag markers', async () => {
  const page = await openApp(fx.browser, fx.standin, { bridge: {} });
  await page.waitForSelector('#login-btn');
  const bar = await page.evaluate(() => {
    const el = document.body.firstElementChild;
    return {
      cls: el.className,
      drag: el.getAttribute('data-halvesta-drag-region'),
      parts: [...el.children].map((c) => [c.tagName, c.id || c.className, c.textContent, c.title, c.getAttribute('data-halvesta-drag-region'), c.type || null]),
    };
  });
  assert.equal(bar.cls, 'titlebar');
  assert.equal(bar.drag, '');
  assert.deepEqual(bar.parts, [
    ['SPAN', 'titlebar-title', 'Halvesta 工具', '', '', null],
    ['SPAN', 'grow', '', '', '', null],
    ['BUTTON', 'theme-toggle', '☀', '切换到浅色主题', null, 'button'],
    ['BUTTON', 'win-min', '─', '最小化', null, 'button'],
    ['BUTTON', 'win-max', '□', '最大化', null, 'button'],
    ['BUTTON', 'win-close', '✕', '关闭', null, 'button'],
  ]);
  assert.equal(await maxHidden(page), true);
  // Its text cannot be selected: the drag area shows the arrow, never the text cursor.
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('[data-halvesta-drag-region]')]
    .map((el) => [el.className, getComputedStyle(el).cursor])), [['titlebar', 'default'], ['titlebar-title', 'default'], ['grow', 'default']]);
  for (const [id, op] of [['#win-min', 'minimize'], ['#win-close', 'close']]) {
    await page.click(id);
    assert.deepEqual((await calls(page)).at(-1), [op]);
  }
  await page.close();
});

test('login mode at start, work mode sized by the screen after login', async () => {
  const cases = [
    [{ availWidth: 1920, availHeight: 1040 }, [1680, 960], [1280, 760]],
    [{ availWidth: 1366, availHeight: 728 }, [1326, 688], [1280, 688]],
    [{ availWidth: 0, availHeight: 0 }, [1640, 920], [1280, 760]],
  ];
  for (const [screen, [w, h], [mw, mh]] of cases) {
    const page = await openApp(fx.browser, fx.standin, { bridge: {}, screen, variant: 'vendor' });
    await page.waitForSelector('#login-btn');
    await page.waitForFunction(() => window.__fake.calls.length === 4);
    assert.deepEqual(await calls(page), LOGIN_MODE);
    await page.fill('#vendor-email', 'vendor@halvesta.test');
    await page.fill('#vendor-password', DEMO_PASSWORD);
    await page.click('#login-btn');
    await page.waitForFunction(() => window.__fake.calls.length === 8);
    assert.deepEqual((await calls(page)).slice(4), [['setMinSize', size(mw, mh)], ['setSize', size(w, h)], ['setResizable', true], ['center']]);
    assert.equal(await maxHidden(page), false);
    await page.click('#win-max');
    assert.deepEqual((await calls(page)).at(-1), ['toggleMaximize']);
    await page.close();
  }
});

test('a stored session opens the work mode directly', async () => {
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(await vendorSession()) } });
  await page.waitForSelector('#main');
  await page.waitForFunction(() => window.__fake.calls.length === 4);
  assert.deepEqual((await calls(page)).map(([op, arg]) => (op === 'setResizable' ? [op, arg] : [op])), [['setMinSize'], ['setSize'], ['setResizable', true], ['center']]);
  assert.equal(await page.textContent('.titlebar-title'), 'Halvesta 厂商工具');
  await page.close();
});

test('a failed size step skips the rest, warns once and still sends the mode', async () => {
  const page = await openApp(fx.browser, fx.standin, { bridge: { failOps: ['setSize'], credentials: sessionEntry(await vendorSession()) } });
  await page.waitForSelector('#main');
  await page.waitForFunction(() => !document.querySelector('#win-max').classList.contains('hidden'));
  assert.deepEqual((await calls(page)).map(([op]) => op), ['setMinSize', 'setSize']);
  const warnings = page.consoleMessages.filter((m) => m.type === 'warning');
  assert.equal(warnings.length, 1);
  assert.match(warnings[0].text, /^\[window\] 调整窗口失败/);
  await page.close();
});

test('a bridge with fewer operations: the missing steps are skipped', async () => {
  const page = await openApp(fx.browser, fx.standin, { bridge: { windowOps: ['setSize', 'center', 'close'] } });
  await page.waitForSelector('#login-btn');
  await page.waitForFunction(() => window.__fake.calls.length === 2);
  assert.deepEqual(await calls(page), [['setSize', size(460, 660)], ['center']]);
  await page.close();
});

test('without the bridge only the title and the theme toggle show, and login works', async () => {
  const page = await openApp(fx.browser, fx.standin, { variant: 'developer' });
  await page.waitForSelector('#login-btn');
  assert.deepEqual(await page.$$eval('.caption-btn', (bs) => bs.map((b) => b.classList.contains('hidden'))), [true, true, true]);
  assert.equal(await page.isVisible('.theme-toggle'), true);
  await page.fill('#dev-email', 'dev@halvesta.test');
  await page.fill('#dev-password', DEMO_PASSWORD);
  await page.click('#login-btn');
  await page.waitForSelector('#main');
  assert.equal(await page.isVisible('#win-max'), false);
  await page.click('#logout');
  await page.waitForSelector('#login-btn');
  await page.close();
});

test('logout with the server unreachable still clears the session and shows the login page', async () => {
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(await vendorSession()) }, hash: '#vendor/devices' });
  await page.waitForSelector('#main');
  await fx.standin.fault({ route: 'POST /api/auth/logout', drop: true });
  await page.click('#logout');
  await page.waitForSelector('#login-btn');
  assert.equal(await storedSession(page), null);
  assert.equal(await page.evaluate(() => location.hash), '');
  assert.equal(await maxHidden(page), true);
  assert.deepEqual((await calls(page)).slice(-4), LOGIN_MODE);
  assert.equal(await page.textContent('.titlebar-title'), 'Halvesta 工具');
  const logout = (await fx.standin.log()).find((e) => e.path === '/api/auth/logout');
  assert.match(logout.headers.authorization, /^Bearer [0-9a-f]+$/);
  assert.equal(logout.body, '{}');
  await page.close();
});

// Counts the login pages drawn into the root from now on.
const countLoginDraws = (page) => page.evaluate(() => {
  window.__loginDraws = 0;
  new MutationObserver((changes) => {
    for (const change of changes) window.__loginDraws += [...change.addedNodes].filter((n) => n.classList?.contains('login-wrap')).length;
  }).observe(document.getElementById('app'), { childList: true });
});

test('logout against a server that never answers shows the login page at once, drawn once, and logs the old token out; a new login at once keeps its own', async () => {
  const old = await vendorSession();
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(old) }, hash: '#vendor/devices', clock: true });
  await page.waitForSelector('#main');
  await fx.standin.fault({ route: 'POST /api/auth/logout', unanswered: true });
  await countLoginDraws(page);
  await page.click('#logout');
  await untilSent(page, 'POST /api/auth/logout', 1);
  await settle(page);
  assert.equal(await page.isVisible('#login-btn'), true, 'the login page is shown while the logout waits');
  assert.equal(await page.evaluate(() => window.__loginDraws), 1, 'the login page is drawn once: what is typed stays');
  assert.equal(await storedSession(page), null);
  const logout = (await fx.standin.log()).find((e) => e.path === '/api/auth/logout');
  assert.equal(logout.headers.authorization, `Bearer ${old.token}`);

  await page.click('.role-tabs [data-role="vendor"]');
  await page.fill('#vendor-email', 'vendor@halvesta.test');
  await page.fill('#vendor-password', DEMO_PASSWORD);
  await page.click('#login-btn');
  await page.waitForSelector('#main');
  const fresh = JSON.parse(await storedSession(page));
  const status = async (token) => (await fetch(`${fx.standin.origin}/api/vendor/models`, { headers: { authorization: `Bearer ${token}` } })).status;
  assert.deepEqual([await status(old.token), await status(fresh.token)], [401, 200]);
  await page.close();
});

test('logout ends the token on the server and stops the badges', async () => {
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(await vendorSession()) }, clock: true });
  await page.waitForSelector('#main');
  await page.click('#logout');
  await page.waitForSelector('#login-btn');
  // The logout's answer is not read: it counts once the stand-in has it.
  await until(async () => (await fx.standin.log()).some((e) => e.path === '/api/auth/logout'), 'the logout');
  await settle(page);
  const count = (await fx.standin.log()).length;
  const sent = await page.evaluate(() => ({ ...window.__sent }));
  await page.clock.runFor(65000);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await settle(page);
  assert.deepEqual(await page.evaluate(() => window.__sent), sent);
  assert.equal((await fx.standin.log()).length, count);
  const paths = (await fx.standin.log()).map((e) => e.path);
  assert.equal(paths.at(-1), '/api/auth/logout');
  await page.close();
});

test('the title is set as text; no text empties it; before the bar exists nothing happens', async () => {
  const page = await openApp(fx.browser, fx.standin, {});
  await page.waitForSelector('#login-btn');
  const titles = await page.evaluate(async () => {
    const { setTitlebarTitle } = await import('./js/titlebar.js');
    const el = document.querySelector('.titlebar-title');
    const seen = [];
    for (const value of ['<b>甲</b>', undefined, 'x', '', null]) {
      setTitlebarTitle(value);
      seen.push([el.textContent, el.children.length]);
    }
    return seen;
  });
  assert.deepEqual(titles, [['<b>甲</b>', 0], ['', 0], ['x', 0], ['', 0], ['', 0]]);
  await page.close();

  const bare = await fx.browser.newPage();
  await bare.route('**/__standin/app/js/app.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
  await bare.goto(fx.standin.appUrl);
  const before = await bare.evaluate(async () => {
    const { setTitlebarTitle } = await import('./js/titlebar.js');
    setTitlebarTitle('早');
    return [document.querySelectorAll('.titlebar, .titlebar-title').length, document.body.textContent.includes('早')];
  });
  assert.deepEqual(before, [0, false]);
  await bare.close();
});
