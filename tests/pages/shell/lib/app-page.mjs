// Opens the front-end from a stand-in of its own, in headless Chromium, with
// an optional fake shell bridge (window operations and credential store).
import { readFileSync } from 'node:fs';
import { after, afterEach, before, beforeEach } from 'node:test';
import { launchBrowser } from '../../lib/browser.mjs';
import { pauseClockAt } from '../../lib/clock.mjs';
import { countPageRequests } from '../../lib/requests.mjs';
import { DEFAULT_SEED } from '../../../../tools/standin/server.mjs';
import { spawnStandin } from '../../../../tools/standin/spawn.mjs';

export const DEMO_PASSWORD = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts[0].password;

// Runs in the page before any script: the shell's global object as the
// program provides it, recording every window call. failOps names window
// operations (and 'credentials.set') that reject.
function installFakeBridge({ windowOps, failOps, credentials }) {
  const calls = [];
  const store = new Map(Object.entries(credentials));
  const handle = {};
  for (const op of windowOps) {
    handle[op] = (...args) => {
      calls.push([op, ...args.map((a) => (a && typeof a === 'object' ? { ...a } : a))]);
      return failOps.includes(op) ? Promise.reject(new Error(`${op} refused`)) : Promise.resolve();
    };
  }
  class LogicalSize {
    constructor(width, height) {
      this.type = 'Logical';
      this.width = width;
      this.height = height;
    }
  }
  window.__fake = { calls, store };
  window.__HALVESTA__ = Object.freeze({
    core: { invoke: () => Promise.reject(new Error('no commands here')) },
    ...(windowOps.length ? { window: { getCurrentWindow: () => handle } } : {}),
    dpi: { LogicalSize },
    credentials: {
      get: async (name) => (store.has(name) ? store.get(name) : null),
      set: async (name, value) => {
        if (failOps.includes('credentials.set')) throw new Error('凭据存储不可用');
        store.set(name, value);
      },
      delete: async (name) => { store.delete(name); },
    },
  });
}

export const WINDOW_OPS = ['setMinSize', 'setSize', 'setResizable', 'center', 'minimize', 'toggleMaximize', 'close', 'startDragging'];

// Each test file runs its own stand-in and browser, both stopped at its end;
// every test starts from the seed, and the pages it opened are closed when it
// ends, however it ends: a page clock is its browser context's, so a failed
// test's page left open would refresh whenever a later test runs the clock,
// and change that test's counts on the stand-in.
// browser: launchBrowser's options.
export function shellFixture({ browser } = {}) {
  const fx = {};
  before(async () => {
    fx.standin = await spawnStandin();
    fx.browser = await launchBrowser(browser);
  });
  after(async () => {
    await fx.browser?.close();
    await fx.standin?.stop();
  });
  beforeEach(() => fx.standin.reset());
  afterEach(() => fx.browser.closePages());
  return fx;
}

// A fresh page on the app, counting its requests and answers from the start
// (requests.mjs). Options: variant (edition flag), bridge (false, or
// { windowOps, failOps, credentials }), local (local storage entries), search
// (the address's query, with its "?"), hash, screen ({availWidth, availHeight}), clock (a paused page.clock;
// a Date: paused at that time).
// stubViews: the consoles' entry modules replaced by ones that record each
// call in window.__routed as [page, view]. noStorage: local storage throws
// on every access, as a web view without it does. beforeLoad(page): runs
// before the app loads (routes, init scripts of a test).
export async function openApp(browser, standin, { variant, bridge = false, local = {}, search = '', hash = '', screen, clock, stubViews, noStorage, beforeLoad } = {}) {
  const page = await browser.newPage();
  if (stubViews) await stubConsoleViews(page);
  if (beforeLoad) await beforeLoad(page);
  if (clock) {
    // Paused: timers move only when a test runs the clock.
    await pauseClockAt(page, clock instanceof Date ? clock : new Date('2026-12-15T10:00:01Z'));
  }
  if (variant !== undefined) {
    await page.route('**/__standin/app/js/variant.js', (route) => route.fulfill({
      contentType: 'text/javascript', body: variant === null ? '' : `window.HALVESTA_TOOLS_VARIANT = ${JSON.stringify(variant)};`,
    }));
  }
  await page.addInitScript(({ entries, origin }) => {
    if (location.origin !== origin || sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, { entries: local, origin: standin.origin });
  if (noStorage) {
    await page.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new Error('storage denied'); } });
    });
  }
  if (screen) {
    await page.addInitScript((s) => {
      Object.defineProperty(screen, 'availWidth', { get: () => s.availWidth });
      Object.defineProperty(screen, 'availHeight', { get: () => s.availHeight });
    }, screen);
  }
  if (bridge) {
    await page.addInitScript(installFakeBridge, {
      windowOps: bridge.windowOps ?? WINDOW_OPS, failOps: bridge.failOps ?? [], credentials: bridge.credentials ?? {},
    });
  }
  await countPageRequests(page);
  page.consoleMessages = [];
  page.on('console', (msg) => page.consoleMessages.push({ type: msg.type(), text: msg.text() }));
  page.pageErrors = [];
  page.on('pageerror', (err) => page.pageErrors.push(err));
  await page.goto(`${standin.appUrl}${search}${hash}`);
  return page;
}

const VIEW_STUBS = {
  'developer.js': ['renderDeveloper', 'developer', true],
  'vendor.js': ['renderVendor', 'vendor', true],
  'app-release.js': ['renderAppRelease', 'app-release', false],
  'flash.js': ['renderFlash', 'flash', false],
};

async function stubConsoleViews(page) {
  for (const [file, [fn, name, takesView]] of Object.entries(VIEW_STUBS)) {
    const body = `export function ${fn}(main, view) {
      (window.__routed ||= []).push(${takesView ? `[${JSON.stringify(name)}, view]` : `[${JSON.stringify(name)}]`});
      main.innerHTML = '<div class="empty">加载中…</div>';
    }
    export function openFlashForModel() {}`;
    await page.route(`**/__standin/app/js/views/${file}`, (route) => route.fulfill({ contentType: 'text/javascript', body }));
  }
}

export const routed = (page) => page.evaluate(() => window.__routed ?? []);

export const storedSession = (page) => page.evaluate(() => window.__fake.store.get('halvesta_tools_session') ?? null);

export async function loginToken(standin, kind, email) {
  const res = await fetch(`${standin.origin}/api/${kind}/login`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email, password: DEMO_PASSWORD }),
  });
  return (await res.json()).token;
}

// A stored session as the login page writes it.
export function sessionEntry(session) {
  return { halvesta_tools_session: JSON.stringify(session) };
}
