// The layout rules: every rule's message, in order, the limits on both
// sides, file references by stem and kind, and the button pass that runs
// only once every card passed its own rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CARD_TYPES, DEFAULT_LAYOUT, fileStem, layoutError } from '../../../src/js/layout-rules.js';

const asset = (filename, kind, status) => ({ id: filename, filename, kind, url: `/media/${filename}`, ...(status ? { status } : {}) });
const ASSETS = [
  asset('Photo.JPG', 'image'), asset('clip.mp4', 'video'), asset('manual.en.pdf', 'file'),
  asset('draft.png', 'image', 'pending'), asset('.hidden', 'file'),
  // Two files of one stem: the later one decides the kind.
  asset('twin.png', 'image'), asset('twin.mp4', 'video'),
];
const custom = (fields) => ({ type: 'custom', title: '卡', ...fields });
const group = (fields) => ({ type: 'group', id: 'g1', title: '分组', items: [], ...fields });
const rows = (n) => Array.from({ length: n }, (_, i) => ({ label: `参数${i}`, value: `${i}` }));
const w = '第 2 张卡片';
// Every case puts the card under test second, after a card that passes.
const second = (card) => [{ type: 'summary' }, card];

test('each rule gives its own message', () => {
  const cases = [
    [1, { not: 'an array' }, '布局必须是数组'],
    [1, null, '布局必须是数组'],
    [2, Array(41).fill({ type: 'summary' }), '卡片太多了（最多 40 张）'],
    [3, second(null), `${w}不是对象`],
    [3, second('custom'), `${w}不是对象`],
    [4, second([]), `${w}的类型不认识：undefined`],
    [4, second({ type: 'Custom' }), `${w}的类型不认识：Custom`],
    [5, second({ type: 'text', title: '  ', body: '' }), `${w}是空的（标题 / 正文至少填一个）`],
    [6, second(custom({ files: 'Photo' })), `${w}的 files 要是数组`],
    [6, second(custom({ files: null })), `${w}的 files 要是数组`],
    [7, second({ type: 'custom', title: ' ', body: '\n', files: [], rows: 'x' }), `${w}是空的（标题 / 简介 / 文件 / 参数至少有一个）`],
    [8, second(custom({ rows: {} })), `${w}的 rows 要是数组`],
    [9, second(custom({ rows: rows(1), body: '正文' })), `${w}的简介和参数行只能留一样`],
    [10, second(custom({ rows: rows(201) })), `${w}的参数太多了（最多 200 行）`],
    [11, second(custom({ rows: [...rows(2), ['a', 'b']] })), `${w}第 3 个参数不是对象`],
    [11, second(custom({ rows: [null] })), `${w}第 1 个参数不是对象`],
    [12, second(custom({ rows: [{ label: ' ', value: '1' }] })), `${w}第 1 个参数缺少参数名`],
    [13, second(custom({ rows: [{ label: '重量', value: 50 }] })), `${w}第 1 个参数的值要是字符串`],
    [13, second(custom({ rows: [{ label: '重量', value: null }] })), `${w}第 1 个参数的值要是字符串`],
    [14, second(custom({ files: ['Photo', { title: '说明书' }] })), `${w}第 2 个文件缺少 file`],
    [14, second(custom({ files: [' '] })), `${w}第 1 个文件缺少 file`],
    [15, second(custom({ files: ['photo.jpg'] })), `${w}第 1 个文件找不到文件：photo.jpg`],
    [16, second(custom({ file: 'clip' })), `${w}文件类型不对（要 image）：clip`],
    [16, second(custom({ file: 'gone' })), `${w}找不到文件：gone`],
    [17, second({ type: 'image', file: '' }), `${w}缺少 file`],
    [18, second({ type: 'image', file: 'clip' }), `${w}文件类型不对（要 image）：clip`],
    [18, second({ type: 'image', file: 'twin' }), `${w}文件类型不对（要 image）：twin`],
    [19, second(group({ id: '  ' })), `${w}缺少分组 id`],
    [20, [group({ id: 'g1' }), group({ id: 'g1 ' })], '分组 id 重复：g1'],
    [21, second(group({ title: '' })), `${w}缺少标题`],
    [22, second(group({ coverFile: 'manual.en' })), `${w}封面图文件类型不对（要 image）：manual.en`],
    [22, second(group({ coverFile: 'nope' })), `${w}封面图找不到文件：nope`],
    [23, second(group({ items: undefined })), `${w}的内容必须是数组`],
    [24, second(group({ items: [{ type: 'text', title: 't' }, null] })), `${w}第 2 项类型不对`],
    [24, second(group({ items: [{ type: 'audio', file: 'clip' }] })), `${w}第 1 项类型不对`],
    [25, second(group({ items: [{ type: 'text', title: '', body: ' ' }] })), `${w}第 1 项是空的`],
    [26, second(group({ items: [{ type: 'video', title: '视频' }] })), `${w}第 1 项缺少 file`],
    [27, second(group({ items: [{ type: 'video', file: 'Photo' }] })), `${w}第 1 项文件类型不对（要 video）：Photo`],
    [27, second(group({ items: [{ type: 'file', file: 'manual' }] })), `${w}第 1 项找不到文件：manual`],
    [28, second({ type: 'button', text: ' ', groupId: 'g1' }), `${w}缺少按钮文字`],
    [29, second({ type: 'button', text: '去看看' }), `${w}缺少要跳转的分组`],
    [30, second({ type: 'button', text: '去看看', groupId: 'nowhere' }), '第 2 张按钮卡片指向的分组不存在'],
  ];
  for (const [rule, layout, message] of cases) {
    assert.equal(layoutError(layout, ASSETS), message, `rule ${rule}: ${JSON.stringify(layout)?.slice(0, 120)}`);
  }
});

