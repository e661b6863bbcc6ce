// The line diff: operations, the table limit, the views' markup and the
// labels of the change list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MAX_CELLS, addedHighlightHtml, changeHunks, diffHtml, diffLines } from '../../../src/js/json-diff.js';

const lines = (...list) => list.join('\n');
const short = (ops) => ops.map((op) => `${{ same: '=', add: '+', del: '-' }[op.type]}${op.text}`);

test('operations for the usual cases', () => {
  const cases = [
    ['equal texts', lines('a', 'b'), lines('a', 'b'), ['=a', '=b']],
    ['empty old text', '', lines('a', 'b'), ['-', '+a', '+b']],
    ['absent texts', undefined, null, ['=']],
    ['one line replaced', lines('a', 'b', 'c'), lines('a', 'x', 'c'), ['=a', '-b', '+x', '=c']],
    ['moved line: the tie goes to the deletion', lines('a', 'b'), lines('b', 'a'), ['-a', '=b', '+a']],
    ['added at the end', lines('a'), lines('a', 'b'), ['=a', '+b']],
    ['removed in the middle', lines('a', 'b', 'c'), lines('a', 'c'), ['=a', '-b', '=c']],
    ['repeated lines keep prefix and suffix apart', lines('x', 'x'), lines('x', 'x', 'x'), ['=x', '=x', '+x']],
    ['white space counts', lines('a', ' b'), lines('a', 'b'), ['=a', '- b', '+b']],
    ['a replaced block shows red before green', lines('k', 'a', 'b', 'k'), lines('k', 'c', 'd', 'k'),
      ['=k', '-a', '-b', '+c', '+d', '=k']],
    ['carriage returns stay part of their lines', 'a\r\nb\r\nc', 'a\nb\nc', ['-a\r', '-b\r', '+a', '+b', '=c']],
  ];
  for (const [name, before, after, expected] of cases) assert.deepEqual(short(diffLines(before, after)), expected, name);
});

test('the same and add lines give the new text, the same and del lines the old one', () => {
  const before = lines('{', '  "a": 1,', '  "b": [', '    1,', '    2', '  ],', '  "c": "x"', '}');
  const after = lines('{', '  "a": 2,', '  "b": [', '    2,', '    3', '  ],', '  "d": "x",', '  "c": "x"', '}');
  const ops = diffLines(before, after);
  assert.equal(ops.filter((o) => o.type !== 'del').map((o) => o.text).join('\n'), after);
  assert.equal(ops.filter((o) => o.type !== 'add').map((o) => o.text).join('\n'), before);
});

// Middles of n old and m new lines between a shared first and last line;
// the middles share their line "same" at the same place.
function middles(n, m) {
  const old = Array.from({ length: n }, (_, i) => (i === 10 ? 'same' : `old ${i}`));
  const neu = Array.from({ length: m }, (_, i) => (i === 10 ? 'same' : `new ${i}`));
  return [lines('{', ...old, '}'), lines('{', ...neu, '}')];
}

test('the table is built up to MAX_CELLS cells of the middles and no further', () => {
  assert.equal(MAX_CELLS, 2_000_000);
  // 1,500 x 1,400 = 2,100,000 cells: one deletion block, then one addition block.
  const big = diffLines(...middles(1500, 1400));
  assert.deepEqual(big.map((o) => o.type), ['same', ...Array(1500).fill('del'), ...Array(1400).fill('add'), 'same']);
  // 1,000 x 2,000 = exactly 2,000,000 cells: still compared line by line.
  const edge = diffLines(...middles(1000, 2000));
  assert.equal(edge.filter((o) => o.type === 'same').length, 3);
  assert.equal(edge.length, 2 + 1 + 999 + 1999);
  const kept = edge.findIndex((o) => o.text === 'same');
  assert.deepEqual(short(edge.slice(0, kept)).map((t) => t[0]), ['=', ...Array(10).fill('-'), ...Array(10).fill('+')]);
});

