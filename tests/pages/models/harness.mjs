// The developer's catalogue pages in headless Chromium against the stand-in:
// a developer session restored at start, the page at its address, every
// toast recorded, and files handed to a page as the chooser or a drop does.
import { createHash } from 'node:crypto';
import { recordToasts } from '../lib/toasts.mjs';
import { loginToken, openApp, sessionEntry } from '../shell/lib/app-page.mjs';

export const DEVELOPER_EMAIL = 'dev@halvesta.test';

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Bytes that no text decoding survives unchanged: every byte value, in a
// pattern that differs per file. zip: starts as a zip archive does.
export function fileBytes(size, { zip = false, salt = 0 } = {}) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + salt * 7 + (i >> 8)) & 0xff;
  if (zip) Buffer.from([0x50, 0x4b, 0x03, 0x04]).copy(bytes);
  return bytes;
}

// Opens the console at `hash` with the stand-in's faults in place first;
// clock: the page's clock paused, moving only when the test runs it.
export async function openConsole(fx, hash, { faults = [], clock = false } = {}) {
  for (const fault of faults) await fx.standin.fault(fault);
  const token = await loginToken(fx.standin, 'tool', DEVELOPER_EMAIL);
  const session = { role: 'developer', server: fx.standin.origin, token, email: DEVELOPER_EMAIL, toolRole: 'developer', label: DEVELOPER_EMAIL };
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(session) }, hash, clock });
  // Drawn: the page or its failure has replaced the loading line.
  await page.waitForFunction(() => {
    const main = document.getElementById('main');
    return main && main.textContent !== '' && main.textContent !== '加载中…';
  });
  await page.evaluate(recordToasts);
  return page;
}

export const toasts = (page) => page.evaluate(() => window.__toasts.map(([text, cls]) => [text, cls.replace(/^show ?/, '')]));

// Any toast with this text and kind ('' | 'ok' | 'err') recorded so far.
export async function waitToast(page, text, kind) {
  await page.waitForFunction(([t, c]) => window.__toasts.some(([x, y]) => x === t && y === c), [text, kind ? `show ${kind}` : 'show']);
}

// Drops a file onto the drop zone `selector` as the web view delivers it:
// drag enter, drag over, then the drop with the file in its data transfer.
// Returns whether the zone showed `is-over` during the drag.
export function dropFile(page, selector, name, bytes, type = '') {
  return page.evaluate(([sel, fileName, b64, mime]) => {
    const zone = document.querySelector(sel);
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], fileName, { type: mime }));
    const fire = (kind) => zone.dispatchEvent(new DragEvent(kind, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    fire('dragenter');
    fire('dragover');
    const over = zone.classList.contains('is-over');
    fire('drop');
    return { over, after: zone.classList.contains('is-over') };
  }, [selector, name, Buffer.from(bytes).toString('base64'), type]);
}

// The stand-in's requests of one method and path (query as an object).
export async function requests(standin, method, path) {
  return (await standin.log()).filter((r) => r.method === method && r.path === path);
}

// A JSON call of the test itself, as the demo developer.
export async function devCall(standin, path) {
  const token = await loginToken(standin, 'tool', DEVELOPER_EMAIL);
  const res = await fetch(standin.origin + path, { headers: { authorization: `Bearer ${token}` } });
  return res.json();
}

// The first upload to `path` held where the page sends it and never passed
// on: to the page, a server that takes nothing of the body. Later requests
// go through. Gives { held }, settled once the page has sent that upload:
// its watch is running from then on, while before it the page may still be
// reading what the upload changes.
export async function holdFirstUpload(page, path) {
  let hold;
  const held = new Promise((ok) => { hold = ok; });
  await page.route((url) => url.pathname === path, (route) => {
    if (route.request().method() !== 'POST' || !hold) return route.continue();
    hold();
    hold = null;
    return undefined;
  });
  return { held };
}
