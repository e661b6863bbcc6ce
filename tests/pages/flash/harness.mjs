// Drives the flashing page in headless Chromium against the stand-in, with a
// scripted host bridge in place of the desktop program: ports, an in-memory
// queue file and a flash that answers with a MAC; every toast is recorded
// from the start (lib/toasts.mjs), and so is every request the page sends
// (lib/requests.mjs).
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { pauseClockAt } from '../lib/clock.mjs';
import { countPageRequests } from '../lib/requests.mjs';
import { recordToasts } from '../lib/toasts.mjs';
import { shellFixture } from '../shell/lib/app-page.mjs';

export { toastShown } from '../lib/toasts.mjs';

// The demo developer account as the stand-in's seed defines it.
export const DEVELOPER = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts.find((a) => a.toolRole === 'developer');

// Where a paused page clock starts unless a test says otherwise.
export const PAUSED_AT = new Date('2026-12-15T10:00:01Z');

export const MAC_HOST = '3c:84:27:0a:1b:2c';
export const MAC = '3C-84-27-0A-1B-2C';
export const PORT = { path: '/dev/ttyFAKE0', label: 'USB 串口 (ttyFAKE0)' };

// Runs inside the page before its scripts. Every call is recorded; the
// answers come from window.__fake, which tests change through setFake(). A
// queue write reaches the test's disk (openFlashPage) before it is answered.
function installFakeBridge(initial) {
  const fake = {
    ports: [],
    queueText: '',
    queueReadError: '',
    queueReadDelayMs: 0,
    queueWriteError: '',
    flashMac: '',
    flashError: '',
    flashDelayMs: 0,
    calls: [],
    writes: [],
    images: [],
    ...initial,
  };
  window.__fake = fake;
  const later = (ms) => new Promise((ok) => setTimeout(ok, ms));
  const invoke = async (cmd, args = {}) => {
    fake.calls.push(cmd);
    if (cmd === 'list_ports') return structuredClone(fake.ports);
    if (cmd === 'queue_read') {
      if (fake.queueReadError) throw fake.queueReadError;
      // The text as it was when the host read it, answered late.
      const text = fake.queueText;
      if (fake.queueReadDelayMs) await later(fake.queueReadDelayMs);
      return text;
    }
    if (cmd === 'queue_write') {
      if (fake.queueWriteError) throw fake.queueWriteError;
      if (window.__diskWrite) await window.__diskWrite(args.text);
      fake.queueText = args.text;
      fake.writes.push(args.text);
      return null;
    }
    if (cmd === 'flash_factory') {
      fake.images.push({ port: args.port, imageB64: args.imageB64 });
      if (fake.flashDelayMs) await later(fake.flashDelayMs);
      if (fake.flashError) throw fake.flashError;
      return fake.flashMac;
    }
    throw `Command ${cmd} not found`;
  };
  window.__HALVESTA__ = Object.freeze({ core: Object.freeze({ invoke }) });
}

// Logs in as the demo developer and draws the flashing page into a bare page
// of the stand-in's front-end origin.
async function enterPage(page, origin, { email, password }) {
  await page.route(`${origin}/__standin/app/flash-test.html`, (route) => route.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: '<!doctype html><html><head><meta charset="utf-8"></head><body><main id="main"></main></body></html>',
  }));
  await page.goto(`${origin}/__standin/app/flash-test.html#dev/flash`);
  await page.evaluate(async ([email, password]) => {
    const { api, setSession, FIXED_SERVER } = await import('./js/api.js');
    const reply = await api.toolLogin(FIXED_SERVER, email, password);
    setSession({ role: 'developer', server: FIXED_SERVER, token: reply.token, email: reply.user.email, toolRole: reply.role, label: reply.user.email });
    const flash = await import('./js/views/flash.js');
    window.__flash = flash;
    await flash.renderFlash(document.getElementById('main'));
  }, [email, password]);
}

// Logs in through the program's own login page and lets its router draw the
// flashing page.
async function enterThroughApp(page, standin) {
  await page.goto(standin.appUrl);
  await page.fill('#dev-email', DEVELOPER.email);
  await page.fill('#dev-password', DEVELOPER.password);
  await page.click('#login-btn');
  await page.waitForFunction(() => location.hash === '#dev/vendors');
  await page.evaluate(() => { location.hash = '#dev/flash'; });
  await page.waitForSelector('#fl-start');
}

