// The AI client in the browser against the stand-in's chat service: key and
// model storage, the context lookup, the request as sent, every error text
// and the reply parsing of the three assistants.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, shellFixture } from '../shell/lib/app-page.mjs';
import { ANSWER_LIMIT_MS } from '../../../src/js/api.js';
import { KNOWN_TYPES } from '../../../src/js/template-schema.js';

const fx = shellFixture();
const KEY = 'sk-page-test-7f3a';
const CHAT = 'POST /ai/chat/completions';

// A page of the app with the fake shell bridge; its credential store is the
// bridge's (window.__fake.store).
async function appPage(options = {}) {
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: {}, ...options } });
  await page.waitForSelector('#login-btn');
  return page;
}

// Calls an export of js/ai.js in the page: {ok, value} or {ok: false, message, contextOverflow}.
const call = (page, fn, ...args) => page.evaluate(async ([name, list]) => {
  const ai = await import('./js/ai.js');
  try {
    return { ok: true, value: await ai[name](...list) };
  } catch (err) {
    return { ok: false, message: err.message, contextOverflow: err.contextOverflow === true };
  }
}, [fn, args]);

const aiCalls = async () => (await fx.standin.log()).filter((e) => e.path.startsWith('/ai/'));
const webStorage = (page) => page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }]));

const TEMPLATE = { schema: 1, templateId: 'qx-01', templateVersion: '0.9.13', controls: [{ id: 'power', type: 'switch' }] };

test('the key is cleaned, kept only in the credential store, and a failing store says so', async () => {
  const page = await appPage();
  const cases = [
    ['  "sk-1"  ', 'sk-1'], ["'sk-2", 'sk-2'], ['sk-3"', 'sk-3'], ['" sk-4 "', ' sk-4 '], ['sk-"5"x', 'sk-"5"x'], [KEY, KEY],
  ];
  for (const [typed, stored] of cases) {
    assert.equal((await call(page, 'saveApiKey', typed)).ok, true, typed);
    assert.equal(await page.evaluate(() => window.__fake.store.get('halvesta_deepseek_key')), stored, typed);
    assert.deepEqual(await call(page, 'loadApiKey'), { ok: true, value: stored }, typed);
  }
  assert.doesNotMatch(await webStorage(page), /sk-/);
  // A store that refuses: the caller gets its text, nothing lands in web storage.
  await page.evaluate(() => {
    const store = window.__HALVESTA__.credentials;
    store.set = async () => { throw '凭据存储不可用：no secret service'; };
    store.get = async () => { throw new Error('locked'); };
  });
  assert.deepEqual(await call(page, 'saveApiKey', 'sk-new-key'), { ok: false, message: '凭据存储不可用：no secret service', contextOverflow: false });
  assert.deepEqual(await call(page, 'loadApiKey'), { ok: true, value: '' });
  assert.doesNotMatch(await webStorage(page), /sk-/);
  await page.close();
});

test('outside the program the key stays in memory, never in web storage', async () => {
  const page = await openApp(fx.browser, fx.standin, {});
  await page.waitForSelector('#login-btn');
  assert.deepEqual(await call(page, 'loadApiKey'), { ok: true, value: '' });
  await call(page, 'saveApiKey', KEY);
  assert.deepEqual(await call(page, 'loadApiKey'), { ok: true, value: KEY });
  assert.doesNotMatch(await webStorage(page), /sk-/);
  await page.close();
});

