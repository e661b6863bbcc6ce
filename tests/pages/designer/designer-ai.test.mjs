// The designer's AI assistant against the stand-in's chat service: chat,
// a proposed layout checked by the layout rules and shown as a diff, taken
// into the working layout only on confirmation and undone by its link,
// cancelling, the submission waiting for the assistant, the 8-entry
// history and its overflow, and an answer that comes after the page was left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sent } from '../developer/lib/console.mjs';
import { chat, openingFocus } from '../editor/lib/editor-page.mjs';
import {
  ASSETS, OVEN, SEED, dirtyMarker, jsonText, lastToast, openDesigner, previewPosts, previewReady, run, shellFixture, submitAndToast, typeJson,
} from './lib.mjs';
import { heldRequests } from '../lib/held-requests.mjs';
import { answers, settle, untilAnswered } from '../lib/requests.mjs';

const fx = shellFixture();
const CHAT = 'POST /ai/chat/completions';
const CHAT_URL = '**/ai/chat/completions';
const KEY = 'sk-designer-test-3f0a';
const INTRO = ['note', '可以聊天，也可以让它改卡片排版或规格参数。改动会先给你看差异，确认后才生效。'];
const pretty = (value) => JSON.stringify(value, null, 2);

const OVEN_FILES = SEED.modelAssets.filter((a) => a.modelId === 'acme-oven').map(({ modelId, ...asset }) => asset);

// The designer with the model's files, drafts included, and a stored key.
async function designer() {
  await fx.standin.fault({ route: ASSETS('acme-oven'), status: 200, body: { assets: OVEN_FILES } });
  const page = await openDesigner(fx);
  await page.evaluate((k) => window.__fake.store.set('halvesta_deepseek_key', k), KEY);
  // The asset list with its drafts has come.
  await page.waitForFunction(() => document.querySelector('#pd-dirty').textContent === '有未提交改动');
  return page;
}
async function ask(page, instruction) {
  await page.fill('#ai-input', instruction);
  await page.click('#ai-send');
}
const idle = (page) => page.waitForFunction(() => !document.querySelector('.ai-typing') && document.querySelector('#ai-input').value === '');
const layerOpen = (page) => page.waitForSelector('#ai-preview:not(.off)');
const layerShut = (page) => page.$eval('#ai-preview', (l) => l.classList.contains('off'));
const sendDisabled = (page) => page.$eval('#ai-send', (b) => b.disabled);
const chatRequests = () => sent(fx, CHAT);
const historyOf = (request) => request.messages.slice(2, -1).map((m) => [m.role, m.content]);
const layoutAnswer = (reply, layout) => ({ content: JSON.stringify({ reply, layout }) });
const retitled = (title) => OVEN.productLayout.map((card, i) => (i === 2 ? { ...card, title } : card));

