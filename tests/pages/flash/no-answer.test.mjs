// A server that takes registrations and never answers (the stand-in's
// unanswered fault), on a paused clock: a flash gives 开始烧录 back within
// one answer limit, however long the queue and whether a pass is waiting
// already; every entry stays in the queue file; once the server answers
// again each entry is registered once, and a unit whose request went
// unanswered stays noted in the file until that request can no longer land.
// No unit is sent twice at a time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flashRig, fileLandings, fileQueue, flashRows, inFile, noEntryInFile, registrations, queueEntry, toastShown, usable, waitedFor,
  MAC, MAC_HOST, PORT,
} from './harness.mjs';
import { sentCount, settle, untilAnswered, untilSent } from '../lib/requests.mjs';
import { ANSWER_LIMIT_MS } from '../../../src/js/api.js';
import {
  CONFIRM_AGAIN, MAY_LAND_WITHIN_MS, REGISTRATION_UNCONFIRMED, RETRY_EVERY_MS,
} from '../../../src/js/views/flash-queue.js';

const rig = flashRig();

const DEVICES = 'POST /api/dev/devices';
const NO_ANSWER = { route: DEVICES, unanswered: true };
const SLOW_IMAGE = { route: 'GET /api/dev/models/:id/factory/:version/download', delayMs: 2000 };
// What "a few seconds" past the limit allows.
const SLACK_MS = 3000;

const hex = (n) => n.toString(16).toUpperCase().padStart(2, '0');
// n registrations waiting, newest first as the file holds them; extra: the
// fields of a failed upload they carry.
const waiting = (n, extra = {}) => Array.from({ length: n }, (_, i) => {
  const k = n - i;
  const mac = `AA-AA-AA-AA-${hex(k >> 8)}-${hex(k & 0xff)}`;
  return queueEntry({ mac, id: `${1765000000000 + k}-${mac}`, ...extra });
});
const withQueue = (entries) => ({ ports: [PORT], flashMac: MAC_HOST, queueText: JSON.stringify(entries) });

const sentMacs = async () => (await registrations(rig.standin)).map((r) => r.devices[0].mac);
const countBy = (macs) => macs.reduce((counts, mac) => counts.set(mac, (counts.get(mac) ?? 0) + 1), new Map());

test('a flash against a server that never answers gives 开始烧录 back within one limit; later every entry goes up once', async (t) => {
  const cases = [
    { queued: 0, passWaiting: false },
    { queued: 5, passWaiting: false },
    { queued: 5, passWaiting: true },
    { queued: 20, passWaiting: false },
    { queued: 20, passWaiting: true },
  ];
  for (const { queued, passWaiting } of cases) {
    await t.test(`${queued} queued, ${passWaiting ? 'a pass waiting on the oldest' : 'no pass running'}`, async () => {
      const entries = waiting(queued);
      const oldest = entries.at(-1);
      const { page } = await rig.open(withQueue(entries), { clock: 'paused', faults: [NO_ANSWER] });
      try {
        if (queued) {
          // The pass on entering the page waits on the oldest entry.
          await untilSent(page, DEVICES, 1);
          if (!passWaiting) {
            await page.clock.runFor(ANSWER_LIMIT_MS);
            await waitedFor('end of the first pass at its first unanswered entry', inFile(page, oldest.mac, { error: REGISTRATION_UNCONFIRMED }));
          }
        }
        const before = await sentCount(page, DEVICES);
        await page.click('#fl-start');
        // The flash has ended: its unit's entry is in the queue file, and on its way.
        await inFile(page, MAC);
        await waitedFor('request of the new unit at the flash\'s end', untilSent(page, DEVICES, before + 1));
        await page.clock.runFor(ANSWER_LIMIT_MS + SLACK_MS);
        await waitedFor('开始烧录 usable again one limit after the flash', usable(page));
        assert.deepEqual(await flashRows(page), [[MAC, '未确认']]);
        const file = await fileQueue(page);
        assert.deepEqual(file.map((e) => e.mac).sort(), [MAC, ...entries.map((e) => e.mac)].sort(), 'the queue file holds every entry');
        assert.equal(file.find((e) => e.mac === MAC).error, REGISTRATION_UNCONFIRMED);
        assert.deepEqual(await sentMacs(), queued ? [oldest.mac, MAC] : [MAC], 'each pass stopped at its first unanswered entry');

        const answeredFrom = (await sentMacs()).length;
        await rig.standin.clearFaults();
        await page.clock.runFor(RETRY_EVERY_MS);
        await noEntryInFile(page);
        const answered = countBy((await sentMacs()).slice(answeredFrom));
        assert.deepEqual([...answered.keys()].sort(), [MAC, ...entries.map((e) => e.mac)].sort());
        assert.ok([...answered.values()].every((n) => n === 1), `each registered once: ${JSON.stringify([...answered])}`);
        await page.waitForFunction(() => document.querySelector('#fl-body .pill')?.textContent === '已入库');
        assert.deepEqual((await fileLandings(page)).map(([mac]) => mac).sort(), (queued ? [oldest.mac, MAC] : [MAC]).sort(),
          'the units whose requests went unanswered stay noted');
        await page.clock.runFor(MAY_LAND_WITHIN_MS);
        await waitedFor('the notes gone once those requests can no longer land', page.waitForFunction(() => window.__fake.queueText === '[]'));
      } finally {
        await page.close();
      }
    });
  }
});