test('model choice, token estimate and the constants', async () => {
  const page = await appPage();
  const facts = await page.evaluate(async () => {
    const ai = await import('./js/ai.js');
    const seen = [];
    localStorage.setItem('halvesta_deepseek_model', 'deepseek-retired');
    seen.push(ai.loadModel());
    ai.saveModel('deepseek-v4-pro');
    seen.push(ai.loadModel(), localStorage.getItem('halvesta_deepseek_model'));
    ai.saveModel('gpt-x');
    seen.push(localStorage.getItem('halvesta_deepseek_model'));
    return {
      seen,
      models: ai.MODELS,
      def: ai.DEFAULT_MODEL,
      tokens: ['abcdefg', '中文', '', undefined, 'a', 'ab中', '\u2e7f\u2e80'].map((t) => ai.estimateTokens(t)),
    };
  });
  assert.deepEqual(facts.seen, ['deepseek-chat', 'deepseek-v4-pro', 'deepseek-v4-pro', 'deepseek-v4-pro']);
  assert.deepEqual(facts.models, [{ id: 'deepseek-chat', label: 'deepseek-chat（快）' }, { id: 'deepseek-v4-pro', label: 'deepseek-v4-pro（更强）' }]);
  assert.equal(facts.def, 'deepseek-chat');
  assert.deepEqual(facts.tokens, [2, 2, 0, 0, 1, 2, 2]);
  await page.close();
});

test('the context window comes from the model list, and is 0 whenever it cannot be learned', async () => {
  const page = await appPage();
  assert.deepEqual(await call(page, 'fetchModelContext', '', 'deepseek-chat'), { ok: true, value: 0 });
  assert.deepEqual(await aiCalls(), [], 'no request without a key');
  assert.deepEqual(await call(page, 'fetchModelContext', KEY, 'deepseek-chat'), { ok: true, value: 131072 });
  assert.deepEqual(await call(page, 'fetchModelContext', KEY, 'deepseek-v4-pro'), { ok: true, value: 1048576 });
  assert.deepEqual(await call(page, 'fetchModelContext', KEY, 'deepseek-flash-2'), { ok: true, value: 0 });
  const [first] = await aiCalls();
  assert.deepEqual([first.method, first.path, first.headers.authorization], ['GET', '/ai/models', `Bearer ${KEY}`]);
  const faults = [
    { status: 500, body: { data: [{ id: 'deepseek-flash', context_window: 9 }] } },
    { status: 200, body: 'not json' },
    { status: 200, body: { data: [{ id: 'deepseek-flash', context_window: 0 }] } },
    { status: 200, body: { data: [{ id: 'deepseek-flash' }] } },
    { status: 200, body: { data: { id: 'deepseek-flash', context_window: 5 } } },
    { drop: true },
  ];
  for (const fault of faults) {
    await fx.standin.fault({ route: 'GET /ai/models', ...fault });
    assert.deepEqual(await call(page, 'fetchModelContext', KEY, 'deepseek-chat'), { ok: true, value: 0 }, JSON.stringify(fault));
  }
  await fx.standin.fault({ route: 'GET /ai/models', status: 200, body: { data: [{ id: 'deepseek-flash', context_window: '64000' }] } });
  assert.deepEqual(await call(page, 'fetchModelContext', KEY, 'deepseek-chat'), { ok: true, value: 64000 });
  await page.close();
});

test('a model list the service never answers is given up at the answer limit, as 0', async () => {
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: {} }, clock: true });
  await page.waitForSelector('#login-btn');
  await fx.standin.fault({ route: 'GET /ai/models', unanswered: true });
  await page.evaluate(async (key) => {
    const ai = await import('./js/ai.js');
    window.__context = 'waiting';
    ai.fetchModelContext(key, 'deepseek-chat').then((size) => { window.__context = size; });
  }, KEY);
  for (let turn = 0; turn < 500 && !(await aiCalls()).length; turn++) await new Promise((ok) => setTimeout(ok, 20));
  await page.clock.runFor(ANSWER_LIMIT_MS - 1);
  assert.equal(await page.evaluate(() => window.__context), 'waiting');
  await page.clock.runFor(1);
  await page.waitForFunction(() => window.__context === 0);
  await page.close();
});

