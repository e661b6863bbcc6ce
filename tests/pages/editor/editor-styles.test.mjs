// The shared editor, assistant and diff styles as the editors rely on them:
// the three-column grid that never grows past its container, columns that
// scroll inside themselves, the proposal layer, and colours that follow the
// theme.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, shellFixture } from '../shell/lib/app-page.mjs';

const fx = shellFixture();

const FIXTURE = `
<div id="host" style="position:fixed;inset:0;padding:20px">
  <div class="editor" id="editor">
    <div class="preview-pane" id="pv">
      <div class="preview-bar"><select id="sel1"><option>a</option></select><select><option>b</option></select></div>
      <div class="phone" id="phone"><iframe id="frame"></iframe></div>
    </div>
    <div id="mid"><div class="editor-status err" id="st-err">x</div><div class="editor-status ok" id="st-ok">y</div>
      <div class="editor-status" id="st">${'很长的状态'.repeat(80)}</div>
      <div class="section-title" id="stitle">标题 <span class="muted" id="stitle-muted">说明</span></div>
      <span class="warn-text" id="warn">改动</span>
      <div class="form-grid" id="fgrid"><label class="fld" id="fld">名称<input id="fld-input"></label><label class="fld wide" id="wide">x<input></label></div>
    </div>
    <div class="ai-pane" id="pane">
      <div class="ai-head" id="head"><span>AI 助手</span><select id="model"><option>deepseek-chat（快）</option></select><span class="grow"></span><button class="btn">密钥</button></div>
      <div class="ai-log" id="log">
        <div class="ai-msg user" id="m-user">u</div><div class="ai-msg assistant" id="m-asst">a<button class="ai-undo" id="undo">撤销这次 AI 修改</button></div>
        <div class="ai-msg error" id="m-err">e</div><div class="ai-msg note" id="m-note">n</div>
        <div class="ai-msg assistant ai-typing" id="typing">AI 正在回复<span class="ai-dots"><i>.</i><i id="dot2">.</i><i id="dot3">.</i></span></div>
        <div style="height:3000px"></div>
      </div>
      <div class="ai-key-box" id="keybox"><input id="key"><div class="row"><span>还没有密钥</span><span class="grow"></span><button class="btn">保存</button></div></div>
      <div class="ai-compose" id="compose"><textarea id="input"></textarea><div class="row"><span class="grow"></span><button class="btn primary">发送</button></div></div>
    </div>
  </div>
</div>
<div class="ai-propose-layer off" id="layer">
  <div class="ai-propose-head"><b>AI 修改预览</b><span class="grow"></span><button class="btn">取消</button></div>
  <div class="ai-preview-reply" id="reply">AI：改了</div>
  <div class="diff-view" id="diff"><div class="diff-line diff-add is-focused" id="d-add">+ a</div><div class="diff-line diff-del" id="d-del">- b</div><div class="diff-line diff-same" id="d-same">  c</div></div>
</div>
<pre class="json-highlight" id="hl" style="color: transparent"><span class="diff-add" id="hl-add">x</span></pre>`;

async function fixturePage() {
  const page = await openApp(fx.browser, fx.standin, {});
  await page.waitForSelector('#login-btn');
  await page.setViewportSize({ width: 1300, height: 800 });
  await page.evaluate((html) => { document.body.innerHTML = html; }, FIXTURE);
  return page;
}

const styleOf = (page, list) => page.evaluate((items) => items.map(([id, prop]) => {
  const el = document.getElementById(id);
  return getComputedStyle(el)[prop];
}), list);

// [element id, property, dark value, light value]
const THEMED = [
  ['fld-input', 'backgroundColor', 'rgb(28, 37, 49)', 'rgb(238, 242, 247)'],
  ['warn', 'color', 'rgb(255, 176, 32)', 'rgb(154, 103, 0)'],
  ['st', 'color', 'rgb(139, 152, 168)', 'rgb(94, 110, 130)'],
  ['st-err', 'color', 'rgb(248, 81, 73)', 'rgb(207, 34, 46)'],
  ['st-ok', 'color', 'rgb(63, 185, 80)', 'rgb(26, 127, 55)'],
  ['frame', 'backgroundColor', 'rgb(15, 20, 27)', 'rgb(244, 246, 250)'],
  ['pane', 'backgroundColor', 'rgb(22, 29, 38)', 'rgb(255, 255, 255)'],
  ['sel1', 'backgroundColor', 'rgb(28, 37, 49)', 'rgb(238, 242, 247)'],
  ['model', 'color', 'rgb(139, 152, 168)', 'rgb(94, 110, 130)'],
  ['m-user', 'backgroundColor', 'rgb(22, 35, 58)', 'rgb(227, 237, 255)'],
  ['m-asst', 'backgroundColor', 'rgb(28, 37, 49)', 'rgb(238, 242, 247)'],
  ['m-err', 'color', 'rgb(248, 81, 73)', 'rgb(207, 34, 46)'],
  ['m-err', 'backgroundColor', 'rgb(42, 17, 17)', 'rgb(253, 236, 236)'],
  ['m-err', 'borderTopColor', 'rgb(74, 29, 29)', 'rgb(240, 185, 185)'],
  ['m-note', 'color', 'rgb(139, 152, 168)', 'rgb(94, 110, 130)'],
  ['undo', 'color', 'rgb(59, 130, 246)', 'rgb(37, 99, 235)'],
  ['keybox', 'backgroundColor', 'rgb(28, 37, 49)', 'rgb(238, 242, 247)'],
  ['key', 'backgroundColor', 'rgb(22, 29, 38)', 'rgb(255, 255, 255)'],
  ['input', 'color', 'rgb(230, 237, 243)', 'rgb(27, 36, 48)'],
  ['layer', 'borderTopColor', 'rgb(59, 130, 246)', 'rgb(37, 99, 235)'],
  ['diff', 'backgroundColor', 'rgb(11, 16, 22)', 'rgb(246, 248, 250)'],
  ['d-add', 'color', 'rgb(63, 185, 80)', 'rgb(26, 127, 55)'],
  ['d-del', 'color', 'rgb(248, 81, 73)', 'rgb(207, 34, 46)'],
  ['d-same', 'color', 'rgb(139, 152, 168)', 'rgb(94, 110, 130)'],
  ['d-add', 'outlineColor', 'rgb(59, 130, 246)', 'rgb(37, 99, 235)'],
];