test('a flash while a pass waits on an unanswered entry never sends a unit twice at a time', async (t) => {
  // other: another unit's entry waits; the new unit goes up at once and the
  // waiting entry is not sent again while its request is out. same: the
  // unit's own older entry waits; the new key goes only after that request
  // has ended, so the old key never lands after it, and 开始烧录 is back then.
  // slowImage: the factory image takes its time, so the flash's entry comes late.
  const cases = [
    { name: 'another unit', waitingMac: 'AA-AA-AA-AA-00-01', registeredAtOnce: true },
    { name: 'the same unit flashed again', waitingMac: MAC, registeredAtOnce: false },
    { name: 'the same unit flashed again, its image slow to come', waitingMac: MAC, registeredAtOnce: false, slowImage: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const old = queueEntry({ mac: c.waitingMac, id: `1765000000001-${c.waitingMac}` });
      // The same unit's new key goes unanswered too: the flash still waits one limit.
      const faults = [{ ...NO_ANSWER, times: c.registeredAtOnce ? 1 : 2 }, ...(c.slowImage ? [SLOW_IMAGE] : [])];
      const { page } = await rig.open(withQueue([old]), { clock: 'paused', faults });
      try {
        await untilSent(page, DEVICES, 1);
        const oldSentAt = await page.evaluate(() => Date.now());
        await page.click('#fl-start');
        if (c.registeredAtOnce) {
          await toastShown(page, '已全部上传', 'ok');
          await usable(page);
        } else {
          // The old entry is in the file from the start: wait for the new key's.
          await inFile(page, MAC, { replacing: old });
        }
        await settle(page);
        assert.equal(await sentCount(page, DEVICES), c.registeredAtOnce ? 2 : 1, 'sent while the first request is out');
        await page.clock.runFor(ANSWER_LIMIT_MS);
        if (!c.registeredAtOnce) {
          // 开始烧录 is back once the older request has ended; the new key goes then.
          await waitedFor('开始烧录 usable again one limit after the flash', usable(page));
          await untilSent(page, DEVICES, 2);
          await page.clock.runFor(ANSWER_LIMIT_MS);
          await inFile(page, MAC, { error: REGISTRATION_UNCONFIRMED });
          await page.clock.runFor(RETRY_EVERY_MS);
          // Taken, while the old key's unanswered request may still land:
          // the new key goes once more when it no longer can.
          await untilAnswered(page, DEVICES, 1);
          await settle(page);
          assert.deepEqual(await flashRows(page), [[MAC, '待上传']]);
          assert.ok((await page.locator('#fl-pending').textContent()).includes(CONFIRM_AGAIN));
          await page.clock.runFor(oldSentAt + MAY_LAND_WITHIN_MS - await page.evaluate(() => Date.now()));
          await noEntryInFile(page);
          await page.waitForFunction(() => document.querySelector('#fl-body .pill')?.textContent === '已入库');
          const [first, ...after] = (await registrations(rig.standin)).map((r) => r.devices[0].secretHash);
          assert.equal(first, old.secretHash, 'the old key first');
          assert.ok(after.length === 3 && after.every((hash) => hash !== old.secretHash), 'the new one after it, never the old again');
          return;
        }
        await inFile(page, old.mac, { error: REGISTRATION_UNCONFIRMED });
        assert.deepEqual(await sentMacs(), [old.mac, MAC], 'the waiting entry went once');
        await page.clock.runFor(RETRY_EVERY_MS);
        await noEntryInFile(page);
        assert.deepEqual(await sentMacs(), [old.mac, MAC, old.mac]);
      } finally {
        await page.close();
      }
    });
  }
});

test('a manual pass sends the chosen entry first and stops at the first unanswered one', async (t) => {
  // Refused earlier by the server, so no automatic pass sends them.
  const entries = waiting(3, { error: '没有权限', status: 403 });
  const cases = [
    { name: '重试 on the newest', click: `[data-retry="${entries[0].id}"]`, sent: [entries[0].mac], toast: '服务器没有确认这次上传，会自动重试' },
    { name: '全部重试', click: '#fl-retry-all', sent: [entries[2].mac], toast: '服务器没有确认：1 台；其余 2 台等下次重试' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { page } = await rig.open(withQueue(entries), { clock: 'paused', faults: [NO_ANSWER] });
      try {
        await page.click(c.click);
        await untilSent(page, DEVICES, 1);
        await page.clock.runFor(ANSWER_LIMIT_MS);
        await toastShown(page, c.toast, 'err');
        assert.deepEqual(await sentMacs(), c.sent);
        assert.equal((await fileQueue(page)).length, 3);
      } finally {
        await page.close();
      }
    });
  }
});

test('an entry the server never answers holds the others only once: the next automatic pass starts after it', async () => {
  const entries = waiting(3);
  const stuck = entries.at(-1);
  const macOf = (request) => JSON.parse(request.postData()).devices[0].mac;
  // The server never answers the oldest unit; the others go through.
  const neverTheOldest = (page) => page.route((url) => url.pathname === '/api/dev/devices', (route) => {
    if (macOf(route.request()) !== stuck.mac) return route.continue();
    return undefined;
  });
  const { page } = await rig.open(withQueue(entries), { clock: 'paused', prepare: neverTheOldest });
  try {
    await untilSent(page, DEVICES, 1);
    await page.clock.runFor(ANSWER_LIMIT_MS);
    await inFile(page, stuck.mac, { error: REGISTRATION_UNCONFIRMED });
    const next = page.waitForRequest((request) => new URL(request.url()).pathname === '/api/dev/devices');
    await page.clock.runFor(RETRY_EVERY_MS);
    assert.equal(macOf(await next), entries[1].mac, 'the next pass starts after the unanswered entry');
    await page.waitForFunction(() => JSON.parse(window.__fake.queueText).length === 1);
    assert.deepEqual((await fileQueue(page)).map((e) => e.mac), [stuck.mac]);
    assert.deepEqual(await sentMacs(), [entries[1].mac, entries[0].mac]);
  } finally {
    await page.close();
  }
});
