// A chat request that gets no answer, in each kind of AI pane (template
// editor, product page designer, recipe editor), on a paused clock: "停止"
// ends it at once, the reply limit ends it with an error entry, and an
// answer that still comes after a stop is dropped. Either way nothing is
// applied, 发布 / 提交审批 go through again, and the hand edit is kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AI_REPLY_LIMIT_MS } from '../../../src/js/ai.js';
import {
  KEY, PUBLISH, chat, dialog, editTemplate, lastToast as editorToast, openEditor, run, sent, settle, shellFixture,
} from './lib/editor-page.mjs';
import { jsonText, openDesigner, submitAndToast, submitted, typeJson } from '../designer/lib.mjs';
import { AI_KEY, RECIPE_SUBMIT, recipePage, sentBodies, standinCall, waitForToast } from '../vendor/lib.mjs';
import { heldRequests } from '../lib/held-requests.mjs';
import { answers, untilAnswered } from '../lib/requests.mjs';

const fx = shellFixture();
const CHAT = 'POST /ai/chat/completions';
const CHAT_URL = '**/ai/chat/completions';
const STOPPED = ['note', '已停止这次请求；可以再发一次。'];
const TIMED_OUT = ['error', 'AI 调用失败：DeepSeek 在 4 分钟内没有回复，已停止这次请求；可以再发一次。'];
const pretty = (value) => JSON.stringify(value, null, 2);

// Each pane kind: open() gives the page with a key stored and a hand edit
// made, the document that edit should send (edited) and what document(page)
// should read of it on the screen (shown, the same but for the recipe
// screen, which shows the name); refused(page) the refusal of 发布 / 提交审批
// while a reply is awaited (the recipe editor has none); submit(page) goes
// through with it and gives the document the server got.
const KINDS = [
  {
    name: 'the template editor',
    async open() {
      const page = await openEditor(fx, { key: KEY });
      const edited = await editTemplate(page, (t) => { t.controls[1].label = '手改'; });
      return { page, edited, shown: edited };
    },
    document: async (page) => JSON.parse(await page.$eval('#tpl-json', (t) => t.value)),
    async refused(page) {
      await page.click('#tpl-publish');
      await editorToast(page, 'AI 正在回复，等它结束再发布', 'err');
    },
    async submit(page) {
      await page.click('#tpl-publish');
      await dialog(page);
      await page.click('.modal-mask [data-ok]');
      await editorToast(page, '已发布 M1.0.4', 'ok');
      return (await sent(fx, PUBLISH('acme-oven', 'acme-oven'))).at(-1).template;
    },
  },
  {
    name: 'the product page designer',
    async open() {
      const page = await openDesigner(fx);
      await page.evaluate((k) => window.__fake.store.set('halvesta_deepseek_key', k), AI_KEY);
      const edited = JSON.parse(await jsonText(page));
      edited[2].title = '手改';
      await page.click('[data-mode="json"]');
      await typeJson(page, pretty(edited));
      return { page, edited, shown: edited };
    },
    document: async (page) => JSON.parse(await jsonText(page)),
    async refused(page) {
      assert.deepEqual(await submitAndToast(page), ['AI 正在回复，等它结束再提交', 'show err']);
    },
    async submit(page) {
      assert.deepEqual(await submitAndToast(page), ['产品页排版已提交，等开发者审批', 'show ok']);
      return (await submitted(fx)).at(-1).patch.productLayout;
    },
  },
  {
    name: 'the recipe editor',
    async open() {
      const page = await recipePage(fx, { key: AI_KEY });
      await page.click('.rec-item:has(.rec-item-name:text-is("烤鸡翅"))');
      await page.fill('[data-field="name"]', '香烤鸡翅');
      const { recipes } = await standinCall(fx, 'vendor', 'GET', '/api/vendor/models/acme-oven/bundle');
      const { variants, params, variantHints } = recipes.find((r) => r.id === 'wings');
      return { page, edited: { name: '香烤鸡翅', variants, params, variantHints }, shown: { name: '香烤鸡翅' } };
    },
    document: (page) => page.$eval('[data-field="name"]', (field) => ({ name: field.value })),
    refused: null,
    async submit(page) {
      await page.click('#rec-submit');
      assert.equal((await waitForToast(page, '配方修改已提交，等开发者审批'))?.text, '配方修改已提交，等开发者审批');
      const { name, variants, params, variantHints } = (await sentBodies(fx, RECIPE_SUBMIT('wings'))).at(-1);
      return { name, variants, params, variantHints };
    },
  },
];

