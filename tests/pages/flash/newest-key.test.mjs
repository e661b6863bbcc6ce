// A slow server that carries out a unit's first registration about 75 s
// after it was sent (held in the browser, or answered by a gateway that gave
// up on it, then made at the stand-in by the test), on a paused clock: the
// unit's newest entry stays in the queue file, across a close or a kill of
// the program, after an answered retry and whatever this PC's clock is set
// to, goes once more after the older one can no longer land, and the server
// ends with the newest key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  endProgram, flashRig, fileQueue, flashRows, inFile, queueEntry, registrations, usable, waitedFor, MAC, MAC_HOST, PORT,
} from './harness.mjs';
import { settle, untilAnswered, untilSent } from '../lib/requests.mjs';
import { ANSWER_LIMIT_MS } from '../../../src/js/api.js';
import { CONFIRM_AGAIN, MAY_LAND_WITHIN_MS, REGISTRATION_UNCONFIRMED, RETRY_EVERY_MS } from '../../../src/js/views/flash-queue.js';

const rig = flashRig();
// The current case's held first registration.
let late;

const DEVICES = 'POST /api/dev/devices';
// As seen: the first copy carried out about 75 s after its send.
const LATE_COPY_AFTER_MS = 75_000;
const RESTART_MS = 5000;
const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
// What the stand-in's client says of a gateway's empty 504.
const GATEWAY_TIMEOUT = '请求失败（HTTP 504）';
const isRegistration = (url) => url.pathname === '/api/dev/devices';
const withQueue = (entries) => ({ ports: [PORT], flashMac: MAC_HOST, queueText: JSON.stringify(entries) });
const heldKey = async () => (await registrations(rig.standin)).filter((r) => r.devices[0].mac === MAC).at(-1)?.devices[0].secretHash;
const pageNow = (page) => page.evaluate(() => Date.now());
const newestInFile = async (page) => (await fileQueue(page)).filter((e) => e.secretHash).map((e) => e.secretHash);

// The page's first registration, held in the browser (or answered at once
// with `gatewayStatus` by a gateway that gives up on the server behind it)
// until make() sends it to the stand-in itself: a server that makes the
// change after the page gave up on it. Later registrations go on as usual.
function lateFirstRegistration(gatewayStatus = 0) {
  let caught;
  const held = new Promise((ok) => { caught = ok; });
  let first = true;
  return {
    prepare: (page) => page.route(isRegistration, (route) => {
      if (!first) return route.continue();
      first = false;
      const request = route.request();
      caught({ route, url: request.url(), headers: request.headers(), body: request.postData() });
      return gatewayStatus ? route.fulfill({ status: gatewayStatus }) : undefined;
    }),
    async make() {
      const { route, url, headers, body } = await held;
      const res = await fetch(url, {
        method: 'POST', headers: { authorization: headers.authorization, 'content-type': headers['content-type'] }, body,
      });
      assert.equal(res.status, 200, 'the late registration was made');
      // The page gave up on it long ago, or is gone.
      await route.abort().catch(() => {});
    },
  };
}

// One run of the program on the test's disk, from the page's time `pausedAt`.
const start = (disk, options = {}) => rig.open({ ports: [PORT], flashMac: MAC_HOST }, { clock: 'paused', disk, ...options });

// The program ends (`how`) and starts again on the same disk, its clock
// going on from where it was, a few seconds later (and set by `clockSetBy`).
async function restart(page, disk, how, clockSetBy = 0) {
  const pausedAt = new Date(await pageNow(page) + RESTART_MS + clockSetBy);
  await endProgram(page, how);
  return (await start(disk, { pausedAt, restart: true })).page;
}

// The first flash's registration goes out and is held; the page gives up on it.
async function firstFlashUnanswered(page) {
  await page.click('#fl-start');
  await untilSent(page, DEVICES, 1);
  const sentAt = await pageNow(page);
  await page.clock.runFor(ANSWER_LIMIT_MS);
  await usable(page);
  await inFile(page, MAC, { error: REGISTRATION_UNCONFIRMED });
  const [old] = await fileQueue(page);
  return { old, sentAt };
}

// Flashes the unit again and gives the new key's entry once it is in the file.
async function flashAgain(page, old) {
  await page.click('#fl-start');
  await inFile(page, MAC, { replacing: old });
  return (await fileQueue(page))[0];
}

