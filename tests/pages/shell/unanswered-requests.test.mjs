// The actions of the program that wait on the server and are no change of
// the pages' own (a login, the flashing page's registration, the uploads),
// against a server that never answers (the stand-in's unanswered fault) on
// a paused clock: until the limit the action waits and says nothing of an
// end; at the limit it is usable again and says that the server did not
// answer. The uploads wait for their answer, then for a read-back that is
// not answered either. The pages' changes have a table of their own
// (unanswered-changes-*.test.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ANSWER_LIMIT_MS, NO_ANSWER_READ, UPLOAD_ANSWER_MS, UPLOAD_UNANSWERED, UnansweredError,
} from '../../../src/js/api.js';
import { REGISTRATION_UNCONFIRMED, RETRY_EVERY_MS } from '../../../src/js/views/flash-queue.js';
import { WAITING_FOR_ANSWER, unconfirmedLine } from '../../../src/js/views/upload-run.js';
import { openDesigner } from '../designer/lib.mjs';
import { until } from '../developer/lib/console.mjs';
import { MAC, MAC_HOST, PORT, fakeState, flashRows, openFlashPage } from '../flash/harness.mjs';
import { countSentBodies } from '../lib/sent-bodies.mjs';
import { fileBytes, openConsole as openCatalogue } from '../models/harness.mjs';
import { DEMO_PASSWORD, openApp, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

const unanswered = (route, times) => fx.standin.fault({ route, unanswered: true, ...(times ? { times } : {}) });
const logged = async (route) => (await fx.standin.log()).filter((e) => `${e.method} ${e.path}` === route).length;

const lastToast = async (page) => (await page.evaluate(() => window.__toasts.at(-1)))?.[0] ?? null;
const enabled = (page, selector) => page.$eval(selector, (b) => !b.disabled);
const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);
const bodiesSent = (page, count) => page.waitForFunction((n) => window.__bodiesSent >= n, count);

// One wait on the server: until the request is out, then the time the page
// gives it. A request's wait: its `count`-th request of that route logged.
const answerWait = (route, count = 1) => ({
  ready: () => until(async () => (await logged(route)) >= count, `the request ${route}`), ms: ANSWER_LIMIT_MS,
});
// An upload's: its body all sent (its answer's limit counts from there).
const uploadWait = { ready: (page) => bodiesSent(page, 1), ms: UPLOAD_ANSWER_MS };

// What an upload form says once its answer and its read-back went unanswered.
const readBackUnanswered = (message) => unconfirmedLine(message, new UnansweredError(''));



// An upload's read-back left unanswered (`route`, the pattern of `readBack`):
// the records it reads just before the send, then again at its end. Gives the
// wait for the read-back.
async function holdReadBack(page, readBack, route, reads) {
  await bodiesSent(page, 1);
  assert.equal(await logged(readBack), reads + 1, 'the records read just before the send');
  await unanswered(route, 1);
  return answerWait(readBack, reads + 2);
}

// An upload from the catalogue's dialog of acme-oven, its answer and its
// read-back (`readBack`, the dialog's current line) left unanswered.
async function dialogUpload(page, { act, route, name, readBack }) {
  await page.waitForSelector('.vendor-group[data-group="acme"]');
  if (!(await page.locator('.vendor-group[data-group="acme"].is-open').count())) await page.click('.vendor-group[data-group="acme"] .vendor-head');
  await page.click(`[data-act="${act}"][data-model="acme-oven"]`);
  await page.waitForSelector('.modal-mask [data-upload]');
  await page.locator('.modal-mask [data-field="file"]').setInputFiles({ name, mimeType: '', buffer: fileBytes(40000, { zip: true, salt: 41 }) });
  const reads = await logged(readBack);
  await unanswered(route);
  await page.evaluate(countSentBodies);
  await page.click('.modal-mask [data-upload]');
  return [uploadWait, await holdReadBack(page, readBack, readBack.replace('acme-oven', ':id'), reads)];
}

const dialogForm = async (page) => ({
  usable: await enabled(page, '.modal-mask [data-upload]'), said: await textOf(page, '.modal-mask .upload-status'),
});

const FILES = 'POST /api/vendor/models/acme-oven/assets';
const FILE_LIST = 'GET /api/vendor/models/acme-oven/assets';
const file = (name) => ({ name, mimeType: 'image/png', buffer: fileBytes(3000, { salt: name.length }) });

