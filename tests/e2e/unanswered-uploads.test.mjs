// Uploads to a server that takes the whole file, stores it and never
// answers (the slow proxy holds the stand-in's answer for good): the
// firmware dialog waits with 停止上传 and ends at the limit saying the server
// did not answer, with what the server now lists read back; a stop during
// that wait reads back too; the designer's files tab ends such an upload at
// the limit and the batch queued behind it goes up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { UPLOAD_ANSWER_MS, UPLOAD_LEFT_UNANSWERED, UPLOAD_UNANSWERED } from '../../src/js/api.js';
import { UPLOAD_STOPPED, unconfirmedLine } from '../../src/js/views/upload-run.js';
import { recordToasts } from '../pages/lib/toasts.mjs';
import { programForFile } from './lib/file-program.mjs';
import {
  DEVELOPER, VENDOR, apiAs, click, logInAsDeveloper, logInAsVendor, toastIs, until,
} from './lib/page-steps.mjs';
import { MARGIN_MS, unansweredUploadSteps } from './lib/unanswered-uploads.mjs';

const run = programForFile({ edition: 'all', prefix: 'halvesta-unanswered-e2e-', slowProxy: true });
const { chooseFile, openDialog, uploadWaitsForAnswer, settledUnanswered } = unansweredUploadSteps(run);

test('a stop while the package dialog waits for the answer reads back what the server holds and never says that nothing was stored', async () => {
  const { app, proxy } = run;
  await logInAsDeveloper(app);
  await openDialog('package', 'TVQ_QX_V0.9.9.zip', '0.9.9');
  const hold = proxy.holdAnswer('/api/dev/models/QX-01/factory-package');
  await uploadWaitsForAnswer();
  assert.equal(await hold.answered, 200, 'the stand-in stored it');
  await click(app, '.modal-mask [data-stop-upload]');
  const [status, current] = await settledUnanswered(UPLOAD_LEFT_UNANSWERED, 30000);
  assert.match(current, /^当前包：v0\.9\.9 · /);
  assert.equal(status, unconfirmedLine(UPLOAD_LEFT_UNANSWERED, current));
  assert.notEqual(status, UPLOAD_STOPPED);
  const meta = await apiAs(run.standin, DEVELOPER, 'GET', '/api/dev/models/QX-01/factory');
  assert.equal(meta.package.version, '0.9.9');
  await click(app, '.modal-mask [data-cancel]');
});

test('a firmware whose answer never comes ends within the limit saying the server did not answer, with the current firmware and the catalogue read back', async () => {
  const { app, proxy } = run;
  await logInAsDeveloper(app);
  await openDialog('firmware', 'TVQ_QX_V1.0.70.bin', '1.0.70');
  const hold = proxy.holdAnswer('/api/dev/models/QX-01/firmware');
  const started = Date.now();
  await uploadWaitsForAnswer();
  const [status, current] = await settledUnanswered(UPLOAD_UNANSWERED, UPLOAD_ANSWER_MS + MARGIN_MS);
  const took = Date.now() - started;
  assert.ok(took >= UPLOAD_ANSWER_MS - 1000 && took <= UPLOAD_ANSWER_MS + MARGIN_MS, `ended after ${took} ms`);
  assert.equal(await hold.answered, 200);
  assert.equal(current, '当前固件：v1.0.70');
  assert.equal(status, unconfirmedLine(UPLOAD_UNANSWERED, '当前固件：v1.0.70'));
  await toastIs(app, UPLOAD_UNANSWERED, 'err');
  // The catalogue behind the dialog drawn again from the server.
  await until(app, `return [...document.querySelectorAll('.model-row')].some((row) => row.querySelector('[data-model="QX-01"]')
    && row.querySelector('.model-meta').textContent.includes('OTA v1.0.70'))`, 'the catalogue read again');
  await click(app, '.modal-mask [data-cancel]');
});

test('in the files tab an upload whose answer never comes is named as not confirmed within the limit; the list is read again and the next batch goes up', async () => {
  const { app, proxy, standin } = run;
  await logInAsVendor(app);
  await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
  await click(app, '[data-tab="media"]');
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === "（4）"', 'the files tab');
  // Every toast recorded: the next run's replaces the one to be read.
  await app.eval(`(${recordToasts})();`);
  const picture = readFileSync(new URL('../../tools/standin/media/oven-cover.png', import.meta.url));
  const hold = proxy.holdAnswer('/api/vendor/models/acme-oven/assets');
  const started = Date.now();
  await chooseFile('#pd-file-input', 'held.png', picture);
  assert.equal(await hold.answered, 200, 'the stand-in stored it');
  await chooseFile('#pd-file-input', 'next.png', picture);
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === "（6）"', 'both files listed', [], UPLOAD_ANSWER_MS + MARGIN_MS);
  const took = Date.now() - started;
  assert.ok(took <= UPLOAD_ANSWER_MS + MARGIN_MS, `listed after ${took} ms`);
  await until(app, 'return window.__toasts.at(-1)?.[0] === "已上传 1 个文件（草稿），提交审批后发布"', 'the next batch uploaded');
  const toasts = await app.eval('return window.__toasts.map(([text]) => text)');
  assert.deepEqual(toasts.slice(-2), ['上传未确认：held.png（服务器没有回应）', '已上传 1 个文件（草稿），提交审批后发布']);
  const { assets } = await apiAs(standin, VENDOR, 'GET', '/api/vendor/models/acme-oven/assets');
  assert.deepEqual(assets.slice(-2).map((a) => a.filename), ['held.png', 'next.png']);
});