// An older entry of the unit waits in the file from the last run; the
// automatic pass on entering the page sends it, held; the unit is flashed
// again while that request is out.
async function flashedAgainWhileOut(disk) {
  const old = queueEntry();
  disk.text = JSON.stringify([old]);
  const { page } = await start(disk, { prepare: late.prepare });
  await untilSent(page, DEVICES, 1);
  const sentAt = await pageNow(page);
  const newest = await flashAgain(page, old);
  return { page, old, newest, sentAt };
}

// Each case brings the program to where the newest key has been sent and
// answered once, with the older request made late still to come. rows: the
// table's rows at the end, when the page that flashed is still open.
const cases = [
  {
    name: 'flashed again as soon as 开始烧录 is back, the first registration given up',
    rows: [[MAC, '已入库'], [MAC, '已被新烧录取代']],
    async run(disk) {
      const { page } = await start(disk, { prepare: late.prepare });
      const { old, sentAt } = await firstFlashUnanswered(page);
      const newest = await flashAgain(page, old);
      await untilAnswered(page, DEVICES, 1);
      return { page, old, newest, sentAt };
    },
  },
  {
    name: 'flashed again while its older registration (sent by 重试) is out',
    rows: [[MAC, '已入库']],
    async run(disk) {
      // Refused earlier by the server, so only 重试 sends it.
      const old = queueEntry({ error: '没有权限', status: 403 });
      disk.text = JSON.stringify([old]);
      const { page } = await start(disk, { prepare: late.prepare });
      await page.click(`[data-retry="${old.id}"]`);
      await untilSent(page, DEVICES, 1);
      const sentAt = await pageNow(page);
      const newest = await flashAgain(page, old);
      // The older request ends unanswered; the new key goes then.
      await page.clock.runFor(ANSWER_LIMIT_MS);
      await untilAnswered(page, DEVICES, 1);
      return { page, old, newest, sentAt };
    },
  },
  {
    name: 'the first registration\'s automatic retry answered, then flashed again',
    rows: [[MAC, '已入库'], [MAC, '已入库']],
    async run(disk) {
      const { page } = await start(disk, { prepare: late.prepare });
      const { old, sentAt } = await firstFlashUnanswered(page);
      await page.clock.runFor(RETRY_EVERY_MS);
      await untilAnswered(page, DEVICES, 1);
      await page.waitForFunction(() => document.querySelector('#fl-body .pill')?.textContent === '已入库');
      const newest = await flashAgain(page, old);
      await untilAnswered(page, DEVICES, 2);
      return { page, old, newest, sentAt };
    },
  },
  {
    name: 'the first registration answered 504 by a gateway while the server still holds it, then flashed again',
    gateway: 504,
    rows: [[MAC, '已入库'], [MAC, '已被新烧录取代']],
    async run(disk) {
      const { page } = await start(disk, { prepare: late.prepare });
      const sentAt = await pageNow(page);
      await page.click('#fl-start');
      await inFile(page, MAC, { error: GATEWAY_TIMEOUT });
      const [old] = await fileQueue(page);
      await usable(page);
      // A flash of its own time: its entry id is another.
      await page.clock.runFor(1000);
      const newest = await flashAgain(page, old);
      await untilAnswered(page, DEVICES, 2);
      return { page, old, newest, sentAt };
    },
  },
  ...[['10 minutes forward', 10 * MINUTE_MS], ['3 hours back', -3 * HOUR_MS]].map(([way, by]) => ({
    name: `this PC's clock set ${way} after the first registration was given up, then flashed again`,
    rows: [[MAC, '已入库'], [MAC, '已被新烧录取代']],
    async run(disk) {
      const { page } = await start(disk, { prepare: late.prepare });
      const { old, sentAt } = await firstFlashUnanswered(page);
      await page.clock.setSystemTime(await pageNow(page) + by);
      const newest = await flashAgain(page, old);
      await untilAnswered(page, DEVICES, 1);
      // The first send, on the clock as it is set now.
      return { page, old, newest, sentAt: sentAt + by };
    },
  })),
  {
    name: 'flashed twice, this PC\'s clock set 10 minutes forward, then the program killed after a timer tick and started again',
    async run(disk) {
      const { page, sentAt, ...flashed } = await cases[0].run(disk);
      const by = 10 * MINUTE_MS;
      await page.clock.setSystemTime(await pageNow(page) + by);
      const written = disk.text;
      await page.clock.runFor(RETRY_EVERY_MS);
      await waitedFor('write of the queue file on the clock as it is set now', page.waitForFunction((text) => window.__fake.queueText !== text, written));
      assert.deepEqual(await newestInFile(page), [flashed.newest.secretHash], 'the newest key stays in the file after the clock was set');
      const restarted = await restart(page, disk, 'killed');
      await untilAnswered(restarted, DEVICES, 1);
      return { page: restarted, sentAt: sentAt + by, ...flashed };
    },
  },
  {
    name: 'flashed twice, then this PC\'s clock set 3 hours back while the program is closed',
    async run(disk) {
      const { page, ...flashed } = await cases[0].run(disk);
      const restarted = await restart(page, disk, 'closed', -3 * HOUR_MS);
      await untilAnswered(restarted, DEVICES, 1);
      // The page cannot tell how long before the clock was set the older key
      // went: it may land until one window after the file was read.
      return { page: restarted, ...flashed, sentAt: await pageNow(restarted) };
    },
  },
  {
    name: 'flashed twice, then the program closed and started again',
    async run(disk) {
      const { page, ...flashed } = await cases[0].run(disk);
      const restarted = await restart(page, disk, 'closed');
      await untilAnswered(restarted, DEVICES, 1);
      return { page: restarted, ...flashed };
    },
  },
  ...['closed', 'killed'].map((how) => ({
    name: `flashed again while its older registration is out, then the program ${how} and started again`,
    async run(disk) {
      const { page, ...flashed } = await flashedAgainWhileOut(disk);
      const restarted = await restart(page, disk, how);
      // The restarted page sends what its file holds.
      await untilAnswered(restarted, DEVICES, 1);
      return { page: restarted, ...flashed };
    },
  })),
  {
    name: 'the program killed as the first registration goes out, the unit flashed again after the restart',
    async run(disk) {
      const { page } = await start(disk, { prepare: late.prepare });
      await page.click('#fl-start');
      await untilSent(page, DEVICES, 1);
      const sentAt = await pageNow(page);
      const [old] = JSON.parse(disk.text);
      const restarted = await restart(page, disk, 'killed');
      // The restarted page sends the older key again; it is answered.
      await untilAnswered(restarted, DEVICES, 1);
      await usable(restarted);
      const newest = await flashAgain(restarted, old);
      await untilAnswered(restarted, DEVICES, 2);
      return { page: restarted, old, newest, sentAt };
    },
  },
];

