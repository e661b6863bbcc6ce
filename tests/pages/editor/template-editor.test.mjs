// The template editor in the browser against the stand-in, on a paused
// clock: opening on the next version, typing with its highlight and parse
// timers, the checks that block publishing, publishing and its refusals,
// discarding, and the preview link.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';
import {
  PUBLISH, SEED, dialog, dirtyMarker, editTemplate, editorHash, editorText, greenLines, lastToast, openEditor,
  previewPosts, previewReady, run, sent, settle, shellFixture, statusLine, textOf, typeJson,
} from './lib/editor-page.mjs';
import { heldRequests } from '../lib/held-requests.mjs';
import { STATE_PRESETS } from '../../../src/js/template-presets.js';

const fx = shellFixture();
const OVEN = SEED.templates.find((t) => t.templateId === 'acme-oven');
const OVEN_CONTENT = OVEN.versions.find((v) => v.version === OVEN.currentVersion).content;
const opened = (content, version) => JSON.stringify({ ...content, templateVersion: version }, null, 2);

test('opening shows the template on the next version with no change marked, beside the preview and the assistant', async () => {
  const page = await openEditor(fx);
  assert.equal(await editorText(page), opened(OVEN_CONTENT, '1.0.4'));
  assert.deepEqual(await dirtyMarker(page), ['无改动', 'muted']);
  assert.deepEqual(await statusLine(page), ['', 'editor-status']);
  assert.deepEqual(await greenLines(page), []);
  assert.deepEqual(await page.$$eval('.json-head .tpl-meta-line', (lines) => lines.map((l) => [...l.children].map((c) => c.textContent))), [
    ['Acme 家电', 'acme', '·', 'Acme 烤箱'],
    ['acme-oven', '·', '版本 M1.0.3'],
  ]);
  assert.deepEqual(await page.$$eval('.preview-bar select', (selects) => selects.map((s) => [s.id, s.title, s.value,
    [...s.options].map((o) => `${o.value}=${o.textContent}`)])), [
    ['pv-state', '设备状态', 'idle', Object.entries(STATE_PRESETS).map(([name, p]) => `${name}=${p.label}`)],
    ['pv-theme', '深浅色', 'dark', ['dark=深色', 'light=浅色']],
    ['pv-locale', '语言', 'zh-CN', ['zh-CN=中文', 'en=English']],
  ]);
  assert.deepEqual(await page.$eval('#pv-frame', (f) => [f.getAttribute('src'), f.title, f.closest('.phone') !== null]),
    ['preview/index.html', '模板预览', true]);
  assert.deepEqual(await page.$$eval('.ai-actions .btn', (bs) => bs.map((b) => `${b.id}:${b.textContent}`)),
    ['tpl-back:← 机型', 'tpl-reset:丢弃', 'tpl-publish:发布']);
  assert.deepEqual(await page.$eval('#tpl-json', (t) => [t.spellcheck, t.getAttribute('wrap'), t.className]), [false, 'off', 'json-editor']);
  await page.click('#tpl-back');
  await page.waitForFunction(() => location.hash === '#dev/models');
  await page.close();
});

