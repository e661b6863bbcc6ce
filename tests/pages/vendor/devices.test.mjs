// "设备台账": the counts, the state pills and the days left, under the page
// clock (2026-12-15 10:00:01 UTC).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shellFixture } from '../shell/lib/app-page.mjs';
import { vendorPage } from './lib.mjs';

const fx = shellFixture();
const DEVICES = 'GET /api/vendor/devices';

async function ledger() {
  const page = await vendorPage(fx, { hash: '#vendor/devices', clock: true });
  await page.waitForSelector('#vd-body tr');
  return page;
}

const rows = (page) => page.$$eval('#vd-body tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
const pills = (page) => page.$$eval('#vd-body .pill', (ps) => ps.map((p) => [p.textContent, p.className]));
const counts = (page) => page.$eval('#vd-counts', (c) => [c.textContent, c.querySelector('b').textContent]);

test('the demo ledger: every state, the counts from the server', async () => {
  const page = await ledger();
  assert.deepEqual(await page.$$eval('thead th', (ths) => ths.map((th) => th.textContent)), ['设备 MAC', '机型', '名称', '激活状态', '绑定时间', '服务到期']);
  assert.deepEqual(await counts(page), ['名下共 6 台 · 已激活 4 · 未激活 2', '6']);
  const shown = await rows(page);
  assert.deepEqual(shown[3], ['3C-84-27-10-00-04', 'acme-oven', '—', '未激活未激活', '—', '—']);
  assert.deepEqual(shown.map((r) => r.slice(4)), [
    ['2026-06-30 20:15', '2027-06-30 23:59'], ['2025-12-12 08:00', '2026-12-12 08:00'], ['2025-10-01 00:00', '2026-10-01 00:00'],
    ['—', '—'], ['2026-03-01 12:00', '2027-03-01 12:00'], ['—', '—'],
  ]);
  assert.deepEqual(await pills(page), [
    ['正常', 'pill ok'], ['宽限中', 'pill warn'], ['已到期', 'pill err'], ['未激活', 'pill warn'], ['正常', 'pill ok'], ['未激活', 'pill warn'],
  ]);
  assert.deepEqual(shown.map((r) => r[3]).slice(0, 3), ['正常剩 198 天', '宽限中已过期', '已到期已过期']);
  assert.equal(await page.$$eval('#vd-body .vd-left', (s) => s.every((x) => x.classList.contains('muted'))), true);
  await page.close();
});

test('days left against the clock, counts taken from the list, unknown states as their own text', async () => {
  const at = (hours) => new Date(Date.parse('2026-12-15T10:00:01Z') + hours * 3600000).toISOString();
  const devices = [
    { deviceId: 'D1', modelId: 'm', name: '一小时', serviceState: 'active', activated: true, boundAt: ' 2026-01-01T08:00:00Z ', serviceExpiresAt: at(1) },
    { deviceId: 'D2', modelId: 'm', name: '五小时前', serviceState: 'grace', activated: true, serviceExpiresAt: at(-5) },
    { deviceId: 'D3', modelId: 'm', name: '一天多前', serviceState: 'expired', activated: true, serviceExpiresAt: at(-25) },
    { deviceId: 'D4', modelId: 'm', name: '十天', serviceState: 'active', activated: true, serviceExpiresAt: at(24 * 10) },
    { deviceId: 'D5', modelId: '', name: '', serviceState: 'paused', activated: true, serviceExpiresAt: 'later' },
    { deviceId: 'D6', serviceState: 'active', activated: false, serviceExpiresAt: at(48) },
    { deviceId: '<b>D7</b>', serviceState: '', activated: false },
  ];
  await fx.standin.fault({ route: DEVICES, status: 200, body: { devices } });
  const page = await ledger();
  assert.deepEqual(await counts(page), ['名下共 7 台 · 已激活 5 · 未激活 2', '7']);
  assert.deepEqual((await rows(page)).map((r) => r.slice(0, 4)), [
    ['D1', 'm', '一小时', '正常剩 1 天'],
    ['D2', 'm', '五小时前', '宽限中剩 0 天'],
    ['D3', 'm', '一天多前', '已到期已过期'],
    ['D4', 'm', '十天', '正常剩 10 天'],
    ['D5', '—', '—', 'paused—'],
    ['D6', '—', '—', '正常未激活'],
    ['<b>D7</b>', '—', '—', '—未激活'],
  ]);
  assert.deepEqual((await pills(page)).slice(4), [['paused', 'pill dim'], ['正常', 'pill ok'], ['—', 'pill dim']]);
  assert.equal((await rows(page))[0][4], '2026-01-01 08:00');
  assert.equal(await page.$('#vd-body b'), null);

  await fx.standin.fault({ route: DEVICES, status: 200, body: { devices: [], summary: { total: 0, activated: 0, unactivated: 0 } } });
  await page.click('[data-nav="#vendor/models"]');
  await page.waitForSelector('#vm-model-body tr');
  await page.click('[data-nav="#vendor/devices"]');
  await page.waitForFunction(() => document.querySelector('#vd-body')?.textContent === '还没有设备（出厂烧录后会自动出现在这里）');
  assert.deepEqual(await counts(page), ['名下共 0 台 · 已激活 0 · 未激活 0', '0']);
  assert.equal(await page.$eval('#vd-body td', (td) => td.colSpan), 6);
  await page.close();
});
