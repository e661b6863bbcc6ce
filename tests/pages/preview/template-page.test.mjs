// The template preview page driven through the harness, as the editor does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { pauseClockAt } from '../lib/clock.mjs';
import { openHarness } from './harness/session.mjs';
import { drawnToast, recordDrawnToasts } from './harness/drawn-toasts.mjs';

const DRAW = 'halvesta-preview';
const ERROR = 'halvesta-preview-error';
const READY = 'halvesta-preview-ready';

const SWITCH = { id: 'power', type: 'switch', label: '开关', topic: '{base}/cmd', statePath: 'running' };
const BASIC = { schema: 1, templateId: 'fd-1', templateVersion: '1.2.3', icon: 'freezedryer', controls: [SWITCH] };

function message(extra = {}) {
  return { type: DRAW, template: BASIC, i18n: { en: {} }, state: {}, theme: 'dark', locale: 'zh-CN', ...extra };
}

// Reads what the page shows in one go, inside the preview frame.
function view(h) {
  return h.preview().evaluate(() => {
    const q = (s) => document.querySelector(s);
    const all = (s) => [...document.querySelectorAll(s)].map((n) => n.textContent);
    const root = document.documentElement;
    return {
      theme: root.getAttribute('data-theme'),
      colorScheme: root.style.colorScheme,
      meta: q('meta[name="color-scheme"]').content,
      bg: getComputedStyle(root).getPropertyValue('--bg').trim().toUpperCase(),
      lang: root.lang,
      title: document.title,
      devTitle: q('.dev-title')?.textContent ?? null,
      devSub: q('.dev-sub')?.textContent ?? null,
      badge: q('.dev-badges .badge')?.textContent ?? null,
      iconPaths: [...document.querySelectorAll('.dev-icon svg path')].map((p) => p.getAttribute('d')),
      error: q('#preview-page > .empty')?.textContent ?? null,
      labels: all('.ctl-label'),
      cards: all('.card-title'),
      unsupported: all('.ctl-unsupported'),
      elements: document.querySelectorAll('#preview-page *').length,
      stored: { theme: localStorage.getItem('halvesta_theme'), locale: localStorage.getItem('halvesta_locale') },
    };
  });
}

// Sends a message and waits until the page shows its device head again.
async function draw(h, extra) {
  await h.preview().evaluate(() => document.getElementById('preview-page').replaceChildren());
  await h.send(message(extra));
  await h.frame.locator('#preview-page .device-head').waitFor();
  return view(h);
}

let h;
before(async () => { h = await openHarness(); });
after(async () => { await h?.close(); });

test('the page announces itself once, to its parent, from its own origin', async () => {
  await draw(h, {});
  await draw(h, { theme: 'light' });
  const ready = (await h.page.evaluate(() => window.harness.received)).filter((m) => m.type === READY);
  assert.equal(ready.length, 1);
  assert.equal(ready[0].origin, h.server.origin);
});

test('the device head shows the demo device, the version and the role', async () => {
  const cases = [
    [{}, '演示设备', 'M1.2.3', '管理员'],
    [{ device: { name: '冻干机', manufacturer: 'acme', modelLabel: 'FD-1', mac: 'AA-BB' } }, '冻干机', 'acme · FD-1 · AA-BB · M1.2.3', '管理员'],
    [{ device: { name: '', manufacturer: '', modelLabel: 'FD-1' }, locale: 'en' }, '演示设备', 'FD-1 · M1.2.3', 'Admin'],
    [{ template: { ...BASIC, templateVersion: undefined } }, '演示设备', 'M?', '管理员'],
  ];
  for (const [extra, title, sub, badge] of cases) {
    const v = await draw(h, extra);
    assert.deepEqual([v.devTitle, v.devSub, v.badge], [title, sub, badge], JSON.stringify(extra));
  }
});

