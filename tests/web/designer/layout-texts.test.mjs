// The page's display texts as English mode lists them, the translated
// copies the English preview gets, and the preview message in both modes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { collectAllTexts, localizeCard, localizeModelTexts, localizeSpecs, trText } from '../../../src/js/layout-texts.js';
import { previewMessage } from '../../../src/js/views/designer-preview.js';
import { loadTranslations, translationMaps, editTranslation, patchOf } from '../../../src/js/views/translations.js';

const LAYOUT = [
  { type: 'summary' },
  { type: 'custom', title: '产品介绍', body: '正文', files: ['cover', { file: 'manual', title: '说明书' }, null] },
  { type: 'custom', title: ' 核心参数 ', rows: [{ label: '容量', value: '32 L' }, { label: '功率', value: 1800 }, null] },
  { type: 'group', id: 'care', title: '保养', summary: '步骤', coverFile: 'cover', items: [{ type: 'text', title: '清洁', body: '擦拭' }, { type: 'image', file: 'cover', title: '' }] },
  { type: 'button', text: '去保养', groupId: 'care' },
  { type: 'custom', title: '产品介绍', sections: [{ title: '旧段', body: '旧正文', rows: [{ label: '旧名', value: '旧值' }] }, 'x'], overrides: { 覆盖: 1 } },
  { type: 'text', title: '   ', body: '\n' },
  'not a card',
];
const SPECS = [{ group: '基本参数', items: [{ label: '容量', value: '32', unit: 'L' }, { label: '重量', value: 11.5 }] }, { items: 'x' }];

test('display texts: each non-blank text once, in the order first met, cards before parameter groups', () => {
  assert.deepEqual(collectAllTexts(LAYOUT, SPECS), [
    '产品介绍', '正文', '说明书', ' 核心参数 ', '容量', '32 L', '功率', '保养', '步骤', '清洁', '擦拭', '去保养',
    '旧段', '旧正文', '旧名', '旧值', '覆盖', '基本参数', '32', '重量',
  ]);
  assert.deepEqual(collectAllTexts([], []), []);
  assert.deepEqual(collectAllTexts('x', null), []);
});

test('translated copies: texts with a non-empty English entry change, references and the original never', () => {
  const table = Object.assign(Object.create(null), {
    产品介绍: 'Introduction', 说明书: 'Manual', 容量: 'Capacity', '32 L': '32 litres', 保养: 'Care', 清洁: 'Cleaning',
    去保养: 'To care', 旧段: 'Old section', 旧名: 'Old name', 基本参数: 'Basics', 正文: '', cover: 'COVER', care: 'CARE', 1800: 'x',
  });
  const original = structuredClone(LAYOUT);
  const cards = LAYOUT.map((card) => localizeCard(card, table));
  assert.deepEqual(LAYOUT, original, 'the layout itself is untouched');
  assert.deepEqual(cards[1], { type: 'custom', title: 'Introduction', body: '正文', files: ['cover', { file: 'manual', title: 'Manual' }, null] });
  assert.deepEqual(cards[2].rows, [{ label: 'Capacity', value: '32 litres' }, { label: '功率', value: 1800 }, null]);
  assert.equal(cards[2].title, ' 核心参数 ', 'keys are the texts as written');
  assert.deepEqual(cards[3], { type: 'group', id: 'care', title: 'Care', summary: '步骤', coverFile: 'cover', items: [{ type: 'text', title: 'Cleaning', body: '擦拭' }, { type: 'image', file: 'cover', title: '' }] });
  assert.deepEqual(cards[4], { type: 'button', text: 'To care', groupId: 'care' });
  assert.deepEqual(cards[5].sections[0], { title: 'Old section', body: '旧正文', rows: [{ label: 'Old name', value: '旧值' }] });
  assert.equal(cards[7], 'not a card');
  assert.deepEqual(localizeSpecs(SPECS, table), [{ group: 'Basics', items: [{ label: 'Capacity', value: '32', unit: 'L' }, { label: '重量', value: 11.5 }] }, { items: 'x' }]);
  assert.deepEqual(localizeModelTexts({ name: '保养', shortName: 5, summary: '正文' }, table), { name: 'Care', summary: '正文' });
  for (const [text, tableOf, english] of [['toString', {}, 'toString'], ['保养', null, '保养'], [5, table, 5]]) assert.equal(trText(text, tableOf), english);
});

const pd = (fields) => ({
  model: { id: 'acme-oven', name: '烤箱', shortName: '烤箱', summary: '简介', icon: 'oven', productLayout: [{ type: 'summary' }], specs: [] },
  maker: { name: 'Acme', intro: '' },
  templates: [{ templateId: 't', currentVersion: null }],
  assets: [{ id: 'a', filename: 'cover.png', kind: 'image', url: '/media/cover.png', status: 'pending' }],
  layout: [{ type: 'custom', title: '产品介绍', body: '正文' }],
  specs: [{ group: '基本参数', items: [] }],
  base: 'http://server',
  pageLocale: 'zh-CN',
  enTable: { 产品介绍: 'Introduction', 烤箱: 'Oven', 基本参数: 'Basics' },
  ...fields,
});

test('the preview message carries the working page, and translated copies with the locale "en" in English mode', () => {
  const chinese = previewMessage(pd(), { theme: 'light', locale: 'en' });
  assert.deepEqual(chinese, {
    type: 'halvesta-product-preview',
    model: { ...pd().model, productLayout: pd().layout, specs: pd().specs },
    maker: pd().maker,
    templates: pd().templates,
    assets: pd().assets,
    layout: pd().layout,
    base: 'http://server',
    theme: 'light',
    locale: 'en',
  });
  const english = previewMessage(pd({ pageLocale: 'en' }), { theme: 'odd', locale: 'zh-CN' });
  assert.deepEqual([english.theme, english.locale], ['dark', 'en']);
  assert.deepEqual(english.layout, [{ type: 'custom', title: 'Introduction', body: '正文' }]);
  assert.deepEqual(english.model, {
    ...pd().model, name: 'Oven', shortName: 'Oven', summary: '简介', productLayout: english.layout, specs: [{ group: 'Basics', items: [] }],
  });
});

test('a translation table that arrives late keeps what was typed before it', () => {
  const maps = translationMaps();
  editTranslation(maps, '烤箱', 'Oven');
  editTranslation(maps, '产品介绍', 'Intro');
  loadTranslations(maps, { 烤箱: 'Oven', 产品介绍: 'Introduction', 保养: 'Care' });
  assert.deepEqual({ ...maps.working }, { 烤箱: 'Oven', 产品介绍: 'Intro', 保养: 'Care' });
  assert.deepEqual(patchOf(maps), { 产品介绍: 'Intro' }, 'an edit equal to the loaded text leaves the patch');
});
