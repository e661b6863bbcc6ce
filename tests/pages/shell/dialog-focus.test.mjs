// The keyboard of in-page dialogs over the login page: Tab and Shift+Tab go
// round the top-most dialog (also a Shift+Tab whose key is "Unidentified",
// as WebKitGTK reports it through X), a key or a focus aimed behind comes
// back into it, a key answers only the top-most dialog, Return or Space on a
// focused button is that button's press, and the focus goes back to what
// had it once it closes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

async function loginPageWithUi() {
  const page = await openApp(fx.browser, fx.standin, {});
  await page.waitForSelector('#login-btn');
  await page.evaluate(async () => {
    window.ui = await import('./js/ui.js');
    window.results = [];
    window.behind = [];
    const behind = document.querySelector('#login-btn');
    behind.addEventListener('keydown', (e) => window.behind.push(e.key));
    behind.addEventListener('click', () => window.behind.push('click'));
  });
  return page;
}

// What has the focus: a dialog's button by its text, the prompt's field, the
// dialog itself, or the element's id.
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  const masks = [...document.querySelectorAll('.modal-mask')];
  const at = masks.findIndex((m) => m.contains(el));
  if (at < 0) return `behind:${el.id || el.localName}`;
  if (el.localName === 'input') return `${at}:input`;
  return `${at}:${el.matches('.modal-mask') ? 'dialog' : el.textContent}`;
});

// The focus goes back once the key or click that closed the dialog is over.
const focusGivenBack = (page) => page.waitForFunction(() => document.activeElement !== document.body);

// A Shift+Tab as WebKitGTK can send it through X.
const unidentifiedShiftTab = (page) => page.evaluate(() => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {
  key: 'Unidentified', code: 'Tab', shiftKey: true, bubbles: true, cancelable: true,
})));

test('Tab and Shift+Tab go round the dialog, an "Unidentified" Shift+Tab too, and the focus goes back on closing, not pressed', async () => {
  const page = await loginPageWithUi();
  await page.focus('#login-btn');
  await page.evaluate(() => { window.ui.promptDialog({ value: 'v' }).then((r) => window.results.push(r)); });
  assert.equal(await focused(page), '0:input');
  const walk = [];
  for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    walk.push(await focused(page));
  }
  assert.deepEqual(walk, ['0:取消', '0:确定', '0:input', '0:取消', '0:input', '0:确定']);
  await unidentifiedShiftTab(page);
  assert.equal(await focused(page), '0:取消');
  await unidentifiedShiftTab(page);
  assert.equal(await focused(page), '0:input');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.results.length === 1);
  await focusGivenBack(page);
  assert.equal(await focused(page), 'behind:login-btn');
  // The Enter that confirms does not press the button the focus goes back to.
  await page.evaluate(() => { window.ui.confirmDialog({}).then((r) => window.results.push(r)); });
  assert.equal(await focused(page), '0:确定');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.results.length === 2);
  await focusGivenBack(page);
  assert.equal(await focused(page), 'behind:login-btn');
  assert.deepEqual(await page.evaluate(() => [window.results, window.behind]), [[null, true], []]);
  await page.close();
});

test('a key or a focus aimed behind comes back into the top-most of two dialogs; closing it gives the focus back to the one below', async () => {
  const page = await loginPageWithUi();
  await page.evaluate(() => {
    window.ui.confirmDialog({}).then((r) => window.results.push(['confirm', r]));
    window.ui.promptDialog({}).then((r) => window.results.push(['prompt', r]));
  });
  assert.equal(await focused(page), '1:input');
  // Focus put behind by a script comes back.
  await page.evaluate(() => document.querySelector('#login-btn').focus());
  assert.equal(await focused(page), '1:input');
  // A key whose target is behind reaches nothing there.
  const reached = await page.evaluate(() => {
    const event = new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true });
    document.querySelector('#login-btn').dispatchEvent(event);
    return [event.defaultPrevented, window.behind.length];
  });
  assert.deepEqual(reached, [true, 0]);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), '1:确定');
  // A press on a bare spot of the card keeps the focus in the dialog.
  const title = await page.locator('.prompt-card .modal-title').boundingBox();
  await page.mouse.click(title.x + 2, title.y + title.height / 2);
  assert.match(await focused(page), /^1:/);
  await page.click('.prompt-card [data-cancel]');
  await page.waitForFunction(() => window.results.length === 1);
  await focusGivenBack(page);
  assert.equal(await focused(page), '0:确定');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), '0:取消');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.results.length === 2);
  assert.deepEqual(await page.evaluate(() => window.results), [['prompt', null], ['confirm', false]]);
  await page.close();
});

