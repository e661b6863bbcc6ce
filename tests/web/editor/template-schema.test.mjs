// Template version rules and the editor's check before publishing: every
// message word for word, in check order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  KNOWN_TYPES, WRITABLE_TYPES, nextVersion, parseVersion, topicOk, validateTemplate, versionGreater,
} from '../../../src/js/template-schema.js';

test('the type lists, in their order', () => {
  assert.deepEqual(KNOWN_TYPES, ['action', 'text', 'switch', 'enum', 'number', 'slider', 'select', 'textInput',
    'textarea', 'progress', 'trend', 'readonly', 'runControl', 'stageJump', 'statusPanel', 'toast']);
  assert.deepEqual(WRITABLE_TYPES, ['switch', 'enum', 'number', 'slider', 'select', 'textInput', 'textarea',
    'runControl', 'stageJump', 'action']);
  assert.ok(WRITABLE_TYPES.every((t) => KNOWN_TYPES.includes(t)));
  assert.throws(() => KNOWN_TYPES.push('x'), TypeError, 'callers cannot change the lists');
});

test('parseVersion', () => {
  const cases = [
    [' 1.2.3 ', [1, 2, 3]], ['01.002.3', [1, 2, 3]], ['0.0.0', [0, 0, 0]], ['999.999.999', [999, 999, 999]],
    ['1.2', null], ['1.2.3.4', null], ['1000.0.0', null], ['v1.2.3', null], ['1.2.3a', null], ['1..3', null],
    ['１.２.３', null], [0, null], [1.5, null], ['', null], [undefined, null], [null, null], [['1.2.3'], null],
  ];
  for (const [value, expected] of cases) assert.deepEqual(parseVersion(value), expected, JSON.stringify(value));
});

test('versionGreater', () => {
  const cases = [
    ['1.0.0', '0.9.999', true], ['0.0.1', '0.0.1', false], ['0.0.2', '0.0.10', false], ['0.1.0', '0.0.99', true],
    ['2.0.0', '10.0.0', false], ['010.0.0', '9.9.9', true],
    ['bad', '0.0.1', false], [undefined, undefined, false], ['1.2', 'old', false],
    ['0.0.0', 'v2-beta', true], ['0.0.0', undefined, true], ['0.0.0', '', true],
  ];
  for (const [left, right, expected] of cases) assert.equal(versionGreater(left, right), expected, `${left} > ${right}`);
});

test('nextVersion raises the patch and carries past 999', () => {
  const cases = [
    ['1.2.3', '1.2.4'], ['0.0.0', '0.0.1'], ['1.2.9', '1.2.10'], [' 01.02.003 ', '1.2.4'],
    ['1.2.999', '1.3.0'], ['1.999.999', '2.0.0'], ['0.9.999', '0.10.0'],
    [undefined, '0.0.0'], ['', '0.0.0'], ['1.2', '0.0.0'], ['free-form', '0.0.0'],
  ];
  for (const [current, expected] of cases) {
    assert.equal(nextVersion(current), expected, String(current));
    assert.ok(versionGreater(expected, current), `${expected} counts as higher than ${current}`);
  }
  // Every proposal below the very top is itself a valid version.
  for (const current of ['1.2.999', '998.999.999']) assert.ok(parseVersion(nextVersion(current)), current);
});

test('topicOk', () => {
  const cases = [
    ['{base}/state', true], ['{base}/cmd/{deviceId}', true], ['{base}/', true],
    ['{base}', false], ['{base}/#', false], ['{base}/a+b', false], ['#{base}/x', false], ['acme/oven/state', false],
    [' {base}/state', false], [undefined, false], [null, false], [5, false], [{}, false], [['{base}/state'], false],
  ];
  for (const [topic, expected] of cases) assert.equal(topicOk(topic), expected, JSON.stringify(topic));
});

