// The recipe editor's AI assistant against the stand-in's chat service: the
// key box, chat answers, proposals shown as a diff of the variants,
// parameters and descriptions, applied only on confirmation and undone by
// their link, cancelling, answers that come after another recipe was chosen,
// undo links that stop acting once the recipe is left, and the history.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sent } from '../developer/lib/console.mjs';
import { chat, openingFocus } from '../editor/lib/editor-page.mjs';
import { shellFixture } from '../shell/lib/app-page.mjs';
import { heldRequests } from '../lib/held-requests.mjs';
import {
  AI_KEY, RECIPE_SUBMIT, recipePage, segmentRows, sentBodies, setValue, standinCall, variantTabs, waitForToast,
} from './lib.mjs';

const fx = shellFixture();
const CHAT = 'POST /ai/chat/completions';
const INTRO = ['note', '选中一个配方后可以聊工艺参数，也可以让它改参数。改完先看差异，确认后落回表单，再点「提交审批」。'];

const pick = (page, name) => page.click(`.rec-item:has(.rec-item-name:text-is("${name}"))`);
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

async function recipeOf(id) {
  const { recipes } = await standinCall(fx, 'vendor', 'GET', '/api/vendor/models/acme-oven/bundle');
  return recipes.find((r) => r.id === id);
}
const wingsOf = () => recipeOf('wings');
// An answer proposing a recipe's parameters with one change (and what else `extra` holds).
async function proposal(reply, change, { recipe = 'wings', ...extra } = {}) {
  const { params } = await recipeOf(recipe);
  change(params);
  return { content: JSON.stringify({ reply, json: { params, ...extra } }) };
}

test('the pane\'s head and key box; sending needs a recipe, then a key; an empty key is refused', async () => {
  const page = await recipePage(fx);
  await page.waitForFunction(() => document.querySelector('#ai-key-state').textContent !== '');
  assert.deepEqual(await page.$eval('#rec-ai', (p) => [p.querySelector('.ai-head span').textContent, p.querySelector('#ai-model').title,
    [...p.querySelector('#ai-model').options].map((o) => [o.value, o.textContent]), p.querySelector('#ai-key-toggle').textContent,
    p.querySelector('#ai-key-box').classList.contains('hidden'), p.querySelector('#ai-key').type, p.querySelector('#ai-key').autocomplete,
    p.querySelector('#ai-key-state').textContent, p.querySelector('#ai-input').placeholder, p.querySelector('#ai-send').className]),
  ['AI 配方助手', 'DeepSeek', [['deepseek-chat', 'deepseek-chat（快）'], ['deepseek-v4-pro', 'deepseek-v4-pro（更强）']], '密钥',
    false, 'password', 'off', '还没有密钥', '例如：把薄片的真空启动段改成第 2 段', 'btn primary']);
  assert.deepEqual(await chat(page), [INTRO]);
  assert.deepEqual(await page.$eval('#ai-preview', (l) => [l.className, l.querySelector('.ai-propose-head b').textContent,
    [...l.querySelectorAll('.ai-propose-head button')].map((b) => b.textContent)]), ['ai-propose-layer off', 'AI 配方修改', ['取消', '确定']]);

  await page.click('[data-act="new"]');
  await ask(page, '改一下');
  assert.deepEqual(await waitForToast(page, '先选中一个配方'), { text: '先选中一个配方', cls: 'show err' });
  await page.click('[data-act="new-back"]');
  await page.click('#ai-key-toggle');
  await page.click('#ai-send');
  assert.deepEqual(await waitForToast(page, '先配置 DeepSeek 密钥'), { text: '先配置 DeepSeek 密钥', cls: 'show err' });
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.querySelector('#ai-input').value]), ['ai-key', '改一下']);
  await page.click('#ai-key-save');
  assert.deepEqual(await waitForToast(page, 'API Key'), { text: 'API Key', cls: 'show err' });
  await page.fill('#ai-key', ` '${AI_KEY}' `);
  await page.press('#ai-key', 'Enter');
  assert.deepEqual(await waitForToast(page, '密钥已保存'), { text: '密钥已保存', cls: 'show ok' });
  assert.deepEqual(await page.$eval('#rec-ai', (p) => [p.querySelector('#ai-key-state').textContent, p.querySelector('#ai-key-toggle').textContent,
    p.querySelector('#ai-key-box').classList.contains('hidden')]), [`已保存本机密钥（尾号 ${AI_KEY.slice(-4)}）`, '更换密钥', true]);
  assert.equal(await page.evaluate(() => window.__fake.store.get('halvesta_deepseek_key')), AI_KEY);
  assert.equal((await chatRequests()).length, 0, 'nothing was sent');
  await page.close();
});