// A fresh flashing page (fresh module state) of a shellFixture's stand-in
// and browser, with the bridge scripted by `fake`. faults: stand-in faults
// in place while the page loads (and after). clock: the page's own clock
// ('paused': moving only when the test runs it, from pausedAt). app: go
// through the login page and the router instead of a bare page. prepare:
// runs on the new page before it loads (routes of the test's own).
// restart: the program starts anew, so the stand-in keeps what it holds.
// disk: {text}, the queue file as the host keeps it, outside the page: the
// page reads it at the start, and every write is on it before the host
// answers, so it holds what the page last wrote however the page ends.
export async function openFlashPage(fx, fake = {}, {
  clock = false, pausedAt = PAUSED_AT, faults = [], app = false, prepare, restart = false, disk,
} = {}) {
  if (!restart) await fx.standin.reset();
  for (const fault of faults) await fx.standin.fault(fault);
  const page = await fx.browser.newPage();
  if (disk) {
    await page.exposeFunction('__diskWrite', (text) => { disk.text = text; });
    fake = { ...fake, queueText: disk.text };
  }
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  if (clock === 'paused') await pauseClockAt(page, pausedAt);
  else if (clock) await page.clock.install();
  await page.addInitScript(installFakeBridge, fake);
  await page.addInitScript(recordToasts);
  await countPageRequests(page);
  await prepare?.(page);
  if (app) await enterThroughApp(page, fx.standin);
  else await enterPage(page, fx.standin.origin, DEVELOPER);
  return { page, consoleLines };
}

// The test file's stand-in and browser (shellFixture's, with its rules).
export function flashRig() {
  const fx = shellFixture();
  return {
    get standin() {
      return fx.standin;
    },
    open: (fake, options) => openFlashPage(fx, fake, options),
  };
}

// Ends the program under a page: its window closed, or the program killed
// (the page's process crashes, so nothing of it runs any more).
export async function endProgram(page, how) {
  if (how === 'killed') {
    const crashed = page.waitForEvent('crash');
    const cdp = await page.context().newCDPSession(page);
    cdp.send('Page.crash').catch(() => {});
    await crashed;
    await page.close();
  } else {
    await page.close({ runBeforeUnload: true });
    if (!page.isClosed()) await page.waitForEvent('close');
  }
}

export const fakeState = (page) => page.evaluate(() => structuredClone(window.__fake));
// The queue as the page last wrote it to its file.
export const fileQueue = async (page) => JSON.parse((await fakeState(page)).queueText || '[]');
// What of it is no registration waiting (no digest): the units whose older
// sends may still land, as [MAC, until when].
export const fileLandings = async (page) => (await fileQueue(page)).filter((e) => !e.secretHash && !('keptAside' in e))
  .map((e) => [e.mac, e.mayLandUntil]);
// Waits until no registration waits in the queue file any more.
export const noEntryInFile = (page) => page.waitForFunction(
  () => window.__fake.queueText !== '' && JSON.parse(window.__fake.queueText).every((e) => !e.secretHash),
);
// Waits until the queue file holds an entry of `mac` (a registration
// waiting): one with the error text `error` when given, one other than the
// entry `replacing` when given (a new key of a unit flashed again).
export const inFile = (page, mac, { error = null, replacing = null } = {}) => page.waitForFunction(
  ([m, e, oldId]) => JSON.parse(window.__fake.queueText || '[]')
    .some((entry) => entry.secretHash && entry.mac === m && (e === null || entry.error === e) && entry.id !== oldId),
  [mac, error, replacing?.id ?? null],
);
// Waits until 开始烧录 can be pressed again.
export const usable = (page) => page.waitForFunction(() => !document.getElementById('fl-start').disabled);
// A wait that says, when it times out, what did not come.
export const waitedFor = (what, wait) => wait.catch((error) => {
  throw new Error(`no ${what}\n${error.message}`);
});
export const setFake = (page, values) => page.evaluate((v) => Object.assign(window.__fake, v), values);
export const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

export async function registrations(standin) {
  return (await standin.log())
    .filter((r) => r.method === 'POST' && r.path === '/api/dev/devices')
    .map((r) => JSON.parse(r.body));
}

export function queueEntry(overrides = {}) {
  const mac = overrides.mac ?? MAC;
  return {
    id: `1765000000000-${mac}`, at: '2026/12/1 09:00:00', modelId: 'acme-oven', mac,
    secretHash: sha256(`${mac}:${'0'.repeat(64)}`), version: '1.4.2', error: '', status: 0, ...overrides,
  };
}

// Table rows of "本次已烧" as [MAC, status] pairs.
export async function flashRows(page) {
  return page.$$eval('#fl-body tr', (rows) => rows.map((r) => {
    const cells = [...r.querySelectorAll('td')].map((td) => td.textContent.trim());
    return cells.length === 6 ? [cells[2], cells[5]] : cells;
  }));
}

// Clicks "开始烧录" and waits until the flash has ended.
export async function flashOnce(page) {
  await page.click('#fl-start');
  await page.waitForFunction(() => !document.getElementById('fl-start').disabled);
}

// The image as the stand-in serves it, fetched with a login of its own.
export async function originalImage(standin, modelId, version) {
  const login = await fetch(`${standin.origin}/api/tool/login`, {
    method: 'POST', body: JSON.stringify({ email: DEVELOPER.email, password: DEVELOPER.password }),
  });
  const { token } = await login.json();
  const res = await fetch(`${standin.origin}/api/dev/models/${modelId}/factory/${version}/download`, {
    headers: { authorization: `Bearer ${token}` },
  });
  return Buffer.from(await res.arrayBuffer());
}
