// The template editor's AI assistant in the browser against the stand-in's
// chat service, on a paused clock: the key box, proposals shown as a diff
// and applied only on confirmation with an undo each, cancelling, answers
// that come too late, the history cap, the context budget and the refusals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { changeHunks } from '../../../src/js/json-diff.js';
import {
  KEY, SEED, chat, dialog, openingFocus, dirtyMarker, editTemplate, editorText, focusedChange, lastToast, openEditor, previewPosts, previewReady,
  run, sent, settle, shellFixture, statusLine, textOf, typeJson, until,
} from './lib/editor-page.mjs';
import { answers, untilAnswered } from '../lib/requests.mjs';
import { heldRequests } from '../lib/held-requests.mjs';

const fx = shellFixture();
const CHAT = 'POST /ai/chat/completions';
const CHAT_URL = '**/ai/chat/completions';
const INTRO = ['note', '可以正常聊天，也可以让它改模板；改模板会先给你看差异，确认后才生效。'];
const OVEN = SEED.templates.find((t) => t.templateId === 'acme-oven');
const OVEN_CONTENT = OVEN.versions.find((v) => v.version === OVEN.currentVersion).content;

// A chat answer proposing the template with one change.
const proposalAnswer = (reply, change, base = { ...OVEN_CONTENT, templateVersion: '1.0.4' }) => {
  const template = structuredClone(base);
  change(template);
  return { content: JSON.stringify({ reply, template }) };
};

async function ask(page, instruction) {
  await page.fill('#ai-input', instruction);
  await page.click('#ai-send');
}

const layerOpen = (page) => page.waitForSelector('#ai-preview:not(.off)');
const layerShut = (page) => page.$eval('#ai-preview', (l) => l.classList.contains('off'));
const sendDisabled = (page) => page.$eval('#ai-send', (b) => b.disabled);
const chatRequests = async () => sent(fx, CHAT);
const idle = (page) => page.waitForFunction(() => !document.querySelector('.ai-typing'));

test('without a key the box is open and sending asks for one; saving stores it only in the credential store', async () => {
  const page = await openEditor(fx);
  await page.waitForFunction(() => document.querySelector('#ai-key-state').textContent !== '');
  assert.deepEqual(await chat(page), [INTRO]);
  assert.deepEqual(await page.$eval('#ai-key-box', (b) => [b.classList.contains('hidden'), document.querySelector('#ai-key-state').textContent,
    document.querySelector('#ai-key-toggle').textContent, document.querySelector('#ai-key').type, document.querySelector('#ai-key').placeholder]),
  [false, '还没有密钥', '密钥', 'password', 'DeepSeek API Key（只保存在本机）']);
  assert.deepEqual(await page.$eval('#ai-model', (s) => [s.title, s.value, [...s.options].map((o) => o.value)]),
    ['DeepSeek 模型', 'deepseek-chat', ['deepseek-chat', 'deepseek-v4-pro']]);
  assert.match(await textOf(page, '#ai-context'), /^上下文 ≈ \d+$/, 'no limit without a key');

  await page.click('#ai-key-toggle');
  await ask(page, '把电源改成总电源');
  await lastToast(page, '先配置 DeepSeek 密钥', 'err');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.querySelector('#ai-input').value,
    document.querySelector('#ai-key-box').classList.contains('hidden')]), ['ai-key', '把电源改成总电源', false]);

  await page.click('#ai-key-save');
  await lastToast(page, '请输入 DeepSeek API Key', 'err');
  // A store that refuses: its text in a toast, the key nowhere else.
  await page.evaluate(() => { window.__HALVESTA__.credentials.set = async () => { throw new Error('凭据存储不可用'); }; });
  await page.fill('#ai-key', ` "${KEY}" `);
  await page.press('#ai-key', 'Enter');
  await lastToast(page, '凭据存储不可用', 'err');
  assert.equal(await page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }]).includes('sk-')), false);
  assert.equal(await page.evaluate(() => window.__fake.store.has('halvesta_deepseek_key')), false);
  await page.close();
});

