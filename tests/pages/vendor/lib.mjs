// Vendor console pages in headless Chromium against the test file's own
// stand-in, logged in as the demo vendor through a stored session.
import { loginToken, openApp, sessionEntry } from '../shell/lib/app-page.mjs';

// prepare(page) runs before the app loads (to route modules, for example).
export async function vendorPage(fx, { hash = '#vendor/models', clock = false, prepare } = {}) {
  const token = await loginToken(fx.standin, 'vendor', 'vendor@halvesta.test');
  const session = { role: 'vendor', server: fx.standin.origin, token, email: 'vendor@halvesta.test', manufacturerId: 'acme', label: 'Acme 家电' };
  const browser = {
    async newPage() {
      const page = await fx.browser.newPage();
      if (prepare) await prepare(page);
      return page;
    },
  };
  const page = await openApp(browser, fx.standin, { bridge: { credentials: sessionEntry(session) }, hash, clock });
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

// A model the vendor asked for, approved by a developer.
export async function approvedModel(fx, fields) {
  const { id } = await standinCall(fx, 'vendor', 'POST', '/api/vendor/model-submissions', { name: fields.id, ...fields });
  await standinCall(fx, 'dev', 'POST', `/api/dev/submissions/${id}/approve`, { note: '' });
}

export const requestsTo = async (fx, method, path) => (await fx.standin.log())
  .filter((e) => e.method === method && e.path === path);

export const toastOf = (page) => page.$eval('#toast', (t) => ({ text: t.textContent, cls: t.className })).catch(() => null);

export async function waitForToast(page, text) {
  await page.waitForFunction((t) => document.querySelector('#toast')?.textContent === t, text, { timeout: 5000 }).catch(() => {});
  return toastOf(page);
}
