// Localisation and the English table of the preview runtime.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadPreview, PREVIEW_DIR } from './load.mjs';

const SCRIPTS = ['js/core/pref.js', 'js/core/i18n.js', 'js/i18n/en.js'];
const inLocale = (locale, options = {}) =>
  loadPreview(SCRIPTS, { ...options, stored: locale ? { halvesta_locale: locale } : {} }).App.i18n;

test('normalize maps tags to the two locales and refuses the rest', () => {
  const cases = [
    ['EN-US', 'en'], ['english', 'en'], ['en', 'en'], ['  zh-TW ', 'zh-CN'], ['zh', 'zh-CN'],
    ['fr', null], ['', null], ['   ', null], [null, null], [undefined, null],
  ];
  const i18n = inLocale(null);
  for (const [tag, expected] of cases) assert.equal(i18n.normalize(tag), expected, String(tag));
});

test('the locale is read from the store on every call', () => {
  const { App } = loadPreview(SCRIPTS);
  assert.equal(App.i18n.locale(), 'zh-CN');
  App.pref.set('halvesta_locale', 'EN');
  assert.equal(App.i18n.locale(), 'en');
  App.pref.set('halvesta_locale', 'fr');
  assert.equal(App.i18n.locale(), 'zh-CN');
  assert.equal(loadPreview(SCRIPTS, { storage: 'none' }).App.i18n.locale(), 'zh-CN');
});

test('t translates in English and returns the source in Chinese', () => {
  const cases = [
    ['确定', 'OK', '确定'],
    ['一级压缩机超压', '一级压缩机超压', '一级压缩机超压'],
    ['当前 V', 'Current v', '当前 V'],
    [null, '', ''],
    [undefined, '', ''],
    ['constructor', 'constructor', 'constructor'],
    ['__proto__', '__proto__', '__proto__'],
    ['toString', 'toString', 'toString'],
  ];
  const en = inLocale('en');
  const zh = inLocale('zh-CN');
  for (const [source, english, chinese] of cases) {
    assert.equal(en.t(source), english, String(source));
    assert.equal(zh.t(source), chinese, String(source));
  }
});

test('placeholders are filled once, from own values only, in both locales', () => {
  const source = '段号要在 {min} ~ {max} 之间';
  const cases = [
    ['en', { min: 1, max: 8 }, 'Stage must be between 1 and 8'],
    ['zh-CN', { min: 1, max: 8 }, '段号要在 1 ~ 8 之间'],
    ['en', { min: 1 }, 'Stage must be between 1 and {max}'],
    ['en', undefined, 'Stage must be between {min} and {max}'],
    ['zh-CN', { min: '{max}', max: 2 }, '段号要在 {max} ~ 2 之间'],
    ['zh-CN', Object.create({ min: 'inherited' }), source],
  ];
  for (const [locale, values, expected] of cases) {
    assert.equal(inLocale(locale).t(source, values), expected, JSON.stringify(values));
  }
  assert.equal(inLocale('en').t('暂不支持的控件：{type}', { type: 'gauge' }), 'Unsupported control: gauge');
  assert.equal(inLocale('zh-CN').t('{a}{ b}{c-d}', { a: null, b: 1, 'c-d': 2 }), 'null{ b}{c-d}');
});

test('alarmText translates item by item at ASCII commas', () => {
  const cases = [
    ['en', '超压报警,隔板1温度异常', 'Overpressure alarm, Shelf 1 temperature fault'],
    ['en', '一级压缩机超压,隔板1温度异常', '一级压缩机超压, Shelf 1 temperature fault'],
    ['zh-CN', '一级压缩机超压,隔板1温度异常', '一级压缩机超压, 隔板1温度异常'],
    ['en', ' 真空漏气 ,,冷阱温度异常', 'Vacuum leak, , Cold trap temperature fault'],
    ['en', '超压报警，真空漏气', '超压报警，真空漏气'],
    ['en', '   ', '   '],
    ['en', '', ''],
    ['en', null, ''],
  ];
  for (const [locale, text, expected] of cases) assert.equal(inLocale(locale).alarmText(text), expected, String(text));
});

test('add registers by normalised code, replaces whole tables and ignores refused codes', () => {
  const { App } = loadPreview(SCRIPTS, { stored: { halvesta_locale: 'en' } });
  App.i18n.add('fr', { 确定: 'D’accord' });
  App.i18n.add('en', null);
  assert.equal(App.i18n.t('确定'), 'OK');
  App.i18n.add('EN-GB', { 取消: 'Dismiss' });
  assert.equal(App.i18n.t('取消'), 'Dismiss');
  assert.equal(App.i18n.t('确定'), '确定');
});

test('setLocale stores, relabels the shell and refuses unknown tags', () => {
  const { App, storage, document } = loadPreview(SCRIPTS);
  document.title = '模板预览';
  assert.equal(App.i18n.setLocale('fr'), false);
  assert.equal(storage.has('halvesta_locale'), false);
  assert.equal(document.title, '模板预览');
  assert.equal(document.documentElement.getAttribute('lang'), null);
  assert.equal(App.i18n.setLocale('en-US'), true);
  assert.equal(storage.get('halvesta_locale'), 'en');
  assert.equal(document.documentElement.getAttribute('lang'), 'en');
  assert.equal(document.title, 'Halvesta');
  assert.equal(App.i18n.setLocale('zh'), true);
  assert.equal(document.documentElement.getAttribute('lang'), 'zh-CN');
});

