// The ledger's 15 s refresh with the real page: what makes it wait, what it
// keeps of the user's view, and an older answer that arrives after a newer
// draw.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ledgerFixture, listFault, openLedger, requests } from './harness.mjs';
import { heldRequests } from '../lib/held-requests.mjs';
import { longLedger } from './long-ledger.mjs';

const fx = ledgerFixture();
const TICK = 15000;

const deviceGets = () => requests(fx, 'GET', '/api/dev/devices');
const mark = (page) => page.evaluate(() => { document.querySelector('#main > .vendor-tree').dataset.old = '1'; });
const marked = (page) => page.evaluate(() => Boolean(document.querySelector('[data-old]')));
const redrawn = (page) => page.waitForFunction(() => document.querySelector('.vendor-tree') && !document.querySelector('[data-old]'));
// A few turns of the page's task queue, with no timer (the clock is paused).
const settle = (page) => page.evaluate(() => new Promise((ok) => {
  let turns = 5;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => (turns-- ? channel.port2.postMessage(0) : ok());
  channel.port2.postMessage(0);
}));
const blur = (page) => page.evaluate(() => document.activeElement?.blur());

const groupState = (page) => page.$$eval('.vendor-group, .model-group', (groups) => Object.fromEntries(groups.map((g) => {
  const head = g.firstElementChild;
  const body = g.querySelector(':scope > .vendor-body, :scope > .model-body');
  return [head.dataset.maker ?? head.dataset.modelGroup, [g.classList.contains('is-open'), body.hidden, body.checkVisibility()]];
})));

test('a redraw keeps collapsed groups, the typed but unapplied filter and the scroll offset', async () => {
  const page = await openLedger(fx);
  await page.setViewportSize({ width: 1280, height: 520 });
  await page.click('[data-maker="acme"]');
  await page.click('[data-model-group="FL-200"]');
  await page.fill('#dev-q', '  abc');
  await page.selectOption('#dev-pinned', '1');
  await blur(page);
  const scrollTop = await page.$eval('#main', (main) => { main.scrollTop = 90; return main.scrollTop; });
  assert.ok(scrollTop > 0, 'the page scrolls');
  const before = await groupState(page);
  const gets = (await deviceGets()).length;
  await mark(page);

  await page.clock.runFor(TICK);
  await redrawn(page);
  const sent = await deviceGets();
  assert.equal(sent.length, gets + 1);
  assert.deepEqual(sent.at(-1).query, {}, 'the applied filter, not the typed one');
  assert.deepEqual(await groupState(page), before);
  assert.deepEqual(before.acme, [false, true, false]);
  assert.deepEqual(before['FL-200'], [false, true, false]);
  assert.deepEqual(before['acme-oven'], [true, false, false], 'open inside a collapsed maker');
  assert.deepEqual([await page.inputValue('#dev-q'), await page.inputValue('#dev-pinned')], ['  abc', '1']);
  assert.equal(await page.evaluate(() => location.hash), '#dev/devices');
  assert.equal(await page.$eval('#main', (main) => main.scrollTop), scrollTop);
  // a head click after the redraw still opens the group the restore closed
  await page.click('[data-maker="acme"]');
  assert.deepEqual((await groupState(page)).acme, [true, false, true]);
  await page.close();
});

// Where a row sits in the view once it is drawn (not just estimated), and
// the scroll offset.
const placeOf = async (page, id) => (await page.waitForFunction((rowId) => {
  const main = document.getElementById('main');
  const row = main.querySelector(`.device-row[data-device="${rowId}"]`);
  if (!row?.checkVisibility({ contentVisibilityAuto: true })) return null;
  const box = row.getBoundingClientRect();
  const hit = document.elementFromPoint(box.left + 20, box.top + 20)?.closest('.device-row')?.dataset.device;
  return { top: Math.round(box.top - main.getBoundingClientRect().top), scrollTop: main.scrollTop, hit };
}, id)).jsonValue();
const scrollToRow = (page, id) => page.$eval(`[data-device="${id}"]`, (row) => {
  const main = document.getElementById('main');
  main.scrollTop += row.getBoundingClientRect().top - main.getBoundingClientRect().top - 40;
});

