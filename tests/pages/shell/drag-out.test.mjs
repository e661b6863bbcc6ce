// Pictures and links of the pages are never offered to other programs as a
// drag: pressed and dragged by the mouse, the browser starts no drag of
// them and the page keeps the press, on the desktop pages and in the
// product preview's frame. The pages' own drags (the designer's cards)
// still start: designer-cards.test.mjs drags them so.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openConsole, shellFixture } from '../developer/lib/console.mjs';
import { openDesigner, previewReady, run } from '../designer/lib.mjs';

const fx = shellFixture();

const KEPT_BY_PAGE = [['dragstart', true], ['mouseup', false]];

// Presses the mouse on the element of `scope` (the page or a frame), drags
// it a little way and lets go: the drag events and the release its window
// saw after every handler, as [type, cancelled].
async function pressAndDrag(page, scope, handle) {
  await handle.scrollIntoViewIfNeeded();
  // A picture not loaded yet has nothing to drag.
  await handle.evaluate((el) => (el.localName === 'img' ? el.decode() : null));
  const seen = await handle.evaluateHandle((el) => {
    const log = [];
    for (const type of ['dragstart', 'dragend', 'mouseup']) {
      el.ownerDocument.defaultView.addEventListener(type, (event) => log.push([type, event.defaultPrevented]));
    }
    return log;
  });
  const box = await handle.boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(at.x + 15, at.y + 10, { steps: 3 });
  await page.mouse.move(at.x + 30, at.y + 20, { steps: 3 });
  await page.mouse.up();
  await scope.waitForFunction((log) => log.some(([type]) => type !== 'dragstart'), seen);
  return seen.jsonValue();
}

// Every element of `selectors` drawn in `scope` (a page or a frame), dragged.
async function dragsOf(page, scope, selectors) {
  const outcomes = {};
  for (const selector of selectors) {
    const handle = await scope.waitForSelector(selector);
    outcomes[selector] = await pressAndDrag(page, scope, handle);
  }
  return outcomes;
}

const allKept = (selectors) => Object.fromEntries(selectors.map((s) => [s, KEPT_BY_PAGE]));

test('the submissions previews: the picture, the file link and the sidebar\'s mark', async () => {
  const page = await openConsole(fx, { hash: '#dev/submissions' });
  await page.waitForSelector('#sub-body tr');
  const cases = [['sub-1303', '.preview-card img.preview-media'], ['sub-1305', '.preview-card a.btn'], [null, 'aside .brand-logo']];
  for (const [id, selector] of cases) {
    if (id) await page.click(`#sub-body [data-act="preview"][data-id="${id}"]`);
    assert.deepEqual(await dragsOf(page, page, [selector]), allKept([selector]));
    if (id) await page.click('.preview-card [data-close]');
  }
  await page.close();
});

test('the designer: the files tab\'s pictures and the product preview\'s pictures', async () => {
  const page = await openDesigner(fx);
  await run(page, 1000);
  await previewReady(page);
  await page.click('[data-tab="media"]');
  const tiles = ['#pd-file-grid .pd-file-tile img'];
  assert.deepEqual(await dragsOf(page, page, tiles), allKept(tiles));
  const frame = page.frame({ url: /\/preview\/product\.html$/ });
  const pictures = ['.product-image-card img', '.asset-tile img', '.product-group-cover'];
  assert.deepEqual(await dragsOf(page, frame, pictures), allKept(pictures));
  await page.close();
});