test('a chat answer; a proposal shown as a diff, applied on confirmation and undone by its link', async () => {
  const page = await recipePage(fx, { key: AI_KEY });
  await pick(page, '烤鸡翅');
  const hostile = '<img src=x onerror="window.__hit=1">';
  await fx.standin.scriptAi({ content: `参数没问题 ${hostile}` });
  await ask(page, '检查一下');
  await idle(page);
  assert.deepEqual((await chat(page)).slice(-3), [['note', '已切换到配方 wings'], ['user', '检查一下'], ['assistant', `参数没问题 ${hostile}`]]);
  const [first] = await chatRequests();
  const wings = await wingsOf();
  assert.equal(first.messages[1].content, `当前配方：\n${JSON.stringify({ id: 'wings', variants: wings.variants, params: wings.params, variantHints: wings.variantHints })}`
    + `\n\n模板结构（供检查字段）：\n${JSON.stringify((await standinCall(fx, 'vendor', 'GET', '/api/vendor/models/acme-oven/bundle')).template.recipe)}`);

  await fx.standin.scriptAi(await proposal('把大份第二段改成 10 分钟', (p) => { p.大份.segments[1].minutes = 10; }));
  await ask(page, '大份第二段多烤两分钟');
  await layerOpen(page);
  assert.equal(await page.$eval('#ai-preview-reply', (r) => r.textContent), 'AI：把大份第二段改成 10 分钟');
  assert.deepEqual(await page.$$eval('#ai-preview-diff .diff-add, #ai-preview-diff .diff-del', (rows) => rows.map((r) => r.textContent.replace(/\s+/g, ' '))),
    ['- "minutes": 8', '+ "minutes": 10']);
  // The layer opens on the change, near the end: outlined, 24 px below the view's top, at once and 60 ms later.
  const { changed, seen } = await openingFocus(page);
  assert.deepEqual(seen.map((f) => [f.rows, f.offset, f.scrolled > 0]), [[changed, 24, true], [changed, 24, true]]);
  assert.equal(await page.$eval('#ai-preview-diff', (d) => /烤鸡翅|cat-meat/.test(d.textContent)), false, 'never the name or the category');
  assert.deepEqual((await chat(page)).at(-1), ['note', 'AI 已生成修改，右下角是改动对比；确认或取消。']);
  assert.equal(await sendDisabled(page), true);
  await page.fill('#ai-input', '再改');
  await page.press('#ai-input', 'Control+Enter');
  assert.equal((await chatRequests()).length, 2, 'nothing more while the proposal is open');
  // The form can still be edited; confirming replaces the parameters with the proposal's.
  await page.click('.rec-tab:text-is("大份")');
  await setValue(page, '[data-cell="s:0:0"]', '180');
  await page.fill('[data-field="name"]', '香烤鸡翅');
  await page.click('#ai-preview-confirm');
  assert.equal(await layerShut(page), true);
  assert.deepEqual(await page.$eval('#ai-preview', (l) => [l.querySelector('#ai-preview-reply').textContent, l.querySelector('#ai-preview-diff').childElementCount]), ['', 0]);
  assert.deepEqual((await segmentRows(page)).slice(1), [['1', '200', '16'], ['2', '220', '10']]);
  assert.equal(await page.$eval('[data-field="name"]', (i) => i.value), '香烤鸡翅', 'the name stays');
  assert.deepEqual((await chat(page)).slice(-2), [['assistant', '把大份第二段改成 10 分钟'], ['note', '已应用到表单，确认后点「提交审批」。']]);
  assert.equal(await sendDisabled(page), false);

  // An edit after applying; the undo link goes back to before the request, name included.
  await setValue(page, '[data-cell="s:1:1"]', '12');
  await page.click('.ai-undo');
  assert.deepEqual((await segmentRows(page)).slice(1), [['1', '200', '16'], ['2', '220', '8']]);
  assert.equal(await page.$eval('[data-field="name"]', (i) => i.value), '烤鸡翅');
  assert.equal(await page.$('.ai-undo'), null);
  assert.deepEqual((await chat(page)).at(-1), ['note', '已撤销上一次 AI 修改。']);
  await page.click('#rec-submit');
  await waitForToast(page, '配方修改已提交，等开发者审批');
  assert.deepEqual((await sentBodies(fx, RECIPE_SUBMIT('wings')))[0].params, wings.params, 'what is submitted is what the form shows');

  // The confirmed exchange is in the history; the page never ran the AI's text.
  await fx.standin.scriptAi({ content: '好的' });
  await ask(page, '谢谢');
  await idle(page);
  assert.deepEqual(historyOf((await chatRequests()).at(-1)), [
    ['user', '检查一下'], ['assistant', `参数没问题 ${hostile}`], ['user', '大份第二段多烤两分钟'], ['assistant', '把大份第二段改成 10 分钟'],
  ]);
  assert.equal(await page.evaluate(() => window.__hit ?? null), null);
  await page.close();
});

