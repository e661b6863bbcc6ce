// The shell's bridge script (host/src/shell/bridge.js) in a page with a
// stand-in host: the pieces of a dropped file come from a loopback server
// in place of the host's, and the page gets the file only when their bytes
// add up to exactly the size the host granted. A file cut short or grown
// since the drop is refused with the host's text and no drop reaches the
// page. A drop let go in a dialog puts the keys at the dialog's field for
// after a drop at once (src/js/dialog-focus.js): the keys typed while its
// file is read land there, in order, whether it is then handed over or
// refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { launchBrowser } from '../lib/browser.mjs';
import { heldRequests } from '../lib/held-requests.mjs';

const BRIDGE = readFileSync(new URL('../../../host/src/shell/bridge.js', import.meta.url), 'utf8')
  .replace('${INVOKE_KEY}', 'page-test-key');
// The front-end modules the dialog takes (dialog-focus.js and what it imports).
const frontEnd = (name) => readFileSync(new URL(`../../../src/js/${name}`, import.meta.url), 'utf8');
const SIZE = 8;
const CHANGED = '拖入的文件已改变，请重新拖入：a.bin';
const bytes = (n, from = 0) => Buffer.from(Array.from({ length: n }, (_, i) => (from + i) * 37 & 0xff));

// The pieces the stand-in host answers for each file, in order; past the
// last it answers an empty piece, as the host does at the end of a file.
const CASES = [
  { name: 'exactly the granted size', pieces: [bytes(5), bytes(3, 5)], gets: bytes(SIZE) },
  { name: 'shorter than granted', pieces: [bytes(SIZE - 1)] },
  { name: 'longer than granted in one piece', pieces: [bytes(SIZE + 1)] },
  { name: 'longer than granted in the last piece', pieces: [bytes(5), bytes(4, 5)] },
];

// The pieces served for each file the stand-in host grants, by its name
// in the file's address.
const PIECES = new Map(CASES.map((c, index) => [`case-${index}`, c.pieces]));

let server;
let origin;
let browser;

before(async () => {
  server = createServer((req, res) => {
    const [, kind, name, n] = new URL(req.url, 'http://x').pathname.split('/');
    if (kind === 'js') {
      res.writeHead(200, { 'content-type': 'text/javascript' });
      res.end(frontEnd(name));
    } else if (kind === 'piece') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'cache-control': 'no-store' });
      res.end(PIECES.get(name)[Number(n)] ?? Buffer.alloc(0));
    } else {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>');
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (server) await new Promise((ok) => { server.close(ok); server.closeAllConnections(); });
});

// What the program's web view gives the script: the host's message handler.
function installHost() {
  window.webkit = { messageHandlers: { halvesta: { postMessage: async () => JSON.stringify({ ok: true, value: null }) } } };
}

// The page with the bridge in place, as the program's web view starts it.
async function pageWithBridge() {
  const page = await browser.newPage();
  await page.addInitScript(installHost);
  await page.addInitScript({ content: BRIDGE });
  await page.goto(`${origin}/`);
  assert.equal(await page.evaluate(() => typeof window.__HALVESTA_DROP__?.drop), 'function');
  return page;
}

// Drops one file of the granted size whose pieces are the case's: what the
// page then heard, the drop with its files or the refusal's text.
function dropOnce(page, index) {
  return page.evaluate(async ([path, size, changed]) => {
    const heard = new AbortController();
    const outcome = new Promise((ok) => {
      window.addEventListener('drop', async (event) => {
        const files = [...event.dataTransfer.files];
        ok({ drop: await Promise.all(files.map(async (f) => [f.name, [...new Uint8Array(await f.arrayBuffer())]])) });
      }, { signal: heard.signal });
      window.addEventListener('halvesta:drop-refused', (event) => ok({ refused: event.detail.message }), { signal: heard.signal });
    });
    window.__HALVESTA_DROP__.drop(10, 10, [{ path, name: 'a.bin', size, changed }]);
    try {
      return await outcome;
    } finally {
      heard.abort();
    }
  }, [`${origin}/piece/case-${index}`, SIZE, CHANGED]);
}

for (const [index, c] of CASES.entries()) {
  test(`a dropped file ${c.name} ${c.gets ? 'reaches the page' : 'is refused as changed'}`, async () => {
    const page = await pageWithBridge();
    assert.deepEqual(await dropOnce(page, index), c.gets ? { drop: [['a.bin', [...c.gets]]] } : { refused: CHANGED });
    await page.close();
  });
}

// A dialog held as the upload dialogs are: a read-only first field (which has
// the focus), the drop zone, the field that takes the keys after a drop, and
// a button.
async function pageWithDialog() {
  const page = await pageWithBridge();
  await page.evaluate(async () => {
    document.body.innerHTML = `<div class="modal-mask"><div class="modal-card">
      <input id="version" readonly><div id="zone" style="height:60px">zone</div><input id="notes"><button id="cancel">取消</button>
    </div></div>`;
    const { holdFocus } = await import('/js/dialog-focus.js');
    holdFocus(document.querySelector('.modal-mask'), { afterDrop: () => document.querySelector('#notes') });
  });
  return page;
}

// Keys pressed while the dropped file is read, the pieces it is then served
// in, and how the read ends: where the focus is and what the field took.
const WHILE_READ = [
  { name: 'handed over', keys: [...'typed'], pieces: [bytes(SIZE)], ends: { outcome: 'drop a.bin', focus: 'notes', notes: 'typed' } },
  { name: 'refused as changed', keys: [...'typed'], pieces: [bytes(SIZE - 1)], ends: { outcome: CHANGED, focus: 'notes', notes: 'typed' } },
  { name: 'handed over after a Tab', keys: ['a', 'b', 'Tab'], pieces: [bytes(SIZE)], ends: { outcome: 'drop a.bin', focus: 'cancel', notes: 'ab' } },
];

for (const [index, row] of WHILE_READ.entries()) {
  test(`keys typed while a file dropped into a dialog is read go to its field for after a drop, in order; the file ${row.name}`, async () => {
    const name = `dialog-${index}`;
    PIECES.set(name, row.pieces);
    const page = await pageWithDialog();
    const read = heldRequests(`**/piece/${name}/0`);
    await read.prepare(page);
    const focusAtRelease = await page.evaluate(([path, size, changed]) => {
      window.outcome = new Promise((ok) => {
        window.addEventListener('drop', (event) => ok(`drop ${[...event.dataTransfer.files].map((f) => f.name)}`));
        window.addEventListener('halvesta:drop-refused', (event) => ok(event.detail.message));
      });
      const box = document.querySelector('#zone').getBoundingClientRect();
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      window.__HALVESTA_DROP__.dropping(x, y);
      const at = document.activeElement.id;
      window.__HALVESTA_DROP__.drop(x, y, [{ path, name: 'a.bin', size, changed }]);
      return at;
    }, [`${origin}/piece/${name}`, SIZE, CHANGED]);
    assert.equal(focusAtRelease, 'notes', 'the keys with the field once let go');
    await read.requested;
    for (const key of row.keys) await page.keyboard.press(key);
    read.release();
    const ends = await page.evaluate(async () => ({
      outcome: await window.outcome, focus: document.activeElement.id, notes: document.querySelector('#notes').value,
    }));
    assert.deepEqual(ends, row.ends);
    await page.close();
  });
}