async function ask(page, instruction) {
  await page.fill('#ai-input', instruction);
  await page.click('#ai-send');
}

// What the compose row and the proposal layer show.
const compose = (page) => page.evaluate(() => ({
  typing: Boolean(document.querySelector('.ai-typing')),
  stop: document.querySelector('#ai-stop').classList.contains('hidden') ? null : document.querySelector('#ai-stop').textContent,
  sendDisabled: document.querySelector('#ai-send').disabled,
  layerOpen: !document.querySelector('#ai-preview').classList.contains('off'),
}));
const IDLE = { typing: false, stop: null, sendDisabled: false, layerOpen: false };

// The instruction out and held, the pane waiting for its reply.
async function askHeld(page) {
  const held = heldRequests(CHAT_URL);
  await held.prepare(page);
  await ask(page, '慢慢改');
  await held.requested;
  await page.waitForSelector('.ai-typing');
  assert.deepEqual(await compose(page), { typing: true, stop: '停止', sendDisabled: true, layerOpen: false });
  return held;
}

for (const kind of KINDS) {
  test(`${kind.name}: "停止" ends the request at once; the pane is usable and the edit is kept`, async () => {
    const { page, edited, shown } = await kind.open();
    // The signal the chat request goes out with.
    await page.evaluate(() => {
      const plain = window.fetch;
      window.fetch = (input, init) => {
        if (String(input).endsWith('/ai/chat/completions')) window.__chatSignal = init?.signal;
        return plain(input, init);
      };
    });
    await askHeld(page);
    if (kind.refused) await kind.refused(page);
    const log = await chat(page);
    await page.click('#ai-stop');
    assert.deepEqual(await compose(page), IDLE, 'idle at once');
    assert.deepEqual(await chat(page), [...log.slice(0, -1), STOPPED]);
    assert.equal(await page.evaluate(() => window.__chatSignal?.aborted), true, 'the request aborted');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ai-input');

    // The next request goes through.
    await page.unroute(CHAT_URL);
    await fx.standin.scriptAi({ content: '在的' });
    await ask(page, '还在吗');
    await page.waitForFunction(() => !document.querySelector('.ai-typing'));
    assert.deepEqual((await chat(page)).slice(-3), [STOPPED, ['user', '还在吗'], ['assistant', '在的']]);
    assert.deepEqual(await kind.document(page), shown);
    assert.deepEqual(await kind.submit(page), edited);
    assert.deepEqual(page.pageErrors.map(String), []);
  });

  test(`${kind.name}: a reply that does not come within the limit ends with an error entry; the edit is kept`, async () => {
    const { page, edited, shown } = await kind.open();
    await askHeld(page);
    await run(page, AI_REPLY_LIMIT_MS - 1);
    assert.equal((await compose(page)).typing, true, 'still waiting just before the limit');
    await run(page, 1);
    await settle(page);
    assert.deepEqual(await compose(page), IDLE, 'ended at the limit');
    const log = await chat(page);
    assert.deepEqual(log.slice(-2), [['user', '慢慢改'], TIMED_OUT]);
    assert.doesNotMatch(JSON.stringify(log), /sk-/);
    assert.deepEqual(await kind.document(page), shown);
    assert.deepEqual(await kind.submit(page), edited);
  });

  test(`${kind.name}: an answer that still comes after "停止" is dropped`, async () => {
    const { page, edited, shown } = await kind.open();
    // A service that answers although the request was stopped.
    await page.evaluate(() => {
      const plain = window.fetch;
      window.fetch = (input, { signal, ...init } = {}) => plain(input, init);
    });
    const answered = await answers(page, CHAT);
    const held = await askHeld(page);
    await page.click('#ai-stop');
    const log = await chat(page);
    held.release();
    await untilAnswered(page, CHAT, answered + 1);
    await settle(page);
    assert.deepEqual([await chat(page), await compose(page)], [log, IDLE], 'no entry for the answer, no proposal');
    assert.deepEqual(await kind.document(page), shown);
    assert.deepEqual(await kind.submit(page), edited);
  });
}
