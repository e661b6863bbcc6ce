// Sidebar badges counted from the stand-in: pending submissions for
// developers, unseen review results for vendors, and when they refresh.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { DEMO_PASSWORD, loginToken, openApp, sessionEntry, shellFixture } from './lib/app-page.mjs';
import { heldRequests } from '../lib/held-requests.mjs';
import { answers, sentCount, settle, untilAnswered, untilSent } from '../lib/requests.mjs';

const fx = shellFixture();

const SEEN = 'halvesta_vendor_seen_results';
const DEV_LIST = 'GET /api/dev/submissions';
// The badge the demo seed gives a developer: its pending submissions.
const SEED_PENDING = String(JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).submissions.filter((s) => s.status === 'pending').length);
const VENDOR_LIST = 'GET /api/vendor/submissions';

async function shell(kind, { hash = '', local = {}, clock = false, noStorage = false } = {}) {
  const session = kind === 'developer'
    ? { role: 'developer', server: fx.standin.origin, token: await loginToken(fx.standin, 'tool', 'dev@halvesta.test'), email: 'dev@halvesta.test', toolRole: 'developer' }
    : { role: 'vendor', server: fx.standin.origin, token: await loginToken(fx.standin, 'vendor', 'vendor@halvesta.test'), manufacturerId: 'acme', label: 'Acme' };
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(session) }, hash, local, clock, noStorage, stubViews: true });
  await page.waitForSelector('#main');
  return page;
}

// Fires the window's focus trigger and waits until the page has taken in
// the answer to the request it sent.
async function refreshByFocus(page, route) {
  const before = await answers(page, route);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await untilAnswered(page, route, before + 1);
}

const badge = (page, route) => page.$eval(`[data-nav="${route}"] .nav-badge`, (b) => ({ text: b.textContent, shown: !b.classList.contains('hidden') }));

// The badge reaches the face once the reply has been applied.
async function expectBadge(page, route, face) {
  await page.waitForFunction(([r, f]) => {
    const b = document.querySelector(`[data-nav="${r}"] .nav-badge`);
    return b.textContent === f.text && b.classList.contains('hidden') === !f.shown;
  }, [route, face]).catch(() => {});
  assert.deepEqual(await badge(page, route), face);
}
const seenMark = (page) => page.evaluate((key) => localStorage.getItem(key), SEEN);

test('a developer badge counts the pending list, capped at 99+', async () => {
  const page = await shell('developer', { hash: '#dev/vendors' });
  await expectBadge(page, '#dev/submissions', { text: SEED_PENDING, shown: true });
  const cases = [
    [{ requests: [] }, { text: '0', shown: false }],
    [{ requests: Array(7).fill({}) }, { text: '7', shown: true }],
    [{ requests: Array(99).fill({}) }, { text: '99', shown: true }],
    [{ requests: Array(120).fill({}) }, { text: '99+', shown: true }],
    [{ other: 1 }, { text: '0', shown: false }],
  ];
  for (const [body, face] of cases) {
    await fx.standin.fault({ route: DEV_LIST, status: 200, body });
    await refreshByFocus(page, DEV_LIST);
    await expectBadge(page, '#dev/submissions', face);
  }
  await fx.standin.fault({ route: DEV_LIST, status: 200, body: { requests: [{}, {}] } });
  await refreshByFocus(page, DEV_LIST);
  await fx.standin.fault({ route: DEV_LIST, status: 500, body: { error: 'down' } });
  await refreshByFocus(page, DEV_LIST);
  assert.deepEqual(await badge(page, '#dev/submissions'), { text: '2', shown: true });
  const sent = (await fx.standin.log()).find((e) => e.path === '/api/dev/submissions');
  assert.deepEqual(sent.query, { status: 'pending' });
  await page.close();
});

