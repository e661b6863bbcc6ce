// The page around a change in doubt: an earlier change found made while the
// user's other input is given back (the list or the ledger shows the earlier
// one, the form keeps the new one), the same change tried again from a new
// dialog (found, not sent twice), and another start of the same kind of
// change while one is watched for (says why nothing is sent, then goes on).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ANSWER_LIMIT_MS } from '../../../src/js/api.js';
import {
  CHANGE_CHECKING, CHANGE_FOUND, CHANGE_NOT_SEEN, CHANGE_UNKNOWN, changeBusy, earlierAbsent, earlierFound,
} from '../../../src/js/views/change-run.js';
import { until } from '../developer/lib/console.mjs';
import { shellFixture } from './lib/app-page.mjs';
import {
  logged, made, runUntilSaid, saidFrom, startUnder, textHas, toastCount,
} from './lib/change-table.mjs';
import { OTHER_INPUT_ROWS, bulkDialog, untilIdle } from './lib/other-input.mjs';

const fx = shellFixture();
const [MAKER, BULK] = ['新建厂商', '批量改时长'].map((name) => OTHER_INPUT_ROWS.find((row) => row.name === name));
const BULK_NAME = '批量改时长 +10 天：3C-84-27-10-00-01、3C-84-27-10-00-02';

// The row's change made under `unanswered` with its read-back unanswered
// too: in doubt, said unknown; the server readable again after it.
async function inDoubt(row) {
  const started = await startUnder(fx, row, { unanswered: true });
  await fx.standin.fault({ route: row.readBack, unanswered: true });
  await started.page.clock.runFor(ANSWER_LIMIT_MS);
  await runUntilSaid(started.page, started.from, CHANGE_UNKNOWN, { answered: false });
  await fx.standin.clearFaults();
  await untilIdle(started.page);
  return started;
}

// The row's change in doubt, found made at the try of other input, which is
// then lost: that try is watched for in vain and given back.
async function foundAtLostOther(row, name) {
  const { page } = await inDoubt(row);
  await fx.standin.fault({ route: row.change, lost: true, times: 1 });
  const tried = await toastCount(page);
  await row.other.act(page);
  await until(async () => (await logged(fx, row.change)) === 2, 'the other input sent');
  await page.clock.runFor(ANSWER_LIMIT_MS);
  await runUntilSaid(page, tried, `${earlierFound(name)}；这一次：${CHANGE_NOT_SEEN}`);
  assert.ok(await row.other.kept(page), 'the other input kept as typed');
  return page;
}

test('新建厂商 in doubt, found made at the try of another manufacturer that is then lost: the list shows the earlier one, the form keeps the new one', async () => {
  const page = await foundAtLostOther(MAKER, '新建厂商 brightline');
  await until(() => textHas(page, 'tbody', 'brightline'), 'the list to show the earlier manufacturer');
  assert.equal(await textHas(page, 'tbody', 'otherco'), false);
});

test('批量改时长 in doubt, found made at the save of another device that is then lost: the dialog stays as typed, and closed, the ledger shows the earlier days', async () => {
  const page = await foundAtLostOther(BULK, BULK_NAME);
  await page.click('.modal-mask [data-cancel]');
  await until(() => textHas(page, '.device-row[data-device="3C-84-27-10-00-01"]', '2027-07-10'), 'the ledger to show the earlier days');
});

test('批量改时长 in doubt, tried again from a new dialog with the same devices ticked in the other order and the same days: found, nothing sent twice', async () => {
  const { page, before } = await inDoubt(BULK);
  const tried = await toastCount(page);
  await bulkDialog(page, ['3C-84-27-10-00-02', '3C-84-27-10-00-01'], 10);
  await page.click('.modal-mask [data-save]');
  await runUntilSaid(page, tried, `已更新 2 台设备（${CHANGE_FOUND}）`);
  assert.equal(await logged(fx, BULK.change), 1, 'not sent again');
  assert.equal((await made(fx, BULK.audit)) - before, 1, 'the days added once');
});

test('批量改时长 watched for a late change: another dialog\'s 保存 says why nothing is sent; once the watch ends, it goes on', async () => {
  const { page, before, from } = await startUnder(fx, BULK, { lost: true });
  await page.clock.runFor(ANSWER_LIMIT_MS);
  await runUntilSaid(page, from, CHANGE_CHECKING);
  // The first dialog put away while its change is watched for.
  await page.click('.modal-mask [data-cancel]');
  await bulkDialog(page, ['3C-84-27-10-00-05'], 5);
  const pressed = await toastCount(page);
  await page.click('.modal-mask [data-save]');
  const busy = changeBusy(BULK_NAME);
  await until(async () => (await saidFrom(page, pressed)).some(([text, kind]) => text === busy && kind === 'show err'), `"${busy}"`)
    .catch(async (error) => { throw new Error(`${error.message}; said: ${JSON.stringify(await saidFrom(page, pressed))}`); });
  assert.equal(await logged(fx, BULK.change), 1, 'nothing sent');
  assert.equal(await page.isVisible('.modal-mask [data-bulk-days]'), true, 'the dialog kept as typed');

  await runUntilSaid(page, await toastCount(page), CHANGE_NOT_SEEN);
  const again = await toastCount(page);
  await page.click('.modal-mask [data-save]');
  await runUntilSaid(page, again, `${earlierAbsent(BULK_NAME)}；这一次：已更新 1 台设备`);
  assert.equal((await made(fx, BULK.audit)) - before, 1, 'the new dialog\'s days added once; the lost change never');
});
