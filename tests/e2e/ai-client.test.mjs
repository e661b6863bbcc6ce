// The AI client in the real program: the key saved through the shell's
// credential store survives a restart, and requests from the program's own
// origin reach the stand-in's chat service (CORS from the custom scheme).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { startProgram, startStandin } from './lib/index.mjs';
import { DEFAULT_SEED } from '../../tools/standin/server.mjs';

const KEY = 'sk-e2e-key-4c2d';
const TEMPLATE = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).templates.find((t) => t.templateId === 'qx-01').versions[0].content;

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

// Calls an export of js/ai.js in the program's page.
const call = (app, fn, ...args) => app.evalAsync(`
  const [name, list, done] = arguments;
  import('/js/ai.js').then((ai) => ai[name](...list)).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (err) => done({ ok: false, message: String(err?.message ?? err) }));`, [fn, args]);

test('the AI key survives a restart and requests from the program reach the chat service', async () => {
  let app = await startProgram({ edition: 'all' });
  try {
    assert.deepEqual(await call(app, 'loadApiKey'), { ok: true, value: '' });
    assert.deepEqual(await call(app, 'saveApiKey', ` "${KEY}" `), { ok: true, value: null });
    const storage = await app.eval('return JSON.stringify([{ ...localStorage }, { ...sessionStorage }])');
    assert.ok(!storage.includes(KEY), 'the key is not in web storage');
  } finally {
    await app.stop();
  }

  app = await startProgram({ edition: 'all' });
  try {
    assert.deepEqual(await call(app, 'loadApiKey'), { ok: true, value: KEY });
    await standin.reset();
    assert.deepEqual(await call(app, 'fetchModelContext', KEY, 'deepseek-chat'), { ok: true, value: 131072 });
    const answer = await call(app, 'requestAi', { apiKey: KEY, model: 'deepseek-chat', template: TEMPLATE, history: [], instruction: '改个标签' });
    assert.equal(answer.ok, true, answer.message);
    assert.match(answer.value.reply, /的标签改成了/);
    assert.equal(answer.value.template.templateId, 'qx-01');
    await standin.scriptAi({ status: 402, body: { error: { message: 'Insufficient Balance' } } });
    assert.deepEqual(await call(app, 'requestAi', { apiKey: KEY, template: TEMPLATE, history: [], instruction: 'x' }),
      { ok: false, message: 'DeepSeek 账户余额不足' });
    const sent = (await standin.log()).filter((e) => e.path.startsWith('/ai/'));
    assert.deepEqual(sent.map((e) => `${e.method} ${e.path}`), ['GET /ai/models', 'POST /ai/chat/completions', 'POST /ai/chat/completions']);
    for (const e of sent) {
      assert.equal(e.headers.origin, 'halvesta://localhost');
      assert.equal(e.headers.authorization, `Bearer ${KEY}`);
    }
    // Leave the test keyring as it was.
    assert.deepEqual(await app.credentials('delete', 'halvesta_deepseek_key'), { ok: true, value: null });
  } finally {
    await app.stop();
  }
});