test('a model without manufacturer, a failed manufacturer list and a missing template', async () => {
  const page = await openEditor(fx, { modelId: 'QX-01', templateId: 'qx-01' });
  const qx = SEED.templates.find((t) => t.templateId === 'qx-01');
  assert.match(await editorText(page), /"templateVersion": "0\.9\.13"/);
  assert.deepEqual(await page.$$eval('.json-head .tpl-meta-line', (lines) => lines.map((l) => l.textContent)),
    ['冷冻干燥机', `QX-01·版本 M${qx.currentVersion}`]);

  await fx.standin.fault({ route: 'GET /api/dev/manufacturers', status: 500 });
  await page.evaluate((h) => { location.hash = h; }, editorHash('acme-oven', 'acme-oven'));
  await page.waitForFunction(() => document.querySelector('.tpl-meta-line')?.textContent.includes('acme'));
  assert.deepEqual(await page.$eval('.tpl-meta-line', (l) => [...l.children].map((c) => c.textContent)), ['acme', 'acme', '·', 'Acme 烤箱']);

  await page.evaluate((h) => { location.hash = h; }, editorHash('acme-oven', 'nope'));
  await page.waitForFunction(() => document.querySelector('#main').textContent === '这个机型没有模板 nope');
  await fx.standin.fault({ route: 'GET /api/dev/models/:id/bundle', status: 404, body: { error: '没有这个机型' } });
  await page.evaluate((h) => { location.hash = h; }, editorHash('acme-oven', 'acme-oven'));
  await page.waitForFunction(() => document.querySelector('#main').textContent === '没有这个机型');
  await page.close();
});

test('typing paints the added lines after 120 ms and takes the text after 300 ms; unparsable text keeps the last good copy', async () => {
  const page = await openEditor(fx);
  const text = await editorText(page);
  await typeJson(page, text.replace('"label": "电源"', '"label": "总电源"'));
  await run(page, 119);
  assert.deepEqual(await greenLines(page), []);
  await run(page, 1);
  assert.deepEqual(await greenLines(page), ['      "label": "总电源",']);
  await run(page, 179);
  assert.deepEqual(await dirtyMarker(page), ['无改动', 'muted'], 'not parsed yet');
  await run(page, 1);
  assert.deepEqual(await dirtyMarker(page), ['有未发布改动', 'warn-text']);

  // Reindenting changes nothing once parsed, though the layer marks the lines.
  await typeJson(page, text.replace('"schema": 1,', '"schema":   1,'));
  await run(page, 300);
  assert.deepEqual([await dirtyMarker(page), await greenLines(page)], [['无改动', 'muted'], ['  "schema":   1,']]);
  // Reordering two keys is a change: the texts are compared.
  const reordered = JSON.parse(text);
  const { schema, ...rest } = reordered;
  await typeJson(page, JSON.stringify({ ...rest, schema }, null, 2));
  await run(page, 300);
  assert.deepEqual(await dirtyMarker(page), ['有未发布改动', 'warn-text']);
  // Deleting a line leaves no trace in the layer.
  await typeJson(page, text.replace('      "on": 1,\n', ''));
  await run(page, 300);
  assert.deepEqual(await greenLines(page), []);

  const cases = [
    ['{ "schema": 1,', (m) => m.startsWith('JSON 解析失败：')],
    ['[1, 2]', (m) => m === 'JSON 必须是一个对象'],
    ['null', (m) => m === 'JSON 必须是一个对象'],
  ];
  for (const [bad, check] of cases) {
    await typeJson(page, bad);
    await run(page, 300);
    const [message, tone] = await statusLine(page);
    assert.ok(check(message), message);
    assert.equal(tone, 'editor-status err');
    assert.deepEqual(await dirtyMarker(page), ['有未发布改动', 'warn-text'], 'the last good copy stays');
  }
  // Scrolling the text moves the layer with it.
  await typeJson(page, text);
  await run(page, 300);
  assert.deepEqual(await statusLine(page), ['', 'editor-status']);
  const offsets = await page.$eval('#tpl-json', (t) => {
    t.scrollTop = 200;
    t.dispatchEvent(new Event('scroll'));
    const layer = document.querySelector('#json-highlight');
    return [t.scrollTop, layer.scrollTop];
  });
  assert.ok(offsets[0] > 0 && offsets[0] === offsets[1], String(offsets));
  await page.close();
});

