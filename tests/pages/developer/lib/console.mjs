// Opens the developer console of the real front-end against the test file's
// stand-in, logged in as the demo administrator or developer, and reads what
// the page and the stand-in saw.
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../../tools/standin/server.mjs';
import { recordToasts, toasts } from '../../lib/toasts.mjs';
import { loginToken, openApp, sessionEntry } from '../../shell/lib/app-page.mjs';

export { shellFixture } from '../../shell/lib/app-page.mjs';
export { answers, settle, untilAnswered } from '../../lib/requests.mjs';
export { recordToasts, toasts } from '../../lib/toasts.mjs';
export const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));

const EMAILS = { admin: 'admin@halvesta.test', developer: 'dev@halvesta.test' };

// as: 'admin' | 'developer'; hash: the page to open; clock: a paused page clock.
export async function openConsole(fx, { as = 'admin', hash = '#dev/vendors', clock = false, ...options } = {}) {
  const email = EMAILS[as];
  const token = await loginToken(fx.standin, 'tool', email);
  const session = { role: 'developer', server: fx.standin.origin, token, email, toolRole: as === 'admin' ? 'admin' : 'developer', label: email };
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(session) }, hash, clock, ...options });
  await page.waitForSelector('#main');
  await page.evaluate(recordToasts);
  return page;
}

export async function lastToast(page, text, type) {
  await page.waitForFunction(([t, k]) => {
    const last = window.__toasts.at(-1);
    return last && last[0] === t && last[1] === `show ${k}`;
  }, [text, type]).catch(() => {});
  const last = (await toasts(page)).at(-1);
  if (!last || last[0] !== text || last[1] !== `show ${type}`) throw new Error(`last toast ${JSON.stringify(last)}, wanted ${text} (${type})`);
}

// The stand-in's log, as "METHOD path" entries with their parsed bodies.
export async function sent(fx, route) {
  return (await fx.standin.log())
    .filter((e) => `${e.method} ${e.path}` === route)
    .map((e) => (e.body ? JSON.parse(e.body) : null));
}

export const cells = (page, selector) => page.$$eval(`${selector} tr`, (rows) => rows.map((r) => [...r.children].map((c) => c.textContent.trim())));

// The open in-page dialog: its title, message and input value.
export async function dialog(page) {
  await page.waitForSelector('.modal-mask');
  return page.$eval('.modal-mask', (m) => ({
    title: m.querySelector('.modal-title')?.textContent,
    message: m.querySelector('.modal-message')?.textContent ?? null,
    value: m.querySelector('.modal-input')?.value ?? null,
    placeholder: m.querySelector('.modal-input')?.placeholder ?? null,
    ok: m.querySelector('[data-ok]')?.textContent,
    okClass: m.querySelector('[data-ok]')?.className,
  }));
}

// Waits until check() holds (polling the stand-in or the page), as long as
// a page wait of Playwright's would.
const WAIT_MS = 30000;
export async function until(check, what = 'the condition') {
  for (const end = Date.now() + WAIT_MS; Date.now() < end;) {
    if (await check()) return;
    await new Promise((ok) => setTimeout(ok, 20));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Leaves the page for an empty one and comes back, so the page reads anew.
export async function reopen(page, hash, ready) {
  await page.evaluate(() => { location.hash = '#dev/none'; });
  await page.waitForFunction(() => document.querySelector('#main').textContent === '加载中…');
  await page.evaluate((h) => { location.hash = h; }, hash);
  await page.waitForSelector(ready);
}

// Marks elements, so a test can tell later that they were not drawn again.
export const markKept = (page, selectors) => page.evaluate((list) => {
  for (const selector of list) document.querySelector(selector).dataset.mark = 'kept';
}, selectors);
