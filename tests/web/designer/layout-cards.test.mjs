// The card editor's rules: the two forms of a custom card's content, the
// conversion of old cards into custom cards, summaries and files, where a
// dragged card lands and where the marks go, the names an upload takes, and
// which option a file select shows for a reference.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ADDABLE, CARD_LABELS, bodyToRows, cardFiles, cardLabel, cardSummary, customFrom, dropPosition, markAfterMove, moveCard,
  rowsToText, specCards,
} from '../../../src/js/layout-cards.js';
import { asksForName, isDraft, suggestName, takenStems, uploadName } from '../../../src/js/asset-rules.js';
import { findAsset } from '../../../src/js/layout-rules.js';
import { cardFileOptions, fileOptions } from '../../../src/js/views/designer-file-select.js';

const asset = (filename, kind, status) => ({ id: filename, filename, kind, url: `/media/${filename}`, ...(status ? { status } : {}) });

test('a body becomes parameter rows at its first colon, and rows become lines with full-width colons', () => {
  const toRows = [
    ['尺寸：1200×800 mm\n重量: 50kg\n备注', [{ label: '尺寸', value: '1200×800 mm' }, { label: '重量', value: '50kg' }, { label: '备注', value: '' }]],
    ['', [{ label: '', value: '' }]],
    [undefined, [{ label: '', value: '' }]],
    ['  \n\r\n  ', [{ label: '', value: '' }]],
    ['时间：10:30：整', [{ label: '时间', value: '10:30：整' }]],
    ['：没有名字\n:也没有', [{ label: '：没有名字', value: '' }, { label: ':也没有', value: '' }]],
    ['  功率 ：  1800 W  \r\n\n电压:', [{ label: '功率', value: '1800 W' }, { label: '电压', value: '' }]],
  ];
  for (const [body, rows] of toRows) assert.deepEqual(bodyToRows(body), rows, JSON.stringify(body));

  const toText = [
    [[{ label: '尺寸', value: '1200×800 mm' }, { label: '重量', value: '50kg' }, { label: '备注', value: '' }], '尺寸：1200×800 mm\n重量：50kg\n备注：'],
    [[{ label: '只有名' }, { value: '只有值' }, null], '只有名：\n：只有值\n：'],
    [[], ''],
  ];
  for (const [rows, text] of toText) assert.equal(rowsToText(rows), text);
  // There and back keeps the rows.
  const rows = bodyToRows('尺寸：1200×800 mm\n重量: 50kg\n备注');
  assert.deepEqual(bodyToRows(rowsToText(rows)), rows);
});

test('old cards turn into custom cards from what the preview shows; parameter groups give one parameter card each', () => {
  const source = {
    model: { summary: '一台烤箱' },
    maker: { name: ' Acme 家电 ', intro: '\n做烤箱的。 ' },
    specs: [
      { group: '基本参数', items: [{ label: '容量', value: '32', unit: 'L' }, { label: '长度', value: 0, unit: 'mm' }, { label: '空' }, {}] },
      { items: [{ label: '颜色', value: '银', unit: '' }] },
      { group: '空组', items: 'none' },
    ],
    assets: [asset('a.png', 'image'), asset('manual.pdf', 'file'), asset('clip.v2.mp4', 'video'), asset('draft.JPG', 'image', 'pending'), asset('bare.png')],
  };
  const spec = [
    { type: 'custom', title: '基本参数', body: '', files: [], rows: [{ label: '容量', value: '32 L' }, { label: '长度', value: '0 mm' }, { label: '空', value: '' }, { label: '', value: '' }] },
    { type: 'custom', title: '参数', body: '', files: [], rows: [{ label: '颜色', value: '银' }] },
    { type: 'custom', title: '空组', body: '', files: [], rows: [] },
  ];
  const cases = [
    [{ type: 'summary' }, [{ type: 'custom', title: '简介', body: '一台烤箱', files: [] }]],
    [{ type: 'media' }, [{ type: 'custom', title: '图片 / 视频', body: '', files: [{ file: 'a' }, { file: 'clip.v2' }, { file: 'draft' }] }]],
    [{ type: 'specs' }, spec],
    [{ type: 'maker' }, [{ type: 'custom', title: '厂商', body: 'Acme 家电\n\n做烤箱的。', files: [] }]],
    [{ type: 'text', title: '售后', body: '两年' }, [{ type: 'custom', title: '售后', body: '两年', files: [] }]],
    [{ type: 'text' }, [{ type: 'custom', title: '', body: '', files: [] }]],
    [{ type: 'image', file: 'a' }, [{ type: 'custom', title: '', body: '', files: [{ file: 'a' }] }]],
    [{ type: 'image' }, null],
    [{ type: 'button', text: '去', groupId: 'g' }, null],
    [{ type: 'custom', title: 'x' }, null],
    [{ type: 'group', id: 'g' }, null],
    [{ type: 'templates' }, null],
    [{ type: 'unknown' }, null],
    [null, null],
  ];
  for (const [card, replaced] of cases) assert.deepEqual(customFrom(card, source), replaced, JSON.stringify(card));
  assert.deepEqual(specCards(source.specs), spec);

  // A model without parameter groups, maker or summary.
  const bare = { model: {}, maker: null, specs: [], assets: [] };
  assert.deepEqual(customFrom({ type: 'specs' }, bare), []);
  assert.deepEqual(customFrom({ type: 'maker' }, bare), [{ type: 'custom', title: '厂商', body: '', files: [] }]);
  assert.deepEqual(customFrom({ type: 'summary' }, bare), [{ type: 'custom', title: '简介', body: '', files: [] }]);
  assert.deepEqual(customFrom({ type: 'maker' }, { ...bare, maker: { name: '只有名字' } }), [{ type: 'custom', title: '厂商', body: '只有名字', files: [] }]);
});

