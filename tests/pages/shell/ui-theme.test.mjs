// The toast and the in-page dialogs under a controlled clock, and the theme
// from its pre-paint rule to the toggle.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { settle } from '../lib/requests.mjs';
import { openApp, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

async function pageWithUi(options = {}) {
  const page = await openApp(fx.browser, fx.standin, options);
  await page.waitForSelector('#login-btn');
  await page.evaluate(async () => { window.ui = await import('./js/ui.js'); });
  return page;
}

const toastState = (page) => page.$eval('#toast', (t) => ({ text: t.textContent, cls: t.className }));

test('a toast shows until 2 s after the last call, with the last type', async () => {
  const page = await pageWithUi({ clock: true });
  await page.evaluate(() => window.ui.toast('<b>第一条</b>'));
  assert.deepEqual(await toastState(page), { text: '<b>第一条</b>', cls: 'show' });
  assert.equal(await page.locator('#toast b').count(), 0);
  await page.clock.runFor(1500);
  await page.evaluate(() => window.ui.toast('第二条', 'err'));
  assert.deepEqual(await toastState(page), { text: '第二条', cls: 'show err' });
  await page.clock.runFor(1999);
  assert.deepEqual(await toastState(page), { text: '第二条', cls: 'show err' });
  await page.clock.runFor(1);
  assert.deepEqual(await toastState(page), { text: '第二条', cls: '' });
  await page.evaluate(() => window.ui.toast('', ''));
  assert.deepEqual(await toastState(page), { text: '', cls: 'show' });
  await page.evaluate(() => window.ui.toast(0, 'ok'));
  assert.deepEqual(await toastState(page), { text: '', cls: 'show ok' });
  assert.equal(await page.locator('#toast').count(), 1);
  assert.equal(await page.evaluate(() => document.body.lastElementChild.id), 'toast');
  assert.equal(await page.$eval('#toast', (t) => getComputedStyle(t).pointerEvents), 'none');
  await page.close();
});

test('prompt: markup, selected starting value, and each way out', async () => {
  const page = await pageWithUi();
  const open = (opts) => page.evaluate((o) => { window.result = 'open'; window.ui.promptDialog(o).then((r) => { window.result = r; }); }, opts);
  const result = async () => {
    await page.waitForFunction(() => window.result !== 'open');
    return page.evaluate(() => window.result);
  };

  await open({ title: '<i>邮箱</i>', message: '第一行\n第二行', value: 'old@x', placeholder: 'p' });
  await page.waitForFunction(() => document.activeElement?.classList.contains('modal-input'));
  const markup = await page.$eval('.modal-mask', (m) => ({
    card: m.firstElementChild.className,
    parts: [...m.firstElementChild.children].map((c) => c.className),
    title: m.querySelector('.modal-title').textContent,
    buttons: [...m.querySelectorAll('button')].map((b) => [b.className, b.textContent, b.hasAttribute('data-cancel'), b.hasAttribute('data-ok')]),
    input: [m.querySelector('input').placeholder, m.querySelector('input').autocomplete],
    selected: [document.activeElement.selectionStart, document.activeElement.selectionEnd],
  }));
  assert.deepEqual(markup, {
    card: 'modal-card prompt-card',
    parts: ['modal-title', 'modal-message', 'modal-input', 'row-actions actions-end'],
    title: '<i>邮箱</i>',
    buttons: [['btn', '取消', true, false], ['btn primary', '确定', false, true]],
    input: ['p', 'off'],
    selected: [0, 5],
  });
  await page.keyboard.type('new@x');
  await page.keyboard.press('Enter');
  assert.equal(await result(), 'new@x');
  assert.equal(await page.locator('.modal-mask').count(), 0);

  const ways = [
    [async () => { await page.fill('.modal-input', ''); await page.keyboard.press('Enter'); }, ''],
    [() => page.keyboard.press('Escape'), null],
    [() => page.click('[data-cancel]'), null],
    [async () => { await page.fill('.modal-input', 'typed'); await page.click('[data-ok]'); }, 'typed'],
    [() => page.mouse.click(5, 400), null],
  ];
  for (const [act, expected] of ways) {
    await open({ value: 'v' });
    await page.waitForSelector('.modal-input');
    await act();
    assert.equal(await result(), expected);
  }
  await open({});
  assert.equal(await page.textContent('.modal-title'), '输入');
  assert.equal(await page.locator('.modal-message').count(), 0);
  await page.keyboard.press('Escape');
  await page.close();
});

test('confirm: Return on a focused button is that button\'s answer, the mask only from its own press', async () => {
  const page = await pageWithUi();
  const open = (opts) => page.evaluate((o) => { window.result = 'open'; window.ui.confirmDialog(o).then((r) => { window.result = r; }); }, opts);
  const result = async () => {
    await page.waitForFunction(() => window.result !== 'open');
    return page.evaluate(() => window.result);
  };
  await open({ danger: true, okText: '删除' });
  await page.waitForFunction(() => document.activeElement?.hasAttribute('data-ok'));
  assert.deepEqual(await page.$eval('[data-ok]', (b) => [b.className, b.textContent]), ['btn danger', '删除']);
  assert.equal(await page.textContent('.modal-title'), '确认');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-cancel')), true);
  await page.keyboard.press('Enter');
  assert.equal(await result(), false);

  await open({ message: 'm' });
  await page.waitForSelector('.confirm-card');
  const card = await page.$eval('.confirm-card', (c) => { const r = c.getBoundingClientRect(); return { x: r.x + 10, y: r.y + 10, w: r.width }; });
  assert.equal(card.w, 460);
  await page.mouse.move(card.x, card.y);
  await page.mouse.down();
  await page.mouse.move(5, 400);
  await page.mouse.up();
  await settle(page);
  assert.equal(await page.locator('.modal-mask').count(), 1);
  await page.mouse.click(5, 400);
  assert.equal(await result(), false);

  for (const [act, expected] of [[() => page.keyboard.press('Escape'), false], [() => page.click('[data-ok]'), true], [() => page.click('[data-cancel]'), false]]) {
    await open({});
    await page.waitForSelector('.confirm-card');
    await act();
    assert.equal(await result(), expected);
  }
  await page.close();
});

test('one Escape closes the top-most dialog only, the next one the dialog below', async () => {
  const page = await pageWithUi();
  await page.evaluate(() => {
    window.results = [];
    window.ui.confirmDialog({}).then((r) => window.results.push(r));
    window.ui.promptDialog({}).then((r) => window.results.push(r));
  });
  await page.waitForFunction(() => document.querySelectorAll('.modal-mask').length === 2);
  for (const [masks, results] of [[1, [null]], [0, [null, false]]]) {
    await page.keyboard.press('Escape');
    await page.waitForFunction((n) => window.results.length >= n, results.length);
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('.modal-mask').length, window.results]), [masks, results]);
  }
  await page.close();
});