test('a vendor badge counts review results newer than the seen mark', async () => {
  const older = [
    { status: 'approved', reviewed_at: '2026-12-01T10:00:00Z' },
    { status: 'rejected', reviewed_at: '2026-11-01T10:00:00Z' },
    { status: 'pending', reviewed_at: '2026-12-09T00:00:00Z' },
    { status: 'approved', reviewed_at: '' },
    { status: 'rejected' },
  ];
  await fx.standin.fault({ route: VENDOR_LIST, status: 200, body: { requests: older } });
  const page = await shell('vendor', { hash: '#vendor/devices' });
  await page.waitForFunction((key) => localStorage.getItem(key), SEEN);
  assert.equal(await seenMark(page), '2026-12-01T10:00:00Z');
  assert.deepEqual(await badge(page, '#vendor/models'), { text: '0', shown: false });

  const newer = [...older, { status: 'approved', reviewed_at: '2026-12-05T08:00:00Z' }, { status: 'rejected', reviewed_at: '2026-12-01T10:00:00Z' }];
  await fx.standin.fault({ route: VENDOR_LIST, status: 200, body: { requests: newer } });
  await refreshByFocus(page, VENDOR_LIST);
  await expectBadge(page, '#vendor/models', { text: '1', shown: true });

  const before = await answers(page, VENDOR_LIST);
  await page.evaluate(() => { location.hash = '#vendor/model:acme-oven/title'; });
  await untilAnswered(page, VENDOR_LIST, before + 1);
  await settle(page);
  assert.deepEqual(await badge(page, '#vendor/models'), { text: '1', shown: true });

  await page.click('[data-nav="#vendor/models"]');
  await page.waitForFunction((key) => localStorage.getItem(key) === '2026-12-05T08:00:00Z', SEEN);
  assert.deepEqual(await badge(page, '#vendor/models'), { text: '0', shown: false });
  await page.click('[data-nav="#vendor/devices"]');
  await untilAnswered(page, VENDOR_LIST, before + 3);
  await settle(page);
  assert.deepEqual(await badge(page, '#vendor/models'), { text: '0', shown: false });
  await page.close();
});

test('a vendor without reviewed results stores no mark', async () => {
  await fx.standin.fault({ route: VENDOR_LIST, status: 200, body: { requests: [{ status: 'pending', reviewed_at: '2026-12-01T00:00:00Z' }] } });
  const page = await shell('vendor', { hash: '#vendor/devices', local: { [SEEN]: '' } });
  await untilAnswered(page, VENDOR_LIST, 1);
  await settle(page);
  assert.equal(await seenMark(page), '');
  assert.deepEqual(await badge(page, '#vendor/models'), { text: '0', shown: false });
  await page.close();
});

test('badges refresh every 30 s, and a burst of triggers sends one request', async () => {
  const page = await shell('developer', { clock: true });
  await untilAnswered(page, DEV_LIST, 1);
  await page.clock.runFor(29000);
  await settle(page);
  assert.equal(await sentCount(page, DEV_LIST), 1);
  // A reply of its own, so the test sees when the page has taken it: a
  // burst while this one is still out would rightly join it.
  await fx.standin.fault({ route: DEV_LIST, status: 200, body: { requests: Array(5).fill({}) } });
  await page.clock.runFor(1000);
  await untilAnswered(page, DEV_LIST, 2);
  await expectBadge(page, '#dev/submissions', { text: '5', shown: true });

  const out = heldRequests(/\/api\/dev\/submissions(\?|$)/);
  await out.prepare(page);
  await page.evaluate(() => {
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('focus'));
    location.hash = '#dev/models';
  });
  await out.requested;
  await settle(page);
  out.release();
  await untilAnswered(page, DEV_LIST, 3);
  await settle(page);
  assert.equal(await sentCount(page, DEV_LIST), 3);
  await page.close();
});

test('without local storage the vendor badge never shows; the developer badge still counts', async () => {
  const results = [{ status: 'approved', reviewed_at: '2026-12-01T10:00:00Z' }, { status: 'rejected', reviewed_at: '2026-12-02T10:00:00Z' }];
  await fx.standin.fault({ route: VENDOR_LIST, status: 200, body: { requests: results } });
  const vendor = await shell('vendor', { hash: '#vendor/devices', noStorage: true });
  await untilAnswered(vendor, VENDOR_LIST, 1);
  await fx.standin.fault({ route: VENDOR_LIST, status: 200, body: { requests: [...results, { status: 'approved', reviewed_at: '2026-12-09T10:00:00Z' }] } });
  await refreshByFocus(vendor, VENDOR_LIST);
  await refreshByFocus(vendor, VENDOR_LIST);
  assert.deepEqual(await badge(vendor, '#vendor/models'), { text: '0', shown: false });
  assert.deepEqual(vendor.pageErrors, []);
  await vendor.close();

  await fx.standin.fault({ route: DEV_LIST, status: 200, body: { requests: [{}, {}, {}] } });
  const developer = await shell('developer', { hash: '#dev/vendors', noStorage: true });
  await expectBadge(developer, '#dev/submissions', { text: '3', shown: true });
  await developer.close();
});