test('each request sends the prompt, the document, the last 8 history entries and the instruction', async () => {
  const page = await appPage();
  const history = Array.from({ length: 12 }, (_, i) => ({ role: i % 2 ? 'assistant' : 'user', content: `h${i}`, extra: 1 }));
  const layout = [{ type: 'custom', title: '外形' }];
  const recipe = { id: 'apple', variants: ['薄片'], params: { 薄片: {} } };
  await call(page, 'requestAi', { apiKey: KEY, model: 'gpt-unknown', template: TEMPLATE, history, instruction: '加一个开关' });
  await call(page, 'requestAi', { apiKey: KEY, model: 'deepseek-v4-pro', template: {}, history: [], instruction: '你好' });
  await call(page, 'requestDesignAi', { apiKey: KEY, model: 'deepseek-chat', layout, context: { model: { id: 'm' } }, history: history.slice(0, 3), instruction: '改标题' });
  await call(page, 'requestRecipeAi', { apiKey: KEY, model: 'deepseek-chat', recipe, history: [], instruction: '检查' });
  const sent = (await aiCalls()).map((e) => ({ headers: e.headers, text: e.body, body: JSON.parse(e.body) }));
  assert.equal(sent.length, 4);
  for (const { headers, text, body } of sent) {
    assert.equal(headers['content-type'], 'application/json');
    assert.equal(headers.authorization, `Bearer ${KEY}`);
    assert.deepEqual(Object.keys(body), ['model', 'messages', 'temperature', 'max_tokens'], 'no streaming, no answer format');
    assert.deepEqual([body.temperature, body.max_tokens], [0.3, 8192]);
    assert.ok(!/"stream"|"response_format"/.test(text));
  }
  assert.deepEqual(sent.map((s) => s.body.model), ['deepseek-chat', 'deepseek-v4-pro', 'deepseek-chat', 'deepseek-chat']);
  const [tpl, tpl2, design, rcp] = sent.map((s) => s.body.messages);
  assert.deepEqual(tpl.map((m) => Object.keys(m)), Array(11).fill(['role', 'content']));
  assert.deepEqual(tpl.slice(1), [
    { role: 'user', content: `当前完整模板 JSON：\n${JSON.stringify(TEMPLATE)}` },
    ...history.slice(4).map(({ role, content }) => ({ role, content })),
    { role: 'user', content: '加一个开关' },
  ]);
  assert.equal(tpl[0].role, 'system');
  assert.equal(tpl2[0].content, tpl[0].content, 'the same template prompt on every request');
  assert.deepEqual(tpl2.map((m) => m.content).slice(1), ['当前完整模板 JSON：\n{}', '你好']);
  assert.deepEqual(design.slice(1).map((m) => m.content), [
    `当前卡片数组：\n${JSON.stringify(layout)}\n\n旧机型参数（只读，只用于把 specs 卡片转成参数卡）：\n[]\n\n机型与可用文件：\n{"model":{"id":"m"}}`,
    'h0', 'h1', 'h2', '改标题',
  ]);
  assert.deepEqual(rcp.slice(1).map((m) => m.content), [`当前配方：\n${JSON.stringify(recipe)}\n\n模板结构（供检查字段）：\n{}`, '检查']);

  // The prompts, as the assistants' rules need them.
  const prompt = tpl[0].content;
  assert.ok(prompt.startsWith('你是Halvesta设备界面模板助手。你既可以正常聊天，也可以在用户要求时修改模板。'));
  assert.ok(prompt.includes(`4. 控件 type 只能是：${KNOWN_TYPES.join('、')}。`));
  assert.ok(prompt.includes('可写控件（switch/enum/number/runControl/stageJump/action）必须带 topic'));
  for (const phrase of ['**普通聊天 / 回答问题**', '**完整模板**', '**不要改版本号**', '**不要编造模板字段**', '“顺手”', '模板不支持', '控件常用字段（供你修改时参考）：']) {
    assert.ok(prompt.includes(phrase), phrase);
  }
  assert.ok(design[0].content.startsWith('你是产品详情页设计助手。用户会给你：'));
  assert.ok(design[0].content.includes('**body 与 rows 只能留一个**'));
  assert.ok(rcp[0].content.startsWith('你是配方 JSON 助手。你在改一份配方：'));
  assert.ok(rcp[0].content.includes('不需要改时直接聊天；用户让你检查时，在回复里指出问题即可。'));
  await page.close();
});