// Each action: its page (on a paused clock), what it does (with the faults
// it needs) giving what it waits on, then whether it is usable and what it
// says. busy: it shows that it waits (until the limit it is not usable).
// after(page): what else holds at its end.
const ACTIONS = [
  {
    name: 'a login',
    async open() {
      const page = await openApp(fx.browser, fx.standin, { clock: true });
      await page.waitForSelector('#login-btn');
      return page;
    },
    async act(page) {
      await page.fill('#dev-email', 'dev@halvesta.test');
      await page.fill('#dev-password', DEMO_PASSWORD);
      await unanswered('POST /api/tool/login');
      await page.click('#login-btn');
      return [answerWait('POST /api/tool/login')];
    },
    state: async (page) => ({ usable: await enabled(page, '#login-btn'), said: await textOf(page, '#login-error') }),
    said: NO_ANSWER_READ,
    busy: true,
  },
  {
    name: 'a registration on the flashing page',
    async open() {
      const { page } = await openFlashPage(fx, { ports: [PORT], flashMac: MAC_HOST, queueText: '[]' }, { clock: 'paused' });
      return page;
    },
    async act(page) {
      await unanswered('POST /api/dev/devices');
      await page.click('#fl-start');
      return [answerWait('POST /api/dev/devices')];
    },
    state: async (page) => ({ usable: await enabled(page, '#fl-start'), said: await lastToast(page) }),
    said: '服务器没有确认台账上传，会自动重试',
    busy: true,
    async after(page) {
      assert.deepEqual(await flashRows(page), [[MAC, '未确认']]);
      const [entry] = JSON.parse((await fakeState(page)).queueText);
      assert.deepEqual([entry.mac, entry.error, entry.status], [MAC, REGISTRATION_UNCONFIRMED, 0], 'kept in the queue file');
      // The retries go on, and the next one is answered.
      await fx.standin.clearFaults();
      await page.clock.runFor(RETRY_EVERY_MS);
      await page.waitForFunction(() => document.querySelector('#fl-body .pill')?.textContent === '已入库');
    },
  },
  {
    name: 'the firmware dialog and its read-back',
    open: () => openCatalogue(fx, '#dev/models', { clock: true }),
    act: (page) => dialogUpload(page, {
      act: 'firmware', route: 'POST /api/dev/models/:id/firmware', name: 'ACME_OVEN_V1.5.1.bin', readBack: 'GET /api/dev/models/acme-oven/bundle',
    }),
    state: dialogForm,
    said: readBackUnanswered(UPLOAD_UNANSWERED),
    busy: true,
  },
  {
    name: 'the package dialog and its read-back',
    open: () => openCatalogue(fx, '#dev/models', { clock: true }),
    act: (page) => dialogUpload(page, {
      act: 'package', route: 'POST /api/dev/models/:id/factory-package', name: 'ACME_OVEN_V1.0.30.zip', readBack: 'GET /api/dev/models/acme-oven/factory',
    }),
    state: dialogForm,
    said: readBackUnanswered(UPLOAD_UNANSWERED),
    busy: true,
  },
  {
    name: 'an APK and its read-back',
    open: () => openCatalogue(fx, '#dev/app-release', { clock: true }),
    async act(page) {
      await page.locator('#main [data-field="file"]').setInputFiles({ name: 'halvesta-1.0.28.apk', mimeType: '', buffer: fileBytes(40000, { zip: true }) });
      await page.fill('#main [data-field="name"]', '1.0.28');
      const reads = await logged('GET /api/dev/app/releases');
      await unanswered('POST /api/dev/app/releases');
      await page.evaluate(countSentBodies);
      await page.click('[data-act="publish"]');
      return [uploadWait, await holdReadBack(page, 'GET /api/dev/app/releases', 'GET /api/dev/app/releases', reads)];
    },
    state: async (page) => ({ usable: await enabled(page, '[data-act="publish"]'), said: await textOf(page, '#main .release-status') }),
    said: readBackUnanswered(UPLOAD_UNANSWERED),
    busy: true,
  },
  {
    // The files tab has no stop: usable again means the batch queued behind
    // the unanswered upload goes up.
    name: 'the files tab, its read-back and the next batch',
    open: () => openDesigner(fx),
    async act(page) {
      await page.click('[data-tab="media"]');
      const reads = await logged(FILE_LIST);
      await unanswered('POST /api/vendor/models/:id/assets', 1);
      await page.evaluate(countSentBodies);
      await page.setInputFiles('#pd-file-input', file('held.png'));
      const readBack = await holdReadBack(page, FILE_LIST, 'GET /api/vendor/models/:id/assets', reads);
      assert.equal(await textOf(page, '#pd-upload-line'), `held.png：${WAITING_FOR_ANSWER}`, 'the tab says it waits for the answer');
      await page.setInputFiles('#pd-file-input', file('next.png'));
      return [uploadWait, readBack];
    },
    state: async (page) => ({ usable: (await logged(FILES)) === 2, said: await textOf(page, '#pd-upload-notes') }),
    said: readBackUnanswered(`held.png：${UPLOAD_UNANSWERED}`),
    busy: true,
    async after(page) {
      await page.waitForFunction(() => window.__toasts.some(([text]) => text === '已上传 1 个文件（草稿），提交审批后发布'));
      assert.equal(await textOf(page, '#pd-upload-notes'), readBackUnanswered(`held.png：${UPLOAD_UNANSWERED}`),
        'the note of the unconfirmed file stays after the next batch');
    },
  },
];

test('an action the server never answers is given back at the limit and says so', async (t) => {
  for (const action of ACTIONS) {
    await t.test(action.name, async () => {
      await fx.standin.reset();
      const page = await action.open();
      try {
        const waits = await action.act(page);
        for (const [i, { ready, ms }] of waits.entries()) {
          await ready(page);
          await page.clock.runFor(i === waits.length - 1 ? ms - 1 : ms);
        }
        const waiting = await action.state(page);
        assert.notEqual(waiting.said, action.said, 'nothing said before the limit');
        if (action.busy) assert.equal(waiting.usable, false, 'busy until the limit');
        await page.clock.runFor(1);
        await until(async () => (await action.state(page)).usable, 'usable again');
        assert.equal((await action.state(page)).said, action.said);
        await action.after?.(page);
      } finally {
        await page.close();
      }
    });
  }
});
