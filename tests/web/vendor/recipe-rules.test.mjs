// The recipe draft's rules: what a number cell stores, the segment list that
// follows the count, the check of variants against their parameters, new
// variant names, renaming with the translation carried along, loading and
// replacing the draft.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MAX_SEGMENTS, clampNumber, draftValues, ensureSegments, loadDraft, readSpec, removeVariant, renameVariant, replaceValues,
  uniqueVariantName, variantKeysError,
} from '../../../src/js/recipe-rules.js';
import { editTranslation, patchOf, translationMaps, translationOf } from '../../../src/js/views/translations.js';

test('a number cell stores the clamped number, or null to keep the previous value', () => {
  const int = { type: 'int', min: 0, max: 100 };
  const cases = [
    [int, '101', 100], [int, '-5', 0], [int, '2.5', 3], [int, '2.49', 2], [int, '-0.5', 0], [int, '50', 50],
    [int, '', null], [int, '  ', null], [int, undefined, null], [int, null, null], [int, 'abc', null], [int, 'Infinity', null],
    [{ type: 'int', min: -10 }, '-2.5', -2],
    [{ min: 0, max: 1 }, '0.25', 0.25],
    [{}, '1e3', 1000],
    [{ type: 'number', max: 5 }, '7.5', 5],
    [{ type: 'int', min: 'x', max: null }, '-7.4', -7],
  ];
  for (const [field, raw, expected] of cases) assert.equal(clampNumber(field, raw), expected, `${JSON.stringify(field)} ${raw}`);
});

test('the segment list is made as long as the count: empty ones appended, the rest dropped', () => {
  const spec = readSpec({ header: [{ key: 'n', type: 'int' }], segments: { countKey: 'n', fields: [{ key: 't' }] } });
  const cases = [
    [{ n: 3, segments: [{ t: 1 }] }, [{ t: 1 }, {}, {}]],
    [{ n: 1, segments: [{ t: 1 }, { t: 2 }, { t: 3 }] }, [{ t: 1 }]],
    [{ n: 0, segments: [{ t: 1 }] }, []],
    [{ segments: [{ t: 1 }] }, []],
    [{ n: '2', segments: [{ t: 1 }] }, []],
    [{ n: -1 }, []],
    [{ n: 2.7, segments: 'x' }, [{}, {}]],
    [{ n: 2, segments: [null, 5] }, [{}, {}]],
    [{ n: 1e9 }, Array.from({ length: MAX_SEGMENTS }, () => ({}))],
  ];
  for (const [params, expected] of cases) {
    const given = JSON.stringify(params);
    assert.deepEqual(ensureSegments(params, spec), expected, given);
    assert.deepEqual(params.segments, expected, `${given}: the draft holds it`);
  }
  const noCount = { n: 2, segments: [{ t: 1 }] };
  assert.deepEqual(ensureSegments(noCount, readSpec({ segments: { fields: [{ key: 't' }] } })), [], 'without a count key the list is emptied');
});

test('the variants and their parameters are checked in order', () => {
  const cases = [
    [[], {}, '至少填一个档位'],
    ['a', {}, '至少填一个档位'],
    [undefined, {}, '至少填一个档位'],
    [['a', ' '], { a: {} }, '档位名称不能为空'],
    [['a', ' a '], { a: {} }, '档位名称不能重复'],
    [['a'], [], '参数必须是一个对象（档位 → 参数）'],
    [['a'], null, '参数必须是一个对象（档位 → 参数）'],
    [['a', 'b'], { a: {} }, '档位与参数的键必须一一对应'],
    [['a'], { a: {}, b: {} }, '档位与参数的键必须一一对应'],
    [['a'], { b: {} }, '档位与参数的键必须一一对应'],
    [['a', 'b'], { a: {}, b: {} }, ''],
    [[' a'], { a: {} }, ''],
    [['__proto__'], JSON.parse('{"__proto__": {}}'), ''],
    [['constructor'], {}, '档位与参数的键必须一一对应'],
    // Names stored with blanks around them, keyed as stored.
    [[' a ', 'b\t'], { ' a ': {}, 'b\t': {} }, ''],
    [[' a ', 'a'], { ' a ': {}, a: {} }, '档位名称不能重复'],
    [[' a ', 'b'], { ' a ': {}, ' b ': {}, c: {} }, '档位与参数的键必须一一对应'],
    [[' a ', 'b'], { ' a ': {}, c: {} }, '档位与参数的键必须一一对应'],
  ];
  for (const [variants, params, expected] of cases) assert.equal(variantKeysError(variants, params), expected, JSON.stringify([variants, params]));
});

test('a recipe as loaded, its names stored with blanks around them, passes the check and goes out unchanged', () => {
  const recipe = { name: '薄片', categoryId: 'c', variants: [' 薄片 ', '厚片\n'], params: { ' 薄片 ': { t: 1 }, '厚片\n': { t: 2 } } };
  const values = draftValues(loadDraft(recipe, []));
  assert.equal(variantKeysError(values.variants, values.params), '');
  assert.deepEqual([values.variants, values.params], [recipe.variants, recipe.params]);
});

