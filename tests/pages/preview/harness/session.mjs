// Node side of the preview harness: starts the static server with the
// harness mounted at /__fixtures/harness/, opens it in headless Chromium and
// waits for the preview's ready message. close() stops both.
import { fileURLToPath } from 'node:url';
import { dirname } from 'node:path';
import { launchBrowser } from '../../lib/browser.mjs';
import { startStaticServer } from '../../lib/static-server.mjs';
import { endBrowser, ownChildren } from './browser-process.mjs';

export const HARNESS_DIR = dirname(fileURLToPath(import.meta.url));

// A page-side wait has no time limit of its own; a preview that never
// answers must fail the test, not hold its process open.
const MESSAGE_WAIT_MS = 20000;
// A browser that does not close within this time is killed, since its pipe
// would keep this process alive after the last test.
const BROWSER_CLOSE_MS = 15000;

async function within(ms, what, promise) {
  let timer;
  const limit = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what}: nothing after ${ms} ms`)), ms);
  });
  promise.catch(() => {});
  try {
    return await Promise.race([promise, limit]);
  } finally {
    clearTimeout(timer);
  }
}

// Browser first, so the server has no client left; the server is closed
// even when the browser fails to close.
async function stop(browser, browserPids, server) {
  try {
    await within(BROWSER_CLOSE_MS, 'closing the browser', browser.close()).catch((err) => {
      endBrowser(browserPids);
      throw err;
    });
  } finally {
    await server.close();
  }
}

export async function openHarness({ page = 'index.html', readyType = 'halvesta-preview-ready', pageOptions = {}, beforeLoad } = {}) {
  const server = await startStaticServer({ mounts: { '/__fixtures/harness/': HARNESS_DIR } });
  let browser;
  let browserPids;
  try {
    const earlier = new Set(ownChildren());
    browser = await launchBrowser();
    browserPids = ownChildren().filter((pid) => !earlier.has(pid));
  } catch (err) {
    await server.close();
    throw err;
  }
  const waitFor = (tab, type, n) => within(MESSAGE_WAIT_MS, `waiting for ${type} #${n}`,
    tab.evaluate(([t, k]) => window.harness.waitFor(t, k), [type, n]));
  try {
    const tab = await browser.newPage(pageOptions);
    if (beforeLoad) await beforeLoad(tab);
    await tab.goto(`${server.origin}/__fixtures/harness/index.html?page=${encodeURIComponent(page)}`);
    await waitFor(tab, readyType, 1);
    const frame = tab.frameLocator('#preview');
    return {
      server, browser, page: tab, frame,
      // The preview's own Frame, for evaluating inside it.
      preview: () => tab.frames().find((f) => f.parentFrame() === tab.mainFrame() && f.url().includes('/preview/')),
      // Posts a message from the frame's parent; the frame handles it in a later task.
      send: (message) => tab.evaluate((m) => window.harness.send(m), message),
      received: () => tab.evaluate(() => window.harness.received.map((m) => m.data)),
      waitFor: (type, n = 1) => waitFor(tab, type, n),
      close: () => stop(browser, browserPids, server),
    };
  } catch (err) {
    await stop(browser, browserPids, server);
    throw err;
  }
}