test('without a store setLocale still relabels and answers true', () => {
  const { App, document } = loadPreview(SCRIPTS, { storage: 'throws' });
  assert.equal(App.i18n.setLocale('en'), true);
  assert.equal(App.i18n.locale(), 'zh-CN');
  assert.equal(document.documentElement.getAttribute('lang'), 'zh-CN');
});

test('the English table does nothing without the localisation module', () => {
  const { App } = loadPreview(['js/core/pref.js', 'js/i18n/en.js']);
  assert.equal(App.i18n, undefined);
});

test('the English table registers once, under en, with the placeholder names of its sources', () => {
  const added = [];
  loadPreview(['js/i18n/en.js'], { globals: { App: { i18n: { add: (code, table) => added.push([code, table]) } } } });
  assert.equal(added.length, 1);
  const [code, table] = added[0];
  assert.equal(code, 'en');
  const names = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join();
  for (const [zh, en] of Object.entries(table)) assert.equal(names(en), names(zh), zh);
  assert.equal(table.Halvesta, 'Halvesta');
});

// Every source text the preview pages look up, with its exact English.
const PAGE_ROWS = [
  ['Halvesta', 'Halvesta'], ['返回', 'Back'], ['取消', 'Cancel'], ['确定', 'OK'], ['关闭', 'Close'],
  ['运行中', 'Running'], ['停止', 'Stop'], ['启动', 'Start'], ['无', 'None'],
  ['暂不支持的控件：{type}', 'Unsupported control: {type}'],
  ['此功能需在 App 内使用', 'This feature is only available in the app'],
  ['模板包含非法主题，已拦截', 'Blocked an invalid topic in the template'],
  ['段号要在 {min} ~ {max} 之间', 'Stage must be between {min} and {max}'],
  ['设备拒绝了这次操作', 'The device rejected this operation'],
  ['目标段', 'Target stage'], ['跳段', 'Jump'], ['等待数据…', 'Waiting for data…'],
  ['超压报警', 'Overpressure alarm'], ['隔板1温度异常', 'Shelf 1 temperature fault'],
  ['隔板2温度异常', 'Shelf 2 temperature fault'], ['隔板3温度异常', 'Shelf 3 temperature fault'],
  ['隔板4温度异常', 'Shelf 4 temperature fault'], ['隔板5温度异常', 'Shelf 5 temperature fault'],
  ['冷阱温度异常', 'Cold trap temperature fault'], ['真空漏气', 'Vacuum leak'],
  ['简介', 'Overview'], ['图片 / 视频', 'Photos / Videos'], ['图片', 'Image'], ['视频', 'Video'],
  ['模板', 'Template'], ['当前 V', 'Current v'], ['模板文件不在', 'Template file missing'],
  ['参数', 'Specifications'], ['厂商', 'Manufacturer'], ['名称', 'Name'], ['我的设备', 'My devices'],
  ['你名下还没有这个机型的设备', 'You have no devices of this model'], ['机型', 'Model'],
  // The template preview's role badge.
  ['管理员', 'Admin'],
];

function registeredTable() {
  const added = [];
  loadPreview(['js/i18n/en.js'], { globals: { App: { i18n: { add: (code, table) => added.push(table) } } } });
  return added[0];
}

test('the English table carries every row the preview pages look up, in its exact wording', () => {
  const table = registeredTable();
  for (const [source, english] of PAGE_ROWS) assert.equal(table[source], english, source);
  const en = inLocale('en');
  for (const [source, english] of PAGE_ROWS) assert.equal(en.t(source), english, source);
});

test('every text the renderers and preview pages pass to t by name has a row', () => {
  const table = registeredTable();
  const files = ['js/render/controls.js', 'js/render/product-page.js', 'js/core/ui.js', 'js/core/i18n.js', 'preview.js', 'product-preview.js'];
  // t('…'), tr('…') and i18n.t('…'), and either branch of t(cond ? '…' : '…').
  const CALL = /(?<![\w$])(?:t|tr|i18n\.t)\(\s*'([^']+)'/g;
  const BRANCH = /(?<![\w$])t\((?:[^()'?]|\([^()]*\))*\?\s*(?:'([^']+)'|[\w.]+)\s*:\s*(?:'([^']+)')?/g;
  const looked = new Set();
  for (const rel of files) {
    const text = readFileSync(join(PREVIEW_DIR, rel), 'utf8');
    for (const m of text.matchAll(CALL)) looked.add(m[1]);
    for (const m of text.matchAll(BRANCH)) [m[1], m[2]].filter(Boolean).forEach((s) => looked.add(s));
  }
  assert.ok(looked.size >= 30, [...looked].join());
  for (const source of looked) assert.ok(Object.hasOwn(table, source), `no row for ${source}`);
});
