// The shell's bridge script (host/src/shell/bridge.js) in a page with a
// stand-in host: the pieces of a dropped file come from a loopback server
// in place of the host's, and the page gets the file only when their bytes
// add up to exactly the size the host granted. A file cut short or grown
// since the drop is refused with the host's text and no drop reaches the
// page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { launchBrowser } from '../lib/browser.mjs';

const BRIDGE = readFileSync(new URL('../../../host/src/shell/bridge.js', import.meta.url), 'utf8')
  .replace('${INVOKE_KEY}', 'page-test-key');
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

let server;
let origin;
let browser;

before(async () => {
  server = createServer((req, res) => {
    const [, kind, index, n] = new URL(req.url, 'http://x').pathname.split('/');
    if (kind !== 'piece') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>');
      return;
    }
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'cache-control': 'no-store' });
    res.end(CASES[Number(index)].pieces[Number(n)] ?? Buffer.alloc(0));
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
  }, [`${origin}/piece/${index}`, SIZE, CHANGED]);
}

for (const [index, c] of CASES.entries()) {
  test(`a dropped file ${c.name} ${c.gets ? 'reaches the page' : 'is refused as changed'}`, async () => {
    const page = await pageWithBridge();
    assert.deepEqual(await dropOnce(page, index), c.gets ? { drop: [['a.bin', [...c.gets]]] } : { refused: CHANGED });
    await page.close();
  });
}