test('a template with problems is not published: every message in the status line, a count in the toast, nothing sent', async () => {
  const page = await openEditor(fx);
  const cases = [
    [(t) => { t.templateVersion = '1.0.3'; }, ['templateVersion 必须大于当前发布版 M1.0.3']],
    [(t) => { t.templateVersion = '1.0'; t.controls[1].id = 'power'; },
      ['templateVersion 必须是「主.次.修」三位，如 0.0.1', '控件 #2（power） 的 id 与前面的重复']],
    [(t) => { t.templateId = 'acme-oven/x'; delete t.controls[0].topic; t.state.topic = 'acme/state'; }, [
      'templateId 必须是「acme-oven」', 'state.topic 必须是以 {base}/ 开头、且不含通配符的主题', '控件 #1（power） 是可写控件，必须带合法的 topic']],
  ];
  for (const [change, problems] of cases) {
    await editTemplate(page, change);
    // Published at once, before the parse timer: the text is parsed first.
    await page.click('#tpl-publish');
    await lastToast(page, `模板还有 ${problems.length} 处问题`, 'err');
    assert.deepEqual(await statusLine(page), [`模板没问题之前不能发布：${problems.join('；')}`, 'editor-status err']);
    assert.equal(await page.$('.modal-mask'), null, 'no confirmation');
    await typeJson(page, opened(OVEN_CONTENT, '1.0.4'));
  }
  await typeJson(page, '[]');
  await page.click('#tpl-publish');
  assert.deepEqual(await statusLine(page), ['JSON 必须是一个对象', 'editor-status err']);
  await settle(page);
  assert.equal(await page.$('.modal-mask'), null);
  assert.deepEqual(await sent(fx, PUBLISH('acme-oven', 'acme-oven')), []);
  await page.close();
});

test('publishing sends what was typed, after confirmation, and reopens on the next version', async () => {
  const page = await openEditor(fx);
  const template = await editTemplate(page, (t) => { t.controls[0].label = '总电源'; });
  await page.click('#tpl-publish');
  assert.deepEqual(await dialog(page), {
    title: '发布模板',
    message: '发布 acme-oven M1.0.4？\n\n发布后设备下一次打开详情页就会用新版（App 本地模板缓存会重新拉取）。',
    value: null, placeholder: null, ok: '发布', okClass: 'btn primary',
  });
  await page.click('.modal-mask [data-cancel]');
  await settle(page);
  assert.deepEqual(await sent(fx, PUBLISH('acme-oven', 'acme-oven')), [], 'cancelled: nothing sent');

  await page.click('#tpl-publish');
  await dialog(page);
  await page.click('.modal-mask [data-ok]');
  await lastToast(page, '已发布 M1.0.4', 'ok');
  await page.waitForFunction(() => document.querySelector('.tpl-meta-line.muted')?.textContent.endsWith('版本 M1.0.4'));
  assert.deepEqual(await sent(fx, PUBLISH('acme-oven', 'acme-oven')), [{ template }]);
  assert.equal(await editorText(page), opened(template, '1.0.5'));
  assert.deepEqual([await dirtyMarker(page), await statusLine(page)], [['无改动', 'muted'], ['', 'editor-status']]);
  // One editor's handlers: a click publishes once.
  await page.click('#tpl-publish');
  await dialog(page);
  assert.equal(await page.$$eval('.modal-mask', (m) => m.length), 1);
  await page.close();
});