test('every colour follows the theme; the phone frame and the diff grounds are fixed', async () => {
  const page = await fixturePage();
  const list = THEMED.map(([id, prop]) => [id, prop]);
  assert.deepEqual(await styleOf(page, list), THEMED.map((row) => row[2]), 'dark');
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  assert.deepEqual(await styleOf(page, list), THEMED.map((row) => row[3]), 'light');
  assert.deepEqual(await styleOf(page, [['phone', 'borderTopColor'], ['phone', 'backgroundColor'], ['phone', 'borderTopWidth'],
    ['phone', 'borderTopLeftRadius'], ['d-add', 'backgroundColor'], ['d-del', 'backgroundColor'],
    ['hl-add', 'backgroundColor'], ['hl-add', 'color'], ['d-add', 'outlineOffset'], ['d-add', 'whiteSpace']]),
  ['rgb(5, 8, 12)', 'rgb(0, 0, 0)', '10px', '32px', 'rgba(63, 185, 80, 0.1)', 'rgba(248, 81, 73, 0.1)',
    'rgba(63, 185, 80, 0.2)', 'rgba(0, 0, 0, 0)', '-1px', 'pre']);
  await page.close();
});

test('the editor grid: 1.2 : 1 : 1 columns, locked to its container, each column scrolling inside itself', async () => {
  const page = await fixturePage();
  const facts = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const log = document.getElementById('log');
    log.scrollTop = 500;
    const frame = box('frame');
    const phone = document.getElementById('phone');
    return {
      widths: ['pv', 'mid', 'pane'].map((id) => Math.round(box(id).width)),
      heights: ['editor', 'pv', 'pane'].map((id) => Math.round(box(id).height)),
      logScrolled: log.scrollTop,
      composeInside: box('compose').bottom <= box('pane').bottom + 0.5,
      docScrolls: document.scrollingElement.scrollHeight > innerHeight,
      frameFills: Math.round(frame.width) === phone.clientWidth && Math.round(frame.height) === phone.clientHeight,
      statusCut: getComputedStyle(document.getElementById('st')).textOverflow,
    };
  });
  // 1260 px wide less two 14 px gaps, shared 1.2 : 1 : 1.
  assert.deepEqual(facts.widths, [462, 385, 385]);
  assert.deepEqual(facts.heights, [760, 760, 760]);
  assert.equal(facts.logScrolled, 500);
  assert.deepEqual([facts.composeInside, facts.docScrolls, facts.frameFills, facts.statusCut], [true, false, true, 'ellipsis']);
  await page.close();
});

test('the small classes, the dots and the proposal layer', async () => {
  const page = await fixturePage();
  const got = await styleOf(page, [
    ['stitle', 'fontWeight'], ['stitle', 'fontSize'], ['stitle-muted', 'fontWeight'], ['stitle-muted', 'fontSize'],
    ['fgrid', 'gridTemplateColumns'], ['fld', 'rowGap'], ['wide', 'gridColumnStart'],
    ['dot2', 'animationName'], ['dot2', 'animationDuration'], ['dot2', 'animationDelay'], ['dot3', 'animationDelay'],
    ['dot2', 'animationIterationCount'],
    ['layer', 'position'], ['layer', 'zIndex'], ['layer', 'opacity'], ['layer', 'pointerEvents'], ['layer', 'display'],
    ['reply', 'maxHeight'], ['diff', 'maxHeight'], ['m-user', 'alignSelf'], ['m-asst', 'whiteSpace'],
  ]);
  assert.deepEqual(got, ['600', '13px', '400', '12px', '172.5px 172.5px', '5px', '1', 'ai-blink', '1.2s', '0.2s', '0.4s',
    'infinite', 'fixed', '60', '0', 'none', 'flex', '70px', '170px', 'flex-end', 'pre-wrap']);
  const shown = await page.evaluate(() => {
    const layer = document.getElementById('layer');
    layer.classList.remove('off');
    const r = layer.getBoundingClientRect();
    return { pointer: getComputedStyle(layer).pointerEvents, right: innerWidth - r.right, bottom: innerHeight - r.bottom, width: r.width };
  });
  assert.deepEqual(shown, { pointer: 'auto', right: 24, bottom: 24, width: 430 });
  await page.close();
});
