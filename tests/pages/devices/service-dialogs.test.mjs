// The service period dialogs in the page (Europe/Berlin, the clock paused at
// 2026-12-15 11:00:01 local): fields that convert into each other, what is
// shown is what is sent, refusals that send nothing, results as toasts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ledgerFixture, openLedger, requests, toastOf, waitForToast } from './harness.mjs';

const fx = ledgerFixture();
const ID = '3C-84-27-10-00-01';
const SERVICE = `/api/dev/devices/${ID}/service`;

// Opens a dialog straight from its module (the one the ledger uses); its
// result lands in window.__result.
async function open(page, kind, arg) {
  await page.evaluate(async ([k, a]) => {
    const dialogs = await import('./js/views/service-dialogs.js');
    window.__result = undefined;
    const opened = k === 'single' ? dialogs.openServiceDialog(a) : dialogs.openBulkServiceDialog(a);
    opened.then((r) => { window.__result = r; });
  }, [kind, arg]);
  await page.waitForSelector('.modal-mask');
}
const result = async (page) => {
  await page.waitForFunction(() => window.__result !== undefined);
  return page.evaluate(() => window.__result);
};
const fields = (page) => page.evaluate(() => ({
  date: document.querySelector('[data-svc-date]').value,
  days: document.querySelector('[data-svc-days]').value,
  preview: document.querySelector('[data-preview]').textContent,
  warn: document.querySelector('[data-preview]').className,
}));
const card = (page) => page.$eval('.modal-card', (c) => [...c.querySelectorAll('.modal-title, .modal-card > .muted:not([data-preview]), label')]
  .map((e) => e.firstChild.textContent));
const sentBodies = async (path) => (await requests(fx, 'POST', path)).map((r) => r.body);

test('one device with an end: the fields start there and convert into each other', async () => {
  const page = await openLedger(fx);
  await open(page, 'single', { deviceId: ID, name: '厨房烤箱', serviceExpiresAt: '2026-12-20T10:30:45' });
  assert.deepEqual(await card(page), ['改时长 · 厨房烤箱', '当前到期：2026-12-20 10:30', '到期时间', '增减天数（可填负数；按当前到期换算）']);
  assert.deepEqual([await page.getAttribute('[data-svc-date]', 'step'), await page.getAttribute('[data-svc-days]', 'step'),
    await page.getAttribute('[data-svc-days]', 'placeholder')], ['60', '0.5', '例如 30 或 -7']);
  assert.deepEqual(await fields(page), { date: '2026-12-20T10:30', days: '0', preview: '将到期：2026-12-20 10:30（相对当前 0 天）', warn: 'muted' });

  // typed input → what the two fields and the preview then read
  const steps = [
    ['days', '1.5', { date: '2026-12-21T22:30', days: '1.5', preview: '将到期：2026-12-21 22:30（相对当前 +1.5 天）', warn: 'muted' }],
    ['days', '-7', { date: '2026-12-13T10:30', days: '-7', preview: '将到期：2026-12-13 10:30（相对当前 -7 天） · 保存后立即进入宽限期/停机', warn: 'muted warn-text' }],
    ['days', '', { date: '2026-12-13T10:30', days: '', preview: '将到期：2026-12-13 10:30（相对当前 -7 天） · 保存后立即进入宽限期/停机', warn: 'muted warn-text' }],
    ['date', '2026-12-25T10:30', { date: '2026-12-25T10:30', days: '5', preview: '将到期：2026-12-25 10:30（相对当前 +5 天）', warn: 'muted' }],
    ['date', '2026-12-15T11:00', { date: '2026-12-15T11:00', days: '-5', preview: '将到期：2026-12-15 11:00（相对当前 -5 天） · 保存后立即进入宽限期/停机', warn: 'muted warn-text' }],
    ['date', '', { date: '', days: '-5', preview: '请填写到期时间，或填增减天数', warn: 'muted' }],
  ];
  for (const [field, value, expected] of steps) {
    await page.fill(field === 'days' ? '[data-svc-days]' : '[data-svc-date]', value);
    assert.deepEqual(await fields(page), expected, `${field} ${value}`);
  }
  await page.click('.modal-card [data-save]');
  assert.deepEqual(await waitForToast(page, '请填写合法的到期时间'), ['请填写合法的到期时间', 'show err']);
  assert.deepEqual(await sentBodies(SERVICE), []);

  // back to the start and saved unchanged: minute precision
  await page.fill('[data-svc-date]', '2026-12-20T10:30');
  await page.click('.modal-card [data-save]');
  assert.equal(await result(page), true);
  assert.deepEqual(await toastOf(page), ['到期时间已更新', 'show ok']);
  assert.equal(await page.$('.modal-mask'), null);
  assert.deepEqual(await sentBodies(SERVICE), [{ expiresAt: '2026-12-20T10:30:00', reason: '开发者工具改时长' }]);
  await page.close();
});

