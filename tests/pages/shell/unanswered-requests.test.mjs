// Every action of the program that waits on the server, against a server
// that never answers (the stand-in's unanswered fault) on a paused clock:
// until the API client's limit the action waits and says nothing of an end;
// at the limit it is usable again and says that the server did not answer,
// and of a change that went out only that the server did not confirm it.
// The uploads wait for their answer, then for a read-back that is not
// answered either.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ANSWER_LIMIT_MS, NO_ANSWER_CHANGE, NO_ANSWER_READ, UPLOAD_ANSWER_MS, UPLOAD_UNANSWERED, UnansweredError,
} from '../../../src/js/api.js';
import { REGISTRATION_UNCONFIRMED, RETRY_EVERY_MS } from '../../../src/js/views/flash.js';
import { WAITING_FOR_ANSWER, unconfirmedLine } from '../../../src/js/views/upload-run.js';
import { openDesigner } from '../designer/lib.mjs';
import { openConsole as openDevConsole, until } from '../developer/lib/console.mjs';
import { editTemplate, openEditor } from '../editor/lib/editor-page.mjs';
import { MAC, MAC_HOST, PORT, fakeState, flashRows, openFlashPage } from '../flash/harness.mjs';
import { countSentBodies } from '../lib/sent-bodies.mjs';
import { recordToasts } from '../lib/toasts.mjs';
import { fileBytes, openConsole as openCatalogue } from '../models/harness.mjs';
import { recipePage } from '../vendor/lib.mjs';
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

async function confirmed(page, selector) {
  await page.click(selector);
  await page.waitForSelector('.modal-mask [data-ok]');
  await page.click('.modal-mask [data-ok]');
}