test('the pane, a chat answer, and a proposal shown as a diff that only "确定" takes, with an undo', async () => {
  const page = await designer();
  await previewReady(page);
  assert.deepEqual(await page.$eval('#pd-ai', (p) => [p.querySelector('.ai-head span').textContent, p.querySelector('#ai-model').title,
    p.querySelector('#ai-key').placeholder, p.querySelector('#ai-input').placeholder, p.querySelector('#ai-state').textContent]),
  ['AI 助手', 'DeepSeek 模型', 'DeepSeek API Key（只保存在本机）', '例如：把图片放最前面；或把外形尺寸改成 1200×800 mm', '']);
  assert.deepEqual(await chat(page), [INTRO]);

  await fx.standin.scriptAi({ content: '可以把图片放前面。' });
  await ask(page, '怎么排好看');
  await idle(page);
  assert.deepEqual((await chat(page)).slice(1), [['user', '怎么排好看'], ['assistant', '可以把图片放前面。']]);
  const files = OVEN_FILES.map((a) => ({ file: a.filename.replace(/\.[^.]+$/, ''), kind: a.kind, status: a.status }));
  const context = { model: { id: 'acme-oven', name: OVEN.name, summary: OVEN.summary }, maker: { name: 'Acme 家电', intro: '' }, files };
  assert.equal((await chatRequests())[0].messages[1].content, `当前卡片数组：\n${JSON.stringify(OVEN.productLayout)}\n\n`
    + `旧机型参数（只读，只用于把 specs 卡片转成参数卡）：\n${JSON.stringify(OVEN.specs)}\n\n机型与可用文件：\n${JSON.stringify(context)}`);

  const proposed = retitled('产品亮点');
  await fx.standin.scriptAi(layoutAnswer('把「产品介绍」改成「产品亮点」', proposed));
  // The send the asset list scheduled goes first.
  await run(page, 120);
  const posted = (await previewPosts(page)).length;
  await ask(page, '第三张卡片改个标题');
  await layerOpen(page);
  assert.deepEqual(await page.$eval('#ai-preview', (l) => [l.className, l.querySelector('.ai-propose-head b').textContent, l.querySelector('#ai-preview-reply').textContent]),
    ['ai-propose-layer', 'AI 修改预览', 'AI：把「产品介绍」改成「产品亮点」']);
  assert.deepEqual(await page.$$eval('#ai-preview-diff .diff-add, #ai-preview-diff .diff-del', (rows) => rows.map((r) => r.textContent.replace(/\s+/g, ' '))),
    ['- "title": "产品介绍",', '+ "title": "产品亮点",']);
  // The layer opens on the change, below the view's first lines: outlined, 24 px below the view's top, at once and 60 ms later.
  const { changed, seen } = await openingFocus(page);
  assert.deepEqual(seen.map((f) => [f.rows, f.offset, f.scrolled > 0]), [[changed, 24, true], [changed, 24, true]]);
  assert.deepEqual((await chat(page)).at(-1), ['note', 'AI 已生成修改，红色删除 / 绿色新增；确认或取消。']);
  assert.equal(await sendDisabled(page), true);
  // Nothing taken yet: not the JSON box, not the preview; the submission waits.
  assert.equal(await jsonText(page), pretty(OVEN.productLayout));
  await run(page, 120);
  assert.equal((await previewPosts(page)).length, posted);
  assert.deepEqual(await submitAndToast(page), ['先确认或取消上方的 AI 修改预览', 'show err']);

  await page.click('#ai-preview-confirm');
  assert.deepEqual([await layerShut(page), await sendDisabled(page), await jsonText(page)], [true, false, pretty(proposed)]);
  assert.deepEqual((await chat(page)).slice(-2), [['assistant', '把「产品介绍」改成「产品亮点」'], ['note', '已应用到编辑区，确认预览后再提交审批。']]);
  await run(page, 120);
  assert.equal((await previewPosts(page)).at(-1).data.layout[2].title, '产品亮点');

  // A change by hand after it; the undo link goes back to before the proposal.
  await page.click('[data-mode="json"]');
  await typeJson(page, pretty(retitled('手改')));
  await run(page, 350 + 120);
  assert.equal((await previewPosts(page)).at(-1).data.layout[2].title, '手改', 'the edit was taken');
  await page.click('.ai-undo');
  assert.equal(await jsonText(page), pretty(OVEN.productLayout));
  assert.deepEqual((await chat(page)).at(-1), ['note', '已撤销上一次 AI 修改。']);
  assert.equal(await page.$('.ai-undo'), null);
  await run(page, 120);
  assert.equal((await previewPosts(page)).at(-1).data.layout[2].title, '产品介绍');

  await fx.standin.scriptAi({ content: '好' });
  await ask(page, '谢谢');
  await idle(page);
  assert.deepEqual(historyOf((await chatRequests()).at(-1)), [
    ['user', '怎么排好看'], ['assistant', '可以把图片放前面。'], ['user', '第三张卡片改个标题'], ['assistant', '把「产品介绍」改成「产品亮点」'],
  ]);
  await page.close();
});