test('the head icon follows the template and falls back to the product icon', async () => {
  const freeze = await draw(h, {});
  assert.deepEqual(freeze.iconPaths, ['M12 2.5 V21.5', 'M4 7.2 L20 16.8', 'M20 7.2 L4 16.8']);
  for (const icon of ['nonsense', 'constructor', '__proto__', undefined]) {
    const v = await draw(h, { template: { ...BASIC, icon } });
    assert.equal(v.iconPaths.length, 3, String(icon));
    assert.equal(v.iconPaths[0], 'M3 7.5 L12 3 L21 7.5 V16.5 L12 21 L3 16.5 Z', String(icon));
  }
});

test('theme and locale follow every message', async () => {
  const cases = [
    [{ theme: 'light', locale: 'en' }, 'light', '#F6F8FA', 'en', 'Admin'],
    [{ theme: 'dark', locale: 'zh-CN' }, 'dark', '#0D1117', 'zh-CN', '管理员'],
    [{ theme: 'LIGHT', locale: 'EN' }, 'dark', '#0D1117', 'zh-CN', '管理员'],
    [{ theme: undefined, locale: undefined }, 'dark', '#0D1117', 'zh-CN', '管理员'],
  ];
  for (const [extra, theme, bg, lang, badge] of cases) {
    const v = await draw(h, extra);
    assert.deepEqual([v.theme, v.colorScheme, v.meta, v.bg], [theme, theme, theme, bg], JSON.stringify(extra));
    assert.deepEqual([v.lang, v.badge, v.title], [lang, badge, 'Halvesta'], JSON.stringify(extra));
    assert.deepEqual(v.stored, { theme, locale: lang });
  }
});

// Colour tokens per theme: [name, dark, light].
const PALETTE = [
  ['--bg', '#0D1117', '#F6F8FA'], ['--surface', '#161B22', '#FFFFFF'], ['--surface-2', '#21262D', '#EAEEF2'],
  ['--border', '#30363D', '#D0D7DE'], ['--text', '#E6EDF3', '#1F2328'], ['--text-dim', '#8B949E', '#656D76'],
  ['--primary', '#1F6FEB', '#0969DA'], ['--primary-dim', '#1F6FEB33', 'rgba(9, 105, 218, .14)'],
  ['--on-accent', '#FFFFFF', '#FFFFFF'], ['--tone-blue', '#4CB3FF', '#0550AE'],
  ['--ok-bg', 'rgba(63, 185, 80, .15)', 'rgba(26, 127, 55, .12)'],
  ['--warn-bg', 'rgba(255, 176, 32, .15)', 'rgba(154, 103, 0, .12)'],
  ['--err-bg', 'rgba(248, 81, 73, .15)', 'rgba(207, 34, 46, .12)'],
  ['--shadow', '0 6px 20px rgba(0, 0, 0, .45)', '0 6px 20px rgba(31, 35, 40, .12)'],
  ['--shadow-strong', '0 10px 28px rgba(0, 0, 0, .55)', '0 10px 28px rgba(31, 35, 40, .18)'],
  ['--overlay', 'rgba(0, 0, 0, .55)', 'rgba(31, 35, 40, .35)'],
  ['--st-connected', '#3FB950', '#1A7F37'], ['--st-connecting', '#FFB020', '#9A6700'],
  ['--st-error', '#F85149', '#CF222E'], ['--st-disconnected', '#6E7681', '#8C959F'],
];
// Sizes, the same in both themes: fluid ones in their clamp form.
const SIZES = [
  ['--fs-xs', 'clamp(11px, 2.9vw, 13px)'], ['--fs-sm', 'clamp(12px, 3.2vw, 14px)'],
  ['--fs-base', 'clamp(14px, 3.7vw, 16px)'], ['--fs-lg', 'clamp(16px, 4.4vw, 19px)'],
  ['--fs-xl', 'clamp(20px, 5.6vw, 26px)'], ['--gap-xs', 'clamp(4px, 1.2vw, 6px)'],
  ['--gap-sm', 'clamp(8px, 2.2vw, 12px)'], ['--gap', 'clamp(12px, 3.2vw, 16px)'],
  ['--gap-lg', 'clamp(16px, 4.4vw, 24px)'], ['--topbar-h', 'clamp(48px, 12vw, 60px)'],
  ['--tabbar-h', 'clamp(52px, 13vw, 64px)'], ['--radius-sm', '8px'], ['--radius-lg', '16px'],
  ['--max-w', '720px'], ['--tap', '44px'],
];

