// Every upload whose answer never comes, on a server that already holds a
// look-alike of it (the same file uploaded earlier, a release or a file of
// the same name someone else made), on a paused clock: the read-back at the
// answer's limit takes as done only what this upload made. One never made
// (lost, or refused unanswered) gives the form back saying that the server
// does not hold it; one made is told as done and its form moves on, as after
// an answer. And an upload still waiting at 退出登录 ends silently.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { UPLOAD_ANSWER_MS, UPLOAD_UNANSWERED } from '../../../src/js/api.js';
import { CHANGE_FOUND } from '../../../src/js/views/change-run.js';
import { unconfirmedLine, unfoundLine } from '../../../src/js/views/upload-run.js';
import { openDesigner } from '../designer/lib.mjs';
import { until } from '../developer/lib/console.mjs';
import { settle, sentCount } from '../lib/requests.mjs';
import { countSentBodies } from '../lib/sent-bodies.mjs';
import { DEVELOPER_EMAIL, fileBytes, openConsole } from '../models/harness.mjs';
import { standinCall, standinUpload } from '../vendor/lib.mjs';
import { DEMO_PASSWORD, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

const FIRMWARE = { name: 'ACME_OVEN_V1.5.1.bin', bytes: fileBytes(40000, { salt: 51 }) };
const APK = { name: 'halvesta-1.0.28.apk', bytes: fileBytes(40000, { zip: true, salt: 53 }) };
const ASSETS = '/api/vendor/models/acme-oven/assets';

const uploadAs = (kind, path, query, bytes) => standinUpload(fx, kind, path, query, bytes);

// How many changes of `action` the stand-in has made, by its audit trail.
async function made(action) {
  const { audit } = await standinCall(fx, 'dev', 'GET', '/api/dev/audit?limit=200');
  return audit.filter((entry) => entry.action === action).length;
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent).catch(() => null);
const usable = (page, selector) => page.$eval(selector, (b) => !b.disabled).catch(() => false);
const settled = (line) => line !== null && !line.endsWith('…');

// The catalogue's dialog `act` of acme-oven with the file chosen.
const dialog = (act, path, audit) => ({
  route: `POST /api/dev/models/:id/${path}`,
  audit,
  async open() {
    const page = await openConsole(fx, '#dev/models', { clock: true });
    await page.waitForSelector('.vendor-group[data-group="acme"]');
    if (!(await page.locator('.vendor-group[data-group="acme"].is-open').count())) await page.click('.vendor-group[data-group="acme"] .vendor-head');
    await page.click(`[data-act="${act}"][data-model="acme-oven"]`);
    await page.waitForSelector('.modal-mask [data-upload]');
    return page;
  },
  async start(page, { file }) {
    await page.locator('.modal-mask [data-field="file"]').setInputFiles({ name: file.name, mimeType: '', buffer: file.bytes });
    await page.click('.modal-mask [data-upload]');
  },
  message: () => UPLOAD_UNANSWERED,
  said: (page) => text(page, '.modal-mask .upload-status'),
  // The dialog open, 上传 usable again, the file still chosen.
  givenBack: async (page) => settled(await text(page, '.modal-mask .upload-status')) && usable(page, '.modal-mask [data-upload]')
    && page.$eval('.modal-mask [data-field="file"]', (input) => input.files.length === 1),
  movedOn: async (page) => (await page.locator('.modal-mask').count()) === 0,
});

const APP_PAGE = {
  route: 'POST /api/dev/app/releases',
  audit: 'app.publish',
  open: () => openConsole(fx, '#dev/app-release', { clock: true }),
  async start(page, { channel = 'stable', code, versionName }) {
    await page.selectOption('#main [data-field="channel"]', channel);
    if (code) await page.fill('#main [data-field="code"]', String(code));
    await page.fill('#main [data-field="name"]', versionName);
    await page.locator('#main [data-field="file"]').setInputFiles({ name: APK.name, mimeType: '', buffer: APK.bytes });
    await page.click('[data-act="publish"]');
  },
  message: () => UPLOAD_UNANSWERED,
  said: (page) => text(page, '#main .release-status'),
  givenBack: async (page) => settled(await text(page, '#main .release-status')) && usable(page, '[data-act="publish"]')
    && (await text(page, '#main .file-drop')) === APK.name,
  // Drawn again: the next code proposed, no APK chosen.
  movedOn: async (page) => (await page.inputValue('#main [data-field="code"]').catch(() => '')) === '30'
    && (await text(page, '#main .file-drop')) === '把 .apk 拖到这里',
};

const lastNote = (page) => page.$eval('#pd-upload-notes', (notes) => notes.lastElementChild?.textContent ?? null);
const FILES_TAB = {
  route: `POST ${ASSETS}`,
  audit: 'asset.upload',
  async open() {
    const page = await openDesigner(fx);
    await page.click('[data-tab="media"]');
    await page.waitForFunction(() => document.querySelector('#pd-file-count')?.textContent === '（4）');
    return page;
  },
  start: (page, { file }) => page.setInputFiles('#pd-file-input', { name: file, mimeType: 'image/png', buffer: fileBytes(3000, { salt: 54 }) }),
  message: ({ file }) => `${file}：${UPLOAD_UNANSWERED}`,
  said: lastNote,
  givenBack: async (page) => settled(await lastNote(page)),
  // No note left, the file among the tiles.
  movedOn: (page) => page.evaluate(() => document.querySelector('#pd-upload-notes').childElementCount === 0
    && [...document.querySelectorAll('.pd-file-name')].some((name) => name.textContent === 'held.png')),
};

const sameFirmwareEarlier = () => uploadAs('dev', '/api/dev/models/acme-oven/firmware',
  { version: '1.5.1', filename: FIRMWARE.name, notes: '', rolloutPercent: '100' }, FIRMWARE.bytes);

// A row: the upload, what its form sends, the fault on its request ('lost':
// never made; 'unanswered': made as usual, or refused, and never answered),
// the look-alike put on the server before the page opens (earlier) or after
// it has drawn (lookAlike), and its end: `done`, the success text of an
// upload made, or `listed`, what the form says the server lists instead.
// The seed holds acme-oven's package v1.0.22 and the releases stable 28
// and beta 30.
const CASES = [
  {
    name: 'firmware, the same file uploaded earlier, lost', upload: dialog('firmware', 'firmware', 'firmware.upload'),
    form: { file: FIRMWARE }, fault: 'lost', earlier: sameFirmwareEarlier, listed: '当前固件：v1.5.1',
  },
  {
    name: 'firmware, the same file uploaded earlier, made', upload: dialog('firmware', 'firmware', 'firmware.upload'),
    form: { file: FIRMWARE }, fault: 'unanswered', earlier: sameFirmwareEarlier, done: '固件 v1.5.1 已覆盖',
  },
  {
    name: 'package of the version the server holds, lost', upload: dialog('package', 'factory-package', 'factory_package.upload'),
    form: { file: { name: 'ACME_OVEN_V1.0.22.zip', bytes: fileBytes(40000, { zip: true, salt: 52 }) } },
    fault: 'lost', listed: '当前包：v1.0.22 · 2026-12-01 08:30；烧录镜像：v1.4.2 · 可写密钥',
  },
  {
    name: 'package of the version the server holds, made', upload: dialog('package', 'factory-package', 'factory_package.upload'),
    form: { file: { name: 'ACME_OVEN_V1.0.22.zip', bytes: fileBytes(40000, { zip: true, salt: 52 }) } },
    fault: 'unanswered', done: '烧录包 v1.0.22 已上传，烧录镜像为 v1.4.2',
  },
  {
    name: 'APK of the code someone else published since the page was drawn, lost', upload: APP_PAGE,
    form: { versionName: '1.0.28' }, fault: 'lost',
    lookAlike: () => uploadAs('dev', '/api/dev/app/releases', { versionCode: '29', versionName: '1.0.28-other', channel: 'stable' }, APK.bytes),
    listed: 'stable 通道线上：1.0.28-other（code 29）',
  },
  {
    name: 'APK identical to one someone else published since the page was drawn, refused unanswered', upload: APP_PAGE,
    form: { versionName: '1.0.28' }, fault: 'unanswered',
    lookAlike: () => uploadAs('dev', '/api/dev/app/releases', { versionCode: '29', versionName: '1.0.28', channel: 'stable', filename: APK.name }, APK.bytes),
    listed: 'stable 通道线上：1.0.28（code 29）',
  },
  {
    name: 'APK of a code the beta channel already holds, lost', upload: APP_PAGE,
    form: { channel: 'beta', code: 30, versionName: '1.1.0-beta.1' }, fault: 'lost', listed: 'beta 通道线上：1.1.0-beta.1（code 30）',
  },
  { name: 'APK, made', upload: APP_PAGE, form: { versionName: '1.0.28' }, fault: 'unanswered', done: 'App 1.0.28（code 29）已发布' },
  {
    name: 'file of a name someone else took since the list was read, lost', upload: FILES_TAB, form: { file: 'held.png' }, fault: 'lost',
    lookAlike: () => uploadAs('vendor', ASSETS, { kind: 'image', filename: 'held.png' }, fileBytes(2000, { salt: 55 })), listed: '',
  },
  { name: 'file, made', upload: FILES_TAB, form: { file: 'held.png' }, fault: 'unanswered', done: '已上传 1 个文件（草稿），提交审批后发布' },
];

const toastsSince = (page, from) => page.evaluate((n) => window.__toasts.slice(n), from);

async function runCase(row) {
  const { upload } = row;
  await row.earlier?.();
  const page = await upload.open();
  await row.lookAlike?.();
  const before = await made(upload.audit);
  const from = await page.evaluate(() => window.__toasts.length);
  await fx.standin.fault({ route: upload.route, [row.fault]: true, times: 1 });
  await page.evaluate(countSentBodies);
  await upload.start(page, row.form);
  await page.waitForFunction(() => window.__bodiesSent === 1);
  await page.clock.runFor(UPLOAD_ANSWER_MS);
  const found = `${row.done}（${CHANGE_FOUND}）`;
  const saidDone = async () => (await toastsSince(page, from)).some(([said]) => said === found);
  await until(async () => (await saidDone()) || upload.givenBack(page), 'the upload\'s end');
  const end = { said: await upload.said(page), toasts: await toastsSince(page, from) };
  if (row.done) {
    assert.deepEqual(end.toasts.at(-1), [found, 'show ok'], `told as done: ${JSON.stringify(end)}`);
    assert.equal(await upload.movedOn(page), true, 'the form moved on');
    assert.equal(await made(upload.audit), before + 1, 'made once');
  } else {
    assert.equal(end.said, unconfirmedLine(upload.message(row.form), unfoundLine(true, row.listed)));
    assert.deepEqual(end.toasts.filter(([, kind]) => kind === 'show ok'), [], 'nothing told as done');
    assert.equal(await made(upload.audit), before, 'not made');
  }
}

test('an upload left unanswered is taken as done only when the read-back finds this very upload, never a look-alike', async (t) => {
  for (const row of CASES) {
    await t.test(row.name, async () => {
      await fx.standin.reset();
      try {
        await runCase(row);
      } finally {
        await fx.browser.closePages();
      }
    });
  }
});

test('an upload still waiting at 退出登录 ends silently: nothing is read back with the next session, drawn or said', async () => {
  const page = await APP_PAGE.open();
  await fx.standin.fault({ route: APP_PAGE.route, unanswered: true, times: 1 });
  await page.evaluate(countSentBodies);
  await APP_PAGE.start(page, { versionName: '1.0.28' });
  await page.waitForFunction(() => window.__bodiesSent === 1);
  await page.click('#logout');
  await page.fill('#dev-email', DEVELOPER_EMAIL);
  await page.fill('#dev-password', DEMO_PASSWORD);
  await page.click('#login-btn');
  await page.waitForSelector('#main');
  const reads = await sentCount(page, 'GET /api/dev/app/releases');
  const from = await page.evaluate(() => window.__toasts.length);
  await page.clock.runFor(UPLOAD_ANSWER_MS);
  await page.waitForFunction(() => window.__uploadsEnded === 1);
  await settle(page);
  assert.equal(await sentCount(page, 'GET /api/dev/app/releases'), reads, 'no read-back');
  assert.deepEqual(await toastsSince(page, from), [], 'nothing said');
});
