// Node side of the preview harness: starts the static server with the
// harness mounted at /__fixtures/harness/, opens it in headless Chromium and
// waits for the preview's ready message. close() stops both.
import { fileURLToPath } from 'node:url';
import { dirname } from 'node:path';
import { launchBrowser } from '../../lib/browser.mjs';
import { startStaticServer } from '../../lib/static-server.mjs';

export const HARNESS_DIR = dirname(fileURLToPath(import.meta.url));

export async function openHarness({ page = 'index.html', readyType = 'halvesta-preview-ready', pageOptions = {}, beforeLoad } = {}) {
  const server = await startStaticServer({ mounts: { '/__fixtures/harness/': HARNESS_DIR } });
  const browser = await launchBrowser();
  try {
    const tab = await browser.newPage(pageOptions);
    if (beforeLoad) await beforeLoad(tab);
    await tab.goto(`${server.origin}/__fixtures/harness/index.html?page=${encodeURIComponent(page)}`);
    await tab.evaluate((type) => window.harness.waitFor(type, 1), readyType);
    const frame = tab.frameLocator('#preview');
    return {
      server, browser, page: tab, frame,
      // The preview's own Frame, for evaluating inside it.
      preview: () => tab.frames().find((f) => f.parentFrame() === tab.mainFrame() && f.url().includes('/preview/')),
      // Posts a message from the frame's parent; the frame handles it in a later task.
      send: (message) => tab.evaluate((m) => window.harness.send(m), message),
      received: () => tab.evaluate(() => window.harness.received.map((m) => m.data)),
      waitFor: (type, n = 1) => tab.evaluate(([t, k]) => window.harness.waitFor(t, k), [type, n]),
      async close() {
        await browser.close();
        await server.close();
      },
    };
  } catch (err) {
    await browser.close();
    await server.close();
    throw err;
  }
}
