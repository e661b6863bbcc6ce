// The stand-in's chat-completions service: key check, CORS for the program,
// scripted answers and the default proposals for the three assistants.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';
import { layoutError } from '../../../src/js/layout-rules.js';
import { variantKeysError } from '../../../src/js/recipe-rules.js';
import { validateTemplate } from '../../../src/js/template-schema.js';

const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
const KEY = 'sk-standin-test-0001';

let standin;
before(async () => { standin = await spawnStandin(); });
after(() => standin.stop());
beforeEach(() => standin.reset());

const chat = (messages, { key = KEY, headers = {} } = {}) => fetch(`${standin.origin}/ai/chat/completions`, {
  method: 'POST',
  headers: { 'content-type': 'application/json', ...(key ? { authorization: `Bearer ${key}` } : {}), ...headers },
  body: JSON.stringify({ model: 'deepseek-chat', messages, temperature: 0.3, max_tokens: 8192 }),
});
const ask = async (doc, instruction = '改一下') => {
  const res = await chat([{ role: 'system', content: 'prompt' }, { role: 'user', content: doc }, { role: 'user', content: instruction }]);
  assert.equal(res.status, 200);
  const body = await res.json();
  assert.equal(body.choices[0].finish_reason, 'stop');
  return body.choices[0].message.content;
};

test('both calls need a bearer key and refuse in the service\'s error shape', async () => {
  for (const [path, init] of [['/ai/models', {}], ['/ai/chat/completions', { method: 'POST', body: '{}' }]]) {
    const res = await fetch(standin.origin + path, init);
    assert.equal(res.status, 401, path);
    const body = await res.json();
    assert.equal(typeof body.error.message, 'string', path);
  }
  const models = await (await fetch(`${standin.origin}/ai/models`, { headers: { authorization: `Bearer ${KEY}` } })).json();
  assert.deepEqual(models.data.map((m) => [m.id, m.context_window > 0]), [['deepseek-flash', true], ['deepseek-v4-pro', true]]);
  assert.equal((await fetch(`${standin.origin}/ai/chat/completions`, {
    method: 'POST', headers: { authorization: `Bearer ${KEY}` }, body: 'not json' })).status, 400);
});

test('the program\'s origin may call the service: preflight and replies carry CORS', async () => {
  const origin = 'halvesta://localhost';
  const pre = await fetch(`${standin.origin}/ai/chat/completions`, {
    method: 'OPTIONS',
    headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'authorization,content-type' },
  });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers.get('access-control-allow-origin'), origin);
  assert.match(pre.headers.get('access-control-allow-headers'), /Authorization/);
  assert.match(pre.headers.get('access-control-allow-headers'), /Content-Type/);
  for (const res of [await chat([], { headers: { origin } }), await chat([], { key: '', headers: { origin } })]) {
    assert.equal(res.headers.get('access-control-allow-origin'), origin, `status ${res.status}`);
  }
});

test('scripted answers are taken in order, then the default answer comes back; reset empties the queue', async () => {
  await standin.scriptAi([
    { status: 401, body: { error: { message: 'Authentication Fails, Your api key: ****0001 is invalid' } } },
    { status: 502, body: '<html>bad gateway</html>' },
    { content: '```json\n{"reply":"x"}\n```', finishReason: 'length' },
    { delayMs: 30 },
  ]);
  const seen = [];
  for (let i = 0; i < 5; i += 1) {
    const res = await chat([{ role: 'system', content: 's' }, { role: 'user', content: 'hello' }]);
    seen.push([res.status, res.headers.get('content-type').split(';')[0], await res.text()]);
  }
  assert.deepEqual(seen.slice(0, 2), [
    [401, 'application/json', '{"error":{"message":"Authentication Fails, Your api key: ****0001 is invalid"}}'],
    [502, 'text/plain', '<html>bad gateway</html>'],
  ]);
  const cut = JSON.parse(seen[2][2]).choices[0];
  assert.deepEqual([cut.message.content, cut.finish_reason], ['```json\n{"reply":"x"}\n```', 'length']);
  for (const [status, , text] of seen.slice(3)) {
    assert.equal(status, 200);
    assert.equal(JSON.parse(text).choices[0].message.content, '（演示用 AI 服务）收到：hello');
  }
  await standin.scriptAi({ status: 429, body: { error: { message: 'slow down' } } });
  await standin.reset();
  assert.equal((await chat([])).status, 200, 'reset dropped the scripted answer');
  for (const bad of [[1], { status: 99 }, { content: 5 }]) {
    await assert.rejects(standin.scriptAi(bad), /HTTP 400/, JSON.stringify(bad));
  }
});

const countDiffs = (a, b, path = '') => {
  if (a === b) return [];
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return [path];
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  return [...keys].flatMap((k) => countDiffs(a[k], b[k], `${path}/${k}`));
};