test('a saved key shows by its last four characters and brings the model\'s context limit', async () => {
  const page = await openEditor(fx);
  await page.fill('#ai-key', ` "${KEY}" `);
  await page.click('#ai-key-save');
  await lastToast(page, '密钥已保存', 'ok');
  assert.equal(await page.evaluate(() => window.__fake.store.get('halvesta_deepseek_key')), KEY);
  assert.deepEqual(await page.$eval('#ai-key-box', (b) => [b.classList.contains('hidden'), document.querySelector('#ai-key').value,
    document.querySelector('#ai-key-state').textContent, document.querySelector('#ai-key-toggle').textContent]),
  [true, '', `已保存本机密钥（尾号 ${KEY.slice(-4)}）`, '更换密钥']);
  await page.waitForFunction(() => document.querySelector('#ai-context').textContent.endsWith(' / 131k'));
  await page.selectOption('#ai-model', 'deepseek-v4-pro');
  await page.waitForFunction(() => document.querySelector('#ai-context').textContent.endsWith(' / 1.0M'));
  assert.equal(await page.evaluate(() => localStorage.getItem('halvesta_deepseek_model')), 'deepseek-v4-pro');
  await page.close();
});

test('a proposal shows as a diff, applies only on confirmation, and its undo link goes back', async () => {
  const page = await openEditor(fx, { key: KEY });
  await previewReady(page);
  const answer = proposalAnswer('把「电源」改成「总电源」，定时上限改成 180', (t) => {
    t.controls[0].label = '总电源';
    t.controls[3].max = 180;
    t.controls[3].live = true;
    t.templateVersion = '9.9.9';
  });
  await fx.standin.scriptAi(answer);
  await ask(page, '改一下电源和定时');
  await layerOpen(page);
  assert.equal(await textOf(page, '#ai-preview-reply'), 'AI：把「电源」改成「总电源」，定时上限改成 180\n\n下面是改动的代码（未确认）。');
  const before = JSON.stringify({ ...OVEN_CONTENT, templateVersion: '1.0.4' }, null, 2);
  const after = JSON.stringify({ ...JSON.parse(answer.content).template, templateVersion: '1.0.4' }, null, 2);
  const hunks = changeHunks(before, after);
  assert.deepEqual(hunks.map((h) => h.label), ['label: 电源 → 总电源', 'max: 120 → 180', '第 3 处："unit": "分钟"（+2/-1）']);
  assert.deepEqual(await page.$$eval('#ai-changes .ai-change', (bs) => bs.map((b) => [b.dataset.change, b.textContent, b.title])),
    hunks.map((h, i) => [String(i), h.label, h.label]));
  // The version stays the editor's: no change shown for it.
  assert.equal(await page.$$eval('#ai-preview-diff .diff-line', (rows) => rows.some((r) => r.textContent.includes('9.9.9'))), false);
  assert.deepEqual(await page.$$eval('#ai-preview-diff .diff-add, #ai-preview-diff .diff-del', (rows) => rows.map((r) => r.textContent.replace(/\s+/g, ' '))),
    ['- "label": "电源",', '+ "label": "总电源",', '- "max": 120,', '+ "max": 180,', '- "unit": "分钟"', '+ "unit": "分钟",', '+ "live": true']);
  assert.deepEqual(await chat(page), [INTRO, ['user', '改一下电源和定时'], ['note', 'AI 已生成修改，右下角是改动的代码；确认或取消。']]);
  assert.equal(await sendDisabled(page), true);
  // Nothing has changed yet: not the text, not the preview.
  assert.match(await editorText(page), /"label": "电源"/);
  const sentBefore = (await previewPosts(page)).length;

  // The first change is focused; a click on the third focuses it, 24 px below the top.
  // At once and, with the view scrolled away, again 60 ms later.
  const opening = await openingFocus(page);
  const firstChange = opening.changed.slice(0, 2);
  assert.deepEqual(opening.seen.map((f) => [f.rows, f.offset, f.scrolled > 0]), [[firstChange, 24, true], [firstChange, 24, true]]);
  const focus = async () => ({
    active: await page.$$eval('.ai-change.active', (bs) => bs.map((b) => b.dataset.change)),
    ...await focusedChange(page),
  });
  const first = await focus();
  assert.deepEqual(first.active, ['0']);
  assert.equal(first.rows.length, 2);
  await page.click('#ai-changes [data-change="2"]');
  const second = await focus();
  assert.deepEqual([second.active, second.rows.length, second.offset], [['2'], 3, 24]);
  assert.ok(second.scrolled > 0);
  await run(page, 1599);
  assert.equal((await focus()).rows.length, 3);
  await run(page, 1);
  assert.deepEqual((await focus()).rows, [], 'the outline goes 1.6 s after the last click');

  await page.click('#ai-preview-confirm');
  assert.equal(await layerShut(page), true);
  const applied = JSON.parse(await editorText(page));
  assert.deepEqual([applied.controls[0].label, applied.controls[3].max, applied.templateVersion], ['总电源', 180, '1.0.4']);
  assert.deepEqual(await dirtyMarker(page), ['有未发布改动', 'warn-text']);
  assert.deepEqual(await statusLine(page), ['AI 已修改模板（未发布）', 'editor-status ok']);
  assert.deepEqual((await chat(page)).slice(3), [['assistant', '把「电源」改成「总电源」，定时上限改成 180'], ['note', '已应用到编辑区，确认预览后再发布。']]);
  assert.equal(await sendDisabled(page), false);
  // The preview is refreshed at once when the layer closes, and again 150 ms later.
  assert.equal((await previewPosts(page)).length, sentBefore + 1);
  await run(page, 150);
  const posts = await previewPosts(page);
  assert.equal(posts.length, sentBefore + 2);
  assert.equal(posts.at(-1).data.template.controls[0].label, '总电源');

  await page.click('.ai-undo');
  assert.match(await editorText(page), /"label": "电源"/);
  assert.deepEqual(await dirtyMarker(page), ['无改动', 'muted']);
  assert.deepEqual(await statusLine(page), ['已撤销 AI 修改', 'editor-status']);
  assert.equal(await page.$('.ai-undo'), null, 'the link goes once used');
  assert.deepEqual((await chat(page)).at(-1), ['note', '已撤销上一次 AI 修改。']);
  await run(page, 150);
  assert.equal((await previewPosts(page)).at(-1).data.template.controls[0].label, '电源');

  // The confirmed exchange is in the history of the next request.
  await fx.standin.scriptAi({ content: '好的' });
  await ask(page, '谢谢');
  await idle(page);
  const requests = await chatRequests();
  assert.deepEqual(requests.at(-1).messages.slice(2).map((m) => [m.role, m.content]), [
    ['user', '改一下电源和定时'], ['assistant', '把「电源」改成「总电源」，定时上限改成 180'], ['user', '谢谢'],
  ]);
  assert.equal(JSON.parse(requests[0].messages[1].content.split('\n')[1]).templateVersion, '1.0.4');
  await page.close();
});

