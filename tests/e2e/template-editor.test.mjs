// The template editor in the real program against the stand-in: change a
// label and see the preview frame draw it, publish and find the new version
// on the server, then ask the AI service for a change, confirm it and see
// the preview follow.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { apiAs, closeProgram, DEVELOPER, logInAsDeveloper, logOut, text, toastIs, until } from './lib/page-steps.mjs';
import { startProgram, startStandin } from './lib/index.mjs';

const KEY = 'sk-e2e-editor-5d7b';
const KEY_ENTRY = 'halvesta_deepseek_key';

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const click = (app, selector) => app.eval('document.querySelector(arguments[0]).click()', [selector]);
// Types into a field as the user does: the value, then its input event.
const type = (app, selector, value) => app.eval(`
  const field = document.querySelector(arguments[0]);
  field.value = arguments[1];
  field.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]);
// What the phone in the preview frame shows.
const phoneShows = (app, words, what) => until(app, `
  const page = document.querySelector('#pv-frame')?.contentDocument?.querySelector('#preview-page');
  return !!page && page.textContent.includes(arguments[0]);`, what, [words], 30000);

// The template as the server now hands it out.
async function publishedEntry() {
  const { templates } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/acme-oven/bundle');
  return templates.find((t) => t.templateId === 'acme-oven');
}

test('edit the demo template by hand and by the AI, see the preview follow, and publish', async () => {
  const app = await startProgram({ edition: 'all' });
  try {
    await app.credentials('delete', KEY_ENTRY);
    await logInAsDeveloper(app);
    // From the catalogue: the manufacturer's group, then the model's edit button.
    await click(app, '[data-nav="#dev/models"]');
    await until(app, 'return !!document.querySelector(\'[data-vendor="acme"]\')', 'the catalogue');
    if (!await app.eval('return !!document.querySelector(\'[data-vendor="acme"]\').closest(".vendor-group.is-open")')) {
      await click(app, '[data-vendor="acme"]');
    }
    await until(app, 'return !!document.querySelector(\'[data-vendor="acme"]\').closest(".vendor-group.is-open")', 'the open group');
    await click(app, '[data-act="edit"][data-model="acme-oven"]');
    await until(app, 'return location.hash === "#dev/config/acme-oven/edit/acme-oven"', 'the editor address');
    await until(app, 'return !!document.querySelector("#tpl-json")?.value', 'the editor');
    await phoneShows(app, '电源', 'the template on the phone');
    assert.equal(await text(app, '#tpl-dirty'), '无改动');

    const template = JSON.parse(await app.eval('return document.querySelector("#tpl-json").value'));
    assert.equal(template.templateVersion, '1.0.4');
    template.controls[0].label = '总电源';
    await type(app, '#tpl-json', JSON.stringify(template, null, 2));
    await phoneShows(app, '总电源', 'the changed label on the phone');
    assert.equal(await text(app, '#tpl-dirty'), '有未发布改动');
    assert.deepEqual(await app.eval('return [...document.querySelectorAll("#json-highlight .diff-add")].map((s) => s.textContent)'),
      ['      "label": "总电源",']);

    await click(app, '#tpl-publish');
    await until(app, 'return document.querySelector(".modal-title")?.textContent === "发布模板"', 'the publish question');
    await click(app, '.modal-mask [data-ok]');
    await toastIs(app, '已发布 M1.0.4');
    await until(app, 'return document.querySelector(".tpl-meta-line.muted")?.textContent.endsWith("版本 M1.0.4")', 'the editor on the new version');
    const published = await publishedEntry();
    assert.deepEqual([published.currentVersion, published.content], ['1.0.4', template]);
    assert.match(await app.eval('return document.querySelector("#tpl-json").value'), /"templateVersion": "1\.0\.5"/);

    // The AI: the key goes to the program's credential store, the proposal
    // waits for confirmation, and the preview follows it.
    await until(app, 'return !document.querySelector("#ai-key-box").classList.contains("hidden")', 'the key box');
    await type(app, '#ai-key', KEY);
    await click(app, '#ai-key-save');
    await toastIs(app, '密钥已保存');
    assert.deepEqual(await app.credentials('get', KEY_ENTRY), { ok: true, value: KEY });
    await type(app, '#ai-input', '把第一个控件的标签改一下');
    await click(app, '#ai-send');
    await until(app, 'return !document.querySelector("#ai-preview").classList.contains("off")', 'the proposal');
    const change = await text(app, '#ai-changes .ai-change');
    assert.equal(change, 'label: 总电源 → 总电源（AI 建议）');
    await phoneShows(app, '总电源', 'the phone');
    assert.equal(await app.eval('return document.querySelector("#pv-frame").contentDocument.body.textContent.includes("AI 建议")'), false,
      'nothing applied before the confirmation');
    await click(app, '#ai-preview-confirm');
    await phoneShows(app, '总电源（AI 建议）', 'the AI change on the phone');
    assert.equal(await text(app, '#tpl-status'), 'AI 已修改模板（未发布）');
    await click(app, '.ai-undo');
    await until(app, `return !document.querySelector('#pv-frame').contentDocument.querySelector('#preview-page').textContent.includes('AI 建议')`, 'the undone change on the phone', [], 30000);
    assert.deepEqual(await app.credentials('delete', KEY_ENTRY), { ok: true, value: null });
    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});