// Return or Space on a focused button is that button's press and nothing
// else; Enter with the focus on no button confirms; Enter in the prompt's
// field gives its text. Each row: the dialog, where the focus goes (Tabs
// from where it opens, or a click on the card's title), the key, the answer.
const ANSWERS = [
  ['confirm', 'Tab', 'Enter', '0:取消', false],
  ['confirm', 'Tab', ' ', '0:取消', false],
  ['confirm', '', 'Enter', '0:确定', true],
  ['confirm', '', ' ', '0:确定', true],
  ['confirm', 'card', 'Enter', '0:dialog', true],
  ['prompt', 'Tab', 'Enter', '0:取消', null],
  ['prompt', 'Tab', ' ', '0:取消', null],
  ['prompt', 'Tab Tab', 'Enter', '0:确定', 'typed'],
  ['prompt', '', 'Enter', '0:input', 'typed'],
];

test('Return or Space on a focused button answers as that button; Enter elsewhere confirms, in the prompt\'s field gives its text', async () => {
  const page = await loginPageWithUi();
  await page.focus('#login-btn');
  for (const [kind, to, key, at, answer] of ANSWERS) {
    const row = `${kind}: ${to || 'as opened'}, ${JSON.stringify(key)}`;
    await page.evaluate((k) => {
      window.results = [];
      const open = k === 'confirm' ? window.ui.confirmDialog({}) : window.ui.promptDialog({ value: 'typed' });
      open.then((r) => window.results.push(r));
    }, kind);
    if (to === 'card') {
      const title = await page.locator('.modal-title').boundingBox();
      await page.mouse.click(title.x + 2, title.y + title.height / 2);
    } else {
      for (const tab of to.split(' ').filter(Boolean)) await page.keyboard.press(tab);
    }
    assert.equal(await focused(page), at, row);
    await page.keyboard.press(key);
    await page.waitForFunction(() => window.results.length > 0 && !document.querySelector('.modal-mask'));
    assert.deepEqual(await page.evaluate(() => window.results), [answer], row);
    await focusGivenBack(page);
    assert.equal(await focused(page), 'behind:login-btn', row);
  }
  assert.deepEqual(await page.evaluate(() => window.behind), []);
  await page.close();
});

test('a key in a prompt over a confirm answers only the prompt: the confirm stays open and answers later on its own', async () => {
  const page = await loginPageWithUi();
  await page.evaluate(() => { window.ui.confirmDialog({}).then((r) => window.results.push(['confirm', r])); });
  for (const [key, answer] of [['Escape', null], ['Enter', 'v']]) {
    await page.evaluate(() => { window.ui.promptDialog({ value: 'v' }).then((r) => window.results.push(['prompt', r])); });
    assert.equal(await focused(page), '1:input');
    const before = await page.evaluate(() => window.results.length);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.results.length > n, before);
    assert.deepEqual(await page.evaluate((n) => [document.querySelectorAll('.modal-mask').length, window.results.slice(n)], before),
      [1, [['prompt', answer]]], key);
    await focusGivenBack(page);
    assert.equal(await focused(page), '0:确定', key);
  }
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.modal-mask'));
  assert.deepEqual(await page.evaluate(() => window.results), [['prompt', null], ['prompt', 'v'], ['confirm', false]]);
  await page.close();
});