test('a unit flashed again ends with its newest key on the server, whenever a slow server makes the older one', async (t) => {
  for (const c of cases) {
    await t.test(c.name, async () => {
      late = lateFirstRegistration(c.gateway);
      const disk = { text: '[]' };
      const { page, old, newest, sentAt } = await c.run(disk);
      try {
        await settle(page);
        // The late copy comes about 75 s after the first send: the newest
        // key is still in the file then, its line saying it goes once more.
        await page.clock.runFor(sentAt + LATE_COPY_AFTER_MS - await pageNow(page));
        await settle(page);
        assert.deepEqual(await newestInFile(page), [newest.secretHash], 'the newest key stays in the file while an older one may still land');
        assert.ok((await page.locator('#fl-pending').textContent()).includes(CONFIRM_AGAIN), 'its line says it goes once more');
        if (c.rows) assert.deepEqual((await flashRows(page))[0], [MAC, '待上传'], 'not 已入库 while an older key may still land');

        await late.make();
        assert.equal(await heldKey(), old.secretHash, 'the server made the older key last');
        // Up to when the first copy may land, no further: the send made
        // then is answered in real time, while the page's clock stands.
        await page.clock.runFor(sentAt + MAY_LAND_WITHIN_MS - await pageNow(page));
        await waitedFor('second send of the newest key', page.waitForFunction(() => window.__fake.queueText === '[]'));
        assert.equal(await heldKey(), newest.secretHash, 'the server ends with the newest key');
        assert.equal(disk.text, '[]');
        if (c.rows) assert.deepEqual(await flashRows(page), c.rows);
      } finally {
        await page.close();
      }
    });
  }
});