test('diffHtml: one row per operation, signs, indexes and escaping', () => {
  const html = diffHtml(lines('<a href="x">', '', "it's & more"), lines('<a href="y">', '', "it's & more"));
  assert.equal(html, [
    '<div class="diff-line diff-del" data-index="0">- &lt;a href=&quot;x&quot;&gt;</div>',
    '<div class="diff-line diff-add" data-index="1">+ &lt;a href=&quot;y&quot;&gt;</div>',
    '<div class="diff-line diff-same" data-index="2">  </div>',
    '<div class="diff-line diff-same" data-index="3">  it&#39;s &amp; more</div>',
  ].join(''));
  assert.doesNotMatch(diffHtml('a', 'a'), /diff-(add|del)/);
});

test('addedHighlightHtml: the new text line for line, added lines marked', () => {
  const html = addedHighlightHtml(lines('a', 'gone', 'b'), lines('a', '', '<i>', 'b'));
  assert.equal(html, ['a', '<span class="diff-add">&#8203;</span>', '<span class="diff-add">&lt;i&gt;</span>', 'b'].join('\n'));
  assert.equal(addedHighlightHtml('x', 'x\ny').split('\n').length, 2);
});

test('changeHunks: positions match the diff view, counts and labels', () => {
  const before = lines('{', '  "a": 1,', '  "b": 2', '}');
  const after = lines('{', '  "a": 5,', '  "b": 2,', '  "c": true', '}');
  const hunks = changeHunks(before, after);
  assert.deepEqual(hunks.map(({ start, end, delCount, addCount }) => [start, end, delCount, addCount]), [[1, 5, 2, 3]]);
  const rows = [...diffHtml(before, after).matchAll(/diff-(add|del)" data-index="(\d+)"/g)].map((m) => Number(m[2]));
  assert.deepEqual(rows, [1, 2, 3, 4, 5]);
  assert.deepEqual(hunks[0].ops.map((o) => o.type), ['del', 'del', 'add', 'add', 'add']);
  assert.deepEqual(changeHunks('a', 'a'), []);
});

test('hunk labels', () => {
  const label = (before, after) => changeHunks(before, after).map((h) => h.label);
  const long = `  "description": "${'很'.repeat(30)}"`;
  const cases = [
    [lines('{', '  "startTone": "primary",', '}'), lines('{', '  "startTone": "green",', '}'), ['startTone: primary → green']],
    [lines('{', '"n" : 1', '}'), lines('{', '"n":[', '}'), ['n: 1 → [']],
    [lines('[', ']'), lines('[', '  "enabled": true,', ']'), ['新增 enabled: true']],
    [lines('[', ']'), lines('[', '  }', ']'), ['新增：}']],
    [lines('[', '  "label": "运行",', ']'), lines('[', ']'), ['删除 label: 运行']],
    [lines('[', '  {', ']'), lines('[', ']'), ['删除：{']],
    [lines('a', 'b', 'c'), lines('a', 'x', 'c'), ['第 1 处：b（+1/-1）']],
    [lines('{', '  "a": 1', '}'), lines('{', '  "b": 1', '}'), ['第 1 处："a": 1（+1/-1）']],
    [lines('a', 'b', 'c', 'd', 'e'), lines('a', 'B', 'c', 'D1', 'D2', 'e'), ['第 1 处：b（+1/-1）', '第 2 处：d（+2/-1）']],
    // Snippets are cut after 28 characters; 28 stay whole.
    [lines('x'), lines('x', long, 'z'), [`第 1 处："description": "${'很'.repeat(12)}…（+2/-0）`]],
    [lines('x'), lines('x', `  "${'k'.repeat(26)}"`, 'z'), [`第 1 处："${'k'.repeat(26)}"（+2/-0）`]],
    [lines('"q": ""', 'z'), lines('"q": "\\"x\\""', 'z'), ['q:  → \\"x\\"']],
  ];
  for (const [before, after, expected] of cases) assert.deepEqual(label(before, after), expected, JSON.stringify(after));
});