test('cancelling changes nothing; a proposal of descriptions alone is a chat answer; a rule-breaking one warns', async () => {
  const page = await recipePage(fx, { key: AI_KEY });
  await pick(page, '烤鸡翅');
  await fx.standin.scriptAi([
    await proposal('改成 20 分钟', (p) => { p.标准.segments[0].minutes = 20; }),
    { content: JSON.stringify({ reply: '只改了说明', json: { variantHints: { 标准: '新说明' } } }) },
    await proposal('只留标准', () => {}, { variants: ['标准'] }),
  ]);
  await ask(page, '标准改 20 分钟');
  await layerOpen(page);
  await page.click('#ai-preview-cancel');
  assert.deepEqual([await layerShut(page), (await chat(page)).at(-1)], [true, ['note', '已取消这次 AI 修改，编辑区没有变。']]);
  assert.deepEqual((await segmentRows(page))[1], ['1', '200', '12']);

  await ask(page, '改说明');
  await idle(page);
  assert.deepEqual((await chat(page)).at(-1), ['assistant', '只改了说明']);
  assert.equal(await layerShut(page), true);
  assert.equal(await page.$eval('[data-field="hint"]', (t) => t.value), '8 只鸡翅，单层平铺');

  await ask(page, '只留标准');
  await layerOpen(page);
  assert.deepEqual((await chat(page)).at(-1), ['note', 'AI 已生成修改（注意：档位与参数的键必须一一对应，确认后请检查再提交）。']);
  await page.click('#ai-preview-confirm');
  assert.deepEqual(await variantTabs(page), [['标准', true]]);
  await page.click('#rec-submit');
  assert.deepEqual(await waitForToast(page, '档位与参数的键必须一一对应'), { text: '档位与参数的键必须一一对应', cls: 'show err' });
  // Nor is the draft sent to the assistant while it breaks the rules.
  const asked = (await chatRequests()).length;
  await ask(page, '好');
  assert.deepEqual(await waitForToast(page, '档位与参数的键必须一一对应'), { text: '档位与参数的键必须一一对应', cls: 'show err' });
  assert.deepEqual([(await chatRequests()).length, await page.$eval('#ai-input', (t) => t.value)], [asked, '好']);
  // Undone: only the answered chat and the confirmed proposal are remembered, never the cancelled one.
  await page.click('.ai-undo');
  await fx.standin.scriptAi({ content: '嗯' });
  await page.click('#ai-send');
  await idle(page);
  assert.deepEqual(historyOf((await chatRequests()).at(-1)).map((m) => m[1]), ['改说明', '只改了说明', '只留标准', '只留标准']);
  await page.close();
});

