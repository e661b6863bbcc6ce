// 批量改时长 left unanswered, on a device without an end (the server counts
// it from its own clock) and one whose days cross a change of summer time:
// whatever this PC's clock or zone (seconds or hours ahead, another zone
// than the server's, a zone with summer time), the read-back finds the days
// added, says done, and the server holds them once. The clock right in the
// server's zone is the ordinary path beside them.
import assert from 'node:assert/strict';
import { CHANGE_FOUND } from '../../../src/js/views/change-run.js';
import { addDays, DAY_MS, parseLocalDateTime, toLocalSeconds } from '../../../src/js/service-period.js';
import { openConsole } from '../developer/lib/console.mjs';
import { standinCall } from '../vendor/lib.mjs';
import { changeTableTest, rowsNamed, runChangeCase } from './lib/change-table.mjs';

const NO_END = '3C-84-27-10-00-06';
const AN_END = '3C-84-27-10-00-03';
const DAYS = 30;
// AN_END's end, in summer time in Europe; the days end in winter time.
const END_BEFORE = '2026-10-01T00:00:00';
const SAID = `已更新 2 台设备（${CHANGE_FOUND}）`;

// The page's time zone, as the browser's own for this page alone.
async function inZone(page, timezoneId) {
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setTimezoneOverride', { timezoneId });
}

const bulk = rowsNamed('批量改时长')[0];
const onPc = (name, { ahead = 0, zone } = {}) => ({
  ...bulk,
  name,
  async open(fx) {
    const page = await openConsole(fx, {
      as: 'admin', hash: '#dev/devices', clock: new Date(Date.now() + ahead), beforeLoad: zone && ((p) => inZone(p, zone)),
    });
    await page.waitForSelector(`[data-check="${NO_END}"]`);
    return page;
  },
  async act(page) {
    await page.check(`[data-check="${AN_END}"]`);
    await page.check(`[data-check="${NO_END}"]`);
    await page.click('#dev-bulk');
    await page.fill('.modal-mask [data-bulk-days]', String(DAYS));
    await page.click('.modal-mask [data-save]');
  },
  // Both devices told moved, the dialog closed.
  shows: (page) => page.evaluate((said) => !document.querySelector('.modal-mask')
    && window.__toasts.some(([text, kind]) => text === said && kind === 'show ok'), SAID),
});

const ROWS = [
  onPc('the clock right, in the server\'s zone'),
  onPc('the clock 5 s ahead', { ahead: 5000 }),
  onPc('the clock 3 hours ahead', { ahead: 3 * 3600000 }),
  onPc('another zone than the server\'s', { zone: 'Asia/Shanghai' }),
  onPc('a zone with summer time', { zone: 'Europe/Berlin' }),
];

// The ends the stand-in holds, by device.
async function endsHeld(fx) {
  const { devices } = await standinCall(fx, 'dev', 'GET', '/api/dev/devices');
  return Object.fromEntries(devices.map((d) => [d.deviceId, d.serviceExpiresAt]));
}

changeTableTest('批量改时长 left unanswered is found whatever this PC\'s clock or zone, and adds the days once', async (fx, row) => {
  const sent = Date.now();
  await runChangeCase(fx, row, 'found');
  const ends = await endsHeld(fx);
  // The stand-in runs in this process's zone and counts days of 24 hours.
  assert.equal(ends[AN_END], toLocalSeconds(addDays(parseLocalDateTime(END_BEFORE), DAYS)));
  const from = parseLocalDateTime(ends[NO_END]).getTime() - DAYS * DAY_MS;
  assert.ok(from >= sent - 1000 && from <= Date.now(), `${NO_END} counted from the moment of the change: ${ends[NO_END]}`);
}, ROWS);