test('the tokens carry the dark and light palettes; sizes stay the same in both', async () => {
  const tokens = () => h.preview().evaluate((names) => {
    const style = getComputedStyle(document.documentElement);
    return names.map((n) => style.getPropertyValue(n).trim());
  }, [...PALETTE, ...SIZES].map(([name]) => name));
  const norm = (v) => v.toUpperCase().replace(/\s+/g, '');
  for (const [theme, column] of [['dark', 1], ['light', 2], ['dark', 1]]) {
    await draw(h, { theme });
    const got = await tokens();
    const want = [...PALETTE.map((row) => row[column]), ...SIZES.map((row) => row[1])];
    assert.deepEqual(got.map(norm), want.map(norm), theme);
  }
});

test('an engine without clamp() keeps the plain fallback of every fluid size', async () => {
  // The fallbacks are the root rule outside any condition; clamp() only comes in under @supports.
  const { plain, conditions } = await h.preview().evaluate((names) => {
    const sheet = [...document.styleSheets].find((s) => s.href.endsWith('/css/tokens.css'));
    const rules = [...sheet.cssRules];
    const root = rules.find((r) => r instanceof CSSStyleRule && r.selectorText === ':root');
    return {
      plain: names.map((n) => root.style.getPropertyValue(n).trim()),
      conditions: rules.filter((r) => r instanceof CSSSupportsRule).map((r) => r.conditionText),
    };
  }, SIZES.map(([name]) => name));
  assert.deepEqual(plain, ['11px', '13px', '15px', '17px', '22px', '4px', '8px', '14px', '20px', '50px', '56px',
    '8px', '16px', '720px', '44px']);
  assert.deepEqual(conditions, ['(width: clamp(1px, 1vw, 2px))']);
});

test('English shows the model table texts; Chinese and an empty table show the template as sent', async () => {
  const template = {
    ...BASIC,
    controls: [
      { ...SWITCH, group: '加热' },
      { id: 'fan', type: 'switch', label: '风扇', topic: '{base}/fan', group: '加温' },
      { id: 'g', type: 'gauge', label: '表' },
    ],
  };
  const table = { 开关: 'Switch', 风扇: 'Fan', 加热: 'Heating', 加温: 'Heating', constructor: 'x' };
  const english = await draw(h, { template, locale: 'en', i18n: { en: table } });
  assert.deepEqual(english.labels, ['Switch', 'Fan', '表']);
  assert.deepEqual(english.cards, ['Heating']);
  assert.deepEqual(english.unsupported, ['Unsupported control: gauge']);
  const chinese = await draw(h, { template, locale: 'zh-CN', i18n: { en: table } });
  assert.deepEqual(chinese.labels, ['开关', '风扇', '表']);
  assert.deepEqual(chinese.cards, ['加热', '加温']);
  const untranslated = await draw(h, { template, locale: 'en', i18n: { en: {} } });
  assert.deepEqual(untranslated.labels, ['开关', '风扇', '表']);
  assert.deepEqual(untranslated.unsupported, ['Unsupported control: gauge']);
});

test('markup in template and device texts shows literally', async () => {
  const markup = '<img src=x onerror="window.__hit=1"><b>x</b>';
  const v = await draw(h, {
    template: { ...BASIC, controls: [{ ...SWITCH, label: markup }] },
    device: { name: markup, modelLabel: markup },
  });
  assert.equal(v.devTitle, markup);
  assert.equal(v.devSub, `${markup} · M1.2.3`);
  assert.deepEqual(v.labels, [markup]);
  const injected = await h.preview().evaluate(() => [document.querySelectorAll('#preview-page img, #preview-page b').length, window.__hit]);
  assert.deepEqual(injected, [0, undefined]);
});

