// Edge cases of the writable controls, each on a page of its own: limits and
// steps, read-backs that never publish, focus, dragging and locking.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPreview } from './fixtures/controls-page.mjs';

let p;
before(async () => { p = await openPreview(); });
after(async () => { await p?.close(); });

// One control on a started page; `body` may use `c` (its element), `sent`
// (its payloads so far) and `state(obj)`.
function one(control, body) {
  return p.run({ controls: [{ id: 'x', topic: '{base}/x', ...control }] }, `
    const c = page.el.querySelector('.ctl > :last-child');
    const sent = () => window.__published.filter((a) => a[0].endsWith('/x')).map((a) => a[1]);
    const state = (s) => page.applyState(s);
    const before = window.__published.length;
    page.start();
    const result = await (async () => { ${body} })();
    window.__published.length = before;
    return result;
  `);
}

test('stepper limits, steps and its disabled ends', async () => {
  const stepper = (extra) => one({ type: 'number', ...extra }, `
    const [minus, plus] = c.querySelectorAll('button');
    const shown = () => c.querySelector('.val .val').textContent;
    const out = [shown(), minus.disabled];
    plus.click(); plus.click(); plus.click();
    out.push(shown(), sent());
    state({ v: 'abc' }); out.push(shown());
    state({ v: 99 }); out.push(shown(), plus.disabled);
    return out;
  `);
  assert.deepEqual(await stepper({ statePath: 'v', min: 0.5, max: 1, step: 0.2, precision: 1, default: 0.5 }),
    ['0.5', true, '1.0', ['0.7', '0.9', '1.0'], '1.0', '1.0', true]);
  assert.deepEqual(await stepper({ statePath: 'v', step: 0.1, precision: 1 }),
    ['0.0', false, '0.3', ['0.1', '0.2', '0.3'], '0.3', '99.0', false]);
  assert.deepEqual(await stepper({ statePath: 'v', min: 10 }),
    ['0', true, '12', ['10', '11', '12'], '12', '99', false]);
});

test('slider range, dragging and release', async () => {
  const result = await one({ type: 'slider', statePath: 'v', min: 0, max: 0, step: 10, default: 37 }, `
    const input = c.querySelector('input');
    const out = [input.min, input.max, input.step, input.value];
    input.dispatchEvent(new Event('pointerdown'));
    state({ v: 80 });
    out.push(input.value);
    input.value = '55';
    input.dispatchEvent(new Event('input'));
    out.push(c.querySelector('.val').textContent, sent().length);
    input.dispatchEvent(new Event('change'));
    out.push(sent());
    state({ v: 80 });
    out.push(input.value, sent().length);
    return out;
  `);
  assert.deepEqual(result, ['0', '100', '10', '40', '40', '60', 0, ['60'], '80', 1]);
  const live = await one({ type: 'slider', live: true, min: 5, max: 'x' }, `
    const input = c.querySelector('input');
    const out = [input.min, input.max];
    input.value = '7'; input.dispatchEvent(new Event('input'));
    input.dispatchEvent(new Event('change'));
    return [...out, sent()];
  `);
  assert.deepEqual(live, ['5', '105', ['7', '7']]);
});

test('switch, option buttons and drop-down follow the state by text form', async () => {
  const sw = (extra) => one({ type: 'switch', statePath: 'v', ...extra }, `
    const box = c.querySelector('input');
    return [1, '1', true, 'true', 'on', 0, 'yes'].map((v) => { state({ v }); return box.checked; });
  `);
  assert.deepEqual(await sw({ on: 1 }), [true, true, true, true, false, false, false]);
  assert.deepEqual(await sw({ on: 'yes', off: 'no' }), [false, false, true, true, false, false, true]);
  const segment = await one({ type: 'enum', statePath: 'v', options: [{ value: 1, label: '一' }, { value: 'b' }, null] }, `
    const marked = () => [...c.querySelectorAll('button')].map((b) => b.classList.contains('active'));
    const out = [[...c.querySelectorAll('button')].map((b) => b.textContent), marked()];
    state({ v: '1' }); out.push(marked());
    state({ v: 'zz' }); out.push(marked());
    c.querySelectorAll('button')[1].click(); out.push(marked(), sent());
    return out;
  `);
  assert.deepEqual(segment, [['一', 'b'], [false, false], [true, false], [false, false], [false, true], ['b']]);
  const select = await one({ type: 'select', statePath: 'v', default: 'none', options: [{ value: 1, label: '一' }, { value: true }] }, `
    const out = [c.value, [...c.options].map((o) => o.textContent)];
    state({ v: 'nothing' }); out.push(c.value);
    state({ v: true }); out.push(c.value);
    c.value = '1'; c.dispatchEvent(new Event('change'));
    out.push(sent());
    return out;
  `);
  assert.deepEqual(select, ['1', ['一', 'true'], '1', 'true', [1]]);
});

test('text fields send changed text once and are not overwritten while focused', async () => {
  const result = await one({ type: 'textInput', statePath: 'v', default: 'd', maxLength: 4, password: true }, `
    const out = [c.type, c.maxLength, c.value];
    c.focus(); c.blur();
    out.push(sent().length);
    c.focus();
    state({ v: 'from device' });
    out.push(c.value);
    c.value = 'abc';
    c.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true }));
    out.push(sent().length);
    c.dispatchEvent(new CompositionEvent('compositionstart'));
    c.blur();
    out.push(sent().length);
    c.dispatchEvent(new CompositionEvent('compositionend'));
    c.focus();
    c.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
    out.push(sent(), document.activeElement === c);
    state({ v: null });
    state({ v: 7 });
    out.push(c.value);
    return out;
  `);
  assert.deepEqual(result, ['password', 4, 'd', 0, 'd', 0, 0, ['abc'], false, '7']);
});

test('run control and stage jump follow the running flag', async () => {
  const run = await one({ type: 'runControl', startTone: 'blue', stopTone: 'danger', startLabel: '开', stop: { event: 'halt' } }, `
    const out = [c.className, c.textContent];
    state({ running: 1 });
    c.click();
    return [...out, c.className, sent()];
  `);
  assert.deepEqual(run, ['btn btn-block btn-primary', '开', 'btn btn-block btn-primary', ['{"event":"start"}']]);
  const jump = await one({ type: 'stageJump', wantsState: true, event: 'goto', indent: 12 }, `
    const [input, button] = [c.querySelector('input'), c.querySelector('button')];
    const out = [input.disabled, input.style.marginLeft];
    state({ totalStages: 8, currentStage: 2, running: 1 });
    out.push(input.disabled, input.value);
    input.value = '6'; input.dispatchEvent(new Event('input'));
    state({ currentStage: 3 });
    out.push(input.value);
    button.click();
    state({ running: 'false' });
    out.push(button.disabled, sent());
    page.setWritable(false);
    state({ running: 1 });
    out.push(button.disabled);
    return out;
  `);
  assert.deepEqual(jump, [true, '12px', false, '2', '6', true, ['{"event":"goto","stage":6}'], true]);
});
