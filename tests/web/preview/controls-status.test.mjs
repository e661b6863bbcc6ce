// Status panel field formats and the seven-segment digits, in both locales.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPreview } from './load.mjs';

// Plain element stand-in: enough for the digit builder's tree.
function fakeEl(tag, attrs = {}, children = []) {
  const node = { tag, class: attrs?.class || '', text: attrs?.text ?? '', children: [] };
  const add = (c) => { if (Array.isArray(c)) c.forEach(add); else if (c) node.children.push(c); };
  add(children);
  return node;
}

function load(locale) {
  const { App } = loadPreview(
    ['js/core/pref.js', 'js/core/i18n.js', 'js/i18n/en.js', 'js/render/controls.js'],
    { stored: locale ? { halvesta_locale: locale } : {} },
  );
  App.ui = { el: fakeEl };
  return App.controls;
}

const ALARMS = '一级压缩机超压,隔板1温度异常';

test('formatStatus: every format, sentinels, empty values and defaults', () => {
  const { formatStatus } = load();
  const table = [
    // [field, value, Chinese text, English text (when it differs)]
    [{ format: 'duration' }, 4357, '01:12:37'],
    [{ format: 'duration' }, -5, '00:00:00'],
    [{ format: 'duration' }, 'x', '00:00:00'],
    [{ format: 'duration' }, 400000.9, '111:06:40'],
    [{ format: 'hm' }, [1, 12], '01:12'],
    [{ format: 'hm' }, 7, '7'],
    [{ format: 'hms' }, [1, 12, 37], '01:12:37'],
    [{ format: 'hms' }, [1.9, 'x', 10], '01:00:10'],
    [{ format: 'onoff' }, 1, '运行中', 'Running'],
    [{ format: 'onoff' }, 'true', '运行中', 'Running'],
    [{ format: 'onoff' }, 0, '停止', 'Stop'],
    [{ format: 'onoff', onText: '启动', offText: '关' }, true, '启动', 'Start'],
    [{ format: 'onoff', onText: '启动', offText: '关' }, 'off', '关'],
    [{ format: 'ratio', unit: 'x' }, [3, 8], '3/8'],
    [{ format: 'ratio' }, 3, '3'],
    [{ format: 'range', unit: 'Pa' }, [10, 30], '10~30Pa'],
    [{ format: 'range', unit: 'Pa' }, 10, '10Pa'],
    [{ format: 'alarm' }, ALARMS, '一级压缩机超压, 隔板1温度异常', '一级压缩机超压, Shelf 1 temperature fault'],
    [{ format: 'alarm' }, '', '无', 'None'],
    [{ format: 'alarm' }, null, '无', 'None'],
    [{ format: 'alarm', emptyText: '取消' }, undefined, '取消', 'Cancel'],
    [{ unit: '℃' }, -38.5, '-38.5℃'],
    [{ unit: '℃' }, [1, 2], '1,2℃'],
    [{ format: 'mystery', unit: 'h' }, 19.2, '19.2h'],
    [{}, '', '-'],
    [{ emptyText: '—无—' }, null, '—无—'],
    [{ emptyText: '' }, '', ''],
    [{ sentinels: [999999], unit: 'Pa' }, 999999, '—'],
    [{ sentinels: ['999999'], unit: 'Pa' }, '999999', '—'],
    [{ sentinels: [999999], unit: 'Pa', emptyText: 'n/a' }, 999999, 'n/a'],
    [{ sentinels: [999999], unit: 'Pa' }, 12.5, '12.5Pa'],
    [{ sentinels: [], unit: 'Pa' }, 999999, '999999Pa'],
    [{ format: 'duration', sentinels: [-1] }, -1, '—'],
    [null, 5, '5'],
  ];
  for (const [field, value, zh] of table) {
    assert.equal(formatStatus(field, value), zh, `zh ${JSON.stringify(field)} ${JSON.stringify(value)}`);
  }
  const en = load('en').formatStatus;
  for (const [field, value, zh, english = zh] of table) {
    assert.equal(en(field, value), english, `en ${JSON.stringify(field)} ${JSON.stringify(value)}`);
  }
});

// Lit segments per rendered character: "." for the dot, "[x]" for plain text.
function segments(led) {
  return led.children.map((n) => {
    if (n.class === 'led-dot') return '.';
    if (n.class === 'led-plain') return `[${n.text}]`;
    return n.children.filter((s) => s.class.endsWith(' on')).map((s) => s.class.split(' ')[1]).join('');
  });
}

test('seven-segment rendering of a reading with sign, dot and unit', () => {
  const { renderLed, LED_SEGMENTS } = load();
  const led = renderLed('-38.5℃');
  assert.equal(led.class, 'led-text');
  assert.deepEqual(segments(led), ['g', 'abcdg', 'abcdefg', '.', 'acdfg', '[℃]']);
  for (const digit of led.children.filter((n) => n.class === 'led')) {
    assert.deepEqual(digit.children.map((s) => s.class.split(' ')[1]), [...'abcdefg']);
  }
  assert.deepEqual(segments(renderLed('0 _7A')), ['abcdef', '', 'd', 'abc', '[A]']);
  assert.equal(Object.keys(LED_SEGMENTS).length, 13);
  assert.deepEqual(segments(renderLed('c')), ['[c]']);
});