test('after a logout no refresh leaves; the next login refreshes at once', async () => {
  const page = await shell('developer', { hash: '#dev/vendors', clock: true });
  await untilAnswered(page, DEV_LIST, 1);
  await page.click('#logout');
  await page.waitForSelector('#login-btn');
  // The click's own focus may refresh once before the logout. From here on
  // nothing may leave.
  await settle(page);
  const atLogout = await sentCount(page, DEV_LIST);
  await page.clock.runFor(65000);
  await page.evaluate(() => { window.dispatchEvent(new Event('focus')); location.hash = '#dev/models'; });
  await page.waitForSelector('#login-btn');
  await settle(page);
  assert.equal(await sentCount(page, DEV_LIST), atLogout);
  await page.fill('#dev-email', 'dev@halvesta.test');
  await page.fill('#dev-password', DEMO_PASSWORD);
  await page.click('#login-btn');
  await page.waitForSelector('#main');
  await untilSent(page, DEV_LIST, atLogout + 1);
  await expectBadge(page, '#dev/submissions', { text: SEED_PENDING, shown: true });
  await page.close();
});

// Each role's badge read, its login form and the badge its new session
// draws; the late answer is one that would change the badge or the seen
// mark, were it drawn.
const LOGOUT_CASES = [
  {
    kind: 'developer', route: DEV_LIST, badgeRoute: '#dev/submissions', tab: null, email: 'dev@halvesta.test', fields: ['#dev-email', '#dev-password'],
    face: { text: SEED_PENDING, shown: true }, late: { requests: Array(42).fill({}) },
  },
  {
    kind: 'vendor', route: VENDOR_LIST, badgeRoute: '#vendor/models', tab: 'vendor', email: 'vendor@halvesta.test', fields: ['#vendor-email', '#vendor-password'],
    face: { text: '0', shown: false }, late: { requests: [{ status: 'approved', reviewed_at: '2027-01-01T00:00:00Z' }] },
  },
];

test('a badge read of the session before a logout neither holds back the next login\'s badges nor draws its late answer there', async (t) => {
  for (const c of LOGOUT_CASES) {
    await t.test(c.kind, async () => {
      await fx.standin.reset();
      const page = await shell(c.kind, { hash: c.kind === 'developer' ? '#dev/vendors' : '#vendor/devices', clock: true, local: { [SEEN]: '2026-12-01T00:00:00Z' } });
      await untilAnswered(page, c.route, 1);
      // The next read waits until the test answers it.
      let answerLate;
      const late = new Promise((ok) => { answerLate = ok; });
      const path = new RegExp(`${c.route.split(' ')[1]}(\\?|$)`);
      await page.route(path, async (route) => {
        await late;
        await route.fulfill({ contentType: 'application/json', body: JSON.stringify(c.late) });
      }, { times: 1 });
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await untilSent(page, c.route, 2);
      await page.click('#logout');
      await page.waitForSelector('#login-btn');
      if (c.tab) await page.click(`.role-tabs [data-role="${c.tab}"]`);
      await page.fill(c.fields[0], c.email);
      await page.fill(c.fields[1], DEMO_PASSWORD);
      await page.click('#login-btn');
      await page.waitForSelector('#main');
      await settle(page);
      assert.equal(await sentCount(page, c.route), 3, 'the new session\'s badges are read at once');
      await untilAnswered(page, c.route, 2);
      await expectBadge(page, c.badgeRoute, c.face);
      const drawn = { badge: await badge(page, c.badgeRoute), seen: await seenMark(page) };
      answerLate();
      await untilAnswered(page, c.route, 3);
      await settle(page);
      assert.deepEqual({ badge: await badge(page, c.badgeRoute), seen: await seenMark(page) }, drawn, 'the old read\'s answer is not drawn');
      await page.close();
    });
  }
});