test('two confirmed proposals leave two undo links; the older one goes back to before the first', async () => {
  const page = await openEditor(fx, { key: KEY });
  const original = await editorText(page);
  const hostile = '<img src=x onerror=window.__hit=1>';
  await fx.standin.scriptAi(proposalAnswer(hostile, (t) => { t.controls[0].label = hostile; }));
  await ask(page, '第一次');
  await layerOpen(page);
  // What the AI wrote is shown as text: in the reply, the change list and the diff.
  assert.equal(await textOf(page, '#ai-changes .ai-change'), `label: 电源 → ${hostile}`);
  assert.equal(await textOf(page, '#ai-preview-reply'), `AI：${hostile}\n\n下面是改动的代码（未确认）。`);
  assert.equal(await page.$$eval('#main img', (imgs) => imgs.length), 0);
  await page.click('#ai-preview-confirm');
  const afterFirst = JSON.parse(await editorText(page));
  await fx.standin.scriptAi(proposalAnswer('二', (t) => { t.controls[1].label = '二'; }, afterFirst));
  await ask(page, '第二次');
  await layerOpen(page);
  await page.click('#ai-preview-confirm');
  assert.equal(await page.$$eval('.ai-undo', (links) => links.length), 2);
  await page.click('.ai-msg:nth-child(4) .ai-undo');
  assert.equal(await editorText(page), original);
  assert.equal(await page.evaluate(() => window.__hit ?? null), null);
  assert.equal(await page.$$eval('.ai-undo', (links) => links.length), 1);
  await page.close();
});