test('a refused publish keeps every edit and the button; the server\'s text is shown as text', async () => {
  const page = await openEditor(fx);
  // Someone else publishes 1.0.4 meanwhile.
  const token = await page.evaluate(() => JSON.parse(window.__fake.store.get('halvesta_tools_session')).token);
  await fetch(`${fx.standin.origin}/api/dev/models/acme-oven/templates/acme-oven/versions`, {
    method: 'POST', headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
    body: JSON.stringify({ template: { ...OVEN_CONTENT, templateVersion: '1.0.4' } }),
  });
  await editTemplate(page, (t) => { t.controls[0].label = '总电源'; });
  const typed = await editorText(page);
  const cases = [
    [null, '版本 M1.0.4 已经存在，请换一个更高的版本号'],
    [{ status: 500, body: '' }, '请求失败（HTTP 500）'],
    [{ status: 409, body: { error: '<img src=x onerror="window.__hit=1">已存在' } }, '<img src=x onerror="window.__hit=1">已存在'],
  ];
  for (const [fault, message] of cases) {
    if (fault) await fx.standin.fault({ route: PUBLISH('acme-oven', 'acme-oven'), ...fault });
    await page.click('#tpl-publish');
    await dialog(page);
    await page.click('.modal-mask [data-ok]');
    await lastToast(page, message, 'err');
    assert.deepEqual(await statusLine(page), [`发布失败：${message}`, 'editor-status err']);
    assert.deepEqual([await editorText(page), await dirtyMarker(page)], [typed, ['有未发布改动', 'warn-text']]);
    assert.equal(await page.$eval('#tpl-publish', (b) => b.disabled), false);
    await fx.standin.clearFaults();
  }
  assert.equal(await page.evaluate(() => window.__hit ?? null), null);
  await page.close();
});

test('while the version goes out the text cannot change and discard waits', async () => {
  const page = await openEditor(fx);
  await editTemplate(page, (t) => { t.controls[0].label = '总电源'; });
  await fx.standin.fault({ route: PUBLISH('acme-oven', 'acme-oven'), status: 503, body: { error: '稍后再试' } });
  const publish = heldRequests('**/api/dev/models/acme-oven/templates/acme-oven/versions');
  await publish.prepare(page);
  await page.click('#tpl-publish');
  await dialog(page);
  await page.click('.modal-mask [data-ok]');
  await publish.requested;
  // All three while the request is out.
  assert.deepEqual(await page.evaluate(() => [document.querySelector('#tpl-publish').disabled, document.querySelector('#tpl-json').readOnly,
    document.querySelector('#tpl-reset').disabled]), [true, true, true]);
  publish.release();
  await lastToast(page, '稍后再试', 'err');
  assert.deepEqual(await page.$eval('#tpl-json', (t) => [t.readOnly, document.querySelector('#tpl-reset').disabled]), [false, false]);
  await page.close();
});

test('discarding asks first, then goes back to the published template on the next version', async () => {
  const page = await openEditor(fx);
  await editTemplate(page, (t) => { t.controls[0].label = '总电源'; });
  await run(page, 300);
  const edited = await editorText(page);
  await page.click('#tpl-reset');
  assert.deepEqual(await dialog(page), {
    title: '丢弃改动', message: '丢弃所有未发布的改动，回到当前发布版？', value: null, placeholder: null, ok: '丢弃', okClass: 'btn danger',
  });
  await page.click('.modal-mask [data-cancel]');
  await settle(page);
  assert.equal(await editorText(page), edited);
  await typeJson(page, '{ broken');
  await run(page, 300);
  await page.click('#tpl-reset');
  await dialog(page);
  await page.click('.modal-mask [data-ok]');
  await page.waitForFunction(() => !document.querySelector('.modal-mask'));
  await settle(page);
  assert.equal(await editorText(page), opened(OVEN_CONTENT, '1.0.4'));
  assert.deepEqual([await dirtyMarker(page), await statusLine(page), await greenLines(page)], [['无改动', 'muted'], ['', 'editor-status'], []]);
  await page.close();
});

