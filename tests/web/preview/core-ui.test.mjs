// The UI kit's pure parts; its element building is covered by page tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPreview } from './load.mjs';

const { App } = loadPreview(['js/core/pref.js', 'js/core/i18n.js', 'js/i18n/en.js', 'js/core/ui.js']);
const { rejectTextOf } = App.ui;

test('rejectTextOf picks the reason text, the default, and appends the field suffix', () => {
  const spec = {
    texts: { busy: '设备忙', 0: '零号原因', empty: '' },
    defaultText: '操作被拒绝',
    fields: { temp: '温度', blank: '' },
    fieldSuffix: '（{field}，{field}）',
  };
  const cases = [
    [spec, 'busy', undefined, '设备忙'],
    [spec, 0, undefined, '零号原因'],
    [spec, 'unknown', undefined, '操作被拒绝'],
    [spec, undefined, undefined, '操作被拒绝'],
    [spec, 'busy', 'temp', '设备忙（温度，{field}）'],
    [spec, 'busy', 'blank', '设备忙'],
    [spec, 'busy', 'nofield', '设备忙'],
    [spec, 'empty', 'temp', ''],
    [spec, 'constructor', 'toString', '操作被拒绝'],
    [spec, '__proto__', undefined, '操作被拒绝'],
    [{ ...spec, fieldSuffix: undefined }, 'busy', 'temp', '设备忙'],
    [{ texts: {}, fields: { t: '$&' }, fieldSuffix: ' ({field})' }, 'x', 't', ''],
    [{ defaultText: 'D', fields: { t: '$&' }, fieldSuffix: ' ({field})' }, 'x', 't', 'D ($&)'],
    [{}, 'busy', undefined, ''],
    [null, 'busy', 'temp', ''],
    [undefined, undefined, undefined, ''],
  ];
  for (const [s, reason, field, expected] of cases) {
    assert.equal(rejectTextOf(s, reason, field), expected, `${String(reason)} / ${String(field)}`);
  }
});

test('the kit carries the toast timings and the icon table', () => {
  assert.deepEqual(
    [App.ui.TOAST_LIFE_MS, App.ui.TOAST_FADE_MS, App.ui.TOAST_SWITCH_FADE_MS, App.ui.TOAST_GAP_MS],
    [1200, 200, 120, 200],
  );
  assert.deepEqual(Object.keys(App.ui.ICON_PATHS),
    ['devices', 'products', 'user', 'camera', 'search', 'plus', 'trash', 'freezedryer', 'envmonitor']);
});
