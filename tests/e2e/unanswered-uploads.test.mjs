// Uploads to a server that takes the whole file, stores it and never
// answers (the slow proxy holds the stand-in's answer for good): the
// firmware dialog waits with 停止上传, ends at the limit saying the server
// did not answer, reads back what the server now holds, finds the upload and
// tells it as done; a stop during that wait reads back too; the designer's
// files tab ends such an upload at the limit, finds it in the list read
// again, and the batch queued behind it goes up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { UPLOAD_ANSWER_MS, UPLOAD_UNANSWERED } from '../../src/js/api.js';
import { CHANGE_FOUND } from '../../src/js/views/change-run.js';
import { recordToasts } from '../pages/lib/toasts.mjs';
import { programForFile } from './lib/file-program.mjs';
import {
  DEVELOPER, VENDOR, apiAs, click, logInAsDeveloper, logInAsVendor, until,
} from './lib/page-steps.mjs';
import { MARGIN_MS, unansweredUploadSteps } from './lib/unanswered-uploads.mjs';

const run = programForFile({ edition: 'all', prefix: 'halvesta-unanswered-e2e-', slowProxy: true });
const { chooseFile, openDialog, uploadWaitsForAnswer } = unansweredUploadSteps(run);

// Every toast recorded from now on; gives the count shown so far, from
// which toastsSince reads this case's.
async function recordFromHere(app) {
  await app.eval(`(${recordToasts})();`);
  return app.eval('return window.__toasts.length');
}
const toastsSince = (app, shown) => app.eval('return window.__toasts.slice(arguments[0])', [shown]);
const dialogClosed = (app, withinMs) => until(app, 'return !document.querySelector(".modal-mask")', 'the dialog closed', [], withinMs);

test('a stop while the package dialog waits for the answer reads back what the server holds: the package stored is told as uploaded and the dialog closes', async () => {
  const { app, proxy } = run;
  await logInAsDeveloper(app);
  await openDialog('package', 'TVQ_QX_V0.9.9.zip', '0.9.9');
  const shown = await recordFromHere(app);
  const hold = proxy.holdAnswer('/api/dev/models/QX-01/factory-package');
  await uploadWaitsForAnswer();
  assert.equal(await hold.answered, 200, 'the stand-in stored it');
  await click(app, '.modal-mask [data-stop-upload]');
  await dialogClosed(app, 30000);
  const meta = await apiAs(run.standin, DEVELOPER, 'GET', '/api/dev/models/QX-01/factory');
  assert.equal(meta.package.version, '0.9.9');
  assert.deepEqual(await toastsSince(app, shown), [[`烧录包 v0.9.9 已上传，烧录镜像为 v${meta.factory.version}（${CHANGE_FOUND}）`, 'show ok']]);
});

test('a firmware whose answer never comes ends within the limit saying the server did not answer, is read back, found and told as uploaded, and the catalogue is drawn again', async () => {
  const { app, proxy } = run;
  await logInAsDeveloper(app);
  await openDialog('firmware', 'TVQ_QX_V1.0.70.bin', '1.0.70');
  const shown = await recordFromHere(app);
  const hold = proxy.holdAnswer('/api/dev/models/QX-01/firmware');
  const started = Date.now();
  await uploadWaitsForAnswer();
  await dialogClosed(app, UPLOAD_ANSWER_MS + MARGIN_MS);
  const took = Date.now() - started;
  assert.ok(took >= UPLOAD_ANSWER_MS - 1000 && took <= UPLOAD_ANSWER_MS + MARGIN_MS, `ended after ${took} ms`);
  assert.equal(await hold.answered, 200);
  assert.deepEqual(await toastsSince(app, shown), [[UPLOAD_UNANSWERED, 'show err'], [`固件 v1.0.70 已上传（${CHANGE_FOUND}）`, 'show ok']]);
  // The catalogue behind the dialog drawn again from the server.
  await until(app, `return [...document.querySelectorAll('.model-row')].some((row) => row.querySelector('[data-model="QX-01"]')
    && row.querySelector('.model-meta').textContent.includes('OTA v1.0.70'))`, 'the catalogue read again');
});

test('in the files tab an upload whose answer never comes is named as not confirmed within the limit; found in the list read again, it is told as uploaded, and the next batch goes up', async () => {
  const { app, proxy, standin } = run;
  await logInAsVendor(app);
  await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
  await click(app, '[data-tab="media"]');
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === "（4）"', 'the files tab');
  // Every toast recorded: the next run's replaces the one to be read.
  await app.eval(`(${recordToasts})();`);
  const picture = readFileSync(new URL('../../tools/standin/media/oven-cover.png', import.meta.url));
  // The upload's own request: the list is read just before it is sent.
  const hold = proxy.holdAnswer('/api/vendor/models/acme-oven/assets', 'POST');
  const started = Date.now();
  await chooseFile('#pd-file-input', 'held.png', picture);
  assert.equal(await hold.answered, 200, 'the stand-in stored it');
  await chooseFile('#pd-file-input', 'next.png', picture);
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === "（6）"', 'both files listed', [], UPLOAD_ANSWER_MS + MARGIN_MS);
  const took = Date.now() - started;
  assert.ok(took <= UPLOAD_ANSWER_MS + MARGIN_MS, `listed after ${took} ms`);
  await until(app, 'return window.__toasts.at(-1)?.[0] === "已上传 1 个文件（草稿），提交审批后发布"', 'the next batch uploaded');
  const toasts = await app.eval('return window.__toasts.map(([text]) => text)');
  assert.deepEqual(toasts.slice(-3), ['上传未确认：held.png（服务器没有回应）', `已上传 1 个文件（草稿），提交审批后发布（${CHANGE_FOUND}）`, '已上传 1 个文件（草稿），提交审批后发布']);
  assert.equal(await app.eval('return document.querySelector("#pd-upload-notes").childElementCount'), 0, 'no note of doubt left');
  const { assets } = await apiAs(standin, VENDOR, 'GET', '/api/vendor/models/acme-oven/assets');
  assert.deepEqual(assets.slice(-2).map((a) => a.filename), ['held.png', 'next.png']);
});