test('a publish is shown as a toast instead of being sent', async () => {
  const base = 'tolvane/MODEL/28-84-85-27-16-F4';
  const cases = [
    ['{base}/cmd', 'toast ok toast-in', '预览发送：cmd ← 1'],
    [`${base}/set/power`, 'toast ok toast-in', '预览发送：power ← 1'],
    ['other/MODEL/cmd', 'toast error toast-in', '模板包含非法主题，已拦截'],
  ];
  await h.preview().evaluate(recordDrawnToasts);
  for (const [topic, classes, text] of cases) {
    await draw(h, { template: { ...BASIC, controls: [{ ...SWITCH, topic }] } });
    await h.frame.locator('.switch').click();
    assert.equal(await drawnToast(h.preview(), text), classes, topic);
  }
});

test('a redraw leaves the layer alone: a toast and an open sheet outlive it', async () => {
  // On a paused clock, so the toast's own life cannot end it while the test looks.
  const still = await openHarness({
    beforeLoad: (tab) => pauseClockAt(tab, new Date('2026-12-15T10:00:01Z')),
  });
  try {
    await draw(still, {});
    await still.preview().evaluate(() => {
      window.App.ui.sheet({ title: '仍在' }).then((v) => { window.__sheetAnswer = v; });
      window.App.ui.toast('还在');
      window.__layer = [...document.getElementById('layer').querySelectorAll('.sheet-layer, .toast')];
    });
    await draw(still, { theme: 'light' });
    const kept = await still.preview().evaluate(() => window.__layer.map((n) => n.isConnected));
    assert.deepEqual(kept, [true, true]);
    await still.frame.locator('.sheet .btn-primary').click();
    await still.page.clock.runFor(1000);
    assert.equal(await still.preview().evaluate(async () => { await Promise.resolve(); return window.__sheetAnswer; }), true);
  } finally {
    await still.close();
  }
});

test('a template that is not an object gives the error page and message; the next good one draws', async () => {
  const bad = ['text', null, [1, 2], 5, undefined];
  for (const [i, template] of bad.entries()) {
    await h.send({ ...message({ template, theme: 'light' }) });
    const reply = await h.waitFor(ERROR, i + 1);
    assert.equal(reply.message, '模板不是对象', JSON.stringify(template));
    const v = await view(h);
    assert.equal(v.error, '⚠预览渲染失败：模板不是对象');
    assert.equal(v.devTitle, null);
    const good = await draw(h, { theme: 'light' });
    assert.equal(good.error, null);
    assert.equal(good.devTitle, '演示设备');
  }
});

test('each draw destroys the page drawn before, also across a failure, and a destroy that throws stops nothing', async () => {
  await h.preview().evaluate(() => {
    window.__create = window.App.controls.create;
    window.__destroyed = [];
    window.App.controls.create = (tpl, device, options) => {
      const handle = window.__create(tpl, device, options);
      const destroy = handle.destroy;
      handle.destroy = () => {
        window.__destroyed.push(tpl.templateId);
        destroy.call(handle);
        throw new Error('destroy failed');
      };
      return handle;
    };
  });
  try {
    await draw(h, { template: { ...BASIC, templateId: 'a' } });
    const b = await draw(h, { template: { ...BASIC, templateId: 'b' } });
    assert.deepEqual([b.error, b.labels], [null, ['开关']]);
    const before = await h.page.evaluate((t) => window.harness.count(t), ERROR);
    await h.send(message({ template: null }));
    await h.waitFor(ERROR, before + 1);
    assert.deepEqual(await h.preview().evaluate(() => window.__destroyed), ['a']);
    const c = await draw(h, { template: { ...BASIC, templateId: 'c' } });
    assert.deepEqual([c.error, c.labels], [null, ['开关']]);
    assert.deepEqual(await h.preview().evaluate(() => window.__destroyed), ['a', 'b']);
  } finally {
    await h.preview().evaluate(() => { window.App.controls.create = window.__create; });
  }
});