test('an answer for a recipe the vendor has left is dropped; undo links stop acting; the new form closes a proposal', async () => {
  const page = await recipePage(fx, { key: AI_KEY });
  await pick(page, '烤鸡翅');
  await fx.standin.scriptAi(await proposal('改成 20 分钟', (p) => { p.标准.segments[0].minutes = 20; }));
  await ask(page, '标准改 20 分钟');
  await layerOpen(page);
  await page.click('#ai-preview-confirm');
  const late = heldRequests('**/ai/chat/completions');
  await late.prepare(page);
  await fx.standin.scriptAi(await proposal('晚到的修改', (p) => { p.标准.segments[0].temp = 150; }));
  await ask(page, '温度低一点');
  await page.waitForSelector('.ai-typing');
  await pick(page, '吐司面包');
  assert.deepEqual((await chat(page)).slice(-2), [['note', '已切换到配方 toast'], ['typing', 'AI 正在回复']]);
  assert.equal(await page.$eval('.ai-undo', (b) => b.disabled), true, 'the link of the wings\' change no longer acts');
  await page.click('.ai-undo', { force: true });
  assert.deepEqual((await segmentRows(page)).slice(1), [['1', '170', '35']]);
  const log = await chat(page);
  late.release();
  await page.waitForFunction(() => !document.querySelector('.ai-typing'));
  assert.deepEqual(await chat(page), log.slice(0, -1), 'no entry for the late answer');
  assert.deepEqual([await layerShut(page), await sendDisabled(page)], [true, false]);

  // A new conversation: nothing of the wings' one goes with the next request.
  await fx.standin.scriptAi(await proposal('待定', (p) => { p.标准.segments[0].temp = 190; }, { recipe: 'toast' }));
  await ask(page, '看看');
  await layerOpen(page);
  assert.deepEqual(historyOf((await chatRequests()).at(-1)), []);
  await page.click('[data-act="new"]');
  assert.deepEqual([await layerShut(page), await sendDisabled(page), (await chat(page)).at(-1)], [true, false, ['note', 'AI 已生成修改，右下角是改动对比；确认或取消。']]);
  assert.deepEqual(await variantTabs(page), [['档位1', true]]);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('a context overflow empties the history; other failures are reported with the service\'s words', async () => {
  const page = await recipePage(fx, { key: AI_KEY });
  await pick(page, '烤鸡翅');
  for (let i = 1; i <= 5; i += 1) {
    await fx.standin.scriptAi({ content: `回答${i}` });
    await ask(page, `问题${i}`);
    await idle(page);
  }
  assert.deepEqual(historyOf((await chatRequests()).at(-1)).map((m) => m[1]), ['问题1', '回答1', '问题2', '回答2', '问题3', '回答3', '问题4', '回答4']);
  await fx.standin.scriptAi({ content: '回答6' });
  await ask(page, '问题6');
  await idle(page);
  assert.deepEqual(historyOf((await chatRequests()).at(-1)).map((m) => m[1]), ['问题2', '回答2', '问题3', '回答3', '问题4', '回答4', '问题5', '回答5'], 'the last 8 entries');

  await fx.standin.scriptAi({ status: 400, body: { error: { message: "This model's maximum context length is 65536 tokens" } } });
  await ask(page, '问题7');
  await idle(page);
  assert.deepEqual((await chat(page)).at(-1), ['error', '上下文超出模型上限，已清空对话历史；请再发一次。']);
  await fx.standin.scriptAi({ status: 402, body: { error: { message: 'Insufficient Balance' } } });
  await ask(page, '问题8');
  await idle(page);
  assert.deepEqual(historyOf((await chatRequests()).at(-1)), [], 'nothing from before the overflow');
  assert.deepEqual((await chat(page)).at(-1), ['error', 'AI 调用失败：DeepSeek 账户余额不足']);
  assert.equal(await sendDisabled(page), false);
  await page.close();
});
