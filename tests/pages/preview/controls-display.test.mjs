// Display controls in the template preview: progress, readonly, text, the
// trend canvas and the event toast.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, openPreview } from './fixtures/controls-page.mjs';

const { template, states } = fixture('controls-display');
let p;
before(async () => { p = await openPreview(); });
after(async () => { await p?.close(); });

const GUIDE = 'rgba(139, 148, 158, 0.25)';
// Polylines drawn per canvas and colour since the last read: the points of
// the last stroke of each, guide lines left out.
async function strokes() {
  await p.frame.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  const lines = {};
  for (const [canvas, method, args, stroke] of await p.canvasCalls()) {
    if (method === 'clearRect') { lines[canvas] = {}; continue; }
    if (method === 'fillText') { (lines[canvas] ??= {}).text = args[0]; continue; }
    if (stroke === GUIDE) continue;
    const byColour = (lines[canvas] ??= {});
    if (method === 'moveTo') byColour[stroke] = [];
    byColour[stroke].push(args.map((n) => Math.round(n)));
  }
  return lines;
}

test('display controls show their values and switch with the demo state', async () => {
  const read = () => p.frame.evaluate(() => {
    const q = (s) => document.querySelector(s);
    const all = (s) => [...document.querySelectorAll(s)];
    return {
      fill: all('.progress-fill').map((n) => n.style.width),
      text: all('.progress-text').map((n) => n.textContent),
      readonly: all('.readonly').map((n) => [n.tagName, n.textContent]),
      heading: [q('.ctl-text').className, q('.ctl-text').textContent, all('#preview-page h1').length],
      odd: all('.ctl-text')[1].className,
      legend: all('.trend-legend')[0].textContent,
      dots: all('.trend-dot').map((n) => n.style.backgroundColor),
    };
  });
  await p.draw({ template, state: states.a });
  assert.deepEqual(await read(), {
    fill: ['50%', '70%'],
    text: ['70.0 %'],
    readonly: [['DIV', '13℃'], ['BUTTON', 'B-7›']],
    heading: ['ctl-text tone-primary', '<h1>冻干中</h1>', 0],
    odd: 'ctl-text',
    legend: '隔板t2',
    dots: ['rgb(255, 0, 0)', 'rgb(245, 158, 11)', 'rgb(59, 130, 246)', 'rgb(59, 130, 246)', 'rgb(59, 130, 246)'],
  });
  await p.draw({ template, state: states.b });
  const b = await read();
  assert.deepEqual([b.fill, b.text, b.readonly], [['0%', '0%'], ['暂无'], [['DIV', '12.5℃'], ['BUTTON', '无批次›']]]);
  // The preview has no navigation: the link leads nowhere and breaks nothing.
  await p.frame.click('button.readonly');
  assert.equal(await p.frame.locator('.readonly.tappable').count(), 1);
});

test('the event toast fires on state frames only, once per frame', async () => {
  await p.draw({ template, state: states.b });
  const start = (await p.toasts()).length;
  await p.frame.evaluate(() => new Promise((ok) => { requestAnimationFrame(() => setTimeout(ok)); }));
  assert.equal((await p.toasts()).length, start, 'a stored state never fires');
  await p.sendFrame({ rejectCmd: 'start', rejectReason: 'busy', rejectField: 'temp' });
  await p.sendFrame({ rejectCmd: 'start', rejectReason: 'busy', rejectField: 'temp' });
  await p.sendFrame({ rejectCmd: 'start', rejectReason: '' });
  await p.sendFrame({ rejectCmd: 'start', rejectReason: 'odd' });
  await p.sendFrame({ rejectReason: 'busy' });
  await p.sendFrame({ pct: 30 });
  assert.deepEqual((await p.toasts()).slice(start), [
    ['设备忙<b>!</b>：温度', 'error'], ['设备忙<b>!</b>：温度', 'error'], ['未知原因', 'error'], ['被拒绝', 'error'],
  ]);
  await p.toast('被拒绝');
  assert.equal(await p.frame.evaluate(() => document.querySelectorAll('#layer b').length), 0);
  assert.equal(await p.frame.evaluate(() => document.querySelector('.progress-text').textContent), '30.0 %');
});

