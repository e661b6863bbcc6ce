// The vendor's editors in the real program against the stand-in: on the
// recipe screen, the AI assistant's proposal for the demo recipe confirmed
// and undone, then a segment value changed by hand and submitted, and the
// submission held on the server for a developer's review; in the product
// page designer, a layout change asked of the AI assistant, confirmed and
// drawn by the phone preview.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram, startStandin } from './lib/index.mjs';
import {
  DEVELOPER, apiAs, click, closeProgram, logInAsVendor, logOut, postedBodies, toastIs, type, until,
} from './lib/page-steps.mjs';
import { clickInPage, pagePoint, pressKey } from './lib/x-pointer.mjs';

const KEY = 'sk-e2e-recipe-80c2';
const KEY_ENTRY = 'halvesta_deepseek_key';
const SUBMIT_PATH = '/api/vendor/models/acme-oven/recipes/wings/submissions';

let standin;
let app;
before(async () => {
  standin = await startStandin();
  app = await startProgram({ edition: 'vendor' });
  await logInAsVendor(app);
});
after(async () => {
  try {
    await closeProgram(app);
  } finally {
    await standin?.stop();
  }
});

// What the field holds selected and typed over, then left with Tab (each
// its own key sequence: this driver drops keys after a released modifier).
async function retype(selector, value) {
  await type(app, selector, '\uE009a\uE000');
  await type(app, selector, value);
  await type(app, selector, '\uE004');
}

// What the phone in the designer's preview frame shows.
const phoneShows = (words, what) => until(app, `
  const page = document.querySelector('#pd-frame')?.contentDocument?.querySelector('#preview-page');
  return !!page && page.textContent.includes(arguments[0]);`, what, [words], 30000);

const cellValue = (selector) => app.eval('return document.querySelector(arguments[0]).value', [selector]);

async function pendingSubmissions() {
  return (await apiAs(standin, DEVELOPER, 'GET', '/api/dev/submissions?status=pending')).requests;
}

test('an AI change of the demo recipe is confirmed and undone, a segment value changed by hand goes for review', async () => {
  await click(app, '#vm-model-body [data-screen="recipes"]');
  await until(app, 'return location.hash === "#vendor/model:acme-oven/recipes" && !!document.querySelector("#rec-list .rec-item")', 'the recipe screen');
  await click(app, '.rec-item[data-index="2"]');
  await until(app, 'return document.querySelector("#rec-form b.mono")?.textContent === "wings"', 'the wings recipe');
  const first = '[data-cell="s:0:0"]';
  assert.equal(await cellValue(first), '200');

  // The assistant: the key in the program's credential store, a proposal
  // shown as a diff and put into the form only on confirmation.
  await until(app, 'return !document.querySelector("#ai-key-box").classList.contains("hidden")', 'the key box');
  await type(app, '#ai-key', KEY);
  await click(app, '#ai-key-save');
  await toastIs(app, '密钥已保存', 'ok');
  assert.deepEqual(await app.credentials('get', KEY_ENTRY), { ok: true, value: KEY });
  await type(app, '#ai-input', '第一段温度高一度');
  await click(app, '#ai-send');
  await until(app, 'return !document.querySelector("#ai-preview").classList.contains("off")', 'the proposal');
  const diff = await app.eval('return [...document.querySelectorAll("#ai-preview-diff .diff-add, #ai-preview-diff .diff-del")].map((r) => r.textContent.replace(/\\s+/g, " "))');
  assert.deepEqual(diff, ['- "temp": 200,', '+ "temp": 201,']);
  assert.equal(await cellValue(first), '200', 'nothing applied before the confirmation');
  await click(app, '#ai-preview-confirm');
  await until(app, 'return document.querySelector(arguments[0]).value === "201"', 'the AI change in the form', [first]);
  await click(app, '.ai-undo');
  await until(app, 'return document.querySelector(arguments[0]).value === "200"', 'the change undone', [first]);

  // By hand: a value above the field's limit is held at it, then a real one.
  await retype(first, '999');
  await until(app, 'return document.querySelector(arguments[0]).value === "250"', 'the value held at its maximum', [first]);
  await retype(first, '205');
  await until(app, 'return document.querySelector(arguments[0]).value === "205"', 'the typed value', [first]);
  await click(app, '#rec-submit');
  await toastIs(app, '配方修改已提交，等开发者审批', 'ok');
  const [body] = await postedBodies(standin, SUBMIT_PATH);
  assert.deepEqual([body.name, body.categoryId, body.baseVersion, body.params.标准.segments[0]], ['烤鸡翅', 'cat-meat', 2, { temp: 205, minutes: 12 }]);

  const held = (await pendingSubmissions()).find((s) => s.kind === 'recipe' && s.recipeId === 'wings');
  assert.deepEqual([held.modelId, held.summary, held.payload.params.标准.segments[0].temp, held.preview.variants], ['acme-oven', '改配方：烤鸡翅', 205, ['标准', '大份']]);
});