test('a new variant is named 档位 and the next free number', () => {
  const cases = [[[], '档位1'], [['档位1'], '档位2'], [['档位1', '档位2'], '档位3'], [['档位3', '档位2'], '档位4'], [['标准', '档位3', '档位4'], '档位5']];
  for (const [variants, expected] of cases) assert.equal(uniqueVariantName(variants), expected, variants.join());
});

// A draft of two recipes' worth of variants, and a model table where 标准 and 大份 have English texts.
function renameFixture() {
  const draft = {
    name: '烤鸡翅', categoryId: 'c', variants: ['标准', '大份'],
    params: { 标准: { t: 1 }, 大份: { t: 2 } }, variantHints: { 标准: '8 只' },
  };
  const maps = translationMaps({ 标准: 'Standard', 大份: 'Large' });
  const translations = (inUse = () => false) => ({
    translated: (text) => translationOf(maps, text), translate: (key, text) => editTranslation(maps, key.trim(), text), inUse,
  });
  return { draft, maps, translations };
}

test('renaming a variant moves its parameters, description and English text, or is refused', () => {
  const cases = [
    ['  ', { error: '档位名称不能为空' }, ['标准', '大份'], {}],
    ['大份', { error: '档位已存在：大份' }, ['标准', '大份'], {}],
    [' 标准 ', { name: '标准' }, ['标准', '大份'], {}],
    [' 小份 ', { name: '小份' }, ['小份', '大份'], { 小份: 'Standard', 标准: '' }],
  ];
  for (const [to, result, variants, patch] of cases) {
    const { draft, maps, translations } = renameFixture();
    assert.deepEqual(renameVariant(draft, '标准', to, translations()), result, to);
    assert.deepEqual(draft.variants, variants, to);
    assert.deepEqual(patchOf(maps), patch, to);
  }
  const { draft, maps, translations } = renameFixture();
  renameVariant(draft, '标准', '小份', translations());
  assert.deepEqual(draft.params, { 小份: { t: 1 }, 大份: { t: 2 } });
  assert.deepEqual(draft.variantHints, { 小份: '8 只' });
  assert.equal(translationOf(maps, '小份'), 'Standard');

  // Another recipe still has a variant 标准: its English text stays.
  const shared = renameFixture();
  renameVariant(shared.draft, '标准', '小份', shared.translations((text) => text === '标准'));
  assert.deepEqual(patchOf(shared.maps), { 小份: 'Standard' });
  // Renamed twice: the table ends with the last name only.
  const twice = renameFixture();
  renameVariant(twice.draft, '大份', '特大', twice.translations());
  renameVariant(twice.draft, '特大', '超大', twice.translations());
  assert.deepEqual([twice.draft.variants, twice.draft.params.超大, Object.hasOwn(twice.draft.variantHints, '超大')], [['标准', '超大'], { t: 2 }, false]);
  assert.deepEqual(patchOf(twice.maps), { 大份: '', 超大: 'Large' });
  // Without an English text nothing is recorded.
  const bare = renameFixture();
  const none = { ...bare.translations(), translated: () => '' };
  renameVariant(bare.draft, '标准', '小份', none);
  assert.deepEqual(patchOf(bare.maps), {});
});

test('removing a variant takes its parameters, description and, unless still in use, its English text', () => {
  const { draft, maps, translations } = renameFixture();
  removeVariant(draft, '标准', translations((text) => text === '标准'));
  assert.deepEqual([draft.variants, draft.params, draft.variantHints, patchOf(maps)], [['大份'], { 大份: { t: 2 } }, {}, {}]);
  removeVariant(draft, '大份', translations());
  assert.deepEqual(patchOf(maps), { 大份: '' });
});

test('a loaded draft holds copies, a parameter object per variant and none for others; replacing keeps the name unless given', () => {
  const categories = [{ id: 'first' }, { id: 'second' }];
  const recipe = { name: '土豆', variants: ['a', 'b', 3], params: { a: { x: 1 }, b: 'bad', gone: { y: 1 } }, variantHints: { a: '切块' } };
  const draft = loadDraft(recipe, categories);
  assert.deepEqual(draft, { name: '土豆', categoryId: 'first', variants: ['a', 'b', '3'], params: { a: { x: 1 }, b: {}, 3: {} }, variantHints: { a: '切块' } });
  draft.params.a.x = 2;
  assert.equal(recipe.params.a.x, 1, 'a copy');
  assert.deepEqual([loadDraft({ categoryId: 'mine' }, categories).categoryId, loadDraft({}, []).categoryId, loadDraft({}, []).variants], ['mine', '', []]);
  assert.equal(loadDraft({ categoryId: 'unknown' }, categories).categoryId, 'unknown', 'an unknown category stays');

  replaceValues(draft, { variants: ['c'], params: { c: 5, stray: {} } });
  assert.deepEqual(draft, { name: '土豆', categoryId: 'first', variants: ['c'], params: { c: {}, stray: {} }, variantHints: {} });
  replaceValues(draft, { name: '番薯', categoryId: '', variants: ['d'], params: { d: { z: 1 } }, variantHints: { d: 'h' } });
  assert.deepEqual(draft, { name: '番薯', categoryId: '', variants: ['d'], params: { d: { z: 1 } }, variantHints: { d: 'h' } });
});
