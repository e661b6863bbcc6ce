// The device ledger in the real program against the stand-in: pin a device,
// change its service period through the dialog, give two devices more days
// at once, and reach a row far down a long ledger.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram, startStandin } from './lib/index.mjs';
import {
  SEED, click, closeProgram, fill, logInAsDeveloper, logOut, postedBodies, text, toastIs, until,
} from './lib/page-steps.mjs';
import { addDays, parseLocalDateTime, toLocalInput } from '../../src/js/service-period.js';
import { longLedger } from '../pages/devices/long-ledger.mjs';

const DEVICE = '3C-84-27-10-00-03';

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const posted = (path) => postedBodies(standin, path);

test('pin a device, change its period in the dialog, and add days to two devices', async () => {
  const app = await startProgram({ edition: 'all' });
  try {
    await logInAsDeveloper(app);
    await click(app, '[data-nav="#dev/devices"]');
    await until(app, 'return !!document.querySelector(arguments[0])', 'the ledger', [`[data-device="${DEVICE}"]`]);
    assert.equal(await text(app, '.toolbar .muted'), `共 ${SEED.devices.length} 台`);

    await click(app, `[data-pin="${DEVICE}"]`);
    await until(app, 'return document.querySelector(arguments[0])?.textContent === "取消置顶"', 'the pinned row', [`[data-pin="${DEVICE}"]`]);
    assert.deepEqual(await posted(`/api/dev/devices/${DEVICE}/pinned`), [{ pinned: true }]);

    // 30 days of 24 hours from its end, in the program's local time
    const expected = toLocalInput(addDays(parseLocalDateTime('2026-10-01T00:00:00'), 30));
    await click(app, `[data-service="${DEVICE}"]`);
    await until(app, 'return !!document.querySelector(".modal-mask [data-svc-days]")', 'the service dialog');
    assert.equal(await text(app, '.modal-title'), '改时长 · 样机 A');
    assert.equal(await app.eval('return document.querySelector("[data-svc-date]").value'), '2026-10-01T00:00');
    await fill(app, '[data-svc-days]', '30');
    assert.equal(await app.eval('return document.querySelector("[data-svc-date]").value'), expected);
    assert.ok((await text(app, '[data-preview]')).startsWith(`将到期：${expected.replace('T', ' ')}（相对当前 +30 天）`));
    await click(app, '.modal-card [data-save]');
    await toastIs(app, '到期时间已更新');
    await until(app, 'return document.querySelector(arguments[0])?.textContent === arguments[1]', 'the new end in the row',
      [`[data-device="${DEVICE}"] > :nth-child(3)`, expected.replace('T', ' ')]);
    assert.deepEqual(await posted(`/api/dev/devices/${DEVICE}/service`), [{ expiresAt: `${expected}:00`, reason: '开发者工具改时长' }]);

    // two devices ticked: the model box shows some, then the bulk change
    await click(app, '[data-check="3C-84-27-10-00-02"]');
    assert.equal(await app.eval('return document.querySelector(\'[data-model-group="acme-oven"] [data-group-check]\').indeterminate'), true);
    await click(app, '[data-check="3C-84-27-10-00-05"]');
    assert.equal(await text(app, '#dev-bulk'), '批量改时长（2）');
    await click(app, '#dev-bulk');
    await until(app, 'return !!document.querySelector(".modal-mask [data-bulk-days]")', 'the bulk dialog');
    await fill(app, '[data-bulk-days]', '2.5');
    await click(app, '.modal-card [data-save]');
    await toastIs(app, '天数只能填整数，例如 30 或 -7');
    await fill(app, '[data-bulk-days]', '5');
    assert.equal(await text(app, '[data-preview]'), '将给 2 台设备各增加 5 天（从各自当前到期或现在起算）');
    await click(app, '.modal-card [data-save]');
    await toastIs(app, '已更新 2 台设备');
    await until(app, 'return document.querySelector("#dev-selection").textContent === "未选择设备"', 'the redrawn ledger');
    assert.deepEqual(await posted('/api/dev/devices/batch-service'),
      [{ macs: ['3C-84-27-10-00-02', '3C-84-27-10-00-05'], days: 5, reason: '开发者工具批量改时长' }]);
    assert.equal(await text(app, '[data-device="3C-84-27-10-00-02"] > :nth-child(3)'), '2026-12-17 08:00');

    // groups far down a long ledger are laid out only once scrolled near:
    // the last row reads in full before, and is drawn and takes a real
    // click once the user scrolls there
    const long = longLedger();
    const far = long.at(-1);
    const row = `[data-device="${far.deviceId}"]`;
    await standin.fault({ route: 'GET /api/dev/devices', status: 200, body: { devices: long } });
    await click(app, '#dev-filter');
    await until(app, 'return !!document.querySelector(arguments[0])', 'the long ledger', [row]);
    assert.equal(await text(app, `${row} .device-main`), `${far.name}${far.deviceId}`);
    const drawn = 'return document.querySelector(arguments[0]).checkVisibility({ contentVisibilityAuto: true })';
    assert.equal(await app.eval(drawn, [row]), false, 'not laid out while far from the view');
    await app.eval('document.querySelector(arguments[0]).closest(".model-group").scrollIntoView()', [row]);
    await until(app, drawn, 'the last row drawn', [row]);
    await click(app, `[data-service="${far.deviceId}"]`);
    await until(app, 'return !!document.querySelector(".modal-mask [data-svc-days]")', 'the service dialog of the last row');
    assert.equal(await text(app, '.modal-title'), `改时长 · ${far.name}`);
    await click(app, '.modal-card [data-cancel]');
    await standin.clearFaults();

    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});
