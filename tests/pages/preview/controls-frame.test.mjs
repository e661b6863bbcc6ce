// The renderer's frame inside a preview page: card columns, lifecycle,
// subscription through the watch ledger, state topic messages and failures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPreview } from './fixtures/controls-page.mjs';

let p;
before(async () => { p = await openPreview(); });
after(async () => { await p?.close(); });

const BASE = 'tolvane/MODEL/28-84-85-27-16-F4';

test('card columns follow the control count, span 2 and cardColumns', async () => {
  const controls = (group, n, extra = {}) => Array.from({ length: n }, (_, i) => ({ id: `${group}${i}`, type: 'text', group, ...extra }));
  const template = {
    controls: [...controls('three', 3), ...controls('one', 1), ...controls('wide', 1, { span: 2 }),
      ...controls('fixed', 2, { cardColumns: 3, span: 2, cardValign: 'center' }), ...controls('five', 5), { id: 'cols', type: 'text', group: 'cols', spanCols: 2 }],
  };
  const read = () => p.frame.evaluate(() => [...document.querySelectorAll('#preview-page .ctl-grid')]
    .map((g) => [g.className, g.style.gridTemplateColumns, g.style.columnGap]));
  await p.draw({ template });
  const narrow = await read();
  await p.page.evaluate(() => { document.getElementById('preview').style.width = '700px'; });
  await p.frame.waitForFunction(() => window.innerWidth === 700);
  await p.draw({ template });
  const wide = await read();
  await p.page.evaluate(() => { document.getElementById('preview').style.width = ''; });
  const plain = (n) => ['ctl-grid', `repeat(${n}, 1fr)`, ''];
  assert.deepEqual(narrow, [plain(2), plain(1), plain(2), ['ctl-grid vcenter', 'repeat(3, 1fr)', 'var(--gap)'], plain(2), plain(1)]);
  assert.deepEqual(wide, [plain(3), plain(1), plain(2), ['ctl-grid vcenter', 'repeat(3, 1fr)', 'var(--gap)'], plain(4), plain(1)]);
  assert.equal(await p.frame.evaluate(() => document.querySelectorAll('#preview-page .ctl')[12].style.gridColumn), 'span 2');
});

test('updates wait for start, reach their controls and stop at stop', async () => {
  const template = {
    state: { topic: '{base}/state' },
    controls: [
      { id: 'a', type: 'readonly', statePath: 'a', default: 'A0' },
      { id: 'b', type: 'readonly', statePath: 'b', default: 'B0' },
      { id: 's', type: 'switch', statePath: 'on', topic: '{base}/s', when: { key: 'show', default: true } },
    ],
  };
  const result = await p.run(template, `
    const vals = () => [...page.el.querySelectorAll('.val')].map((n) => n.textContent);
    const box = page.el.querySelector('.switch input');
    const out = {};
    page.applyState({ a: 1 });
    out.beforeStart = [vals(), box.disabled];
    page.start();
    out.started = box.disabled;
    page.applyState({ a: 2, b: 3 });
    page.onMessage('${BASE}/state', '{"a":4}');
    page.onMessage('${BASE}/other', '{"b":9}');
    page.onMessage('${BASE}/state', 'not json');
    page.onMessage('${BASE}/state', '[1]');
    out.merged = vals();
    page.applyState({ show: 0 });
    out.hidden = box.closest('.ctl').className;
    page.setWritable(false);
    out.locked = box.disabled;
    page.stop();
    out.stopped = [vals(), box.disabled, box.closest('.ctl').className];
    page.applyState({ a: 5 });
    out.late = vals();
    page.destroy();
    return out;
  `);
  assert.deepEqual(result, {
    beforeStart: [['A0', 'B0'], true], started: false, merged: ['4', '3'],
    hidden: 'ctl hidden', locked: true, stopped: [['A0', 'B0'], true, 'ctl'], late: ['A0', 'B0'],
  });
});

