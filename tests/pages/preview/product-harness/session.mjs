// Product preview under the editor harness, with a second loopback server
// that plays the API server holding the model's asset files under /files/.
// Requests that would leave loopback are refused and recorded.
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { openHarness } from '../harness/session.mjs';
import { startStaticServer } from '../../lib/static-server.mjs';

const ASSETS_DIR = join(dirname(fileURLToPath(import.meta.url)), 'assets');

export async function openProductPreview(options = {}) {
  const files = await startStaticServer({ mounts: { '/files/': ASSETS_DIR } });
  const refused = [];
  let session;
  try {
    session = await openHarness({
      ...options,
      page: 'product.html',
      readyType: 'halvesta-product-preview-ready',
      async beforeLoad(tab) {
        await tab.context().route((url) => url.hostname !== '127.0.0.1', (route) => {
          refused.push(route.request().url());
          return route.abort();
        });
        if (options.beforeLoad) await options.beforeLoad(tab);
      },
    });
  } catch (err) {
    await files.close();
    throw err;
  }
  return {
    ...session,
    base: files.origin,
    refused,
    // The asset server goes last and in any case, after the browser.
    async close() {
      try {
        await session.close();
      } finally {
        await files.close();
      }
    },
  };
}