test('what is typed while a request runs: the proposal is weighed against the text as sent, and confirming replaces it', async () => {
  const page = await openEditor(fx, { key: KEY });
  const sentText = await editorText(page);
  const answer = heldRequests(CHAT_URL);
  await answer.prepare(page);
  await fx.standin.scriptAi(proposalAnswer('AI 的修改', (t) => { t.controls[0].label = 'AI'; }));
  await ask(page, '改电源');
  await answer.requested;
  await editTemplate(page, (t) => { t.controls[1].label = '手改'; });
  await run(page, 300);
  answer.release();
  await layerOpen(page);
  assert.deepEqual(await page.$$eval('#ai-changes .ai-change', (bs) => bs.map((b) => b.textContent)), ['label: 电源 → AI']);
  await page.click('#ai-preview-confirm');
  const applied = JSON.parse(await editorText(page));
  assert.deepEqual([applied.controls[0].label, applied.controls[1].label], ['AI', '模式']);
  await page.click('.ai-undo');
  assert.equal(await editorText(page), sentText);
  await page.close();
});

test('cancelling leaves the editor and the history as they were; a proposal of only a version shows no change', async () => {
  const page = await openEditor(fx, { key: KEY });
  const original = await editorText(page);
  await fx.standin.scriptAi(proposalAnswer('改了版本', (t) => { t.templateVersion = '2.0.0'; }));
  await ask(page, '升个版本');
  await layerOpen(page);
  assert.deepEqual(await page.$$eval('#ai-changes > *', (items) => items.map((i) => [i.className, i.textContent])), [['muted', '没有可显示的改动']]);
  assert.equal(await page.$$eval('#ai-preview-diff .diff-add, #ai-preview-diff .diff-del', (rows) => rows.length), 0);
  // Publishing waits for the decision.
  await page.click('#tpl-publish');
  await lastToast(page, '先确认或取消上方的 AI 修改预览', 'err');
  // So does a second request, even by the keyboard.
  await page.fill('#ai-input', '再来');
  await page.press('#ai-input', 'Control+Enter');
  await settle(page);
  assert.equal((await chatRequests()).length, 1);
  await page.click('#ai-preview-cancel');
  assert.deepEqual([await layerShut(page), await editorText(page), await sendDisabled(page)], [true, original, false]);
  assert.deepEqual((await chat(page)).at(-1), ['note', '已取消这次 AI 修改，编辑区没有变。']);
  assert.deepEqual(await page.$eval('#ai-preview', (l) => [l.querySelector('#ai-preview-reply').textContent, l.querySelector('#ai-changes').childElementCount,
    l.querySelector('#ai-preview-diff').childElementCount]), ['', 0, 0]);
  await fx.standin.scriptAi({ content: '聊天' });
  await ask(page, '下一句');
  await idle(page);
  assert.deepEqual((await chatRequests()).at(-1).messages.slice(2).map((m) => m.content), ['下一句'], 'nothing of the cancelled proposal');
  await page.close();
});