test('labels, one-line summaries and a custom card\'s files', () => {
  assert.deepEqual(ADDABLE, ['custom', 'group', 'templates', 'devices']);
  assert.deepEqual(ADDABLE.map((type) => CARD_LABELS[type]), ['自定义卡片', '分组卡片', '模板', '我的设备']);
  assert.deepEqual([{ type: 'specs' }, { type: 'button' }, { type: 'later' }, {}, null, { type: 'constructor' }].map(cardLabel), ['规格参数', '跳转按钮', 'later', '', '', 'constructor']);

  const summaries = [
    [{ type: 'custom', title: ' 核心参数 ', rows: [{}, {}], body: '忽略', files: ['a'] }, '核心参数 · 标题 · 2 项参数 · 1 个文件'],
    [{ type: 'custom', title: '介绍', body: '正文', files: ['a', { file: 'b' }] }, '介绍 · 简介 · 2 个文件'],
    [{ type: 'custom', title: ' ', body: ' ', rows: [] }, '（空卡片）'],
    [{ type: 'custom', file: 'legacy' }, '1 个文件'],
    [{ type: 'custom', body: '只有正文' }, '简介'],
    [{ type: 'group', title: '清洁', items: [{}, {}, {}] }, '清洁 · 3 项'],
    [{ type: 'group' }, '未命名分组 · 0 项'],
    [{ type: 'group', title: '', items: 'x' }, '未命名分组 · 0 项'],
    [{ type: 'button', text: '查看' }, '查看'],
    [{ type: 'templates' }, '内容自动'],
    [{ type: 'devices' }, '内容自动'],
    [{ type: 'summary' }, ''],
    [{ type: 'image', file: 'a' }, ''],
  ];
  for (const [card, summary] of summaries) assert.equal(cardSummary(card), summary, JSON.stringify(card));

  const files = [
    [{ files: ['a', { file: 'b', title: '说明书' }, null, 7] }, [{ file: 'a' }, { file: 'b', title: '说明书' }, {}, {}]],
    [{ files: [], file: 'legacy' }, [{ file: 'legacy' }]],
    [{ files: ['new'], file: 'legacy' }, [{ file: 'new' }]],
    [{ files: 'a' }, []],
    [{}, []],
  ];
  for (const [card, list] of files) assert.deepEqual(cardFiles(card), list, JSON.stringify(card));
  const card = { files: [{ file: 'b', title: 't' }] };
  cardFiles(card)[0].file = 'changed';
  assert.equal(card.files[0].file, 'b', 'the records are copies');
});

test('a dragged card lands where the marker showed, and the marks follow their cards', () => {
  const letters = (n) => [...'ABCDEFG'.slice(0, n)];
  // [from, target, after, order of five cards afterwards]
  const drops = [
    [0, 2, true, 'BCADE'],
    [0, 2, false, 'BACDE'],
    [4, 0, false, 'EABCD'],
    [4, 0, true, 'AEBCD'],
    [3, 1, false, 'ADBCE'],
    [3, 1, true, 'ABDCE'],
    [0, 4, true, 'BCDEA'],
    [1, 0, true, 'ABCDE'],
    [1, 2, false, 'ABCDE'],
    [2, 3, true, 'ABDCE'],
  ];
  for (const [from, target, after, order] of drops) {
    const layout = letters(5);
    const to = dropPosition(from, target, after, layout.length);
    moveCard(layout, from, to);
    assert.equal(layout.join(''), order, `${from} ${after ? 'after' : 'before'} ${target}`);
    assert.equal(layout[to], 'ABCDE'[from], 'the returned place holds the moved card');
  }
  // Clamped to the list.
  assert.equal(dropPosition(0, 9, true, 5), 4);
  assert.equal(dropPosition(3, -2, false, 5), 0);

  // Every mark of six cards, for moves either way: it stays on its card.
  for (const [from, to] of [[0, 3], [4, 1], [2, 2], [5, 0], [1, 2]]) {
    const layout = letters(6);
    const moved = [...layout];
    moveCard(moved, from, to);
    for (let mark = -1; mark < 6; mark++) {
      const after = markAfterMove(mark, from, to);
      assert.equal(mark < 0 ? after : moved[after], mark < 0 ? -1 : layout[mark], `mark ${mark}, ${from} → ${to}`);
    }
  }
});

