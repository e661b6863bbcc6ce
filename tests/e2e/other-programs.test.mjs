// The real program next to other programs, with real X input: a picture or
// link of the page pressed and dragged out of the window starts no drag; a
// text dragged in from a web browser, offered as Chromium offers a selected
// text, arrives as it was sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { buildDragSource } from './lib/drag-source.mjs';
import { programForFile } from './lib/file-program.mjs';
import { click, closePreview, logInAsDeveloper, logInAsVendor, openFilePreview, until } from './lib/page-steps.mjs';
import { dragBy, pagePoint } from './lib/x-pointer.mjs';
import { windowGeometry } from './lib/window-frame.mjs';

const run = programForFile({ edition: 'all', prefix: 'halvesta-outside-e2e-' });

// Presses on the element, drags it out of the window to the left and lets
// go once the page has decided on the drag: a drag that never started
// leaves the release to the page.
async function dragOut(app, selector) {
  // Seen last, after every handler of the page.
  await app.eval(`
    if (!window.__dragOut) {
      for (const type of ['dragstart', 'dragend', 'mouseup']) {
        window.addEventListener(type, (event) => window.__dragOut.push([type, event.defaultPrevented]));
      }
    }
    window.__dragOut = [];`);
  const from = await pagePoint(app, selector);
  const frame = await windowGeometry(app);
  const to = { x: frame.x - 40, y: from.y };
  assert.ok(to.x > 0, 'room left of the window');
  await dragBy(from, { x: to.x - from.x, y: 0 },
    () => app.eval('return window.__dragOut.some(([type]) => type === "dragstart")'), `the page's answer to dragging ${selector}`);
  return until(app, 'return window.__dragOut.some(([type]) => type !== "dragstart") && window.__dragOut',
    `the end of the press on ${selector}`);
}

const PRESS_KEPT_BY_PAGE = [['dragstart', true], ['mouseup', false]];

test('a submitted file\'s link is not dragged out of the window', async () => {
  const { app } = run;
  await logInAsDeveloper(app);
  await openFilePreview(app);
  assert.deepEqual(await dragOut(app, '.preview-card a.btn'), PRESS_KEPT_BY_PAGE);
});

test('a picture of the files tab is not dragged out of the window', async () => {
  const { app } = run;
  await closePreview(app);
  await logInAsVendor(app);
  await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
  await click(app, '[data-tab="media"]');
  const picture = '#pd-file-grid .pd-file-tile img';
  await until(app, 'return document.querySelector(arguments[0])?.naturalWidth > 0', 'a picture on the files tab', [picture]);
  assert.deepEqual(await dragOut(app, picture), PRESS_KEPT_BY_PAGE);
});

test('a text dragged from a web browser reaches the AI prompt as it was sent', async () => {
  const { app, work } = run;
  const source = await buildDragSource(work);
  const sent = '拖动这段文字 Drag this text 123';
  await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
  await until(app, 'return !!document.querySelector("#ai-input")', 'the designer\'s assistant');
  await app.eval(`
    window.__textOver = false;
    document.querySelector('#ai-input').addEventListener('dragover', () => { window.__textOver = true; });`);
  try {
    await source.dragText(sent, await pagePoint(app, '#ai-input'), () => app.eval('return window.__textOver'), 'the prompt field');
  } finally {
    await source.close();
  }
  assert.equal(await until(app, 'return document.querySelector("#ai-input").value', 'the dropped text'), sent);
});
