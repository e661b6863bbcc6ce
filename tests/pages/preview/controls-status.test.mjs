// The status panel in the template preview: boxes, stacks, lamps, digits,
// marquee, visibility, reset and the action with its enabled key.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, openPreview } from './fixtures/controls-page.mjs';

const { template, states } = fixture('controls-status');
let p;
before(async () => { p = await openPreview(); });
after(async () => { await p?.close(); });

// Every cell of the first panel in field order: [cell class, label, value class, value text].
const cells = () => p.frame.evaluate(() => [...document.querySelectorAll('.status-grid')[0].querySelectorAll('.status-cell')]
  .map((cell) => {
    const value = cell.querySelector('.status-value, .status-dot:not(.inline), .status-stack');
    const lit = [...value.querySelectorAll('.led, .led-dot, .led-plain')].map((n) => (n.classList.contains('led')
      ? [...n.querySelectorAll('.seg.on')].map((s) => s.classList[1]).join('') : n.classList.contains('led-dot') ? '.' : `[${n.textContent}]`));
    return [cell.className, cell.querySelector('.status-label')?.textContent ?? null, value.className,
      lit.length ? lit.join(' ') : value.textContent];
  }));
const lamp = () => p.frame.evaluate(() => document.querySelector('.status-dot.inline').className);
const buttons = () => p.frame.evaluate(() => [...document.querySelectorAll('.status-panel > .btn')].map((b) => [b.className, b.disabled]));
const apply = (state) => p.frame.evaluate((s) => window.__handle.applyState(s), state);

test('panel layout: grid, boxes with their sides and spans, free cells between', async () => {
  await p.draw({ template, state: states.running });
  const layout = await p.frame.evaluate(() => {
    const [grid, second] = document.querySelectorAll('.status-grid');
    const s = grid.style;
    return {
      grid: [grid.className, s.gridTemplateColumns, s.gap, s.gridTemplateRows],
      panel: grid.parentElement.className,
      children: [...grid.children].map((n) => [n.className, n.children.length,
        n.classList.contains('status-box') ? [n.style.borderTopWidth, n.style.borderRightWidth, n.style.borderBottomWidth, n.style.borderLeftWidth].join(' ') : '']),
      second: [second.className, second.style.gridTemplateColumns],
      indent: grid.querySelector('.stack-cell').style.paddingLeft,
      markup: grid.querySelectorAll('b, i').length,
    };
  });
  assert.deepEqual(layout.grid, ['status-grid framed vcenter', 'repeat(3, 1fr)', '6px', '1fr 1fr']);
  assert.equal(layout.panel, 'status-panel');
  assert.deepEqual(layout.children.map(([cls, n, sides]) => `${cls}/${n}/${sides}`), [
    'status-box/2/1px 1px 1px 1px', 'status-cell/2/', 'status-box span-2/1/0px 0px 0px 0px',
    'status-cell/2/', 'status-cell/2/', 'status-cell/2/', 'status-cell center-value/2/', 'status-cell span-2/2/',
    'status-cell hidden/2/', 'status-cell stack-cell/1/', 'status-box/1/1px 0px 1px 1px',
  ]);
  assert.deepEqual(layout.second, ['status-grid stretch', 'repeat(2, 1fr)']);
  assert.equal(layout.indent, '8px');
  assert.equal(layout.markup, 0);
});

test('fields read the demo states with their formats, tones and lamps', async () => {
  await p.draw({ template, state: states.running });
  assert.deepEqual(await cells(), [
    ['status-cell', '隔板', 'status-value tone-blue', 'g abcdg abcdefg . acdfg [℃]'],
    ['status-cell', '真空', 'status-value', '—'],
    ['status-cell', '段', 'status-value', '3/8'],
    ['status-cell', '冷阱', 'status-value', '-60'],
    ['status-cell', '运行灯', 'status-dot on', ''],
    ['status-cell', '状态', 'status-value', '运行中'],
    ['status-cell', '已运行', 'status-value', '01:12:37'],
    ['status-cell center-value', '剩余', 'status-value big center', '01:12:37'],
    ['status-cell span-2', '报警', 'status-value marquee', '无'],
    ['status-cell hidden', '隔板4', 'status-value', '-'],
    ['status-cell stack-cell', null, 'status-stack', '阶段干燥门—'],
    ['status-cell', '<b>标</b>', 'status-value', 'ok'],
  ]);
  assert.equal(await lamp(), 'status-dot inline dot-red on');
  assert.equal(await p.frame.evaluate(() => document.querySelector('.stack-value').className), 'stack-value tone-green');
  assert.deepEqual(await buttons(), [['btn btn-compact btn-danger', true], ['btn btn-compact', true]]);

  await p.draw({ template, state: states.alarm });
  const alarm = await cells();
  assert.deepEqual(alarm.map((c) => c[3]), [
    'bc abdeg [℃]', '12.5Pa', '-', '-50', '', '停止', '-', '00:00:00',
    '一级压缩机超压, 隔板1温度异常, 隔板2温度异常, 隔板3温度异常, 冷阱温度异常, 真空漏气', '-21', '阶段cooling门open', '<i>默认</i>',
  ]);
  assert.deepEqual(alarm.map((c) => c[2]).slice(0, 5), ['status-value tone-blue', 'status-value tone-blue', 'status-value', 'status-value', 'status-dot off']);
  assert.equal(alarm[9][0], 'status-cell');
  assert.equal(await lamp(), 'status-dot inline dot-red');
  // Keys that arrive in later frames complete the fields that need them.
  await p.sendFrame({ totalStages: 8 });
  await p.sendFrame({ elapsedS: 5 });
  assert.deepEqual((await cells()).map((c) => c[3]).filter((t, i) => i === 2 || i === 6), ['3/8', '01:12:05']);
});

