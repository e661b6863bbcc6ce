// The template editor's added-lines layer after a one-line change in a
// 3,000-line template (diff, markup, layout), against the floor of putting
// the same lines, escaped, into a plain pre and laying it out. Both run in
// turn in one headless Chromium page with the editor's style sheet; the
// medians and their ratio are printed.
import { launchBrowser } from '../../tests/pages/lib/browser.mjs';
import { benchPage, median } from '../lib/page-bench.mjs';
import { spawnStandin } from '../../tools/standin/spawn.mjs';

const rounds = Number(process.argv[2] || 41);
const LINES = 3000;

// Runs in the page: a template of about LINES pretty-printed lines, its
// layer under a text area as the editor lays them out, and both drawings.
const PAGE_SIDE = `
  import { paintAddedLines } from './js/views/json-highlight.js';
  import { esc } from './js/ui.js';
  const control = (i) => ({ id: 'c' + i, type: 'readonly', label: '温度 ' + i, group: '状态', order: i, statePath: 't' + i, unit: '℃' });
  const template = { schema: 1, templateId: 'bench', templateVersion: '1.0.0', state: { topic: '{base}/state' }, controls: [] };
  while (JSON.stringify(template, null, 2).split('\\n').length < ${LINES}) template.controls.push(control(template.controls.length));
  const baseline = JSON.stringify(template, null, 2);
  const lines = baseline.split('\\n').length;
  const middle = Math.floor(template.controls.length / 2);
  const edited = [baseline.replace('"label": "温度 ' + middle + '"', '"label": "腔内温度 ' + middle + '"'),
    baseline.replace('"label": "温度 ' + middle + '"', '"label": "箱内温度 ' + middle + '"')];
  const wrap = document.querySelector('.json-wrap');
  const layer = wrap.querySelector('.json-highlight');
  const text = wrap.querySelector('.json-editor');
  const plain = document.querySelector('#plain');
  let turn = 0;
  window.__bench = {
    lines,
    // Each run changes the line anew, so no run repeats the markup before it.
    layer() {
      text.value = edited[turn++ % 2];
      const started = performance.now();
      paintAddedLines(layer, baseline, text);
      layer.getBoundingClientRect();
      const ms = performance.now() - started;
      return { ms, green: layer.querySelectorAll('.diff-add').length };
    },
    plain() {
      const value = edited[turn++ % 2];
      const started = performance.now();
      plain.innerHTML = value.split('\\n').map(esc).join('\\n');
      plain.getBoundingClientRect();
      return { ms: performance.now() - started, green: 0 };
    },
  };
`;

const standin = await spawnStandin();
const browser = await launchBrowser();
try {
  const page = await benchPage(browser, standin, {
    body: '<div class="json-wrap" style="width:560px;height:700px"><pre class="json-highlight"></pre>'
      + '<textarea class="json-editor" wrap="off"></textarea></div>'
      + '<pre id="plain" style="width:560px;height:700px;overflow:auto;margin:0;font:12px/1.6 Consolas, monospace"></pre>'
      + '<script type="module" src="./bench.js"></script>',
    script: PAGE_SIDE,
  });
  await page.waitForFunction(() => window.__bench);
  const lines = await page.evaluate(() => window.__bench.lines);
  const draw = (kind) => page.evaluate((k) => window.__bench[k](), kind);
  // Warm-up, then alternate so both see the same machine state.
  for (const kind of ['layer', 'plain', 'layer', 'plain']) await draw(kind);
  const times = { layer: [], plain: [] };
  for (let i = 0; i < rounds; i += 1) {
    const painted = await draw('layer');
    if (painted.green !== 1) throw new Error(`the layer marked ${painted.green} lines, 1 expected`);
    times.layer.push(painted.ms);
    times.plain.push((await draw('plain')).ms);
  }
  const l = median(times.layer);
  const p = median(times.plain);
  console.log(`added-lines layer, one changed line in ${lines} lines: median ${l.toFixed(2)} ms`);
  console.log(`plain pre of the same escaped lines:           median ${p.toFixed(2)} ms`);
  console.log(`layer/plain ratio: ${(l / p).toFixed(3)} (target <= 2)`);
} finally {
  await browser.close();
  await standin.stop();
}
