// Uploads to a server that takes the whole file, stores it and never
// answers (the slow proxy holds the stand-in's answer for good): the
// firmware dialog waits with 停止上传 and ends at the limit saying the server
// did not answer, with what the server now lists read back; a stop during
// that wait reads back too; the designer's files tab ends such an upload at
// the limit and the batch queued behind it goes up. With the read that
// follows held as well, the dialog and the tab are given back at that
// read's own limit.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import {
  ANSWER_LIMIT_MS, UPLOAD_ANSWER_MS, UPLOAD_LEFT_UNANSWERED, UPLOAD_UNANSWERED, UnansweredError,
} from '../../src/js/api.js';
import { UPLOAD_ANSWER_WAIT, UPLOAD_STOPPED, WAITING_FOR_ANSWER, unconfirmedLine } from '../../src/js/views/upload-run.js';
import { countSentBodies } from '../pages/lib/sent-bodies.mjs';
import { recordToasts } from '../pages/lib/toasts.mjs';
import { programForFile } from './lib/file-program.mjs';
import { waitFor } from './lib/webdriver.mjs';
import {
  DEVELOPER, VENDOR, apiAs, click, element, logInAsDeveloper, logInAsVendor, toastIs, until,
} from './lib/page-steps.mjs';

const run = programForFile({ edition: 'all', prefix: 'halvesta-unanswered-e2e-', slowProxy: true });
const MIB = 1048576;
// The end may come this much after the limit on a loaded machine.
const MARGIN_MS = 20000;

// Each case starts from a page with no dialog open: one a failed case left
// open is closed by its own way out, so it never covers the next login.
beforeEach(async () => {
  await run.app.eval('document.querySelectorAll(".modal-mask [data-cancel]").forEach((button) => button.click())');
  await until(run.app, 'return !document.querySelector(".modal-mask")', 'no dialog open');
});

// Writes a file and chooses it in the file input the way a user's chooser does.
async function chooseFile(selector, name, bytes) {
  const path = join(run.work, name);
  await writeFile(path, bytes);
  await run.app.session.sendKeys(await element(run.app, selector), path);
}

const STATUS = '.modal-mask .upload-status';

// The dialog of `act` for QX-01 with `name` chosen and its version parsed.
async function openDialog(act, name, version) {
  const { app } = run;
  await app.eval('location.hash = "#dev/models"');
  await element(app, '[data-vendor="—"]');
  if (!(await app.eval('return !!document.querySelector(\'.vendor-group.is-open [data-vendor="—"]\')'))) await click(app, '[data-vendor="—"]');
  await click(app, `[data-act="${act}"][data-model="QX-01"]`);
  // Starts as a zip does, which the package's upload checks.
  const bytes = Buffer.alloc(MIB, 0x5a);
  Buffer.from('PK\x03\x04', 'latin1').copy(bytes);
  await chooseFile('.modal-mask input[type="file"]', name, bytes);
  await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === arguments[0]', 'the parsed version', [version]);
}

// Clicks 上传 with the bodies counted; once the body has all gone the dialog
// says it waits for the answer, offers 停止上传 and keeps 上传 disabled.
async function uploadWaitsForAnswer() {
  const { app } = run;
  await app.eval(`(${countSentBodies})();`);
  await click(app, '.modal-mask [data-upload]');
  await until(app, 'return window.__bodiesSent === 1', 'the body sent', [], 30000);
  assert.deepEqual(await app.eval(`return [document.querySelector(arguments[0]).textContent,
    document.querySelector('.modal-mask [data-stop-upload]').matches(':not(.hidden)'), document.querySelector('.modal-mask [data-upload]').disabled]`, [STATUS]),
  [UPLOAD_ANSWER_WAIT, true, true]);
}

// The dialog settled after an unanswered end that began with `message`:
// the read-back said, 上传 usable again, no stop offered, the file chosen.
// Gives [status, the dialog's current line].
function settledUnanswered(message, withinMs) {
  return until(run.app, `
    const [status, message] = arguments;
    const line = document.querySelector(status)?.textContent ?? '';
    const card = document.querySelector('.modal-card');
    const done = line.startsWith(message) && !line.endsWith('…') && !card.querySelector('[data-upload]').disabled
      && card.querySelector('[data-stop-upload]').classList.contains('hidden') && card.querySelector('input[type=file]').files.length === 1;
    return done && [line, card.querySelector('.modal-title + .muted').textContent];`, `the end after "${message}"`, [STATUS, message], withinMs);
}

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

test('a firmware whose answer and read-back never come gives the dialog back at the read\'s limit, saying the read was not answered', async () => {
  const { app, proxy } = run;
  await logInAsDeveloper(app);
  await openDialog('firmware', 'TVQ_QX_V1.0.71.bin', '1.0.71');
  const before = await app.eval('return document.querySelector(".modal-title + .muted").textContent');
  proxy.holdAnswer('/api/dev/models/QX-01/firmware');
  // The next read of the model after the upload's: the dialog's read-back.
  const readBack = proxy.holdAnswer('/api/dev/models/QX-01/bundle');
  await uploadWaitsForAnswer();
  const [status, current] = await settledUnanswered(UPLOAD_UNANSWERED, UPLOAD_ANSWER_MS + ANSWER_LIMIT_MS + MARGIN_MS);
  assert.equal(readBack.met, true, 'the read-back was held');
  assert.equal(status, unconfirmedLine(UPLOAD_UNANSWERED, new UnansweredError('')));
  assert.equal(current, before, 'the line as it was');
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
  // The upload's answer, then the next request of the same path: the re-read.
  proxy.holdAnswer('/api/vendor/models/acme-oven/assets');
  const reread = proxy.holdAnswer('/api/vendor/models/acme-oven/assets');
  await chooseFile('#pd-file-input', 'held-again.png', picture);
  await until(app, 'return window.__bodiesSent === 1', 'the body sent', [], 30000);
  assert.equal(await app.eval('return document.querySelector("#pd-upload-line").textContent'), `held-again.png：${WAITING_FOR_ANSWER}`);
  await chooseFile('#pd-file-input', 'after.png', picture);
  await until(app, 'return window.__toasts.slice(arguments[0]).some(([text]) => text === "已上传 1 个文件（草稿），提交审批后发布")',
    'the next batch uploaded', [shown], UPLOAD_ANSWER_MS + ANSWER_LIMIT_MS + MARGIN_MS);
  assert.equal(reread.met, true, 'the re-read was held');
  const note = unconfirmedLine(`held-again.png：${UPLOAD_UNANSWERED}`, new UnansweredError(''));
  assert.equal(await app.eval('return document.querySelector("#pd-upload-notes").lastElementChild.textContent'), note);
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === `（${arguments[0]}）`', 'both files listed', [assets.length + 2]);
});