test('a long alarm scrolls, a short one does not', async () => {
  await p.draw({ template, state: states.alarm });
  const marquee = () => p.frame.evaluate(() => {
    const inner = document.querySelector('.marquee-text');
    return [inner.parentElement.className, inner.textContent, inner.style.getPropertyValue('--marquee-dur')];
  });
  const [cls, text, duration] = await marquee();
  assert.equal(cls, 'status-value danger marquee scrolling');
  assert.equal(duration, `${Math.max(6, Math.round(text.length * 0.5))}s`);
  await apply({ alarm: states.alarm.alarm });
  assert.equal((await marquee())[0], 'status-value danger marquee scrolling', 'the same text keeps scrolling');
  await apply({ alarm: '真空漏气' });
  assert.deepEqual((await marquee()).slice(0, 2), ['status-value danger marquee', '真空漏气']);
});

test('reset returns every cell to its default, then the next values show again', async () => {
  await p.draw({ template, state: states.alarm });
  await p.frame.evaluate(() => window.__handle.reset());
  const reset = await cells();
  assert.deepEqual(reset.map((c) => c[3]), ['g g [℃]', '-', '-', '-', '', '-', '-', '-', '—', '-', '阶段—门—', '<i>默认</i>']);
  assert.deepEqual(reset.map((c) => c[2]).slice(4, 5), ['status-dot']);
  assert.equal(reset[8][2], 'status-value marquee');
  assert.equal(reset[9][0], 'status-cell', 'visibility stays as it was');
  assert.equal(await lamp(), 'status-dot inline dot-red');
  assert.deepEqual((await buttons()).map((b) => b[1]), [true, true]);
  await apply({ alarm: '真空漏气', vacuum: 3 });
  const after = await cells();
  assert.deepEqual([after[1][3], after[8][3], after[8][2]], ['3Pa', '真空漏气', 'status-value danger marquee']);
});

test('the action publishes its payload only while its enabled key holds a value', async () => {
  await p.draw({ template, state: states.alarm });
  const before = (await p.published()).length;
  assert.deepEqual(await buttons(), [['btn btn-compact btn-danger', false], ['btn btn-compact', true]]);
  await p.frame.click('.status-panel > .btn >> text=复位报警');
  await p.toast('预览发送：cmd ← {"event":"resetAlarm"}');
  for (const [value, enabled] of [[' ', false], ['yes', true], [null, false], [0, true]]) {
    await apply({ canReset: value });
    assert.equal((await buttons())[1][1], !enabled, `canReset ${JSON.stringify(value)}`);
  }
  await p.frame.click('.status-panel > .btn >> text=/^复位$/');
  await p.toast('预览发送：cmd ← {}');
  const published = (await p.published()).slice(before);
  assert.deepEqual(published, [
    ['tolvane/MODEL/28-84-85-27-16-F4/cmd', '{"event":"resetAlarm"}', 0, false],
    ['tolvane/MODEL/28-84-85-27-16-F4/cmd', '{}', 1, false],
  ]);
  await apply({ alarm: '' });
  assert.equal((await buttons())[0][1], true, 'an empty alarm disables the reset');
});

test('a cell whose value has not arrived keeps its lamp as built', async () => {
  await p.draw({ template, state: { pump: 1 } });
  const vacuum = async () => (await cells())[1].slice(2);
  assert.deepEqual(await vacuum(), ['status-value tone-blue', '-']);
  assert.equal(await lamp(), 'status-dot inline dot-red');
  await apply({ vacuum: 3 });
  assert.deepEqual(await vacuum(), ['status-value tone-blue', '3Pa']);
  assert.equal(await lamp(), 'status-dot inline dot-red on');
  await apply({ pump: 0, vacuum: null });
  assert.equal(await lamp(), 'status-dot inline dot-red on', 'a null value keeps the lamp too');
});
