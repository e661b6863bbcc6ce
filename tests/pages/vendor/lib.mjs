// Vendor console pages in headless Chromium against the test file's own
// stand-in, logged in as the demo vendor through a stored session.
import { loginToken, openApp, sessionEntry } from '../shell/lib/app-page.mjs';
import { heldRequests } from '../lib/held-requests.mjs';

// prepare(page) runs before the app loads (to route modules, for example);
// credentials: more entries of the credential store (an AI key).
export async function vendorPage(fx, { hash = '#vendor/models', clock = false, prepare, credentials = {} } = {}) {
  const token = await loginToken(fx.standin, 'vendor', 'vendor@halvesta.test');
  const session = { role: 'vendor', server: fx.standin.origin, token, email: 'vendor@halvesta.test', manufacturerId: 'acme', label: 'Acme 家电' };
  const browser = {
    async newPage() {
      const page = await fx.browser.newPage();
      if (prepare) await prepare(page);
      return page;
    },
  };
  const page = await openApp(browser, fx.standin, { bridge: { credentials: { ...sessionEntry(session), ...credentials } }, hash, clock });
  await page.waitForSelector('#main');
  return page;
}

// The stand-in's API as a developer or the vendor, outside the page.
export async function standinCall(fx, kind, method, path, body) {
  const token = await loginToken(fx.standin, kind === 'dev' ? 'tool' : 'vendor', kind === 'dev' ? 'dev@halvesta.test' : 'vendor@halvesta.test');
  const res = await fetch(fx.standin.origin + path, {
    method,
    headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(reply)}`);
  return reply;
}

// A raw upload to the stand-in's `path` as a developer or the vendor,
// outside the page, as a user elsewhere would make it.
export async function standinUpload(fx, kind, path, query, bytes) {
  const token = await loginToken(fx.standin, kind === 'dev' ? 'tool' : 'vendor', kind === 'dev' ? 'dev@halvesta.test' : 'vendor@halvesta.test');
  const res = await fetch(`${fx.standin.origin}${path}?${new URLSearchParams(query)}`, {
    method: 'POST', headers: { authorization: `Bearer ${token}`, 'content-type': 'application/octet-stream' }, body: bytes,
  });
  if (!res.ok) throw new Error(`POST ${path}: ${res.status} ${await res.text()}`);
}

// A model the vendor asked for, approved by a developer.
export async function approvedModel(fx, fields) {
  const { id } = await standinCall(fx, 'vendor', 'POST', '/api/vendor/model-submissions', { name: fields.id, ...fields });
  await standinCall(fx, 'dev', 'POST', `/api/dev/submissions/${id}/approve`, { note: '' });
}

// The model's translation table held back until release().
export const heldTranslations = (modelId = 'acme-oven') => heldRequests(`**/api/vendor/models/${encodeURIComponent(modelId)}/i18n`);

// Keys typed one at a time into the focused field while the table arrives:
// "Sae", the caret one back, the table let through and drawn (`drawn` is a
// page function true once it is), then "f". Answers the field that has
// focus at the end with its text, and whether it is `selector`'s.
export async function typeAcrossTable(page, table, selector, drawn) {
  await page.click(selector);
  for (const key of ['S', 'a', 'e', 'ArrowLeft']) await page.keyboard.press(key);
  await table.requested;
  table.release();
  await page.waitForFunction(drawn);
  await page.keyboard.press('f');
  return page.$eval(selector, (field) => [field === document.activeElement, field.value]);
}

export const requestsTo = async (fx, method, path) => (await fx.standin.log())
  .filter((e) => e.method === method && e.path === path);

export const toastOf = (page) => page.$eval('#toast', (t) => ({ text: t.textContent, cls: t.className })).catch(() => null);

export async function waitForToast(page, text) {
  await page.waitForFunction((t) => document.querySelector('#toast')?.textContent === t, text).catch(() => {});
  return toastOf(page);
}

export const AI_KEY = 'sk-vendor-test-51ad';
export const RECIPE_SUBMIT = (recipeId, modelId = 'acme-oven') => `/api/vendor/models/${encodeURIComponent(modelId)}/recipes/${encodeURIComponent(recipeId)}/submissions`;

// A model's recipe screen on a paused clock; key: an AI key already stored.
export async function recipePage(fx, { modelId = 'acme-oven', key = '', ...options } = {}) {
  const page = await vendorPage(fx, {
    hash: `#vendor/model:${encodeURIComponent(modelId)}/recipes`, clock: true,
    credentials: key ? { halvesta_deepseek_key: key } : {}, ...options,
  });
  await page.waitForSelector('#rec-list > *');
  return page;
}

// The bundle of acme-oven as the stand-in answers it, changed by `change`,
// answered for every bundle request from now on.
export async function fakeBundle(fx, change) {
  const bundle = await standinCall(fx, 'vendor', 'GET', '/api/vendor/models/acme-oven/bundle');
  change(bundle);
  await fx.standin.fault({ route: 'GET /api/vendor/models/:id/bundle', status: 200, body: bundle });
  return bundle;
}

// A cell or field changed as typing and leaving it does (input, then change).
export async function setValue(page, selector, value) {
  await page.fill(selector, value);
  await page.$eval(selector, (el) => el.dispatchEvent(new Event('change', { bubbles: true })));
}

export const sentBodies = async (fx, path) => (await requestsTo(fx, 'POST', path)).map((e) => JSON.parse(e.body));

// What the recipe screen shows: the list as [heading] and [name, count,
// active] entries, the variant tabs, the header cells and the segment table.
export const recipeList = (page) => page.$$eval('#rec-list > *', (items) => items.map((i) => (i.classList.contains('rec-item')
  ? [i.querySelector('.rec-item-name').textContent, i.querySelector('.rec-item-count').textContent, i.classList.contains('active')]
  : [i.textContent])));
export const variantTabs = (page) => page.$$eval('.rec-tabs .rec-tab', (tabs) => tabs.map((t) => [t.textContent, t.classList.contains('active')]));
export const headerCells = (page) => page.$$eval('.rec-cells .fld', (flds) => flds.map((f) => {
  const control = f.querySelector('input, select');
  return [f.firstElementChild.textContent, control.value, control.disabled];
}));
export const segmentRows = (page) => page.$$eval('.rec-seg-table tr', (rows) => rows.map((r) => [...r.cells].map((c) => {
  const control = c.querySelector('input, select');
  return control ? control.value : c.textContent;
})));
