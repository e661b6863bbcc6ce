// Control renderer rules that need no page: number text, topics, `when`
// conditions and the merging of state updates.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPreview } from './load.mjs';

const load = () => loadPreview(['js/core/pref.js', 'js/core/i18n.js', 'js/i18n/en.js', 'js/render/controls.js']).App.controls;

test('number text rounds halves away from zero on the decimal form', () => {
  const { formatNumber } = load();
  const cases = [
    [12.5, 0, '13'], [-2.5, 0, '-3'], [12.45, 1, '12.5'], [-12.45, 1, '-12.5'],
    [2.675, 2, '2.68'], [1.005, 2, '1.01'], [0.1 + 0.2, 1, '0.3'], [0.05, 1, '0.1'],
    [0.004, 1, '0.0'], [-0.04, 1, '0.0'], [19.2, 0, '19'], [7, 2, '7.00'],
    [1e-7, 8, '0.00000010'], [1.5e21, 0, '1500000000000000000000'], [999.95, 1, '1000.0'],
    ['12.5', 1, '12.5'], [3, undefined, '3'], [3.7, -1, '4'], [3.14159, 2.9, '3.14'],
    [3.14159, 'x', '3'], ['abc', 1, 'abc'], [Infinity, 1, 'Infinity'],
  ];
  for (const [value, precision, want] of cases) {
    assert.equal(formatNumber(value, precision), want, `${value} / ${precision}`);
  }
});

test('topics: placeholders are replaced literally and the guard keeps to the base', () => {
  const { buildTopic, isTopicAllowed } = load();
  const base = 'tolvane/MODEL/28-84-85-27-16-F4';
  assert.equal(buildTopic('{base}/cmd/{deviceId}', base, 'D1'), `${base}/cmd/D1`);
  assert.equal(buildTopic('{base}/{base}', 'a$&b', 'x'), 'a$&b/a$&b');
  // {base} first: a base holding "{deviceId}" is then replaced as well.
  assert.equal(buildTopic('{base}/s', 'p/{deviceId}', 'D'), 'p/D/s');
  assert.equal(buildTopic(null, base, 'D'), '');
  assert.equal(buildTopic(undefined, base, 'D'), '');
  const table = [
    [`${base}/cmd`, true], [`${base}/a/b`, true], ['', false], [base, false],
    [`${base}/#`, false], [`${base}/+/x`, false], [`${base}x/cmd`, false],
    ['other/cmd', false], [null, false], [42, false],
  ];
  for (const [topic, want] of table) assert.equal(isTopicAllowed(topic, base), want, String(topic));
});

test('when: keys, equals by text form, defaults and arrays', () => {
  const { conditionHolds } = load();
  const state = { mode: 1, name: 'dry', flag: true, gone: null };
  const table = [
    [undefined, true], [null, true], [[], true], [{}, true], [{ equals: 1 }, true],
    [{ key: 'mode', equals: '1' }, true], [{ key: 'mode', equals: 1 }, true],
    [{ key: 'mode', equals: 2 }, false], [{ key: 'flag', equals: 'true' }, true],
    [{ key: 'name' }, false],
    [{ key: 'missing', equals: 'x' }, false], [{ key: 'missing', default: true }, true],
    [{ key: 'missing', default: 'true' }, false], [{ key: 'gone', default: true }, true],
    [{ key: 'constructor', default: true }, true], [{ key: '__proto__', equals: 'x' }, false],
    [[{ key: 'mode', equals: 1 }, { key: 'name', equals: 'dry' }], true],
    [[{ key: 'mode', equals: 1 }, { key: 'name', equals: 'wet' }], false],
  ];
  for (const [cond, want] of table) assert.equal(conditionHolds(cond, state), want, JSON.stringify(cond));
});

test('state merge keeps earlier keys and stores odd names as plain keys', () => {
  const { mergeState } = load();
  const snapshot = Object.create(null);
  mergeState(snapshot, { currentStage: 3, running: 1 });
  mergeState(snapshot, JSON.parse('{"totalStages":8,"running":null,"__proto__":{"x":1},"a.b":2}'));
  assert.equal(snapshot.currentStage, 3);
  assert.equal(snapshot.totalStages, 8);
  assert.equal(snapshot.running, null);
  assert.equal(snapshot['a.b'], 2);
  assert.ok(Object.hasOwn(snapshot, '__proto__'));
  assert.equal(Object.getPrototypeOf(snapshot), null);
  assert.equal({}.x, undefined);
});

test('flags and text forms', () => {
  const { isOn, textOf } = load();
  for (const v of [1, '1', true, 'true']) assert.equal(isOn(v), true, String(v));
  for (const v of [0, '0', false, 'false', 'on', 2, null, undefined]) assert.equal(isOn(v), false, String(v));
  assert.deepEqual([19.2, 101000, true, null, 'x', [1, 'a']].map(textOf), ['19.2', '101000', 'true', 'null', 'x', '1,a']);
});
