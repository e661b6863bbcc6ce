// A slow server that makes a unit's older registration after the page gave
// up on it (held in the browser, then made at the stand-in by the test once
// the newer key has been confirmed), on a paused clock: the unit's newest
// entry stays in the queue file, also across a restart, goes once more one
// answer limit later, and the server ends with the newest key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flashRig, fakeState, fileQueue, flashRows, inFile, queueEntry, registrations, usable, waitedFor, MAC, MAC_HOST, PORT,
} from './harness.mjs';
import { settle, untilAnswered, untilSent } from '../lib/requests.mjs';
import { ANSWER_LIMIT_MS } from '../../../src/js/api.js';
import { CONFIRM_AGAIN, REGISTRATION_UNCONFIRMED } from '../../../src/js/views/flash-queue.js';

const rig = flashRig();

const DEVICES = 'POST /api/dev/devices';
const isRegistration = (url) => url.pathname === '/api/dev/devices';
const withQueue = (entries) => ({ ports: [PORT], flashMac: MAC_HOST, queueText: JSON.stringify(entries) });
const heldKey = async () => (await registrations(rig.standin)).filter((r) => r.devices[0].mac === MAC).at(-1)?.devices[0].secretHash;

// The page's first registration, held in the browser until make() sends it
// to the stand-in itself: a server that makes the change after the page
// gave up on it. Later registrations go on as usual.
function lateFirstRegistration() {
  let caught;
  const held = new Promise((ok) => { caught = ok; });
  let first = true;
  return {
    prepare: (page) => page.route(isRegistration, (route) => {
      if (!first) return route.continue();
      first = false;
      const request = route.request();
      caught({ route, url: request.url(), headers: request.headers(), body: request.postData() });
      return undefined;
    }),
    async make() {
      const { route, url, headers, body } = await held;
      const res = await fetch(url, {
        method: 'POST', headers: { authorization: headers.authorization, 'content-type': headers['content-type'] }, body,
      });
      assert.equal(res.status, 200, 'the late registration was made');
      // The page gave up on it long ago.
      await route.abort().catch(() => {});
    },
  };
}

test('a unit flashed again ends with its newest key on the server, whenever a slow server makes the older one', async (t) => {
  // givenUp: the first registration went unanswered before the second flash
  // (two flashes); else it is still out (sent by 重试) while the unit is
  // flashed again. restart: the program starts anew before the second send.
  const cases = [
    { name: 'flashed twice, the first registration given up first', givenUp: true },
    { name: 'flashed again while its older registration is out', givenUp: false },
    { name: 'flashed twice, then the program restarted', givenUp: true, restart: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const late = lateFirstRegistration();
      // Refused earlier by the server, so only 重试 sends it.
      const waiting = c.givenUp ? [] : [queueEntry({ error: '没有权限', status: 403 })];
      let { page } = await rig.open(withQueue(waiting), { clock: 'paused', prepare: late.prepare });
      try {
        let old = waiting[0];
        if (c.givenUp) {
          await page.click('#fl-start');
          await untilSent(page, DEVICES, 1);
          await page.clock.runFor(ANSWER_LIMIT_MS);
          await usable(page);
          await inFile(page, MAC, { error: REGISTRATION_UNCONFIRMED });
          [old] = await fileQueue(page);
        } else {
          await page.click(`[data-retry="${old.id}"]`);
          await untilSent(page, DEVICES, 1);
        }
        await page.click('#fl-start');
        await inFile(page, MAC, { replacing: old });
        const [newest] = await fileQueue(page);
        // The older request ends unanswered; the new key goes then.
        if (!c.givenUp) await page.clock.runFor(ANSWER_LIMIT_MS);
        await untilAnswered(page, DEVICES, 1);
        await settle(page);
        const newestInFile = async () => {
          assert.deepEqual((await fileQueue(page)).map((e) => e.secretHash), [newest.secretHash], 'the newest key stays in the file');
          assert.ok((await page.locator('#fl-pending').textContent()).includes(CONFIRM_AGAIN), 'its line says it goes once more');
        };
        assert.deepEqual((await flashRows(page))[0], [MAC, '待上传'], 'not 已入库 while an older key may still land');
        await newestInFile();
        if (c.restart) {
          const { queueText } = await fakeState(page);
          const pausedAt = new Date(await page.evaluate(() => Date.now()));
          await page.close();
          ({ page } = await rig.open({ ...withQueue([]), queueText }, { clock: 'paused', pausedAt, restart: true }));
          // The reopened page sends what its file holds.
          await untilAnswered(page, DEVICES, 1);
          await settle(page);
          await newestInFile();
        }

        await late.make();
        assert.equal(await heldKey(), old.secretHash, 'the server made the older key last');
        await page.clock.runFor(ANSWER_LIMIT_MS);
        await waitedFor('second send of the newest key', page.waitForFunction(() => window.__fake.queueText === '[]'));
        assert.equal(await heldKey(), newest.secretHash, 'the server ends with the newest key');
        if (!c.restart) await page.waitForFunction(() => document.querySelector('#fl-body .pill')?.textContent === '已入库');
      } finally {
        await page.close();
      }
    });
  }
});