test('an answer that comes after a discard, or after the editor was left, changes nothing', async () => {
  const page = await openEditor(fx, { key: KEY });
  const late = heldRequests(CHAT_URL);
  await late.prepare(page);
  await fx.standin.scriptAi(proposalAnswer('晚到的修改', (t) => { t.controls[0].label = '晚到'; }));
  await ask(page, '慢慢改');
  await page.waitForSelector('.ai-typing');
  assert.deepEqual((await chat(page)).at(-1), ['typing', 'AI 正在回复']);
  await page.click('#tpl-publish');
  await lastToast(page, 'AI 正在回复，等它结束再发布', 'err');
  await page.click('#tpl-reset');
  await dialog(page);
  await page.click('.modal-mask [data-ok]');
  await idle(page);
  assert.equal(await sendDisabled(page), false, 'idle at once');
  const log = await chat(page);
  late.release();
  await until(async () => (await chatRequests()).length === 1, 'the request');
  await untilAnswered(page, CHAT, 1);
  await settle(page);
  assert.deepEqual(await chat(page), log, 'no entry for the late answer');
  assert.equal(await layerShut(page), true);
  assert.doesNotMatch(await editorText(page), /晚到/);

  // Discarding with a proposal open closes it with a note.
  await fx.standin.scriptAi(proposalAnswer('待定', (t) => { t.controls[0].label = '待定'; }));
  await ask(page, '改');
  await layerOpen(page);
  await page.click('#tpl-reset');
  await dialog(page);
  await page.click('.modal-mask [data-ok]');
  await page.waitForFunction(() => document.querySelector('#ai-preview').classList.contains('off'));
  assert.deepEqual((await chat(page)).at(-1), ['note', '已取消待确认的 AI 修改。']);

  // Left while the answer is on its way: the next page stays as it is.
  const later = heldRequests(CHAT_URL);
  await later.prepare(page);
  await fx.standin.scriptAi(proposalAnswer('更晚', (t) => { t.controls[0].label = '更晚'; }));
  const answered = await answers(page, CHAT);
  await ask(page, '再改');
  await later.requested;
  await page.evaluate(() => { location.hash = '#dev/none'; });
  later.release();
  await untilAnswered(page, CHAT, answered + 1);
  await settle(page);
  assert.equal(await page.$eval('#main', (m) => m.textContent), '加载中…');
  assert.deepEqual(page.pageErrors.map(String), []);
  await page.close();
});

test('chat answers fill the history up to 8 entries with one trim note; an overflow empties it', async () => {
  const page = await openEditor(fx, { key: KEY });
  const TRIM = ['note', '对话较长，已自动丢弃较早的对话（模板每轮都会重新发送，不影响当前内容）。'];
  for (let i = 1; i <= 6; i += 1) {
    await fx.standin.scriptAi({ content: `回答${i}` });
    await ask(page, `问题${i}`);
    await idle(page);
  }
  const log = await chat(page);
  assert.deepEqual(log.filter((e) => e[0] === 'note'), [INTRO, TRIM], 'one trim note');
  assert.deepEqual(log.slice(-5), [['user', '问题5'], TRIM, ['assistant', '回答5'], ['user', '问题6'], ['assistant', '回答6']]);
  const last = (await chatRequests()).at(-1);
  assert.deepEqual(last.messages.slice(2).map((m) => m.content), ['问题2', '回答2', '问题3', '回答3', '问题4', '回答4', '问题5', '回答5', '问题6']);

  await fx.standin.scriptAi({ status: 400, body: { error: { message: "This model's maximum context length is 131072 tokens" } } });
  await ask(page, '问题7');
  await idle(page);
  assert.deepEqual((await chat(page)).at(-1), ['error', '上下文超出模型上限，已清空对话历史；模板每轮都会重新发送，请再发一次。']);
  assert.equal(await sendDisabled(page), false);
  for (let i = 8; i <= 12; i += 1) {
    await fx.standin.scriptAi({ content: `回答${i}` });
    await ask(page, `问题${i}`);
    await idle(page);
  }
  const requests = await chatRequests();
  assert.deepEqual(requests.at(-5).messages.slice(2).map((m) => m.content), ['问题8'], 'nothing of before the overflow');
  assert.equal((await chat(page)).filter((e) => e[0] === TRIM[0] && e[1] === TRIM[1]).length, 2, 'the note comes again after an overflow');

  await fx.standin.scriptAi({ status: 401, body: { error: { message: 'Authentication Fails (auth header format should be Bearer sk-...)' } } });
  await ask(page, '问题13');
  await idle(page);
  assert.deepEqual((await chat(page)).at(-1), ['error', 'AI 调用失败：DeepSeek 密钥无效或已过期（Authentication Fails (auth header format should be Bearer sk-...)）']);
  await page.close();
});