test('a renderer failure gives the error page with its message, logs it and keeps theme and language', async () => {
  await draw(h, { theme: 'dark', locale: 'zh-CN' });
  const logged = [];
  const onConsole = (m) => { if (m.type() === 'error') logged.push(m.text()); };
  h.page.on('console', onConsole);
  try {
    const before = await h.page.evaluate((t) => window.harness.count(t), ERROR);
    await h.send(message({ template: { ...BASIC, controls: 'not a list' }, theme: 'light', locale: 'en' }));
    const reply = await h.waitFor(ERROR, before + 1);
    assert.equal(typeof reply.message, 'string');
    assert.ok(reply.message.length > 0);
    const v = await view(h);
    assert.equal(v.error, `⚠预览渲染失败：${reply.message}`);
    assert.deepEqual([v.theme, v.lang], ['light', 'en']);
    assert.ok(logged.some((text) => text.startsWith('[preview] 渲染失败')), logged.join('\n'));
  } finally {
    h.page.off('console', onConsole);
  }
  assert.equal((await draw(h, {})).error, null);
});

test('the English copy translates exactly the display fields and never data keys', async () => {
  const W = '译';
  const template = {
    schema: 1, templateId: W, templateVersion: '1.0.0', title: W, shortName: W, icon: W, state: { topic: W },
    notifications: { done: { title: W, body: W, extra: W }, plain: W },
    recipe: {
      slotLabel: W, topic: W,
      variant: { label: W, options: { [W]: W } },
      header: [{ label: W, key: W }, W],
      segments: { label: W, countKey: W, fields: [{ label: W, key: W, options: [{ label: W, value: W }] }] },
    },
    history: { columns: [W, 5], events: [W], delete: { defaultText: W, texts: { [W]: W } } },
    controls: [
      {
        id: W, type: 'action', label: W, text: W, inputLabel: W, buttonLabel: W, startLabel: W, stopLabel: W,
        defaultText: W, group: W, default: W, placeholder: W, unit: W, statePath: W, topic: W,
        texts: { [W]: W }, options: [{ label: W, value: W }], series: [{ label: W }], confirm: { title: W },
        action: { label: W, payload: W, confirm: { title: W, text: W, cancelText: W, okText: W, other: W } },
      },
      { id: 'p', type: 'statusPanel', fields: [{ label: W, default: W, key: W, unit: W, values: { [W]: W }, stack: [{ label: W, key: W, values: { 1: W } }] }] },
      { id: 't', type: 'toast', fields: { [W]: W } },
    ],
  };
  const T = 'T';
  const expected = structuredClone(template);
  Object.assign(expected, { title: T, shortName: T });
  Object.assign(expected.notifications.done, { title: T, body: T });
  const r = expected.recipe;
  r.slotLabel = T; r.variant.label = T; r.variant.options[W] = T; r.header[0].label = T;
  r.segments.label = T; r.segments.fields[0].label = T; r.segments.fields[0].options[0].label = T;
  expected.history.columns[0] = T;
  Object.assign(expected.history.delete, { defaultText: T, texts: { [W]: T } });
  const [a, p, t] = expected.controls;
  for (const k of ['label', 'text', 'inputLabel', 'buttonLabel', 'startLabel', 'stopLabel', 'defaultText', 'group', 'default']) a[k] = T;
  a.texts[W] = T; a.options[0].label = T; a.action.label = T;
  Object.assign(a.action.confirm, { title: T, text: T, cancelText: T, okText: T });
  Object.assign(p.fields[0], { label: T, default: T, values: { [W]: T } });
  Object.assign(p.fields[0].stack[0], { label: T, values: { 1: T } });
  t.fields[W] = T;

  await h.preview().evaluate(() => {
    const create = window.App.controls.create;
    window.App.controls.create = (tpl, device, options) => {
      window.__created = { template: tpl, device };
      return create(tpl, device, options);
    };
  });
  const created = async (extra) => {
    await draw(h, { template, i18n: { en: { [W]: T, other: 'x' } }, ...extra });
    return h.preview().evaluate(() => window.__created);
  };
  const english = await created({ locale: 'en' });
  assert.deepEqual(english.template, expected);
  assert.deepEqual(english.device, { deviceId: '28-84-85-27-16-F4', modelId: W, name: '演示设备' });
  assert.deepEqual((await created({ locale: 'zh-CN' })).template, template);
  const named = await created({ locale: 'en', device: { mac: 'AA-BB', name: '甲' } });
  assert.deepEqual(named.device, { deviceId: 'AA-BB', modelId: W, name: '甲' });
});