// A template that passes every check; cases change one part of it.
const base = () => ({
  schema: 1,
  templateId: 'qx-01',
  templateVersion: '0.9.13',
  state: { topic: '{base}/state' },
  controls: [
    { id: 'power', type: 'switch', topic: '{base}/cmd' },
    { id: 'title', type: 'text', text: '冻干机' },
  ],
});
const check = (change) => {
  const t = base();
  change(t);
  return validateTemplate(t, 'qx-01', '0.9.12');
};

test('a good template passes', () => {
  assert.deepEqual(validateTemplate(base(), 'qx-01', '0.9.12'), []);
  assert.deepEqual(validateTemplate({ ...base(), templateVersion: '0.0.0' }, 'qx-01', 'old-form'), []);
});

test('not an object: one message and nothing else', () => {
  for (const value of [undefined, null, 1, 'x', true, [], [base()]]) {
    assert.deepEqual(validateTemplate(value, 'qx-01', '0.9.12'), ['模板必须是 JSON 对象'], JSON.stringify(value));
  }
});

test('document checks, each with its message', () => {
  const cases = [
    ['schema text', (t) => { t.schema = '1'; }, ['schema 必须是 1']],
    ['schema missing', (t) => { delete t.schema; }, ['schema 必须是 1']],
    ['templateId', (t) => { t.templateId = 'qx-02'; }, ['templateId 必须是「qx-01」']],
    ['version format', (t) => { t.templateVersion = '0.9'; }, ['templateVersion 必须是「主.次.修」三位，如 0.0.1']],
    ['version equal', (t) => { t.templateVersion = '0.9.12'; }, ['templateVersion 必须大于当前发布版 M0.9.12']],
    ['four-digit patch', (t) => { t.templateVersion = '0.9.1000'; }, ['templateVersion 必须是「主.次.修」三位，如 0.0.1']],
    ['range text', (t) => { t.firmwareRange = '1.0'; }, ['firmwareRange 要是对象（min / max）']],
    ['range array', (t) => { t.firmwareRange = ['1.0']; }, ['firmwareRange 要是对象（min / max）']],
    ['range empty', (t) => { t.firmwareRange = {}; }, ['firmwareRange 至少要有 min 或 max']],
    ['range nulls', (t) => { t.firmwareRange = { min: null, max: null }; }, ['firmwareRange 至少要有 min 或 max']],
    ['range null', (t) => { t.firmwareRange = null; }, []],
    ['range equal', (t) => { t.firmwareRange = { min: '1.0', max: '1.0.0' }; }, []],
    ['range number', (t) => { t.firmwareRange = { min: 1.5, max: ' 1.10 ' }; }, []],
    ['range order', (t) => { t.firmwareRange = { min: '1.10', max: '1.9' }; }, ['firmwareRange.min 不能大于 max']],
    ['range bad ends', (t) => { t.firmwareRange = { min: 'v1', max: 2 }; }, ['firmwareRange.min 不是合法版本号："v1"']],
    ['range both bad', (t) => { t.firmwareRange = { min: '1.', max: true }; },
      ['firmwareRange.min 不是合法版本号："1."', 'firmwareRange.max 不是合法版本号：true']],
    ['flat min', (t) => { t.firmwareMinVersion = '1.0.x'; }, ['firmwareMinVersion 不是合法版本号："1.0.x"']],
    ['flat max', (t) => { t.firmwareMaxVersion = {}; }, ['firmwareMaxVersion 不是合法版本号：{}']],
    ['flat order', (t) => { t.firmwareMinVersion = '1.0.20'; t.firmwareMaxVersion = '1.0.19'; },
      ['firmwareMinVersion 不能大于 firmwareMaxVersion']],
    ['flat ok', (t) => { t.firmwareMinVersion = '1.0.19'; t.firmwareMaxVersion = null; }, []],
    ['texts', (t) => { t.firmwareLowText = 5; t.firmwareHighText = ['x']; },
      ['firmwareLowText 要是字符串', 'firmwareHighText 要是字符串']],
    ['texts null', (t) => { t.firmwareLowText = null; t.firmwareHighText = '请升级'; }, []],
    ['no state', (t) => { delete t.state; }, ['state.topic 必须是以 {base}/ 开头、且不含通配符的主题']],
    ['state wildcard', (t) => { t.state.topic = '{base}/#'; }, ['state.topic 必须是以 {base}/ 开头、且不含通配符的主题']],
    ['recipe without topic', (t) => { t.recipe = { header: [] }; }, []],
    ['recipe null topic', (t) => { t.recipe = { topic: null }; }, ['recipe.topic 必须是以 {base}/ 开头、且不含通配符的主题']],
    ['recipe ok', (t) => { t.recipe = { topic: '{base}/recipe' }; }, []],
    ['no controls', (t) => { delete t.controls; }, ['controls 必须是非空数组']],
    ['empty controls', (t) => { t.controls = []; }, ['controls 必须是非空数组']],
    ['controls object', (t) => { t.controls = { 0: {} }; }, ['controls 必须是非空数组']],
  ];
  for (const [name, change, expected] of cases) assert.deepEqual(check(change), expected, name);
});