test('the state topic goes through the watch ledger, a foreign one is refused', async () => {
  const log = await p.run({ state: { topic: '{base}/state' }, controls: [] }, `
    page.start(); page.start();
    page.applyState({ x: 1 });
    page.onStatus('disconnected'); page.onStatus('connected');
    page.stop(); page.destroy();
    return log;
  `);
  assert.deepEqual(log, [
    ['watch', 'D1', `${BASE}/state`], ['onState', '{"x":1}'], ['watch', 'D1', `${BASE}/state`], ['unwatch', 'D1'],
  ]);
  const refused = await p.run({ state: { topic: 'elsewhere/state' }, controls: [] }, 'page.start(); page.onStatus("connected"); return log;');
  assert.deepEqual(refused, [['warn', '[controls] 拦截非法主题', 'elsewhere/state']]);
  const other = await p.run({ state: { topic: '{base}/state', format: 'cbor' }, controls: [{ id: 'a', type: 'readonly', statePath: 'a' }] }, `
    page.start();
    page.onMessage('${BASE}/state', '{"a":1}');
    return [page.el.querySelector('.val').textContent, log];
  `);
  assert.deepEqual(other, ['-', [['watch', 'D1', `${BASE}/state`]]]);
});

test('a failing onState is logged and changes nothing else', async () => {
  const result = await p.frame.evaluate(() => {
    const errors = [];
    const error = console.error;
    console.error = (...a) => errors.push(String(a[0]));
    try {
      const page = window.App.controls.create({ controls: [{ id: 'a', type: 'readonly', statePath: 'a' }] }, { deviceId: 'D' },
        { onState: () => { throw new Error('boom'); } });
      page.start();
      page.applyState({ a: 'seen' });
      return [errors, page.el.querySelector('.val').textContent];
    } finally { console.error = error; }
  });
  assert.deepEqual(result, [['[controls] onState 出错'], 'seen']);
});

test('bad control lists fail the draw; odd entries become placeholders', async () => {
  const errors = await p.frame.evaluate(() => [{ controls: {} }, { controls: [null] }, { controls: 'x' }].map((tpl) => {
    try { window.App.controls.create(tpl, { deviceId: 'D' }); return null; } catch (err) { return err.message; }
  }));
  assert.ok(errors.every((e) => typeof e === 'string' && e.length > 0), JSON.stringify(errors));
  await p.draw({ template: { controls: [7, { id: 'c', type: 'constructor' }, { id: 'p', type: '__proto__', label: '原型' }, { id: 'n' }] } });
  const texts = await p.frame.evaluate(() => [...document.querySelectorAll('#preview-page .ctl')].map((n) => n.textContent));
  assert.deepEqual(texts, ['暂不支持的控件：unknown', 'c暂不支持的控件：constructor', '原型暂不支持的控件：__proto__', 'n暂不支持的控件：unknown']);
  await p.draw({ template: { controls: [null] } });
  const error = await p.waitFor('halvesta-preview-error');
  assert.match(error.message, /controls/);
});

test('host services the app offers: the state store and navigation', async () => {
  const result = await p.run({ controls: [{ id: 'r', type: 'readonly', statePath: 'a', navigate: '/history?x=1' }] }, `
    const calls = [];
    const { store } = window.App;
    window.App.store = { ...store, setDeviceState: (id, s) => calls.push(['store', id, JSON.stringify(s)]) };
    window.App.router = { go: (route) => calls.push(['go', route]) };
    try {
      page.el.querySelector('button.readonly').click();
      page.start();
      page.applyState({ a: 2.5 });
      return [calls, page.el.querySelector('.val').textContent];
    } finally {
      window.App.store = store;
      delete window.App.router;
    }
  `);
  assert.deepEqual(result, [[['go', '/history?x=1'], ['store', 'D1', '{"a":2.5}']], '3']);
});