test('the default template answer changes one label, raises the version and passes the editor\'s check', async () => {
  for (const entry of SEED.templates) {
    const current = entry.versions.find((v) => v.version === entry.currentVersion).content;
    const answer = JSON.parse(await ask(`当前完整模板 JSON：\n${JSON.stringify(current)}`));
    assert.match(answer.reply, /的标签改成了/);
    const changed = countDiffs(current, answer.template);
    assert.equal(changed.length, 2, `${entry.templateId}: ${changed}`);
    assert.deepEqual(changed.filter((p) => p.endsWith('/label')).length, 1);
    assert.deepEqual(validateTemplate(answer.template, entry.templateId, entry.currentVersion), [], entry.templateId);
  }
});

test('the default design answer renames a custom card, or adds one', async () => {
  const doc = (layout) => `当前卡片数组：\n${JSON.stringify(layout)}\n\n旧机型参数（只读，只用于把 specs 卡片转成参数卡）：\n[]\n\n机型与可用文件：\n{}`;
  const layout = [{ type: 'summary' }, { type: 'custom', title: '外形', rows: [{ label: '尺寸', value: '1 m' }] }, { type: 'devices' }];
  const renamed = JSON.parse(await ask(doc(layout)));
  assert.deepEqual(countDiffs(layout, renamed.layout), ['/1/title']);
  assert.equal(renamed.layout[1].title, '外形（新）');
  const added = JSON.parse(await ask(doc([])));
  assert.equal(added.layout.length, 1);
  assert.equal(added.layout[0].type, 'custom');
  assert.ok(added.layout[0].title && added.layout[0].body && !added.layout[0].rows);
  assert.doesNotMatch(await ask(doc(Array(40).fill({ type: 'media' }))), /layout/, 'never a 41st card');
});

test('the default recipe answer changes one number within its limits', async () => {
  const spec = {
    header: [{ key: 'stageCount', type: 'int', min: 1, max: 8 }, { key: 'mode', type: 'enum', options: [{ value: 1 }] },
      { key: 'vacuum', label: '真空', type: 'int', min: 10, max: 10 }],
    segments: { countKey: 'stageCount', fields: [{ key: 'temp', label: '温度', min: -40, max: 60 }] },
  };
  const recipe = {
    id: 'apple', variants: ['薄片', '厚片'],
    params: {
      薄片: { stageCount: 1, mode: 1, vacuum: 10, segments: [{ temp: 60 }] },
      厚片: { stageCount: 1, mode: 1, vacuum: 10, segments: [{ temp: 0 }] },
    },
    variantHints: { 薄片: '3 mm' },
  };
  const doc = `当前配方：\n${JSON.stringify(recipe)}\n\n模板结构（供检查字段）：\n${JSON.stringify(spec)}`;
  const answer = JSON.parse(await ask(doc));
  assert.deepEqual(Object.keys(answer.json), ['variants', 'params', 'variantHints']);
  assert.deepEqual(countDiffs(recipe.params, answer.json.params), ['/薄片/segments/0/temp']);
  assert.equal(answer.json.params.薄片.segments[0].temp, 59, 'at its maximum the value goes down');
  assert.deepEqual([answer.json.variants, answer.json.variantHints], [recipe.variants, recipe.variantHints]);
  assert.match(answer.reply, /薄片/);
});

test('the default answers for the demo recipes and product page pass the editors\' own checks', async () => {
  const oven = SEED.templates.find((t) => t.templateId === 'acme-oven');
  const spec = oven.versions.find((v) => v.version === oven.currentVersion).content.recipe;
  const fields = [...spec.header, ...spec.segments.fields];
  const within = (params) => Object.values(params).every((p) => fields.every((f) => [p, ...p.segments].every((holder) => (
    holder[f.key] === undefined || f.type === 'enum' || (holder[f.key] >= f.min && holder[f.key] <= f.max)))));
  for (const recipe of SEED.recipes.filter((r) => r.modelId === 'acme-oven')) {
    const sentRecipe = { id: recipe.id, variants: recipe.variants, params: recipe.params, variantHints: recipe.variantHints ?? {} };
    const answer = JSON.parse(await ask(`当前配方：\n${JSON.stringify(sentRecipe)}\n\n模板结构（供检查字段）：\n${JSON.stringify(spec)}`));
    assert.equal(variantKeysError(answer.json.variants, answer.json.params), '', recipe.id);
    assert.equal(countDiffs(recipe.params, answer.json.params).length, 1, recipe.id);
    assert.ok(within(answer.json.params), recipe.id);
  }
  const model = SEED.models.find((m) => m.id === 'acme-oven');
  const assets = SEED.modelAssets.filter((a) => a.modelId === 'acme-oven');
  const doc = `当前卡片数组：\n${JSON.stringify(model.productLayout)}\n\n旧机型参数（只读，只用于把 specs 卡片转成参数卡）：\n[]\n\n机型与可用文件：\n{}`;
  const { layout } = JSON.parse(await ask(doc));
  assert.equal(layoutError(layout, assets), '');
  assert.equal(countDiffs(model.productLayout, layout).length, 1);
});