test('without an end it counts from the opening; an end that does not parse likewise', async () => {
  const page = await openLedger(fx);
  for (const [serviceExpiresAt, current] of [['', '未激活（按现在起算）'], ['soon', 'soon']]) {
    await open(page, 'single', { deviceId: ID, name: '', serviceExpiresAt });
    assert.deepEqual((await card(page)).slice(0, 2), [`改时长 · ${ID}`, `当前到期：${current}`]);
    assert.deepEqual(await fields(page), { date: '', days: '', preview: '请填写到期时间，或填增减天数', warn: 'muted' });
    await page.fill('[data-svc-days]', '30');
    assert.deepEqual(await fields(page), { date: '2027-01-14T11:00', days: '30', preview: '将到期：2027-01-14 11:00（相对当前 +30 天）', warn: 'muted' });
    await page.click('.modal-card [data-save]');
    assert.equal(await result(page), true);
  }
  assert.deepEqual((await sentBodies(SERVICE)).map((b) => b.expiresAt), ['2027-01-14T11:00:00', '2027-01-14T11:00:00']);
  await page.close();
});

test('across the spring clock change the dialog sends the instant it shows', async () => {
  const page = await openLedger(fx);
  await open(page, 'single', { deviceId: ID, name: 'x', serviceExpiresAt: '2026-03-28T10:00:00' });
  await page.fill('[data-svc-days]', '1');
  assert.deepEqual(await fields(page), {
    date: '2026-03-29T11:00', days: '1', preview: '将到期：2026-03-29 11:00（相对当前 +1 天） · 保存后立即进入宽限期/停机', warn: 'muted warn-text',
  });
  // a wall time the change skips: shown and sent as the hour after it
  await page.fill('[data-svc-date]', '2026-03-29T02:30');
  assert.deepEqual(await fields(page), {
    date: '2026-03-29T02:30', days: '0.7', preview: '将到期：2026-03-29 03:30（相对当前 +0.7 天） · 保存后立即进入宽限期/停机', warn: 'muted warn-text',
  });
  await page.click('.modal-card [data-save]');
  assert.equal(await result(page), true);
  assert.deepEqual((await sentBodies(SERVICE)).map((b) => b.expiresAt), ['2026-03-29T03:30:00']);
  await page.close();
});

test('a refused save keeps the dialog open; cancel and the mask close it with false, once', async () => {
  const page = await openLedger(fx);
  await fx.standin.fault({ route: 'POST /api/dev/devices/:id/service', status: 500, body: { error: '到期时间不能早于激活时间' } });
  await open(page, 'single', { deviceId: ID, name: 'x', serviceExpiresAt: '2026-12-20T10:30:45' });
  await page.click('.modal-card [data-save]');
  assert.deepEqual(await waitForToast(page, '到期时间不能早于激活时间'), ['到期时间不能早于激活时间', 'show err']);
  await page.waitForFunction(() => !document.querySelector('.modal-card [data-save]').disabled);
  assert.equal(await page.evaluate(() => window.__result), undefined);
  // a press inside the card that ends on the mask does not close it
  const box = await page.locator('.modal-card').boundingBox();
  await page.mouse.move(box.x + 20, box.y + 20);
  await page.mouse.down();
  await page.mouse.move(5, 5);
  await page.mouse.up();
  assert.notEqual(await page.$('.modal-mask'), null);
  await page.mouse.click(5, 200);
  assert.equal(await result(page), false);
  assert.equal(await page.$('.modal-mask'), null);

  await open(page, 'bulk', [ID]);
  await page.click('.modal-card [data-cancel]');
  assert.equal(await result(page), false);
  await page.close();
});