test('every document finding comes before the controls message, and no control is checked then', () => {
  const t = { schema: 2, templateId: 'x', templateVersion: '1', firmwareRange: {}, state: {}, recipe: { topic: 'a' } };
  assert.deepEqual(validateTemplate(t, 'qx-01', '0.9.12'), [
    'schema 必须是 1',
    'templateId 必须是「qx-01」',
    'templateVersion 必须是「主.次.修」三位，如 0.0.1',
    'firmwareRange 至少要有 min 或 max',
    'state.topic 必须是以 {base}/ 开头、且不含通配符的主题',
    'recipe.topic 必须是以 {base}/ 开头、且不含通配符的主题',
    'controls 必须是非空数组',
  ]);
});

const controls = (...list) => check((t) => { t.controls = list; });

test('control checks, each with its message', () => {
  const cases = [
    [[null, 5, 'x'], ['控件 #1 不是对象', '控件 #2 不是对象', '控件 #3 不是对象']],
    [[{ type: 'text' }, { id: '', type: 'text' }, { id: 0, type: 'text' }, { id: false, type: 'text' }],
      ['控件 #1 缺少 id', '控件 #2 缺少 id', '控件 #3 缺少 id', '控件 #4 缺少 id']],
    [[{ id: 'a', type: 'text' }, { id: 'a', type: 'text' }, { id: 'a', type: 'text' }],
      ['控件 #2（a） 的 id 与前面的重复', '控件 #3（a） 的 id 与前面的重复']],
    [[{ id: 1, type: 'text' }, { id: '1', type: 'text' }], ['控件 #2（1） 的 id 与前面的重复']],
    [[{ id: '__proto__', type: 'text' }, { id: 'constructor', type: 'text' }, { id: 'toString', type: 'text' }], []],
    [[{ id: 'a' }, { id: 'b', type: 'Switch' }, { id: 'c', type: 7 }],
      ['控件 #1（a） 的 type 不认识：undefined', '控件 #2（b） 的 type 不认识：Switch', '控件 #3（c） 的 type 不认识：7']],
    [WRITABLE_TYPES.map((type, i) => ({ id: `w${i}`, type, options: [{ value: 1 }] })),
      WRITABLE_TYPES.map((type, i) => `控件 #${i + 1}（w${i}） 是可写控件，必须带合法的 topic`)],
    [['text', 'progress', 'trend', 'readonly', 'statusPanel', 'toast'].map((type, i) => ({
      id: `r${i}`, type, statePath: 'x' })), []],
    [[{ id: 's', type: 'slider', topic: 'acme/cmd' }], ['控件 #1（s） 是可写控件，必须带合法的 topic']],
    [[{ id: 'e', type: 'enum', topic: '{base}/cmd' }, { id: 's', type: 'select', topic: '{base}/cmd', options: [] }],
      ['控件 #1（e） 是 enum，但没有 options', '控件 #2（s） 是 select，但没有 options']],
    [[{ id: 'n', type: 'number', topic: '{base}/c', min: 10, max: 10 },
      { id: 's', type: 'slider', topic: '{base}/c', min: '20', max: 5 },
      { id: 'p', type: 'progress', statePath: 'x', min: null, max: -1 },
      { id: 'ok1', type: 'number', topic: '{base}/c', min: 'low', max: 1 },
      { id: 'ok2', type: 'number', topic: '{base}/c', min: 5 },
      { id: 'ok3', type: 'readonly', min: 5, max: 1 }],
    ['控件 #1（n） 的 min 必须小于 max', '控件 #2（s） 的 min 必须小于 max', '控件 #3（p） 的 min 必须小于 max']],
    [[{ id: 'p', type: 'progress' }, { id: 'q', type: 'progress', statePath: '' }],
      ['控件 #1（p） 是 progress，必须给 statePath', '控件 #2（q） 是 progress，必须给 statePath']],
    [[{ id: 't', type: 'trend' }, { id: 'u', type: 'trend', keys: 'temp' }, { id: 'v', type: 'trend', keys: [], statePath: 'x' }],
      ['控件 #1（t） 是 trend，必须给 keys 或 statePath', '控件 #2（u） 是 trend，必须给 keys 或 statePath']],
    [[{ id: 't', type: 'trend', keys: [{ key: 'a' }, { label: 'b' }, null, { key: '' }] }],
      ['控件 #1（t） 的 keys[1] 缺少 key', '控件 #1（t） 的 keys[2] 缺少 key', '控件 #1（t） 的 keys[3] 缺少 key']],
    [[{ id: 'a', type: 'textInput', topic: '{base}/c', maxLength: 0 },
      { id: 'b', type: 'textarea', topic: '{base}/c', maxLength: null },
      { id: 'c', type: 'textInput', topic: '{base}/c', maxLength: 'many' },
      { id: 'd', type: 'textInput', topic: '{base}/c', maxLength: '12' },
      { id: 'e', type: 'textarea', topic: '{base}/c' }],
    ['控件 #1（a） 的 maxLength 必须大于 0', '控件 #2（b） 的 maxLength 必须大于 0', '控件 #3（c） 的 maxLength 必须大于 0']],
    [[{ id: 'a', type: 'text', when: [{ key: 'x' }, { equals: 1 }, {}] },
      { id: 'b', type: 'text', when: { equals: 1 } },
      { id: 'c', type: 'text', when: 'x' }, { id: 'd', type: 'text', when: null }, { id: 'e', type: 'text', when: { key: 'k' } }],
    ['控件 #1（a） 的 when 有一项缺少 key', '控件 #1（a） 的 when 有一项缺少 key', '控件 #2（b） 的 when 缺少 key']],
  ];
  for (const [list, expected] of cases) assert.deepEqual(controls(...list), expected, JSON.stringify(list));
});

test('one control reports its problems in check order', () => {
  const ctl = { id: 'x', type: 'number', min: 3, max: 1, when: {} };
  assert.deepEqual(controls({ id: 'x', type: 'text' }, ctl), [
    '控件 #2（x） 的 id 与前面的重复',
    '控件 #2（x） 是可写控件，必须带合法的 topic',
    '控件 #2（x） 的 min 必须小于 max',
    '控件 #2（x） 的 when 缺少 key',
  ]);
  // The label carries the id only when it is filled in.
  assert.deepEqual(controls({ id: 0, type: 'slider', topic: '{base}/c', min: 2, max: 1 }),
    ['控件 #1 缺少 id', '控件 #1 的 min 必须小于 max']);
});