test('in a long ledger a redraw shows the same rows at the same place', async () => {
  const page = await openLedger(fx, { faults: [listFault(longLedger())] });
  await page.setViewportSize({ width: 1280, height: 520 });
  // down group by group to a row far down: the groups above it were drawn,
  // at heights that differ from their estimates
  const rowOfGroup = (group, row) => `AA-00-00-00-${String(group).padStart(2, '0')}-${row}`;
  for (let group = 0; group < 14; group += 1) {
    await scrollToRow(page, rowOfGroup(group, '00'));
    await placeOf(page, rowOfGroup(group, '00'));
  }
  const id = rowOfGroup(14, '03');
  await scrollToRow(page, id);
  const before = await placeOf(page, id);
  assert.ok(before.scrollTop > 10000, 'far down the page');
  assert.deepEqual([before.top, before.hit], [40, id]);
  assert.equal(await page.$$eval('.model-group.lazy', (groups) => groups.length), 15, 'groups after the first hundred devices');
  await mark(page);

  await page.clock.runFor(TICK);
  await redrawn(page);
  assert.deepEqual(await placeOf(page, id), before);
  await page.close();
});

test('no redraw while a dialog is open, a field is focused or a device is ticked', async () => {
  const page = await openLedger(fx);
  const cases = [
    ['a dialog', () => page.click('[data-service="3C-84-27-10-00-01"]'), () => page.click('.modal-card [data-cancel]')],
    ['the search box focused', () => page.focus('#dev-q'), () => blur(page)],
    ['the pinned select focused', () => page.focus('#dev-pinned'), () => blur(page)],
    ['a device ticked', () => page.check('[data-check="3C-84-27-10-00-05"]'), async () => {
      await page.uncheck('[data-check="3C-84-27-10-00-05"]');
      await blur(page);
    }],
  ];
  for (const [name, start, undo] of cases) {
    await mark(page);
    await start();
    const gets = (await deviceGets()).length;
    await page.clock.runFor(TICK);
    await settle(page);
    assert.equal((await deviceGets()).length, gets, `${name}: nothing asked`);
    assert.equal(await marked(page), true, `${name}: nothing drawn`);
    await undo();
    await page.clock.runFor(TICK);
    await redrawn(page);
  }
  await page.close();
});

test('what the user starts while the data is on its way is respected', async () => {
  const page = await openLedger(fx);

  // a box ticked meanwhile: the answer is not drawn
  await mark(page);
  let list = heldRequests('**/api/dev/devices');
  await list.prepare(page);
  let answer = page.waitForResponse((r) => r.url().includes('/api/dev/devices'));
  await page.clock.runFor(TICK);
  await list.requested;
  await page.check('[data-check="3C-84-27-10-00-05"]');
  list.release();
  await (await answer).finished();
  await settle(page);
  assert.equal(await marked(page), true);
  assert.equal(await page.isChecked('[data-check="3C-84-27-10-00-05"]'), true);
  await page.uncheck('[data-check="3C-84-27-10-00-05"]');

  // text typed meanwhile (the box left again): drawn, and the text kept
  await blur(page);
  list = heldRequests('**/api/dev/devices');
  await list.prepare(page);
  answer = page.waitForResponse((r) => r.url().includes('/api/dev/devices'));
  await page.clock.runFor(TICK);
  await list.requested;
  await page.fill('#dev-q', 'typed meanwhile');
  await blur(page);
  list.release();
  await (await answer).finished();
  await redrawn(page);
  assert.equal(await page.inputValue('#dev-q'), 'typed meanwhile');
  await page.close();
});

test('an older answer that arrives after a newer draw is dropped', async () => {
  const page = await openLedger(fx);
  let release;
  const held = new Promise((ok) => { release = ok; });
  let first = true;
  await page.route('**/api/dev/devices', async (route) => {
    if (route.request().method() !== 'GET' || !first) return route.fallback();
    first = false;
    const response = await route.fetch(); // the list as it is before the pin
    await held;
    return route.fulfill({ response });
  });
  await page.clock.runFor(TICK);
  await page.click('[data-pin="3C-84-27-10-00-03"]');
  await page.waitForFunction(() => document.querySelector('[data-pin="3C-84-27-10-00-03"]')?.textContent === '取消置顶');
  await mark(page);
  const late = page.waitForResponse((r) => r.url().includes('/api/dev/devices'));
  release();
  await (await late).finished();
  await settle(page);
  assert.equal(await marked(page), true);
  assert.equal(await page.textContent('[data-pin="3C-84-27-10-00-03"]'), '取消置顶');
  await page.close();
});

test('after leaving the ledger its refresh asks for nothing', async () => {
  const page = await openLedger(fx);
  await page.click('[data-nav="#dev/accounts"]');
  await page.waitForFunction(() => location.hash === '#dev/accounts');
  const gets = (await deviceGets()).length;
  await page.clock.runFor(2 * TICK);
  await settle(page);
  assert.equal((await deviceGets()).length, gets);
  await page.close();
});