test('the preview gets the working copy once ready, one message per 150 ms burst, and nothing after the editor is left', async () => {
  const page = await openEditor(fx);
  await previewReady(page);
  const first = await previewPosts(page);
  assert.equal(first.length, 1, 'the first message follows the ready message at once');
  assert.deepEqual(first[0].data, {
    type: 'halvesta-preview',
    template: JSON.parse(opened(OVEN_CONTENT, '1.0.4')),
    i18n: { en: SEED.models.find((m) => m.id === 'acme-oven').i18n?.en ?? {} },
    state: { ...STATE_PRESETS.idle.state },
    theme: 'dark',
    locale: 'zh-CN',
    device: { name: '演示设备', manufacturer: 'acme', modelLabel: 'Acme 烤箱', mac: '28-84-85-27-16-F4' },
  });
  assert.equal(first[0].origin, new URL(fx.standin.origin).origin, 'from the app\'s own origin');

  // Three changes 50 ms apart give one message with the last state.
  await page.selectOption('#pv-state', 'alarm');
  await run(page, 50);
  await page.selectOption('#pv-theme', 'light');
  await run(page, 50);
  await page.selectOption('#pv-locale', 'en');
  await run(page, 149);
  assert.equal((await previewPosts(page)).length, 1);
  await run(page, 1);
  const burst = await previewPosts(page);
  assert.equal(burst.length, 2);
  assert.deepEqual([burst[1].data.state, burst[1].data.theme, burst[1].data.locale, burst[1].data.device.name],
    [{ ...STATE_PRESETS.alarm.state }, 'light', 'en', 'Demo device']);

  // A parsed edit reaches the preview 150 ms after the parse; text that does
  // not parse sends nothing.
  await editTemplate(page, (t) => { t.controls[0].label = '总电源'; });
  await run(page, 300 + 150);
  assert.equal((await previewPosts(page)).at(-1).data.template.controls[0].label, '总电源');
  const count = (await previewPosts(page)).length;
  await typeJson(page, '{');
  await run(page, 1000);
  assert.equal((await previewPosts(page)).length, count);

  // The frame draws it: the label is on the phone.
  const frame = page.frames().find((f) => f.url().endsWith('/preview/index.html'));
  await frame.waitForFunction(() => document.querySelector('#preview-page')?.textContent.includes('总电源'));

  // A change, then another page within 150 ms: nothing more goes out.
  await page.selectOption('#pv-state', 'running');
  await page.evaluate(() => { location.hash = '#dev/none'; });
  await page.waitForFunction(() => !document.querySelector('#pv-frame'));
  await run(page, 1000);
  assert.equal((await previewPosts(page)).length, count);
  assert.equal(await page.evaluate(() => window.__tplPreviewCleanup), null);
  await page.close();
});

test('a render failure shows in the status line; messages from other windows are not heard', async () => {
  let release;
  const held = new Promise((ok) => { release = ok; });
  const page = await openEditor(fx, {
    // The preview's script waits, so its ready message comes when the test says.
    beforeLoad: (p) => p.route('**/preview/preview.js', async (route) => {
      await held;
      await route.continue();
    }),
  });
  // A ready message from this window, not the frame: the editor stays silent.
  await page.evaluate(() => window.postMessage({ type: 'halvesta-preview-ready' }, '*'));
  await page.selectOption('#pv-state', 'running');
  await run(page, 500);
  assert.deepEqual(await previewPosts(page), []);
  await page.evaluate(() => window.postMessage({ type: 'halvesta-preview-error', message: 'not from the frame' }, '*'));
  await settle(page);
  assert.deepEqual(await statusLine(page), ['', 'editor-status']);

  release();
  await previewReady(page);
  assert.equal((await previewPosts(page))[0].data.state.running, 1);
  // The preview cannot draw a template whose controls is not a list.
  await typeJson(page, JSON.stringify({ schema: 1, templateId: 'acme-oven', controls: 5 }));
  await run(page, 300 + 150);
  await page.waitForFunction(() => document.querySelector('#tpl-status').textContent.startsWith('预览渲染失败：'));
  assert.equal((await statusLine(page))[1], 'editor-status err');
  await page.close();
});

