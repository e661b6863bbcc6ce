// The UI kit inside the template preview page: element builder, icons,
// bottom sheets and the toast rhythm under a controlled clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openHarness } from './harness/session.mjs';

let h;
before(async () => {
  h = await openHarness({ beforeLoad: (p) => p.clock.install({ time: 0 }) });
  await h.page.clock.pauseAt(10_000);
  // Every toast element ever put on screen, in order.
  await h.preview().evaluate(() => {
    window.__shown = [];
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) if (n.classList?.contains('toast')) window.__shown.push(n.textContent);
    }).observe(document.getElementById('layer'), { childList: true, subtree: true });
  });
});
after(async () => { await h?.close(); });

const inFrame = (fn, arg) => h.preview().evaluate(fn, arg);
const run = (ms) => h.page.clock.runFor(ms);
const toast = (text) => inFrame((t) => window.App.ui.toast(t), text);
// What is on screen: "text" for a showing toast, "text~" for one leaving.
const screen = () => inFrame(() => [...document.querySelectorAll('#layer .toast')]
  .map((n) => n.textContent + (n.getAttribute('data-leaving') === '1' ? '~' : '')));
const shown = () => inFrame(() => window.__shown.splice(0));

async function settle() {
  await run(5000);
  await shown();
}

test('a single toast shows at once, stays 1.2 s and is gone 230 ms after it starts fading', async () => {
  await settle();
  await toast('one');
  assert.deepEqual(await screen(), ['one']);
  await run(1199);
  assert.deepEqual(await screen(), ['one']);
  await run(1);
  assert.deepEqual(await screen(), ['one~']);
  await run(229);
  assert.deepEqual(await screen(), ['one~']);
  await run(1);
  assert.deepEqual(await screen(), []);
  assert.deepEqual(await shown(), ['one']);
});

test('a second toast 0.5 s later takes over after the switch', async () => {
  await settle();
  await toast('first');
  await run(500);
  await toast('second');
  const timeline = [];
  for (const step of [0, 149, 1, 169, 1, 1199, 1]) {
    await run(step);
    timeline.push((await screen()).join());
  }
  // t = 0.5, 0.649, 0.65, 0.819, 0.82, 2.019, 2.02 s
  assert.deepEqual(timeline, ['first~', 'first~', '', '', 'second', 'second', 'second~']);
  assert.deepEqual(await shown(), ['first', 'second']);
});

test('of three calls within 100 ms only the first and the last are shown', async () => {
  await settle();
  await toast('a');
  await run(50);
  await toast('b');
  await run(50);
  await toast('c');
  assert.deepEqual(await screen(), ['a~']);
  await run(269);
  assert.deepEqual(await screen(), []);
  await run(1);
  assert.deepEqual(await screen(), ['c']);
  await run(2000);
  assert.deepEqual(await shown(), ['a', 'c']);
});

test('a call during the end-of-life fade waits 320 ms; after the removal it shows at once', async () => {
  const cases = [[1300, 320], [1500, 0]];
  for (const [at, wait] of cases) {
    await settle();
    await toast('old');
    await run(at);
    await toast('new');
    if (wait) {
      await run(wait - 1);
      assert.ok(!(await screen()).includes('new'), `${at}: not before ${wait} ms`);
      await run(1);
    }
    assert.deepEqual(await screen(), ['new'], String(at));
  }
});

test('toast texts are text, types become classes, and there is one toast box', async () => {
  await settle();
  await toast('<b>x</b>');
  const html = await inFrame(() => {
    window.App.ui.toast(null, 'error');
    return [...document.querySelectorAll('#layer .toast-layer')].length;
  });
  assert.equal(html, 1);
  await run(320);
  const items = await inFrame(() => [...document.querySelectorAll('#layer .toast')].map((n) => [n.className, n.textContent]));
  assert.deepEqual(items, [['toast error toast-in', '']]);
  assert.deepEqual(await shown(), ['<b>x</b>', '']);
  assert.equal(await inFrame(() => document.querySelectorAll('#layer b').length), 0);
});

test('el applies attributes in order, skips null, undefined and false, and appends children', async () => {
  const result = await inFrame(() => {
    let clicks = 0;
    const node = window.App.ui.el('div', {
      class: 'a b', id: 'x', hidden: false, title: null, tabindex: undefined, 'data-n': 0, 'aria-busy': true,
      style: { width: '3px' }, onClick: () => { clicks += 1; }, text: 'ignored',
    }, [0, null, undefined, false, ['t', ['<i>u</i>']], document.createElement('span')]);
    node.click();
    return {
      html: node.outerHTML,
      clicks,
      styleText: window.App.ui.el('p', { style: 'color: red' }).getAttribute('style'),
    };
  });
  assert.equal(result.html, '<div class="a b" id="x" data-n="0" aria-busy="true" style="width: 3px;">ignored0t&lt;i&gt;u&lt;/i&gt;<span></span></div>');
  assert.equal(result.clicks, 1);
  assert.equal(result.styleText, 'color: red');
});

