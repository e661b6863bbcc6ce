// The product page designer of the real front-end in headless Chromium,
// against the test file's stand-in, logged in as the demo vendor, on a
// paused page clock; and what the designer showed, posted and sent.
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { recordToasts } from '../developer/lib/console.mjs';
import { standinCall, vendorPage } from '../vendor/lib.mjs';
import { recordFramePosts } from '../lib/frame-posts.mjs';
import { replaceText } from '../lib/text-entry.mjs';

export { shellFixture } from '../shell/lib/app-page.mjs';
export { toasts } from '../developer/lib/console.mjs';

export const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
export const OVEN = SEED.models.find((m) => m.id === 'acme-oven');
export const RESTORE_KEY = 'halvesta_vendor_restore';
export const SUBMIT = (id) => `/api/vendor/models/${encodeURIComponent(id)}/info-submissions`;
export const ASSETS = (id) => `GET /api/vendor/models/${encodeURIComponent(id)}/assets`;


// The AI pane's module replaced by one that hands the working state to the
// test as window.__pd, so a test can stand in for the AI pane.
const exposeState = (page) => page.route('**/__standin/app/js/views/designer-ai.js', (route) => route.fulfill({
  contentType: 'text/javascript', body: 'export function startDesignerAi(pd) { window.__pd = pd; window.__entryAssets = pd.assets; }',
}));

// With the state exposed: once the asset list the designer asks for at entry
// has replaced the bundle's (its preview send is then scheduled).
export const assetsReread = (page) => page.waitForFunction(() => window.__pd.assets !== window.__entryAssets);

// The designer of a model, drawn. handOver: the session storage entry the
// model list writes (a value, or a raw text); state: expose the working
// state; prepare(page): routes of the test, before the app loads.
export async function openDesigner(fx, { modelId = 'acme-oven', handOver, state = false, prepare } = {}) {
  const page = await vendorPage(fx, {
    hash: '#vendor/models',
    clock: true,
    async prepare(p) {
      await recordFramePosts(p, '/preview/product.html');
      if (state) await exposeState(p);
      if (prepare) await prepare(p);
    },
  });
  await page.waitForSelector('#vm-model-body tr');
  await page.evaluate(recordToasts);
  await page.evaluate(([key, value]) => {
    if (value !== undefined) sessionStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  }, [RESTORE_KEY, handOver]);
  await page.evaluate((id) => { location.hash = `#vendor/model:${encodeURIComponent(id)}/detail`; }, modelId);
  await page.waitForSelector('#pd-submit');
  return page;
}

export const run = (page, ms) => page.clock.runFor(ms);

// The seed's draft files of the demo vendor's models, deleted: a test of the
// frame then opens a model with nothing to submit (drafts count as changes).
export async function deleteSeededDrafts(fx) {
  for (const { id } of (await standinCall(fx, 'vendor', 'GET', '/api/vendor/models')).models) {
    const path = `/api/vendor/models/${encodeURIComponent(id)}/assets`;
    for (const asset of (await standinCall(fx, 'vendor', 'GET', path)).assets) {
      if (asset.status === 'pending') await standinCall(fx, 'vendor', 'DELETE', `${path}/${encodeURIComponent(asset.id)}`);
    }
  }
}

// What the designer posted to its preview frame, oldest first.
export const previewPosts = (page) => page.evaluate(() => (window.__posts ?? [])
  .filter((p) => p.fromParent && p.data?.type === 'halvesta-product-preview'));
export const previewReady = (page) => page.waitForFunction(() => (window.__posts ?? [])
  .some((p) => p.fromParent && p.data?.type === 'halvesta-product-preview'));

export const jsonText = (page) => page.$eval('#pd-design-json', (t) => t.value);
export const jsonStatus = (page) => page.$eval('#pd-design-status', (e) => [e.textContent, e.className]);
export const dirtyMarker = (page) => page.$eval('#pd-dirty', (e) => [e.textContent, e.className]);
export const handOverLeft = (page) => page.evaluate((key) => sessionStorage.getItem(key), RESTORE_KEY);

// Replaces the JSON box's text as typing does (one input event).
export const typeJson = (page, text) => replaceText(page, '#pd-design-json', text);

// The bodies the stand-in received for a model's info submissions.
export async function submitted(fx, modelId = 'acme-oven') {
  return (await fx.standin.log()).filter((e) => e.method === 'POST' && e.path === SUBMIT(modelId)).map((e) => JSON.parse(e.body));
}

// The last toast, once it reads `text` (it never hides on the paused clock).
export async function lastToast(page, text, type) {
  await page.waitForFunction(([t, k]) => {
    const last = window.__toasts.at(-1);
    return last && last[0] === t && last[1] === `show ${k}`;
  }, [text, type]).catch(() => {});
  return page.evaluate(() => window.__toasts.at(-1));
}

// Clicks "提交审批" and gives the toast it raised, as [text, class].
export async function submitAndToast(page) {
  // The toast shown before is put away, so only a new one is recorded.
  await page.evaluate(() => {
    const shown = document.getElementById('toast');
    if (shown) shown.className = '';
    window.__toasts.length = 0;
  });
  await page.click('#pd-submit');
  await page.waitForFunction(() => window.__toasts.length > 0);
  return page.evaluate(() => window.__toasts[0]);
}
