// The pages that refresh themselves and the sidebar badges, against a server
// that stops answering (the stand-in's unanswered fault) on a paused clock:
// while one refresh waits, no tick and no return to the window sends
// another; once the API client has given it up at its limit, the next tick
// sends again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ANSWER_LIMIT_MS } from '../../../src/js/api.js';
import { POLL_MS } from '../../../src/js/badges.js';
import { openConsole } from '../developer/lib/console.mjs';
import { sentCount, untilAnswered, untilSent } from '../lib/requests.mjs';
import { focusFromElsewhere } from '../lib/window-focus.mjs';
import { vendorPage } from '../vendor/lib.mjs';
import { loginToken, openApp, sessionEntry, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

// A developer shell whose pages are stubbed: only the badges ask the server.
async function developerBadges() {
  const token = await loginToken(fx.standin, 'tool', 'dev@halvesta.test');
  const session = { role: 'developer', server: fx.standin.origin, token, email: 'dev@halvesta.test', toolRole: 'developer' };
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(session) }, hash: '#dev/vendors', clock: true, stubViews: true });
  await page.waitForSelector('#main');
  return page;
}

// Each refresh: its page on a paused clock, the request it repeats and how
// often, with the page's own first read of it.
const REFRESHES = [
  { name: '设备', open: () => openConsole(fx, { as: 'developer', hash: '#dev/devices', clock: true }), route: 'GET /api/dev/devices', everyMs: 15000 },
  { name: '审计', open: () => openConsole(fx, { as: 'admin', hash: '#dev/audit', clock: true }), route: 'GET /api/dev/audit', everyMs: 10000 },
  { name: '我的机型', open: () => vendorPage(fx, { hash: '#vendor/models', clock: true }), route: 'GET /api/vendor/models', everyMs: 5000 },
  { name: 'the badges', open: developerBadges, route: 'GET /api/dev/submissions', everyMs: POLL_MS },
];

test('a refresh that waits on the server is never stacked on, and the next one goes once it has been given up', async (t) => {
  for (const refresh of REFRESHES) {
    await t.test(refresh.name, async () => {
      await fx.standin.reset();
      const page = await refresh.open();
      try {
        await untilAnswered(page, refresh.route, 1);
        await fx.standin.fault({ route: refresh.route, unanswered: true });
        const before = await sentCount(page, refresh.route);
        await page.clock.runFor(refresh.everyMs);
        await untilSent(page, refresh.route, before + 1);
        // Ticks and returns to the window while it waits, up to just before its limit.
        for (let waited = 0; waited + refresh.everyMs < ANSWER_LIMIT_MS; waited += refresh.everyMs) {
          await focusFromElsewhere(page);
          await page.clock.runFor(refresh.everyMs);
        }
        await focusFromElsewhere(page);
        assert.equal(await sentCount(page, refresh.route), before + 1, 'nothing sent behind the request that waits');
        await page.clock.runFor(ANSWER_LIMIT_MS);
        await page.clock.runFor(refresh.everyMs);
        await untilSent(page, refresh.route, before + 2);
      } finally {
        await page.close();
      }
    });
  }
});
