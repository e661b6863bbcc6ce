// The template editor's working copy: the version it opens with, how its
// text parses, and the preview message built from it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openingCopy, parseTemplateText, previewMessage } from '../../../src/js/template-working-copy.js';
import { STATE_PRESETS } from '../../../src/js/template-presets.js';

test('the opening copy proposes a version above the published one and shares nothing with the stored content', () => {
  const cases = [
    ['1.2.3', '1.2.3', '1.2.4'],
    ['1.3.0', '1.2.3', '1.3.0'],
    ['1.2.2', '1.2.3', '1.2.4'],
    ['v2-beta', 'v2-beta', '0.0.0'],
    [undefined, '0.9.12', '0.9.13'],
    ['1.2.999', '1.2.999', '1.3.0'],
  ];
  for (const [stored, published, opened] of cases) {
    const content = { schema: 1, templateId: 't', templateVersion: stored, controls: [{ id: 'a', type: 'text' }] };
    const copy = openingCopy({ templateId: 't', currentVersion: published, content });
    assert.equal(copy.templateVersion, opened, `${stored} over ${published}`);
    copy.controls[0].id = 'changed';
    assert.equal(content.controls[0].id, 'a', 'the stored content stays as it was');
    assert.equal(content.templateVersion, stored);
  }
});

test('text parses into a template only when it is a JSON object', () => {
  assert.deepEqual(parseTemplateText('{"schema": 1}'), { template: { schema: 1 } });
  for (const text of ['[]', '[{"schema": 1}]', '1', '"x"', 'null', 'true']) {
    assert.deepEqual(parseTemplateText(text), { error: 'JSON 必须是一个对象' }, text);
  }
  for (const text of ['{', '', '{"a": 1,}', "{'a': 1}"]) {
    const { error } = parseTemplateText(text);
    let own;
    try { JSON.parse(text); } catch (err) { own = err.message; }
    assert.equal(error, `JSON 解析失败：${own}`, text);
  }
});

test('the preview message carries a copy of the template, the chosen state, theme, locale and the demo device', () => {
  const template = { schema: 1, templateId: 'qx-01', controls: [{ id: 'a', type: 'text' }] };
  const bundle = { model: { id: 'QX-01', name: 'QX-01 冷冻干燥机', manufacturerId: 'tolvane' }, i18n: { en: { 运行: 'Run' } } };
  const message = previewMessage({ template, bundle, presetName: 'alarm', theme: 'light', locale: 'en' });
  assert.deepEqual(message, {
    type: 'halvesta-preview',
    template,
    i18n: { en: { 运行: 'Run' } },
    state: { ...STATE_PRESETS.alarm.state },
    theme: 'light',
    locale: 'en',
    device: { name: 'Demo device', manufacturer: 'tolvane', modelLabel: 'QX-01 冷冻干燥机', mac: '28-84-85-27-16-F4' },
  });
  assert.notEqual(message.template, template, 'a copy, so later edits do not reach a message already built');
  assert.notEqual(message.state, STATE_PRESETS.alarm.state);

  const cases = [
    [{ model: { id: 'm1' } }, 'zh-CN', { en: {} }, { name: '演示设备', manufacturer: '', modelLabel: 'm1', mac: '28-84-85-27-16-F4' }],
    [{ model: { id: 'm1', name: '' }, i18n: { en: 'no table' } }, 'fr', { en: {} }, { name: '演示设备', manufacturer: '', modelLabel: 'm1', mac: '28-84-85-27-16-F4' }],
    [{}, 'en', { en: {} }, { name: 'Demo device', manufacturer: '', modelLabel: '', mac: '28-84-85-27-16-F4' }],
  ];
  for (const [b, locale, i18n, device] of cases) {
    const m = previewMessage({ template, bundle: b, presetName: 'toString', theme: 'sepia', locale });
    assert.deepEqual([m.i18n, m.device, m.state, m.theme, m.locale], [i18n, device, {}, 'dark', locale === 'en' ? 'en' : 'zh-CN'], JSON.stringify(b));
  }
});