test('near the context limit the history is trimmed; a template that nearly fills it is refused; the meter warns above 90 percent', async () => {
  const page = await openEditor(fx, {
    key: KEY,
    beforeLoad: (p) => p.route('**/ai/models', (route) => route.fulfill({
      contentType: 'application/json', headers: { 'access-control-allow-origin': '*' },
      body: JSON.stringify({ data: [{ id: 'deepseek-flash', context_window: 100000 }] }),
    })),
  });
  await page.waitForFunction(() => document.querySelector('#ai-context').textContent.endsWith(' / 100k'));
  for (let i = 1; i <= 2; i += 1) {
    await fx.standin.scriptAi({ content: `回答${i}${'长'.repeat(20000)}` });
    await ask(page, `问题${i}`);
    await idle(page);
  }
  // A template of about 60,000 tokens with a history of about 40,000.
  await editTemplate(page, (t) => { t.title = '题'.repeat(60000); });
  await run(page, 300);
  assert.equal(await page.$eval('#ai-context', (m) => m.classList.contains('warn')), true);
  await fx.standin.scriptAi({ content: '好' });
  await ask(page, '问题3');
  await idle(page);
  assert.ok((await chat(page)).some((e) => e[1] === '上下文接近上限，已自动丢弃较早的对话。'));
  assert.deepEqual((await chatRequests()).at(-1).messages.slice(2).map((m) => m.content.slice(0, 3)), ['问题2', '回答2', '问题3']);

  const sentBefore = (await chatRequests()).length;
  await editTemplate(page, (t) => { t.title = '题'.repeat(98500); });
  await run(page, 300);
  await ask(page, '问题4');
  await settle(page);
  assert.deepEqual((await chat(page)).at(-1), ['error', '当前模板本身已接近模型上下文上限，AI 无法处理；请精简模板，或换一个上下文更大的模型。']);
  assert.equal(await page.$eval('#ai-input', (i) => i.value), '问题4', 'the instruction stays');
  assert.equal((await chatRequests()).length, sentBefore);

  // Text that does not parse is not sent to the AI.
  await typeJson(page, '{');
  await ask(page, '问题5');
  await lastToast(page, '先修正 JSON 里的错误再让 AI 修改', 'err');
  assert.equal((await chatRequests()).length, sentBefore);
  await page.close();
});

test('a chat answer is an assistant entry; Ctrl+Enter sends, Enter breaks the line', async () => {
  const page = await openEditor(fx, { key: KEY });
  await fx.standin.scriptAi({ content: '<b>不是标记</b>' });
  await page.fill('#ai-input', '第一行');
  await page.press('#ai-input', 'Enter');
  assert.equal(await page.$eval('#ai-input', (i) => i.value), '第一行\n');
  assert.deepEqual(await chatRequests(), []);
  await page.type('#ai-input', '第二行');
  await page.press('#ai-input', 'Control+Enter');
  await idle(page);
  assert.deepEqual((await chat(page)).slice(1), [['user', '第一行\n第二行'], ['assistant', '<b>不是标记</b>']]);
  assert.equal(await page.$$eval('#ai-log b', (b) => b.length), 0);
  // An empty instruction sends nothing.
  await page.fill('#ai-input', '   ');
  await page.click('#ai-send');
  await settle(page);
  assert.equal((await chatRequests()).length, 1);
  await page.close();
});