test('the saved theme is applied by the pre-paint rule, before any module runs', async () => {
  const cases = [['light', 'light', 'rgb(244, 246, 250)'], ['Light', 'dark', 'rgb(15, 20, 27)'], [' light', 'dark', 'rgb(15, 20, 27)'], [null, 'dark', 'rgb(15, 20, 27)']];
  for (const [stored, theme, background] of cases) {
    const page = await fx.browser.newPage();
    await page.route('**/__standin/app/js/app.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
    await page.addInitScript((value) => {
      if (value === null) localStorage.removeItem('halvesta.theme');
      else localStorage.setItem('halvesta.theme', value);
    }, stored);
    await page.goto(fx.standin.appUrl);
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), theme, String(stored));
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), background);
    // A file of its own, not inline: the pages run no inline script.
    const head = await page.evaluate(() => [...document.head.children]
      .map((e) => e.tagName + (e.src ? `:${new URL(e.src).pathname.split('/app/')[1]}` : '')));
    assert.deepEqual(head, ['META', 'META', 'TITLE', 'SCRIPT:js/theme-prepaint.js', 'LINK']);
    await page.close();
  }
});

test('the toggle switches and stores the theme, showing the other theme', async () => {
  const page = await openApp(fx.browser, fx.standin, {});
  await page.waitForSelector('#login-btn');
  const state = () => page.evaluate(() => {
    const t = document.querySelector('.theme-toggle');
    return [document.documentElement.dataset.theme, localStorage.getItem('halvesta.theme'), t.textContent, t.title, t.getAttribute('aria-label')];
  });
  assert.deepEqual(await state(), ['dark', null, '☀', '切换到浅色主题', '切换到浅色主题']);
  await page.click('.theme-toggle');
  assert.deepEqual(await state(), ['light', 'light', '☾', '切换到深色主题', '切换到深色主题']);
  await page.evaluate(async () => (await import('./js/theme.js')).bindThemeToggle(document.querySelector('.titlebar')));
  await page.click('.theme-toggle');
  assert.deepEqual(await state(), ['dark', 'dark', '☀', '切换到浅色主题', '切换到浅色主题']);
  await page.reload();
  await page.waitForSelector('#login-btn');
  assert.deepEqual(await state(), ['dark', 'dark', '☀', '切换到浅色主题', '切换到浅色主题']);
  await page.close();
});

test('without web storage the window opens dark and still switches within the run', async () => {
  const page = await fx.browser.newPage();
  await page.addInitScript(() => {
    Object.defineProperty(window, 'localStorage', { get() { throw new Error('storage denied'); } });
  });
  await page.goto(fx.standin.appUrl);
  await page.waitForSelector('#login-btn');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await page.click('.theme-toggle');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  await page.close();
});