// A review of the first pending submission; its waits.
async function review(page, act) {
  const button = `#sub-body [data-act="${act}"]`;
  await page.waitForSelector(button);
  const id = await page.$eval(button, (b) => b.dataset.id);
  await unanswered(`POST /api/dev/submissions/:id/${act}`);
  await confirmed(page, `${button}[data-id="${id}"]`);
  return [answerWait(`POST /api/dev/submissions/${encodeURIComponent(id)}/${act}`)];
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
  await unanswered(readBack.replace('acme-oven', ':id'));
  await page.evaluate(countSentBodies);
  await page.click('.modal-mask [data-upload]');
  return [uploadWait, answerWait(readBack, reads + 1)];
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
    name: '通过',
    open: () => openDevConsole(fx, { as: 'admin', hash: '#dev/submissions', clock: true }),
    act: (page) => review(page, 'approve'),
    state: async (page) => ({ usable: await enabled(page, '#sub-body [data-act="approve"]'), said: await lastToast(page) }),
    said: NO_ANSWER_CHANGE,
  },
  {
    name: '拒绝',
    open: () => openDevConsole(fx, { as: 'admin', hash: '#dev/submissions', clock: true }),
    act: (page) => review(page, 'reject'),
    state: async (page) => ({ usable: await enabled(page, '#sub-body [data-act="reject"]'), said: await lastToast(page) }),
    said: NO_ANSWER_CHANGE,
  },
  {
    name: '发布模板',
    open: () => openEditor(fx),
    async act(page) {
      await editTemplate(page, (t) => { t.controls[0].label = '总电源'; });
      await unanswered('POST /api/dev/models/:id/templates/:templateId/versions');
      await confirmed(page, '#tpl-publish');
      return [answerWait('POST /api/dev/models/acme-oven/templates/acme-oven/versions')];
    },
    state: async (page) => ({ usable: await enabled(page, '#tpl-publish'), said: await textOf(page, '#tpl-status') }),
    said: NO_ANSWER_CHANGE,
    busy: true,
  },
  {
    name: '提交审批 of the product page',
    open: () => openDesigner(fx),
    async act(page) {
      await unanswered('POST /api/vendor/models/:id/info-submissions');
      await page.click('#pd-submit');
      return [answerWait('POST /api/vendor/models/acme-oven/info-submissions')];
    },
    state: async (page) => ({ usable: await enabled(page, '#pd-submit'), said: await lastToast(page) }),
    said: NO_ANSWER_CHANGE,
    busy: true,
    after: async (page) => assert.equal(await page.evaluate(() => location.hash), '#vendor/model:acme-oven/detail'),
  },
  {
    name: '提交审批 of a recipe',
    async open() {
      const page = await recipePage(fx);
      await page.evaluate(recordToasts);
      await page.click('.rec-item:has(.rec-item-name:text-is("吐司面包"))');
      return page;
    },
    async act(page) {
      await unanswered('POST /api/vendor/models/:id/recipes/:recipeId/submissions');
      await page.click('#rec-submit');
      return [answerWait('POST /api/vendor/models/acme-oven/recipes/toast/submissions')];
    },
    state: async (page) => ({ usable: await enabled(page, '#rec-submit'), said: await lastToast(page) }),
    said: NO_ANSWER_CHANGE,
    busy: true,
  },
  {
    name: '授予',
    open: () => openDevConsole(fx, { as: 'admin', hash: '#dev/grants', clock: true }),
    async act(page) {
      await page.fill('#grant-email', 'tolvane@halvesta.test');
      await unanswered('POST /api/dev/tool-users');
      await page.click('#grant-btn');
      return [answerWait('POST /api/dev/tool-users')];
    },
    state: async (page) => ({ usable: await enabled(page, '#grant-btn'), said: await lastToast(page) }),
    said: NO_ANSWER_CHANGE,
    busy: true,
    after: async (page) => assert.equal(await page.inputValue('#grant-email'), 'tolvane@halvesta.test'),
  },
  {
    name: '撤销',
    open: () => openDevConsole(fx, { as: 'admin', hash: '#dev/grants', clock: true }),
    async act(page) {
      await page.waitForSelector('[data-act="revoke"]');
      await unanswered('POST /api/dev/tool-users/revoke');
      await confirmed(page, '[data-act="revoke"]');
      return [answerWait('POST /api/dev/tool-users/revoke')];
    },
    state: async (page) => ({ usable: await enabled(page, '[data-act="revoke"]'), said: await lastToast(page) }),
    said: NO_ANSWER_CHANGE,
  },
  {
    name: '改绑定邮箱',
    open: () => openDevConsole(fx, { as: 'admin', hash: '#dev/vendors', clock: true }),
    async act(page) {
      await page.waitForSelector('[data-act="vendor-email"][data-id="acme"]');
      await unanswered('POST /api/dev/vendors/:id/email');
      await confirmed(page, '[data-act="vendor-email"][data-id="acme"]');
      return [answerWait('POST /api/dev/vendors/acme/email')];
    },
    state: async (page) => ({ usable: await enabled(page, '[data-act="vendor-email"][data-id="acme"]'), said: await lastToast(page) }),
    said: NO_ANSWER_CHANGE,
  },
  {
    name: '改时长',
    open: () => openDevConsole(fx, { as: 'developer', hash: '#dev/devices', clock: true }),
    async act(page) {
      await page.click('[data-service="3C-84-27-10-00-01"]');
      await page.fill('.modal-mask [data-svc-days]', '30');
      await unanswered('POST /api/dev/devices/:id/service');
      await page.click('.modal-mask [data-save]');
      return [answerWait('POST /api/dev/devices/3C-84-27-10-00-01/service')];
    },
    state: async (page) => ({ usable: await enabled(page, '.modal-mask [data-save]'), said: await lastToast(page) }),
    said: NO_ANSWER_CHANGE,
    busy: true,
  },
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
      await unanswered('GET /api/dev/app/releases');
      await page.evaluate(countSentBodies);
      await page.click('[data-act="publish"]');
      return [uploadWait, answerWait('GET /api/dev/app/releases', reads + 1)];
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
      await unanswered('GET /api/vendor/models/:id/assets', 1);
      await page.evaluate(countSentBodies);
      await page.setInputFiles('#pd-file-input', file('held.png'));
      await bodiesSent(page, 1);
      assert.equal(await textOf(page, '#pd-upload-line'), `held.png：${WAITING_FOR_ANSWER}`, 'the tab says it waits for the answer');
      await page.setInputFiles('#pd-file-input', file('next.png'));
      return [uploadWait, answerWait(FILE_LIST, reads + 1)];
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
