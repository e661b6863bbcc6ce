// An AI request that gets no answer, in the real program: the chat service
// takes the template editor's request and never answers (a proxy holds the
// answer); "停止", clicked as a user does, ends it, and the editor publishes
// its hand edit with nothing of the AI in it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram, startStandin } from './lib/index.mjs';
import { startSlowProxy } from './lib/slow-proxy.mjs';
import {
  DEVELOPER, apiAs, click, closeProgram, fill, logInAsDeveloper, logOut, text, toastIs, until,
} from './lib/page-steps.mjs';

const KEY = 'sk-e2e-unanswered-8b2e';
const KEY_ENTRY = 'halvesta_deepseek_key';

let standin;
let proxy;
let app;
before(async () => {
  // The program reaches the stand-in, and its chat service below /ai, through a proxy.
  standin = await startStandin({ port: 0 });
  proxy = await startSlowProxy(standin.origin);
  app = await startProgram({ edition: 'all' });
  await app.credentials('set', KEY_ENTRY, KEY);
  await logInAsDeveloper(app);
});
after(async () => {
  try {
    if (app) {
      await app.credentials('delete', KEY_ENTRY);
      await logOut(app);
    }
  } finally {
    await closeProgram(app);
    await proxy?.stop();
    await standin?.stop();
  }
});

const editorJson = () => app.eval('return document.querySelector("#tpl-json").value');
const chatTail = () => app.eval(`const entries = [...document.querySelectorAll('#ai-log .ai-msg')];
  return entries.slice(-2).map((e) => e.textContent);`);

test('"停止" ends a request the chat service never answers; the hand edit publishes without the AI', async () => {
  await app.eval('location.hash = "#dev/config/acme-oven/edit/acme-oven"');
  await until(app, 'return !!document.querySelector("#tpl-json")?.value', 'the editor');
  const template = JSON.parse(await editorJson());
  template.controls[0].label = '总电源';
  // Typed as a whole, with its input event.
  await app.eval(`const field = document.querySelector('#tpl-json');
    field.value = arguments[0];
    field.dispatchEvent(new Event('input', { bubbles: true }));`, [JSON.stringify(template, null, 2)]);
  await until(app, 'return document.querySelector("#tpl-dirty").textContent === "有未发布改动"', 'the edit taken');

  const kept = proxy.holdAnswer('/ai/chat/completions');
  await fill(app, '#ai-input', '把第一个控件的标签改一下');
  await click(app, '#ai-send');
  assert.equal(await kept.answered, 200, 'the chat service answered; the answer is held');
  await until(app, 'return document.querySelector(".ai-typing")?.textContent === "AI 正在回复..."', 'the typing entry');
  assert.equal(await text(app, '#ai-stop'), '停止');
  await click(app, '#tpl-publish');
  await toastIs(app, 'AI 正在回复，等它结束再发布', 'err');

  await click(app, '#ai-stop');
  await until(app, 'return !document.querySelector(".ai-typing")', 'the request stopped');
  assert.deepEqual(await chatTail(), ['把第一个控件的标签改一下', '已停止这次请求；可以再发一次。']);
  assert.deepEqual(await app.eval(`return [document.querySelector('#ai-stop').classList.contains('hidden'),
    document.querySelector('#ai-send').disabled, document.querySelector('#ai-preview').classList.contains('off')]`), [true, false, true]);
  assert.equal(await editorJson(), JSON.stringify(template, null, 2), 'the edit kept');

  await click(app, '#tpl-publish');
  await until(app, 'return document.querySelector(".modal-title")?.textContent === "发布模板"', 'the publish question');
  await click(app, '.modal-mask [data-ok]');
  await toastIs(app, '已发布 M1.0.4');
  const { templates } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/acme-oven/bundle');
  assert.deepEqual(templates.find((t) => t.templateId === 'acme-oven').content, template);
});