// With a real mouse (X input), the press that leaves a changed field comes
// before the field's change, and what it pressed must still be there at
// the release, even below the segment rows the change adds.
test('on the recipe screen a real click just after a count or a variant name is typed does what it presses, and the next key lands where it put focus', async () => {
  await app.eval('location.hash = "#vendor/model:acme-oven/recipes"');
  await until(app, 'return !!document.querySelector("#rec-list .rec-item")', 'the recipe screen');
  await click(app, '.rec-item[data-index="2"]');
  await until(app, 'return document.querySelector("#rec-form b.mono")?.textContent === "wings"', 'the wings recipe');
  const tabsAre = (tabs, what) => until(app, `return JSON.stringify([...document.querySelectorAll('.rec-tab')]
    .map((t) => [t.textContent, t.classList.contains('active')])) === arguments[0]`, what, [JSON.stringify(tabs)]);
  const typeOver = async (selector, value) => {
    await type(app, selector, '\uE009a\uE000');
    await type(app, selector, value);
  };

  await typeOver('[data-cell="h:1"]', '3');
  await clickInPage(app, await pagePoint(app, '[data-act="variant-add"]'));
  await tabsAre([['标准', false], ['大份', false], ['档位3', true]], 'the variant the click added');
  await typeOver('[data-field="variant-name"]', '小份');
  await clickInPage(app, await pagePoint(app, '.rec-tab[data-index="0"]'));
  await tabsAre([['标准', true], ['大份', false], ['小份', false]], 'the tab the click showed, the new name on its own');

  // A count that adds a row, and a click on the description's caption
  // below the segment table: the click gives the description focus (the
  // row comes after it), so the next key, a real one pressed once the page
  // has had the click, lands there, at the start where focus put the caret.
  // Answered once the key is let go: the field it reached, the description
  // and the number of segment rows. With the page busy as the press comes,
  // as on a loaded machine, the release reaches the page only after the
  // key has been pressed.
  const captionThenKey = async (count, busyMs) => {
    const hint = await cellValue('[data-field="hint"]');
    await typeOver('[data-cell="h:1"]', count);
    await app.eval(`const busyMs = arguments[0];
      window.__keyAt = null;
      addEventListener('keyup', (e) => { window.__keyAt = e.target.dataset.field ?? e.target.localName; }, { capture: true, once: true });
      if (busyMs) addEventListener('mousedown', () => { for (const end = Date.now() + busyMs; Date.now() < end;); }, { capture: true, once: true });`,
    [busyMs]);
    await clickInPage(app, await pagePoint(app, '.fld:has(> [data-field="hint"]) > span'));
    await pressKey('x');
    const landed = await until(app, `return window.__keyAt && [window.__keyAt, document.querySelector('[data-field="hint"]').value,
      document.querySelectorAll('.rec-seg-table tbody tr').length]`, 'the key at the page');
    assert.deepEqual(landed, ['hint', `x${hint}`, Number(count)], busyMs ? 'the page busy at the press' : 'the page idle');
  };
  await captionThenKey('4', 0);
  await clickInPage(app, await pagePoint(app, '.rec-tab[data-index="1"]'));
  await tabsAre([['标准', false], ['大份', true], ['小份', false]], 'the second variant');
  await captionThenKey('3', 3000);
});

test('the designer takes a layout change from the AI assistant only on confirmation, and the phone draws it', async () => {
  await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
  await until(app, 'return document.querySelector("#pd-ai .ai-head span")?.textContent === "AI 助手"', 'the designer\'s assistant');
  // The key saved on the recipe screen serves every assistant.
  await until(app, 'return document.querySelector("#ai-key-state")?.textContent === arguments[0]', 'the stored key\'s last four',
    [`已保存本机密钥（尾号 ${KEY.slice(-4)}）`]);
  await phoneShows('产品介绍', 'the page on the phone');
  // The seeded draft picture already counts as an unsubmitted change.
  const dirtyBefore = await app.eval('return document.querySelector("#pd-dirty").textContent');
  await type(app, '#ai-input', '第一张自定义卡片的标题改一下');
  await click(app, '#ai-send');
  await until(app, 'return !document.querySelector("#ai-preview").classList.contains("off")', 'the proposal');
  assert.equal(await app.eval('return document.querySelector("#ai-preview-reply").textContent'), 'AI：把卡片「产品介绍」的标题改成了「产品介绍（新）」');
  await click(app, '#pd-submit');
  await toastIs(app, '先确认或取消上方的 AI 修改预览', 'err');
  assert.equal(await app.eval('return document.querySelector("#pd-dirty").textContent'), dirtyBefore, 'nothing taken before the confirmation');
  assert.equal(await app.eval(`return document.querySelector('#pd-frame').contentDocument.querySelector('#preview-page').textContent.includes('（新）')`), false,
    'the phone still draws the page as it was');
  await click(app, '#ai-preview-confirm');
  await phoneShows('产品介绍（新）', 'the AI change on the phone');
  assert.equal(await app.eval('return document.querySelector("#pd-dirty").textContent'), '有未提交改动');
  await click(app, '.ai-undo');
  await until(app, 'return document.querySelector("#pd-dirty").textContent === arguments[0]', 'the change undone', [dirtyBefore]);
  await until(app, `return !document.querySelector('#pd-frame').contentDocument.querySelector('#preview-page').textContent.includes('（新）')`, 'the phone without it');
  assert.deepEqual(await app.credentials('delete', KEY_ENTRY), { ok: true, value: null });
  await logOut(app);
});
