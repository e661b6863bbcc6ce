// The developer console opened on the device ledger in headless Chromium,
// against the stand-in, in a zone with summer time and with a paused clock
// (2026-12-15 11:00:01 local): timers move only when a test runs the clock.
import { loginToken, openApp, sessionEntry, shellFixture } from '../shell/lib/app-page.mjs';

export const ZONE = 'Europe/Berlin';
export const DEVELOPER = 'dev@halvesta.test';

export const ledgerFixture = () => shellFixture({ browser: { timezoneId: ZONE } });

// faults: stand-in faults in place before the page loads. ready: the
// selector that says the page is drawn (null: do not wait).
export async function openLedger(fx, { hash = '#dev/devices', faults = [], ready = '#dev-q' } = {}) {
  for (const fault of faults) await fx.standin.fault(fault);
  const token = await loginToken(fx.standin, 'tool', DEVELOPER);
  const session = { role: 'developer', server: fx.standin.origin, token, email: DEVELOPER, toolRole: 'developer', label: DEVELOPER };
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(session) }, hash, clock: true });
  if (ready) await page.waitForSelector(ready);
  return page;
}

// The requests the stand-in saw for one method and path, bodies parsed.
export async function requests(fx, method, path) {
  return (await fx.standin.log())
    .filter((r) => r.method === method && r.path === path)
    .map((r) => ({ query: r.query, body: r.body ? JSON.parse(r.body) : null }));
}

// The toast as it stands: [text, classes]; the paused clock keeps it shown.
export const toastOf = (page) => page.evaluate(() => {
  const el = document.getElementById('toast');
  return el ? [el.textContent, el.className] : null;
});

export async function waitForToast(page, text) {
  await page.waitForFunction((t) => document.getElementById('toast')?.textContent === t, text);
  return toastOf(page);
}

// A device list answered in place of the stand-in's own.
export const listFault = (devices) => ({ route: 'GET /api/dev/devices', status: 200, body: { devices } });
