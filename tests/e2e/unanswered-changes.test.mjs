// Changes whose answer never comes, in the real program (the slow proxy
// passes the request on and holds the stand-in's answer for good): the bulk
// service change and the product page's submission wait busy until the
// answer's limit, then read the server back, find the change made and say
// so as after an answer; the server holds it once.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ANSWER_LIMIT_MS } from '../../src/js/api.js';
import { CHANGE_FOUND } from '../../src/js/views/change-run.js';
import { addDays, parseLocalDateTime } from '../../src/js/service-period.js';
import { programForFile } from './lib/file-program.mjs';
import {
  DEVELOPER, VENDOR, apiAs, click, fill, logInAsDeveloper, logInAsVendor, postedBodies, toastIs, until,
} from './lib/page-steps.mjs';
import { MARGIN_MS } from './lib/unanswered-uploads.mjs';

const run = programForFile({ edition: 'all', prefix: 'halvesta-unanswered-changes-e2e-', slowProxy: true });
const ENDED_WITHIN = ANSWER_LIMIT_MS + MARGIN_MS;
const usable = (selector) => `return document.querySelector("${selector}")?.disabled === false`;

test('批量改时长 left unanswered: the dialog waits busy, then finds the days added, closes and the ledger shows them; added once', async () => {
  const { app, proxy, standin } = run;
  const macs = ['3C-84-27-10-00-02', '3C-84-27-10-00-05'];
  const endsOf = async () => {
    const { devices } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/devices');
    return macs.map((mac) => devices.find((d) => d.deviceId === mac).serviceExpiresAt);
  };
  const before = await endsOf();
  await logInAsDeveloper(app);
  await app.eval('location.hash = "#dev/devices"');
  for (const mac of macs) await click(app, `[data-check="${mac}"]`);
  await click(app, '#dev-bulk');
  await fill(app, '[data-bulk-days]', '10');
  const held = proxy.holdAnswer('/api/dev/devices/batch-service');
  await click(app, '.modal-card [data-save]');
  await new Promise((ok) => { held.answered.then(ok); });
  assert.equal(await app.eval(usable('.modal-card [data-save]')), false, '保存 busy while the answer is awaited');

  await toastIs(app, `已更新 2 台设备（${CHANGE_FOUND}）`, 'ok', ENDED_WITHIN);
  await until(app, 'return !document.querySelector(".modal-mask")', 'the dialog closed');
  const after = await endsOf();
  assert.deepEqual(after.map((end) => parseLocalDateTime(end).getTime()),
    before.map((end) => addDays(parseLocalDateTime(end), 10).getTime()), 'ten days added, once');
  assert.equal((await postedBodies(standin, '/api/dev/devices/batch-service')).length, 1);
  await until(app, 'return document.querySelector(arguments[0])?.textContent === arguments[1]', 'the new end in the ledger',
    ['[data-device="3C-84-27-10-00-02"] > :nth-child(3)', after[0].slice(0, 16).replace('T', ' ')]);
});

test('提交审批 of the product page left unanswered: the button waits busy, then finds the submission and goes on as after an answer; one submission', async () => {
  const { app, proxy, standin } = run;
  const pending = async () => (await apiAs(standin, VENDOR, 'GET', '/api/vendor/submissions')).requests
    .filter((r) => r.kind === 'model_info' && r.status === 'pending' && r.model_id === 'acme-oven').length;
  const before = await pending();
  await logInAsVendor(app);
  await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
  await until(app, usable('#pd-submit'), 'the designer');
  const held = proxy.holdAnswer('/api/vendor/models/acme-oven/info-submissions');
  await click(app, '#pd-submit');
  await new Promise((ok) => { held.answered.then(ok); });
  assert.equal(await app.eval(usable('#pd-submit')), false, '提交审批 busy while the answer is awaited');

  await toastIs(app, `产品页排版已提交，等开发者审批（${CHANGE_FOUND}）`, 'ok', ENDED_WITHIN);
  await until(app, 'return location.hash === "#vendor/models"', 'the model list');
  assert.equal(await pending(), before + 1, 'submitted once');
});
