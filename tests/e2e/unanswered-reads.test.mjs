// Uploads whose answer never comes, with the read that follows held as
// well (the slow proxy holds both answers for good): the firmware dialog and
// the designer's files tab are given back at that read's own limit, the tab
// says meanwhile that it waits, and the batch queued behind goes up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { ANSWER_LIMIT_MS, UPLOAD_ANSWER_MS, UPLOAD_UNANSWERED, UnansweredError } from '../../src/js/api.js';
import { WAITING_FOR_ANSWER, unconfirmedLine } from '../../src/js/views/upload-run.js';
import { countSentBodies } from '../pages/lib/sent-bodies.mjs';
import { recordToasts } from '../pages/lib/toasts.mjs';
import { programForFile } from './lib/file-program.mjs';
import {
  VENDOR, apiAs, click, logInAsDeveloper, logInAsVendor, until,
} from './lib/page-steps.mjs';
import { MARGIN_MS, unansweredUploadSteps } from './lib/unanswered-uploads.mjs';
import { waitFor } from './lib/webdriver.mjs';

const run = programForFile({ edition: 'all', prefix: 'halvesta-unanswered-reads-e2e-', slowProxy: true });
const { chooseFile, openDialog, uploadWaitsForAnswer, settledUnanswered } = unansweredUploadSteps(run);

test('a firmware whose answer and read-back never come gives the dialog back at the read\'s limit, saying the read was not answered', async () => {
  const { app, proxy } = run;
  await logInAsDeveloper(app);
  await openDialog('firmware', 'TVQ_QX_V1.0.71.bin', '1.0.71');
  const before = await app.eval('return document.querySelector(".modal-title + .muted").textContent');
  proxy.holdAnswer('/api/dev/models/QX-01/firmware');
  await uploadWaitsForAnswer();
  // The next read of the model once the body has gone (the one just before
  // the send is in): the dialog's read-back.
  const readBack = proxy.holdAnswer('/api/dev/models/QX-01/bundle');
  const [status, current] = await settledUnanswered(UPLOAD_UNANSWERED, UPLOAD_ANSWER_MS + ANSWER_LIMIT_MS + MARGIN_MS);
  assert.equal(readBack.met, true, 'the read-back was held');
  assert.equal(status, unconfirmedLine(UPLOAD_UNANSWERED, new UnansweredError('')));
  assert.equal(current, before, 'the line as it was');
  await click(app, '.modal-mask [data-cancel]');
});

test('in the files tab, with the answer and the list\'s re-read both held, the tab says it waits, the next batch goes up and the note stays readable', async () => {
  const { app, proxy, standin } = run;
  await logInAsVendor(app);
  const { assets } = await apiAs(standin, VENDOR, 'GET', '/api/vendor/models/acme-oven/assets');
  const reads = async () => (await standin.log()).filter((r) => r.method === 'GET' && r.path === '/api/vendor/models/acme-oven/assets').length;
  const before = await reads();
  await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
  await click(app, '[data-tab="media"]');
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === `（${arguments[0]}）`', 'the files tab', [assets.length]);
  // The designer's own read of the list at its start is in, so the holds
  // below meet only the upload and the re-read after it.
  await waitFor(async () => (await reads()) > before, 'the designer\'s first read of its files');
  await app.eval(`(${recordToasts})(); (${countSentBodies})();`);
  // Toasts of this case only: the page keeps those of the cases before.
  const shown = await app.eval('return window.__toasts.length');
  const picture = readFileSync(new URL('../../tools/standin/media/oven-cover.png', import.meta.url));
  // The upload's answer, then, once its body has gone (the list read just
  // before the send is in), the next read of the list: the re-read.
  proxy.holdAnswer('/api/vendor/models/acme-oven/assets', 'POST');
  await chooseFile('#pd-file-input', 'held-again.png', picture);
  await until(app, 'return window.__bodiesSent === 1', 'the body sent', [], 30000);
  const reread = proxy.holdAnswer('/api/vendor/models/acme-oven/assets', 'GET');
  assert.equal(await app.eval('return document.querySelector("#pd-upload-line").textContent'), `held-again.png：${WAITING_FOR_ANSWER}`);
  await chooseFile('#pd-file-input', 'after.png', picture);
  await until(app, 'return window.__toasts.slice(arguments[0]).some(([text]) => text === "已上传 1 个文件（草稿），提交审批后发布")',
    'the next batch uploaded', [shown], UPLOAD_ANSWER_MS + ANSWER_LIMIT_MS + MARGIN_MS);
  assert.equal(reread.met, true, 'the re-read was held');
  const note = unconfirmedLine(`held-again.png：${UPLOAD_UNANSWERED}`, new UnansweredError(''));
  assert.equal(await app.eval('return document.querySelector("#pd-upload-notes").lastElementChild.textContent'), note);
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === `（${arguments[0]}）`', 'both files listed', [assets.length + 2]);
});