test('each refusal of the service has its text; only an overflow is flagged', async () => {
  const page = await appPage();
  const longText = `<html>${'x'.repeat(300)}</html>`;
  const cases = [
    [{ status: 400, body: { error: { message: "This model's maximum context length is 131072 tokens" } } },
      "上下文超出模型上限：This model's maximum context length is 131072 tokens", true],
    [{ status: 400, body: { message: '输入过长' } }, '上下文超出模型上限：输入过长', true],
    [{ status: 400, body: { error: { message: 'Please REDUCE THE LENGTH of the messages' } } },
      '上下文超出模型上限：Please REDUCE THE LENGTH of the messages', true],
    [{ status: 400, body: { error: { message: 'temperature out of range' } } }, 'temperature out of range', false],
    [{ status: 400, body: {} }, 'DeepSeek 请求失败（HTTP 400）', false],
    [{ status: 413, body: { error: { message: 'context too long' } } }, 'context too long', false],
    [{ status: 401, body: { error: { message: 'Authentication Fails, Your api key: ****7f3a is invalid' } } },
      'DeepSeek 密钥无效或已过期（Authentication Fails, Your api key: ****7f3a is invalid）', false],
    [{ status: 401, body: {} }, 'DeepSeek 密钥无效或已过期', false],
    [{ status: 401, body: { error: { message: `key ${KEY} refused` } } }, 'DeepSeek 密钥无效或已过期（key ****7f3a refused）', false],
    [{ status: 402, body: { error: { message: 'Insufficient Balance' } } }, 'DeepSeek 账户余额不足', false],
    [{ status: 429, body: { error: { message: 'Rate limit reached' } } }, 'DeepSeek 请求太频繁，稍后再试', false],
    [{ status: 500, body: { message: 'server busy' } }, 'server busy', false],
    [{ status: 503, body: longText }, longText.slice(0, 200), false],
    [{ status: 502, body: '   ' }, 'DeepSeek 请求失败（HTTP 502）', false],
    [{ status: 200, body: 'plain text' }, 'DeepSeek 返回的不是 JSON', false],
    [{ status: 200, body: { choices: [] } }, 'DeepSeek 没有返回内容', false],
    [{ content: '' }, 'DeepSeek 没有返回内容', false],
    [{ content: '{"reply":"ok","template":{"controls":[]}}', finishReason: 'length' }, 'AI 输出被截断（模板较大），请把修改拆小一点再试', false],
  ];
  await fx.standin.scriptAi(cases.map(([answer]) => answer));
  for (const [answer, message, overflow] of cases) {
    const got = await call(page, 'requestAi', { apiKey: KEY, model: 'deepseek-chat', template: TEMPLATE, history: [], instruction: 'x' });
    assert.deepEqual(got, { ok: false, message, contextOverflow: overflow }, JSON.stringify(answer));
  }
  // No key: nothing is sent. No service: the connection message.
  const sentBefore = (await aiCalls()).length;
  for (const fn of ['requestAi', 'requestDesignAi', 'requestRecipeAi']) {
    assert.deepEqual(await call(page, fn, { apiKey: '', template: TEMPLATE, history: [], instruction: 'x' }),
      { ok: false, message: '还没有配置 DeepSeek 密钥', contextOverflow: false }, fn);
  }
  assert.equal((await aiCalls()).length, sentBefore);
  await fx.standin.fault({ route: CHAT, drop: true });
  const unreachable = await call(page, 'requestAi', { apiKey: KEY, template: TEMPLATE, history: [], instruction: 'x' });
  assert.match(unreachable.message, /^连不上 DeepSeek（检查网络）：.+/);
  assert.ok(!unreachable.message.includes(KEY));
  assert.deepEqual(page.consoleMessages.filter((m) => m.text.includes(KEY)), [], 'the key never reaches the console');
  await page.close();
});