test('bulk: one reading of the days for the preview and the request', async () => {
  const page = await openLedger(fx);
  const macs = [ID, '3C-84-27-10-00-02', '3C-84-27-10-00-04'];
  const preview = () => page.$eval('[data-preview]', (p) => [p.textContent, p.className]);
  // typed → [preview, class, what saving does: the days sent, or the refusal]
  const cases = [
    ['30', '将给 3 台设备各增加 30 天（从各自当前到期或现在起算）', 'muted', 30],
    ['-7', '将给 3 台设备各减少 7 天（从各自当前到期或现在起算）', 'muted warn-text', -7],
    ['0', '请填写非零天数', 'muted', '天数要非零'],
    ['', '请填写非零天数', 'muted', '天数要非零'],
    ['2.5', '天数只能填整数，例如 30 或 -7', 'muted', '天数只能填整数，例如 30 或 -7'],
    ['0.5', '天数只能填整数，例如 30 或 -7', 'muted', '天数只能填整数，例如 30 或 -7'],
    ['1e3', '天数只能填整数，例如 30 或 -7', 'muted', '天数只能填整数，例如 30 或 -7'],
  ];
  for (const [typed, text, className, outcome] of cases) {
    await open(page, 'bulk', macs);
    assert.deepEqual(await card(page), ['批量改时长 · 3 台设备', '按每台设备各自的当前到期时间加减；正数延长、负数缩短。', '增减天数'], typed);
    assert.deepEqual(await preview(), ['请填写非零天数', 'muted'], `${typed}: at first`);
    await page.fill('[data-bulk-days]', typed);
    assert.deepEqual(await preview(), [text, className], typed);
    const before = (await sentBodies('/api/dev/devices/batch-service')).length;
    await page.click('.modal-card [data-save]');
    if (typeof outcome === 'number') {
      assert.equal(await result(page), true, typed);
      assert.deepEqual((await sentBodies('/api/dev/devices/batch-service')).at(-1), { macs, days: outcome, reason: '开发者工具批量改时长' });
      assert.deepEqual(await toastOf(page), ['已更新 3 台设备', 'show ok'], typed);
    } else {
      assert.deepEqual(await waitForToast(page, outcome), [outcome, 'show err'], typed);
      assert.equal((await sentBodies('/api/dev/devices/batch-service')).length, before, `${typed}: nothing sent`);
      await page.click('.modal-card [data-cancel]');
      assert.equal(await result(page), false, typed);
    }
  }
  await page.close();
});

test('bulk: a refused request keeps the dialog open with the save button usable', async () => {
  const page = await openLedger(fx);
  await fx.standin.fault({ route: 'POST /api/dev/devices/batch-service', status: 503, body: { error: '批量服务暂停' } });
  await open(page, 'bulk', [ID]);
  assert.deepEqual([await page.getAttribute('[data-bulk-days]', 'step'), await page.getAttribute('[data-bulk-days]', 'placeholder')], ['1', '例如 30 或 -7']);
  await page.fill('[data-bulk-days]', '3');
  await page.click('.modal-card [data-save]');
  assert.deepEqual(await waitForToast(page, '批量服务暂停'), ['批量服务暂停', 'show err']);
  await page.waitForFunction(() => !document.querySelector('.modal-card [data-save]').disabled);
  assert.equal(await page.evaluate(() => window.__result), undefined);
  await page.close();
});

test('from the ledger: a saved period redraws the row, a cancelled one nothing', async () => {
  const page = await openLedger(fx);
  await page.evaluate(() => { document.querySelector('.vendor-tree').dataset.old = '1'; });
  await page.click('[data-service="3C-84-27-10-00-03"]');
  assert.equal(await page.textContent('.modal-title'), '改时长 · 样机 A');
  await page.click('.modal-card [data-cancel]');
  assert.equal(await page.isEnabled('[data-service="3C-84-27-10-00-03"]'), true);
  assert.notEqual(await page.$('[data-old]'), null);
  await page.click('[data-service="3C-84-27-10-00-03"]');
  await page.fill('[data-svc-days]', '100');
  await page.click('.modal-card [data-save]');
  await page.waitForFunction(() => !document.querySelector('[data-old]'));
  assert.equal(await page.textContent('[data-device="3C-84-27-10-00-03"] > :nth-child(3)'), '2027-01-08 23:00', 'a hundred days of 24 hours, back from summer time');
  await page.close();
});