test('the limits pass on their edge and fail one beyond it', () => {
  assert.equal(layoutError(Array(40).fill({ type: 'devices' }), []), '');
  assert.equal(layoutError(Array(41).fill({ type: 'devices' }), []), '卡片太多了（最多 40 张）');
  assert.equal(layoutError([custom({ rows: rows(200) })], []), '');
  assert.equal(layoutError([custom({ rows: rows(201) })], []), '第 1 张卡片的参数太多了（最多 200 行）');
});

test('rules run card by card in table order, and the button pass last', () => {
  const cases = [
    // A button naming an absent group waits for the pass; a later card's fault comes first.
    [[{ type: 'button', text: '去', groupId: 'x' }, { type: 'text' }], '第 2 张卡片是空的（标题 / 正文至少填一个）'],
    // Within a custom card the rows come before the files, the files before the legacy file.
    [[custom({ rows: [{ label: '' }], files: ['gone'], file: 'gone' })], '第 1 张卡片第 1 个参数缺少参数名'],
    [[custom({ rows: [{ label: 'a', value: 'b' }], files: ['gone'], file: 'gone' })], '第 1 张卡片第 1 个文件找不到文件：gone'],
    [[custom({ files: ['Photo'], file: 'gone' })], '第 1 张卡片找不到文件：gone'],
    // Rule 7 before rule 8: rows that are not a list count as none.
    [[{ type: 'custom', rows: 'x' }], '第 1 张卡片是空的（标题 / 简介 / 文件 / 参数至少有一个）'],
    // The cover before the items; items in order.
    [[group({ coverFile: 'gone', items: 'x' })], '第 1 张卡片封面图找不到文件：gone'],
    [[group({ items: [{ type: 'image', file: 'gone' }, { type: 'bad' }] })], '第 1 张卡片第 1 项找不到文件：gone'],
    // The first button without a group is named.
    [[{ type: 'button', text: '去', groupId: 'a' }, { type: 'button', text: '去', groupId: 'b' }, group({ id: 'b' })], '第 1 张按钮卡片指向的分组不存在'],
  ];
  for (const [layout, message] of cases) assert.equal(layoutError(layout, ASSETS), message, JSON.stringify(layout));
});

test('layouts that pass', () => {
  const passing = [
    [],
    DEFAULT_LAYOUT,
    CARD_TYPES.filter((t) => !['text', 'image', 'custom', 'group', 'button'].includes(t)).map((type) => ({ type, extra: 1 })),
    // A button before the group it names; ids compared trimmed.
    [{ type: 'button', text: '去看看', groupId: ' care ' }, group({ id: 'care' })],
    // References ignore case and blanks; a draft counts as present; any kind in files.
    [custom({ files: [' photo ', { file: 'CLIP', title: '视频' }, 'manual.en', 'draft', '.hidden'], body: '介绍' })],
    [custom({ title: '', body: '', file: 'PHOTO', files: ['twin'] })],
    // Rows with a body of blanks, rows with files of any kind, a row without a value.
    [custom({ rows: [{ label: '尺寸', value: '1200×800 mm' }, { label: '备注' }], body: '  ', files: ['clip'] })],
    [{ type: 'text', title: '', body: '正文' }, { type: 'image', file: 'Photo' }],
    [group({ coverFile: 'photo', items: [{ type: 'text', body: '正文' }, { type: 'image', file: 'draft' }, { type: 'video', file: 'twin' }, { type: 'file', file: 'Manual.EN', title: '' }] })],
  ];
  for (const layout of passing) assert.equal(layoutError(layout, ASSETS), '', JSON.stringify(layout));
  // Without an asset list every reference is missing, and nothing fails to run.
  for (const assets of [undefined, null, 'x', [null, 5]]) {
    assert.equal(layoutError([{ type: 'image', file: 'Photo' }], assets), '第 1 张卡片找不到文件：Photo');
  }
});

test('file stems and the default layout', () => {
  const stems = [['manual.en.pdf', 'manual.en'], ['  photo.PNG ', 'photo'], ['README', 'README'], ['.env', '.env'], ['a.', 'a'], ['', ''], [null, '']];
  for (const [name, stem] of stems) assert.equal(fileStem(name), stem, String(name));
  assert.deepEqual(DEFAULT_LAYOUT, ['summary', 'media', 'templates', 'specs', 'maker', 'devices'].map((type) => ({ type })));
  assert.ok(Object.isFrozen(DEFAULT_LAYOUT) && Object.isFrozen(DEFAULT_LAYOUT[0]));
  assert.equal(CARD_TYPES.length, 11);
});