test('a template id holding "/" travels as one encoded path segment', async () => {
  // A stand-in of its own, whose seed gives QX-01 a second template "qx-01/panel".
  const dir = mkdtempSync(join(tmpdir(), 'halvesta-seed-'));
  const seed = structuredClone(SEED);
  const qx = seed.templates.find((t) => t.templateId === 'qx-01');
  const panel = structuredClone(qx);
  panel.templateId = 'qx-01/panel';
  for (const v of panel.versions) v.content.templateId = 'qx-01/panel';
  seed.templates.push(panel);
  seed.models.find((m) => m.id === 'QX-01').templateIds.push('qx-01/panel');
  writeFileSync(join(dir, 'seed.json'), JSON.stringify(seed));
  const standin = await spawnStandin({ seedFile: join(dir, 'seed.json') });
  try {
    const page = await openEditor({ standin, browser: fx.browser }, { modelId: 'QX-01', templateId: 'qx-01/panel' });
    assert.match(await editorText(page), /"templateId": "qx-01\/panel"/);
    await page.click('#tpl-publish');
    const { message } = await dialog(page);
    assert.ok(message.startsWith('发布 qx-01/panel M0.9.13？'), message);
    await page.click('.modal-mask [data-ok]');
    await lastToast(page, '已发布 M0.9.13', 'ok');
    const log = (await standin.log()).filter((e) => e.method === 'POST' && e.path.startsWith('/api/dev/'));
    assert.deepEqual(log.map((e) => e.path), ['/api/dev/models/QX-01/templates/qx-01%2Fpanel/versions']);
    await page.waitForFunction(() => document.querySelector('.tpl-meta-line.muted')?.textContent.endsWith('版本 M0.9.13'));
    await page.close();
  } finally {
    // The page goes before its stand-in, also when the test has failed.
    await fx.browser.closePages();
    await standin.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the layer lies exactly under the text, a long template scrolls inside its column, and the page does not', async () => {
  const page = await openEditor(fx);
  const long = await editTemplate(page, (t) => {
    for (let i = 0; i < 300; i += 1) t.controls.push({ id: `extra${i}`, type: 'text', text: `第 ${i} 行` });
  });
  await run(page, 300);
  const looks = await page.evaluate(() => {
    const pick = (el) => {
      const s = getComputedStyle(el);
      return [s.position, s.top, s.left, s.width, s.height, s.paddingTop, s.paddingLeft, s.borderTopWidth, s.fontFamily, s.fontSize,
        s.lineHeight, s.whiteSpace, s.tabSize];
    };
    const text = document.querySelector('#tpl-json');
    const layer = document.querySelector('#json-highlight');
    const main = document.querySelector('#main');
    text.scrollTop = 4000;
    text.dispatchEvent(new Event('scroll'));
    return {
      text: pick(text), layer: pick(layer),
      layerLooks: [getComputedStyle(layer).color, getComputedStyle(layer).pointerEvents, layer.getAttribute('aria-hidden')],
      above: Number(getComputedStyle(text).zIndex) > 0,
      scrolled: [text.scrollTop, layer.scrollTop],
      pageScrolls: main.scrollHeight > main.clientHeight || document.scrollingElement.scrollHeight > window.innerHeight,
    };
  });
  assert.deepEqual(looks.text, looks.layer);
  assert.deepEqual(looks.layerLooks, ['rgba(0, 0, 0, 0)', 'none', 'true']);
  assert.equal(looks.above, true);
  assert.ok(looks.scrolled[0] === 4000 && looks.scrolled[1] === 4000, String(looks.scrolled));
  assert.equal(looks.pageScrolls, false);
  assert.ok(long.controls.length > 300);
  // The proposal layer: fixed at the lower right, invisible and ignoring the pointer while off.
  assert.deepEqual(await page.$eval('#ai-preview', (l) => {
    const s = getComputedStyle(l);
    return [s.position, s.right, s.bottom, s.zIndex, s.width, s.opacity, s.pointerEvents, s.visibility, s.display];
  }), ['fixed', '24px', '24px', '60', '460px', '0', 'none', 'hidden', 'flex']);
  await page.close();
});