test('answers become proposals or chat, whatever shape the model chose', async () => {
  const page = await appPage();
  const full = { schema: 1, templateId: 'qx-01', controls: [{ id: 'a', type: 'text' }] };
  const ask = (fn, content) => fx.standin.scriptAi({ content }).then(() => call(page, fn, {
    apiKey: KEY, template: TEMPLATE, layout: [], recipe: {}, history: [], instruction: 'x' }));
  const cases = [
    ['requestAi', `\`\`\`json\n${JSON.stringify({ reply: '改了', template: full })}\n\`\`\``, { template: full, reply: '改了' }],
    ['requestAi', `\`\`\`JSON ${JSON.stringify({ template: full })} \`\`\``, { template: full, reply: '已更新模板' }],
    ['requestAi', `好的，改好了：\n${JSON.stringify({ reply: '改了', template: full })}\n请确认。`, { template: full, reply: '改了' }],
    ['requestAi', JSON.stringify(full), { template: full, reply: '已更新模板' }],
    ['requestAi', '  模板支持 switch 和 enum。 ', { template: null, reply: '模板支持 switch 和 enum。' }],
    ['requestAi', '{"reply":"只是聊天"}', { template: null, reply: '只是聊天' }],
    ['requestAi', '{"reply": 5}', { template: null, reply: '{"reply": 5}' }],
    ['requestAi', 'null', { template: null, reply: 'null' }],
    ['requestAi', '42', { template: null, reply: '42' }],
    ['requestAi', '"一段文字"', { template: null, reply: '"一段文字"' }],
    ['requestAi', '{"template": null}', { template: null, reply: '{"template": null}' }],
    ['requestAi', '{"template": null, "reply": "不用改"}', { template: null, reply: '不用改' }],
    ['requestAi', '用 {base}/cmd 这样的 } 主题 {', { template: null, reply: '用 {base}/cmd 这样的 } 主题 {' }],
    ['requestAi', '[1, 2]', { template: null, reply: '[1, 2]' }],
    ['requestDesignAi', '[{"type":"devices"}]', { layout: [{ type: 'devices' }], reply: '已更新设计' }],
    ['requestDesignAi', '{"reply":"换了顺序","layout":[]}', { layout: [], reply: '换了顺序' }],
    ['requestDesignAi', '{"reply":"看看","layout":{"type":"custom"}}', { layout: null, reply: '看看' }],
    ['requestDesignAi', '可以把图片放前面。', { layout: null, reply: '可以把图片放前面。' }],
    ['requestRecipeAi', '{"json":{"variants":{"a":1},"params":{"薄片":{}},"variantHints":{"薄片":"3 mm"}}}',
      { json: { variants: null, params: { 薄片: {} }, variantHints: { 薄片: '3 mm' } }, reply: '已更新配方 JSON' }],
    ['requestRecipeAi', '{"reply":"改了","recipe":{"variants":["薄片"],"params":[],"variantHints":"x"}}',
      { json: { variants: ['薄片'], params: null, variantHints: null }, reply: '改了' }],
    ['requestRecipeAi', '{"variants":["薄片"],"params":{"薄片":{}},"variantHints":{"薄片":"x"}}',
      { json: { variants: ['薄片'], params: { 薄片: {} }, variantHints: null }, reply: '已更新配方 JSON' }],
    ['requestRecipeAi', '{"json":"全部","reply":"看不懂"}', { json: null, reply: '看不懂' }],
    ['requestRecipeAi', '参数没问题。', { json: null, reply: '参数没问题。' }],
  ];
  for (const [fn, content, expected] of cases) {
    assert.deepEqual(await ask(fn, content), { ok: true, value: expected }, `${fn}: ${content}`);
  }
  for (const content of ['{"reply":"x","template":{"schema":1}}', '{"template":[]}', '{"template":"全部"}',
    '{"template":{"controls":{}}}', '{"schema":1,"controls":"none"}']) {
    assert.deepEqual(await ask('requestAi', content),
      { ok: false, message: 'AI 返回的模板缺少 controls', contextOverflow: false }, content);
  }
  await page.close();
});