test('clear empties a node; icon draws the named icon or the product icon at 22 px', async () => {
  const result = await inFrame(() => {
    const ui = window.App.ui;
    const box = ui.el('div', null, ['a', ui.el('b'), 'c']);
    ui.clear(box);
    const icon = (name, size) => {
      const svg = ui.icon(name, size);
      return [svg.namespaceURI, svg.getAttribute('class'), svg.getAttribute('width'), svg.getAttribute('height'),
        svg.getAttribute('stroke-width'), svg.getAttribute('aria-hidden'), svg.querySelectorAll('path').length,
        svg.querySelector('path').getAttribute('d')];
    };
    return { left: box.childNodes.length, unknown: icon('nope'), plus: icon('plus', 30), none: icon() };
  });
  assert.equal(result.left, 0);
  const svg = 'http://www.w3.org/2000/svg';
  const products = 'M3 7.5 L12 3 L21 7.5 V16.5 L12 21 L3 16.5 Z';
  assert.deepEqual(result.unknown, [svg, 'icon', '22', '22', '1.7', 'true', 3, products]);
  assert.deepEqual(result.none, [svg, 'icon', '22', '22', '1.7', 'true', 3, products]);
  assert.deepEqual(result.plus, [svg, 'icon', '30', '30', '1.7', 'true', 2, 'M12 5.5 V18.5']);
});

// Opens a sheet inside the frame; its answer lands in window.__answers[key].
const openSheet = (key, options) => inFrame(([k, o]) => {
  window.__answers = window.__answers || {};
  window.__close = window.__close || {};
  window.App.ui.sheet({ ...o, onReady: (close) => { window.__close[k] = close; } })
    .then((v) => { window.__answers[k] = v; });
}, [key, options]);
const answer = (key) => inFrame(async (k) => { await Promise.resolve(); return window.__answers?.[k]; }, key);
const sheetButtons = () => inFrame(() => [...document.querySelectorAll('.sheet-layer')].map((layer) => ({
  row: layer.querySelector('.scan-actions').className,
  buttons: [...layer.querySelectorAll('button')].map((b) => `${b.className}:${b.textContent}`),
  heading: layer.querySelector('h3')?.textContent ?? null,
  text: layer.querySelector('.sheet-text')?.textContent ?? null,
})));

test('sheet buttons follow the texts given: defaults, one button, none, danger', async () => {
  const cases = [
    ['zh-CN', {}, 'scan-actions', ['btn btn-block:取消', 'btn btn-primary btn-block:确定']],
    ['en', { okText: '', cancelText: '' }, 'scan-actions', ['btn btn-block:Cancel', 'btn btn-primary btn-block:OK']],
    ['en', { cancelText: null, danger: true }, 'scan-actions single', ['btn btn-primary btn-block btn-danger:OK']],
    ['zh-CN', { cancelText: null, okText: null }, 'scan-actions', []],
    ['zh-CN', { okText: '删除', cancelText: '<b>再想想</b>' }, 'scan-actions', ['btn btn-block:<b>再想想</b>', 'btn btn-primary btn-block:删除']],
  ];
  for (const [i, [locale, options, row, buttons]] of cases.entries()) {
    await inFrame((l) => window.App.i18n.setLocale(l), locale);
    await openSheet(`b${i}`, options);
    const [sheet] = await sheetButtons();
    assert.deepEqual([sheet.row, sheet.buttons, sheet.heading, sheet.text], [row, buttons, null, null], JSON.stringify(options));
    await inFrame((k) => window.__close[k](), `b${i}`);
    assert.equal(await answer(`b${i}`), false);
  }
  await inFrame(() => window.App.i18n.setLocale('zh-CN'));
});

test('a sheet answers true only by its confirm button; the panel does not close it', async () => {
  await openSheet('ok', { title: '删除？', text: '无法撤销', content: ['<i>c</i>'] });
  const [sheet] = await sheetButtons();
  assert.deepEqual([sheet.heading, sheet.text], ['删除？', '无法撤销']);
  await h.frame.locator('.sheet h3').click();
  assert.equal((await sheetButtons()).length, 1);
  await h.frame.locator('.sheet .btn-primary').click();
  assert.equal(await answer('ok'), true);
  assert.equal((await sheetButtons()).length, 0);

  await openSheet('dim', { cancelText: null, okText: null });
  await h.frame.locator('.sheet-layer').click({ position: { x: 5, y: 5 } });
  assert.equal(await answer('dim'), false);
  assert.equal((await sheetButtons()).length, 0);
});

test('with two sheets open, closing the later one leaves the earlier one answering', async () => {
  await openSheet('first', { title: '一' });
  await openSheet('second', { title: '二' });
  assert.deepEqual((await sheetButtons()).map((s) => s.heading), ['一', '二']);
  await inFrame(() => { window.__close.second(); window.__close.second(); });
  assert.equal(await answer('second'), false);
  assert.deepEqual((await sheetButtons()).map((s) => s.heading), ['一']);
  await h.frame.locator('.sheet .btn-primary').click();
  assert.equal(await answer('first'), true);
});