test('an upload\'s name parts, the name the rename dialog proposes, and what a draft is', () => {
  const names = [
    ['a.png', { name: 'a.png', ext: '.png', stem: 'a' }],
    ['manual.en.PDF', { name: 'manual.en.PDF', ext: '.PDF', stem: 'manual.en' }],
    ['.env', { name: '.env', ext: '', stem: '.env' }],
    ['README', { name: 'README', ext: '', stem: 'README' }],
    [' pic .jpg ', { name: ' pic .jpg ', ext: '.jpg', stem: 'pic ' }],
    ['', { name: 'file', ext: '', stem: 'file' }],
    ['   ', { name: '   ', ext: '', stem: '' }],
  ];
  for (const [name, parts] of names) assert.deepEqual(uploadName({ name }), parts, JSON.stringify(name));

  const stems = (...files) => takenStems(files.map((f) => asset(f, 'image')));
  const suggestions = [
    ['a', stems('A.jpg'), 'a2'],
    ['a', stems('a.png', 'a2.png', 'A3.gif'), 'a4'],
    ['a', stems('a.png', 'a3.png'), 'a2'],
    ['x', new Set(['x']), 'x2'],
    ['照片', stems('照片.png', '照片2.png'), '照片3'],
    ['v1.2', stems('v1.2.png', 'V1.22.png'), 'v1.23'],
  ];
  for (const [base, taken, proposed] of suggestions) assert.equal(suggestName(base, taken), proposed, `${base} among ${[...taken]}`);
  assert.deepEqual([...stems('Photo.JPG', '.hidden', 'x.tar.gz')], ['photo', '.hidden', 'x.tar']);
  // A draft is pending; no status means approved.
  assert.deepEqual([{ status: 'pending' }, { status: 'approved' }, {}, null, 'pending'].map(isDraft), [true, false, false, false, false]);
});

test('whether a batch of uploads asks for a name: a stem on the list or of a file before it, letter case ignored', () => {
  const taken = takenStems([asset('Oven-Cover.png', 'image')]);
  const batches = [
    [['fresh'], false],
    [['oven-cover'], true],
    [['fresh', 'OVEN-COVER'], true],
    [['x', 'X'], true],
    [['x', 'y', 'z'], false],
    [['', ''], false],
    [[], false],
  ];
  for (const [stems, asks] of batches) assert.equal(asksForName(stems, taken), asks, JSON.stringify(stems));
  assert.deepEqual([...taken], ['oven-cover'], 'the stems taken stay as they were');
});

test('a file select chooses the file a reference names as the rules do: letter case ignored, the last of one stem', () => {
  const assets = [asset('photo.png', 'image'), asset('Photo.jpg', 'image', 'pending'), asset('clip.mp4', 'video'), asset('Manual.PDF', 'file')];
  const chosen = (markup) => [...markup.matchAll(/<option value="([^"]*)"( selected)?>([^<]*)<\/option>/g)].filter((m) => m[2]).map((m) => m[3]);
  assert.equal(findAsset(assets, ' PHOTO '), assets[1]);
  assert.equal(findAsset(assets, 'manual.pdf'), null, 'a reference with its extension names nothing');
  assert.equal(findAsset(assets, ''), null);

  const cases = [
    ['photo', ['Photo.jpg（草稿）']],
    ['PHOTO', ['Photo.jpg（草稿）']],
    [' manual ', ['Manual.PDF']],
    ['Clip', ['clip.mp4']],
    ['gone', ['gone（文件不在）']],
    ['manual.pdf', ['manual.pdf（文件不在）']],
    ['', ['选择文件']],
  ];
  for (const [reference, selected] of cases) assert.deepEqual(chosen(cardFileOptions(assets, reference)), selected, reference);
  assert.deepEqual([...cardFileOptions(assets, 'a').matchAll(/<optgroup label="([^"]+)">/g)].map((m) => m[1]), ['图片', '视频', '文件']);
  assert.doesNotMatch(cardFileOptions([asset('a.png', 'image')], 'a'), /label="视频"|label="文件"/);

  // One kind only; a reference to a file of another kind chooses nothing.
  assert.equal(fileOptions(assets, 'image', 'PHOTO'), '<option value="photo">photo.png</option><option value="Photo" selected>Photo.jpg（草稿）</option>');
  assert.deepEqual(chosen(fileOptions(assets, 'image', 'clip')), []);
  // Texts are escaped.
  assert.equal(fileOptions([asset('<b>"x".png', 'image')], 'image', '<B>"X"'), '<option value="&lt;b&gt;&quot;x&quot;" selected>&lt;b&gt;&quot;x&quot;.png</option>');
  assert.equal(cardFileOptions([], '<i>'), '<option value="&lt;i&gt;" selected>&lt;i&gt;（文件不在）</option>');
});