test('the trend samples frames with its keys, keeps its window and waits while empty', async () => {
  await p.draw({ template, state: {} });
  const empty = await strokes();
  assert.equal(empty[0].text, '等待数据…');
  assert.equal(empty[1].text, '等待数据…');
  assert.equal(empty[3], undefined, 'a hidden trend draws nothing');
  await p.draw({ template, state: {}, locale: 'en' });
  assert.equal((await strokes())[0].text, 'Waiting for data…');

  await p.draw({ template, state: states.a });
  const one = await strokes();
  const width = await p.frame.evaluate(() => document.querySelector('.trend-canvas').clientWidth);
  // One sample each, at the right edge: t1 -30 is the bottom, t2 -10 the top.
  assert.deepEqual(one[0]['#ff0000'], [[width, 116]]);
  assert.deepEqual(one[0]['#f59e0b'], [[width, 4]]);

  for (const t1 of [-29, -28, -27, -26]) await p.sendFrame({ t1 });
  await p.sendFrame({ pct: 10 });
  const kept = await strokes();
  // window 3: the last three samples of t1 (-28, -27, -26) under t2's -10.
  assert.deepEqual(kept[0]['#ff0000'].map(([, y]) => y), [116, 110, 104]);
  assert.deepEqual(kept[0]['#f59e0b'].map(([, y]) => y), [4, 4, 4]);
  assert.deepEqual(kept[0]['#ff0000'].map(([x]) => x), [0, Math.round(width / 2), width]);
  assert.equal(kept[1], undefined, 'frames without its key add nothing to the flat trend');

  await p.sendFrame({ flat: 5 });
  await p.sendFrame({ flat: 5 });
  const flat = await strokes();
  // window 1 keeps 2 samples: a flat line at mid-height of the 120 px canvas.
  assert.deepEqual(flat[1]['#3b82f6'].map(([, y]) => y), [60, 60]);

  await p.frame.evaluate(() => {
    for (let i = 0; i < 605; i += 1) window.__handle.onMessage('tolvane/MODEL/28-84-85-27-16-F4/state', JSON.stringify({ t3: i }));
  });
  const long = await strokes();
  assert.equal(long[2]['#3b82f6'].length, 600, 'a window above 600 keeps 600 samples');
});

test('the trend backing store follows the device scale factor', async () => {
  const size = () => p.frame.evaluate(() => [...document.querySelectorAll('.trend-canvas')].map((c) => [c.width, c.height, c.clientWidth, c.clientHeight]));
  await p.draw({ template, state: states.a });
  await strokes();
  for (const [w, h, cw, ch] of (await size()).slice(0, 3)) assert.deepEqual([w, h], [cw, ch]);
  const cdp = await p.page.context().newCDPSession(p.page);
  try {
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 800, deviceScaleFactor: 2, mobile: false });
    await p.draw({ template, state: states.a });
    await strokes();
    const [first, second, , hidden] = await size();
    assert.deepEqual(first.slice(0, 2), [first[2] * 2, 240]);
    assert.deepEqual(second.slice(0, 2), [second[2] * 2, 240]);
    assert.deepEqual(hidden.slice(0, 2), [300, 120], 'a hidden canvas keeps its initial store');
  } finally {
    await cdp.send('Emulation.clearDeviceMetricsOverride');
    await cdp.detach();
  }
});

test('a trend scale limit that is not a number draws only the guide lines; a fractional window keeps 2', async () => {
  await p.draw({ template, state: {} });
  await strokes();
  const drawn = await p.run({
    controls: [
      { id: 'odd', type: 'trend', statePath: 'v', min: 'low' },
      { id: 'short', type: 'trend', statePath: 'v', window: 0.5 },
    ],
  }, `
    page.start();
    for (const v of [1, 2, 3]) page.applyState({ v });
    await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
    const all = [...document.querySelectorAll('canvas')];
    return [...page.el.querySelectorAll('canvas')].map((c) => all.indexOf(c));
  `);
  const calls = await p.canvasCalls();
  const lines = (index) => calls.filter(([i, method, , stroke]) => i === index && method === 'lineTo' && stroke !== GUIDE).length;
  const texts = (index) => calls.filter(([i, method]) => i === index && method === 'fillText').length;
  assert.deepEqual([lines(drawn[0]), texts(drawn[0])], [0, 0]);
  assert.deepEqual([lines(drawn[1]), texts(drawn[1])], [1, 0], 'two samples make one segment');
});

test('status values and read-only values use the monospaced digits, input values do not', async () => {
  const fonts = await p.run({
    controls: [
      { id: 'r', type: 'readonly' },
      { id: 'n', type: 'number' },
      { id: 's', type: 'slider' },
      { id: 'p', type: 'statusPanel', fields: [{ key: 'k' }] },
    ],
  }, `
    const style = (s) => getComputedStyle(page.el.querySelector(s));
    return ['.readonly .val', '.status-value', '.stepper .val .val', '.slider-value .val']
      .map((s) => [style(s).fontFamily.startsWith('ui-monospace'), style(s).fontVariantNumeric]);
  `);
  assert.deepEqual(fonts, [[true, 'tabular-nums'], [true, 'tabular-nums'], [false, 'tabular-nums'], [false, 'normal']]);
});