test('a layout that breaks the rules is reported, not proposed; a cancel changes nothing; the submission waits for the reply', async () => {
  const page = await designer();
  await fx.standin.scriptAi(layoutAnswer('加满卡片', Array.from({ length: 41 }, () => ({ type: 'custom', title: '卡', body: '正文' }))));
  await ask(page, '多加点卡片');
  await idle(page);
  assert.deepEqual((await chat(page)).at(-1), ['error', 'AI 返回的卡片不合法：卡片太多了（最多 40 张）']);
  assert.deepEqual([await layerShut(page), await sendDisabled(page), await jsonText(page)], [true, false, pretty(OVEN.productLayout)]);

  const slow = heldRequests(CHAT_URL);
  await slow.prepare(page);
  await fx.standin.scriptAi(layoutAnswer('', retitled('慢')));
  await ask(page, '慢慢改');
  await page.waitForSelector('.ai-typing');
  assert.deepEqual(await submitAndToast(page), ['AI 正在回复，等它结束再提交', 'show err']);
  slow.release();
  await layerOpen(page);
  assert.equal(await page.$eval('#ai-preview-reply', (r) => r.textContent), 'AI：已更新设计');
  await page.click('#ai-preview-cancel');
  assert.deepEqual((await chat(page)).at(-1), ['note', '已取消这次 AI 修改，设计没有变。']);
  assert.deepEqual([await layerShut(page), await jsonText(page)], [true, pretty(OVEN.productLayout)]);
  assert.deepEqual(await page.$eval('#ai-preview', (l) => [l.querySelector('#ai-preview-reply').textContent, l.querySelector('#ai-preview-diff').childElementCount]), ['', 0]);

  // Unapplied JSON that does not parse: nothing goes to the assistant.
  await page.click('[data-mode="json"]');
  await typeJson(page, '[');
  await ask(page, '再改');
  await lastToast(page, '先修正设计 JSON 的错误再让 AI 修改', 'err');
  assert.equal(await page.$eval('#ai-input', (t) => t.value), '再改');
  await fx.standin.scriptAi({ content: '嗯' });
  await typeJson(page, pretty(OVEN.productLayout));
  await page.click('#ai-send');
  await idle(page);
  const requests = await chatRequests();
  assert.equal(requests.length, 3);
  assert.deepEqual(historyOf(requests.at(-1)), [], 'neither the refused layout nor the cancelled one');
  await page.close();
});

test('the history keeps the last 8 entries, an overflow empties it; an answer after leaving changes nothing', async () => {
  const page = await designer();
  for (let i = 1; i <= 5; i += 1) {
    await fx.standin.scriptAi({ content: `回答${i}` });
    await ask(page, `问题${i}`);
    await idle(page);
  }
  await fx.standin.scriptAi({ content: '回答6' });
  await ask(page, '问题6');
  await idle(page);
  assert.deepEqual(historyOf((await chatRequests()).at(-1)).map((m) => m[1]), ['问题2', '回答2', '问题3', '回答3', '问题4', '回答4', '问题5', '回答5']);
  await fx.standin.scriptAi({ status: 400, body: { error: { message: 'Please reduce the length of the messages' } } });
  await ask(page, '问题7');
  await idle(page);
  assert.deepEqual((await chat(page)).at(-1), ['error', '上下文超出模型上限，已清空对话历史；请再发一次。']);
  await fx.standin.scriptAi({ status: 429, body: { error: { message: 'Rate limit reached' } } });
  await ask(page, '问题8');
  await idle(page);
  assert.deepEqual(historyOf((await chatRequests()).at(-1)), []);
  assert.deepEqual((await chat(page)).at(-1), ['error', 'AI 调用失败：DeepSeek 请求太频繁，稍后再试']);

  const late = heldRequests(CHAT_URL);
  await late.prepare(page);
  await fx.standin.scriptAi(layoutAnswer('晚到', retitled('晚到')));
  const answered = await answers(page, CHAT);
  await ask(page, '最后一次');
  await page.waitForSelector('.ai-typing');
  await page.evaluate(() => { location.hash = '#vendor/devices'; });
  await page.waitForSelector('#vd-counts');
  const ledger = await page.$eval('#main', (m) => m.innerHTML);
  late.release();
  // The late answer taken in, and dropped.
  await untilAnswered(page, CHAT, answered + 1);
  await settle(page);
  assert.equal(await page.$eval('#main', (m) => m.innerHTML), ledger);
  assert.equal(await page.$('.ai-propose-layer'), null);
  assert.deepEqual(page.pageErrors.map(String), []);
  await page.close();
});
