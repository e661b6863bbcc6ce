// The catalogue's firmware and factory package dialogs: files from the
// chooser and from a drop arrive at the stand-in byte for byte with their
// query and content type; refusals send nothing; failures keep the dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  UPLOAD_ANSWER_MS, UPLOAD_GIVE_UP_MS, UPLOAD_LEFT_UNANSWERED, UPLOAD_NO_ANSWER, UPLOAD_UNANSWERED,
} from '../../../src/js/api.js';
import { CHANGE_FOUND } from '../../../src/js/views/change-run.js';
import {
  UPLOAD_ANSWER_WAIT, UPLOAD_STOPPED, UPLOAD_WAITING, unconfirmedLine,
} from '../../../src/js/views/upload-run.js';
import { until } from '../developer/lib/console.mjs';
import { heldRequests } from '../lib/held-requests.mjs';
import { countSentBodies } from '../lib/sent-bodies.mjs';
import { shellFixture } from '../shell/lib/app-page.mjs';
import { devCall, dropFile, fileBytes, holdFirstUpload, openConsole, requests, sha256, toasts, waitToast } from './harness.mjs';

const fx = shellFixture();

const GROUP_OF = { 'acme-oven': 'acme', 'acme-kettle': 'acme', 'QX-01': '—' };

async function openDialog(page, act, modelId) {
  await page.waitForSelector('.vendor-tree');
  const group = `.vendor-group[data-group="${GROUP_OF[modelId]}"]`;
  if (!(await page.locator(`${group}.is-open`).count())) await page.click(`${group} .vendor-head`);
  await page.click(`[data-act="${act}"][data-model="${modelId}"]`);
  await page.waitForSelector('.modal-mask');
}

const dialogText = (page) => page.evaluate(() => {
  const card = document.querySelector('.modal-card');
  return {
    title: card.querySelector('.modal-title').textContent,
    current: card.querySelector('.modal-title + .muted').textContent,
    labels: [...card.querySelectorAll('label.fld')].map((l) => l.firstChild.textContent),
    placeholders: [...card.querySelectorAll('label.fld input')].map((i) => i.placeholder || i.type),
    drop: card.querySelector('.file-drop').textContent,
    status: card.querySelector('.upload-status').innerText,
  };
});

const field = (page, name) => page.locator(`.modal-mask [data-field="${name}"]`);
const status = (page) => page.locator('.modal-mask .upload-status').textContent();
const dialogOpen = async (page) => (await page.locator('.modal-mask').count()) === 1;
const chooseFile = (page, name, buffer) => field(page, 'file').setInputFiles({ name, mimeType: '', buffer });
const dialogGone = (page) => page.waitForFunction(() => !document.querySelector('.modal-mask'));
const catalogueReads = async () => (await requests(fx.standin, 'GET', '/api/dev/models')).length;
// What the upload form shows: its status, whether 停止上传 is offered and
// 上传 usable, and the file still chosen (version field, input's files).
const uploadForm = (page) => page.evaluate(() => {
  const card = document.querySelector('.modal-card');
  return {
    status: card.querySelector('.upload-status').textContent,
    stop: card.querySelector('[data-stop-upload]')?.matches(':not(.hidden)') ?? false,
    upload: !card.querySelector('[data-upload]').disabled,
    chosen: [card.querySelector('[data-field="version"]').value, card.querySelector('[data-field="file"]').files.length],
  };
});

test('firmware from the chooser: the dialog, the parsed version, the whole file with notes and rollout', async () => {
  const page = await openConsole(fx, '#dev/models');
  await openDialog(page, 'firmware', 'acme-oven');
  assert.deepEqual(await dialogText(page), {
    title: '上传固件 · Acme 烤箱',
    current: '当前固件：v1.4.2',
    labels: ['固件版本（从文件名后缀自动解析）', '固件文件（.bin，也可以拖进来）', '备注（可选）', '灰度比例（%，100 = 全量）'],
    placeholders: ['选择文件后自动填写，如 V1.0.19', 'file', '这一版改了什么', 'number'],
    drop: '把固件文件拖到这里 · 版本号会从文件名自动解析',
    status: '同版本号会直接覆盖当前固件；旧版本会自动删除。\n灰度按设备 MAC 哈希分桶：只有比例内的设备会看到并收到这版（0 = 先冻结）。',
  });
  assert.deepEqual(await field(page, 'rollout').evaluate((i) => [i.value, i.min, i.max, i.readOnly]), ['100', '0', '100', false]);
  assert.equal(await field(page, 'version').evaluate((i) => i.readOnly), true);
  const [bundleRead] = await requests(fx.standin, 'GET', '/api/dev/models/acme-oven/bundle');
  assert.match(bundleRead.query.t, /^\d{13}$/);

  const bytes = fileBytes(70000, { salt: 1 });
  await chooseFile(page, 'ACME_OVEN_V1.5.0.bin', bytes);
  assert.equal(await field(page, 'version').inputValue(), '1.5.0');
  assert.equal(await status(page), '已选择：ACME_OVEN_V1.5.0.bin（0.07 MB）');
  await field(page, 'notes').fill('  新风道 & 定时  ');
  await field(page, 'rollout').fill('40');
  const readsBefore = await catalogueReads();
  await page.click('.modal-mask [data-upload]');
  await waitToast(page, '固件 v1.5.0 已上传（灰度 40%）', 'ok');
  await dialogGone(page);

  const [sent] = await requests(fx.standin, 'POST', '/api/dev/models/acme-oven/firmware');
  assert.deepEqual(sent.query, { version: '1.5.0', filename: 'ACME_OVEN_V1.5.0.bin', notes: '新风道 & 定时', rolloutPercent: '40' });
  assert.equal(sent.headers['content-type'], 'application/octet-stream');
  assert.match(sent.headers.authorization, /^Bearer [0-9a-f]{48}$/);
  const [stored] = (await devCall(fx.standin, '/api/dev/models/acme-oven/bundle')).firmware;
  assert.deepEqual([stored.size, stored.sha256], [bytes.length, sha256(bytes)]);
  // The catalogue is read and drawn again, its groups closed.
  await page.waitForFunction(() => document.querySelector('.vendor-group[data-group="acme"] .model-meta')?.textContent.includes('OTA v1.5.0'));
  assert.equal(await catalogueReads(), readsBefore + 1);
  assert.deepEqual(await page.$$eval('.vendor-group', (gs) => gs.filter((g) => g.classList.contains('is-open')).length), 0);
  await page.close();
});

test('firmware from a drop: the zone lights up, the input takes the file, the same version overwrites', async () => {
  const page = await openConsole(fx, '#dev/models');
  await openDialog(page, 'firmware', 'acme-oven');
  const first = fileBytes(3000, { salt: 2 });
  assert.deepEqual(await dropFile(page, '.modal-mask .file-drop', 'A_V1.4.1.bin', first), { over: true, after: false });
  assert.equal(await field(page, 'version').inputValue(), '1.4.1');
  // A second drop replaces the first.
  const bytes = fileBytes(2 * 1048576 + 3000, { salt: 3 });
  await dropFile(page, '.modal-mask .file-drop', 'ACME_OVEN_V1.4.2.bin', bytes);
  assert.equal(await field(page, 'version').inputValue(), '1.4.2');
  assert.deepEqual(await field(page, 'file').evaluate((i) => [...i.files].map((f) => [f.name, f.size])), [['ACME_OVEN_V1.4.2.bin', bytes.length]]);
  assert.equal(await status(page), '已选择：ACME_OVEN_V1.4.2.bin（2.00 MB） · 版本与当前相同，将覆盖');
  // A file dropped beside the zone is not opened by the web view.
  assert.equal(await page.evaluate(() => {
    const event = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() });
    document.querySelector('.modal-mask').dispatchEvent(event);
    return event.defaultPrevented;
  }), true);
  await page.click('.modal-mask [data-upload]');
  await waitToast(page, '固件 v1.4.2 已覆盖', 'ok');
  const [stored] = (await devCall(fx.standin, '/api/dev/models/acme-oven/bundle')).firmware;
  assert.deepEqual([stored.size, stored.sha256, stored.rolloutPercent], [bytes.length, sha256(bytes), 100]);
  await page.close();
});

test('factory packages from the chooser and from a drop, with each model\'s current line', async () => {
  const cases = [
    { model: 'acme-oven', how: 'chooser', name: 'ACME_OVEN_V1.0.23-build.zip', version: '1.0.23',
      current: '当前包：v1.0.22 · 2026-12-01 08:30；烧录镜像：v1.4.2 · 可写密钥', done: '烧录包 v1.0.23 已上传，烧录镜像为 v1.4.2' },
    { model: 'QX-01', how: 'drop', name: 'TVQ_QX_V0.9.7.ZIP', version: '0.9.7',
      current: '当前包：v0.9.6 · 2026-11-03 10:00；烧录镜像：v0.9.0 · 没有 factory 分区', done: '烧录包 v0.9.7 已上传，烧录镜像为 v0.9.0' },
    { model: 'acme-kettle', how: 'drop', name: 'kettle_v2.0.0.zip', version: '2.0.0',
      current: '这个机型还没有烧录包', done: '烧录包 v2.0.0 已上传，烧录镜像为 v2.0.0' },
  ];
  for (const [i, c] of cases.entries()) {
    const page = await openConsole(fx, '#dev/models');
    await openDialog(page, 'package', c.model);
    const text = await dialogText(page);
    assert.equal(text.current, c.current, c.model);
    if (i === 0) {
      assert.deepEqual({ ...text, current: undefined }, {
        title: '上传烧录包 · Acme 烤箱', current: undefined,
        labels: ['包版本（从文件名自动识别）', '烧录包（zip，含 flasher_args.json 与构建产出的几个 bin）'],
        placeholders: ['选择文件后自动填写，如 1.0.23', 'file'],
        drop: '把 zip 拖到这里 · 分区表/bootloader/ota_data/app 都在里面',
        status: '服务端会解包并按偏移重拼整机镜像；\n只要已有 OTA 版本，拼进去的 app 永远是 OTA 那一份。',
      });
    }
    const bytes = fileBytes(40000 + i, { zip: true, salt: 10 + i });
    if (c.how === 'chooser') await chooseFile(page, c.name, bytes);
    else await dropFile(page, '.modal-mask .file-drop', c.name, bytes);
    assert.equal(await field(page, 'version').inputValue(), c.version, c.model);
    assert.equal(await status(page), `已选择：${c.name}（0.04 MB）`);
    await page.click('.modal-mask [data-upload]');
    await waitToast(page, c.done, 'ok');
    await dialogGone(page);
    const [sent] = await requests(fx.standin, 'POST', `/api/dev/models/${encodeURIComponent(c.model)}/factory-package`);
    assert.deepEqual(sent.query, { version: c.version, filename: c.name });
    assert.equal(sent.headers['content-type'], 'application/zip');
    const meta = await devCall(fx.standin, `/api/dev/models/${encodeURIComponent(c.model)}/factory`);
    assert.deepEqual([meta.package.version, meta.package.size, meta.package.sha256], [c.version, bytes.length, sha256(bytes)], c.model);
    await page.close();
    await fx.standin.reset();
  }
});

test('refusals: wrong names, missing files and bad rollouts send nothing', async () => {
  const page = await openConsole(fx, '#dev/models');
  await openDialog(page, 'firmware', 'QX-01');
  const fw = fileBytes(100);
  const picks = [
    ['drop', 'TVQ_QX_V1.0.19.bin', ''],
    ['chooser', 'TVQ_QX_V1.0.19.zip', '只接受 .bin 固件文件'],
    ['chooser', 'TVQ_QX_V1.0.19.bin', ''],
    ['drop', 'TVQ_QX_V1.0.19_release.bin', '文件名后缀要带版本号，例如 TVQ_QX_V1.0.19.bin'],
    ['chooser', 'fw_20261201.bin', '文件名后缀要带版本号，例如 TVQ_QX_V1.0.19.bin'],
  ];
  for (const [how, name, refusal] of picks) {
    if (how === 'chooser') await chooseFile(page, name, fw);
    else await dropFile(page, '.modal-mask .file-drop', name, fw);
    if (!refusal) {
      assert.equal(await field(page, 'version').inputValue(), '1.0.19', name);
      continue;
    }
    assert.equal(await status(page), refusal, name);
    assert.equal(await field(page, 'version').inputValue(), '', name);
    assert.equal(await field(page, 'file').evaluate((i) => i.files.length), 0, name);
    await waitToast(page, refusal, 'err');
  }
  // The refused drop also dropped the file accepted before it.
  await page.click('.modal-mask [data-upload]');
  await waitToast(page, '请选择固件文件', 'err');
  await chooseFile(page, 'TVQ_QX_V1.0.19.bin', fw);
  for (const [value, refusal] of [['12.5', '灰度比例要填 0-100 的整数'], ['101', '灰度比例要填 0-100 的整数'], ['-1', '灰度比例要填 0-100 的整数']]) {
    await field(page, 'rollout').fill(value);
    await page.click('.modal-mask [data-upload]');
    await waitToast(page, refusal, 'err');
    await page.evaluate(() => { window.__toasts = []; });
  }
  assert.deepEqual(await requests(fx.standin, 'POST', '/api/dev/models/QX-01/firmware'), []);
  // An empty rollout reads as 0: the version is uploaded held back.
  await field(page, 'rollout').fill('');
  await page.click('.modal-mask [data-upload]');
  await waitToast(page, '固件 v1.0.19 已上传（灰度 0%）', 'ok');
  assert.equal((await requests(fx.standin, 'POST', '/api/dev/models/QX-01/firmware'))[0].query.rolloutPercent, '0');

  await openDialog(page, 'package', 'QX-01');
  for (const [name, refusal] of [['TVQ_QX_V1.0.23.bin', '只接受 .zip 烧录包'], ['TVQ_QX_1.0.23.zip', '文件名里要带版本号，例如 TVQ_QX_V1.0.23.zip']]) {
    await chooseFile(page, name, fw);
    assert.equal(await status(page), refusal);
    await waitToast(page, refusal, 'err');
  }
  await page.click('.modal-mask [data-upload]');
  await waitToast(page, '请选择烧录包', 'err');
  assert.deepEqual(await requests(fx.standin, 'POST', '/api/dev/models/QX-01/factory-package'), []);
  await page.close();
});

test('a refused upload keeps the dialog open with the server\'s text, or the fallback', async () => {
  const cases = [
    ['firmware', 'POST /api/dev/models/:id/firmware', { status: 500, body: { error: '<i>磁盘满了</i>' } }, '<i>磁盘满了</i>', 'A_V1.0.1.bin'],
    ['firmware', 'POST /api/dev/models/:id/firmware', { status: 502 }, '上传失败（HTTP 502）', 'A_V1.0.1.bin'],
    ['package', 'POST /api/dev/models/:id/factory-package', { status: 400, body: { error: '烧录包不是 zip 文件', code: 'not_zip' } }, '烧录包不是 zip 文件', 'A_V1.0.1.zip'],
  ];
  for (const [act, route, fault, message, name] of cases) {
    const page = await openConsole(fx, '#dev/models', { faults: [{ route, ...fault }] });
    await openDialog(page, act, 'acme-oven');
    await chooseFile(page, name, fileBytes(500, { zip: true }));
    await page.click('.modal-mask [data-upload]');
    await waitToast(page, message, 'err');
    assert.equal(await status(page), message);
    assert.equal(await page.locator('.modal-mask [data-upload]').isEnabled(), true);
    assert.equal(await dialogOpen(page), true);
    await page.close();
    await fx.standin.clearFaults();
  }
});

test('closing: cancel and the mask resolve without a redraw; an upload left running still reports', async () => {
  const page = await openConsole(fx, '#dev/models', { faults: [{ route: 'GET /api/dev/models/:id/factory', status: 500 }] });
  const reads = await catalogueReads();
  await openDialog(page, 'package', 'acme-oven');
  assert.equal((await dialogText(page)).current, '这个机型还没有烧录包');
  await page.click('.modal-mask [data-cancel]');
  await dialogGone(page);
  await openDialog(page, 'firmware', 'acme-oven');
  await page.mouse.click(5, 400);
  await dialogGone(page);
  assert.equal(await catalogueReads(), reads);

  const upload = heldRequests(/\/api\/dev\/models\/acme-oven\/firmware(\?|$)/);
  await upload.prepare(page);
  await fx.standin.fault({ route: 'GET /api/dev/models/:id/bundle', status: 500 });
  await openDialog(page, 'firmware', 'acme-oven');
  assert.equal((await dialogText(page)).current, '当前固件：还没发布');
  await chooseFile(page, 'ACME_V1.4.2.bin', fileBytes(1000));
  await page.click('.modal-mask [data-upload]');
  await upload.requested;
  assert.equal(await page.locator('.modal-mask [data-upload]').isDisabled(), true);
  assert.equal(await status(page), '上传中…（固件较大时可能要几秒）');
  await page.click('.modal-mask [data-cancel]');
  await dialogGone(page);
  upload.release();
  // Without a known current version the same version reads as new.
  await waitToast(page, '固件 v1.4.2 已上传', 'ok');
  assert.equal(await catalogueReads(), reads);
  assert.ok((await toasts(page)).every(([, kind]) => kind === 'ok'));
  await page.close();
});

test('a second click while a dialog is opening opens no second dialog', async () => {
  const page = await openConsole(fx, '#dev/models');
  const bundle = heldRequests(/\/api\/dev\/models\/acme-oven\/bundle(\?|$)/);
  await bundle.prepare(page);
  await page.click('[data-vendor="acme"]');
  await page.click('[data-act="firmware"][data-model="acme-oven"]');
  await bundle.requested;
  await page.click('[data-act="package"][data-model="acme-oven"]');
  bundle.release();
  await page.waitForSelector('.modal-mask');
  // The second click read nothing and drew nothing.
  assert.deepEqual(await requests(fx.standin, 'GET', '/api/dev/models/acme-oven/factory'), []);
  assert.deepEqual(await page.$$eval('.modal-title', (ts) => ts.map((t) => t.textContent)), ['上传固件 · Acme 烤箱']);
  await page.click('.modal-mask [data-cancel]');
  await page.click('[data-act="package"][data-model="acme-oven"]');
  await page.waitForFunction(() => document.querySelector('.modal-title')?.textContent === '上传烧录包 · Acme 烤箱');
  await page.close();
});

test('an upload the server takes nothing of waits with the file chosen; 停止上传 stops it, 60 s of nothing ends it with the network\'s message', async () => {
  const cases = [
    { act: 'package', path: 'factory-package', name: 'ACME_OVEN_V1.0.30.zip', version: '1.0.30', end: 'stop', done: '烧录包 v1.0.30 已上传，烧录镜像为 v1.4.2' },
    { act: 'firmware', path: 'firmware', name: 'ACME_OVEN_V1.5.1.bin', version: '1.5.1', end: 'limit', done: '固件 v1.5.1 已上传' },
  ];
  for (const c of cases) {
    const page = await openConsole(fx, '#dev/models', { clock: true });
    const upload = await holdFirstUpload(page, `/api/dev/models/acme-oven/${c.path}`);
    await openDialog(page, c.act, 'acme-oven');
    const bytes = fileBytes(60000, { zip: true, salt: 20 });
    await chooseFile(page, c.name, bytes);
    await page.click('.modal-mask [data-upload]');
    const formState = () => uploadForm(page);
    const { status: busy, stop } = await formState();
    assert.equal(stop, false, c.act);
    await upload.held;
    await page.clock.runFor(10000);
    await page.waitForFunction((text) => document.querySelector('.upload-status').textContent !== text, busy);
    assert.deepEqual(await formState(), { status: UPLOAD_WAITING, stop: true, upload: false, chosen: [c.version, 1] }, c.act);
    if (c.end === 'stop') {
      await page.click('.modal-mask [data-stop-upload]');
      await page.waitForFunction((text) => document.querySelector('.upload-status').textContent === text, UPLOAD_STOPPED);
    } else {
      await page.clock.runFor(UPLOAD_GIVE_UP_MS - 10000);
      await waitToast(page, UPLOAD_NO_ANSWER, 'err');
    }
    const message = c.end === 'stop' ? UPLOAD_STOPPED : UPLOAD_NO_ANSWER;
    assert.deepEqual(await formState(), { status: message, stop: false, upload: true, chosen: [c.version, 1] }, c.act);
    assert.deepEqual(await requests(fx.standin, 'POST', `/api/dev/models/acme-oven/${c.path}`), [], c.act);
    // The file still chosen goes out with the next click.
    await page.click('.modal-mask [data-upload]');
    await waitToast(page, c.done, 'ok');
    const stored = c.act === 'package'
      ? (await devCall(fx.standin, '/api/dev/models/acme-oven/factory')).package
      : (await devCall(fx.standin, '/api/dev/models/acme-oven/bundle')).firmware[0];
    assert.deepEqual([stored.size, stored.sha256], [bytes.length, sha256(bytes)], c.act);
    await page.close();
    await fx.standin.reset();
  }
});

test('an upload whose body went and whose answer never comes waits with 停止上传; at the limit or a stop the dialog reads back what the server holds: the upload found is told as done, else the file stays chosen', async () => {
  const cases = [
    { act: 'firmware', path: 'firmware', name: 'ACME_OVEN_V1.5.1.bin', version: '1.5.1', end: 'limit', done: '固件 v1.5.1 已上传' },
    { act: 'package', path: 'factory-package', name: 'ACME_OVEN_V1.0.30.zip', version: '1.0.30', end: 'stop', done: '烧录包 v1.0.30 已上传，烧录镜像为 v1.4.2' },
    { act: 'firmware', path: 'firmware', name: 'ACME_OVEN_V1.5.2.bin', version: '1.5.2', end: 'stop', readFails: true },
  ];
  for (const c of cases) {
    const what = `${c.act} ${c.end}`;
    await fx.standin.fault({ route: `POST /api/dev/models/:id/${c.path}`, unanswered: true });
    const page = await openConsole(fx, '#dev/models', { clock: true });
    await openDialog(page, c.act, 'acme-oven');
    const before = (await dialogText(page)).current;
    await chooseFile(page, c.name, fileBytes(60000, { zip: true, salt: 30 }));
    const reads = await catalogueReads();
    await page.evaluate(countSentBodies);
    await page.click('.modal-mask [data-upload]');
    const formState = () => uploadForm(page);
    await page.waitForFunction(() => window.__bodiesSent === 1);
    assert.deepEqual(await formState(), { status: UPLOAD_ANSWER_WAIT, stop: true, upload: false, chosen: [c.version, 1] }, what);
    await page.clock.runFor(UPLOAD_ANSWER_MS - 1000);
    assert.deepEqual(await formState(), { status: UPLOAD_ANSWER_WAIT, stop: true, upload: false, chosen: [c.version, 1] }, what);
    if (c.readFails) await fx.standin.fault({ route: 'GET /api/dev/models/:id/bundle', status: 500 });
    if (c.end === 'stop') await page.click('.modal-mask [data-stop-upload]');
    else await page.clock.runFor(1000);
    const message = c.end === 'stop' ? UPLOAD_LEFT_UNANSWERED : UPLOAD_UNANSWERED;
    const errors = c.end === 'limit' ? [UPLOAD_UNANSWERED] : [];
    if (c.readFails) {
      // Said as the stop is clicked; the read-back follows.
      assert.ok((await status(page)).startsWith(message), `${what}: ${await status(page)}`);
      await page.waitForFunction((text) => {
        const line = document.querySelector('.upload-status').textContent;
        return line.startsWith(text) && !line.endsWith('…');
      }, message);
      const state = await formState();
      assert.equal(state.status, unconfirmedLine(message, null), what);
      assert.equal((await dialogText(page)).current, before, what);
      assert.deepEqual({ ...state, status: undefined }, { status: undefined, stop: false, upload: true, chosen: [c.version, 1] }, what);
      assert.equal(await dialogOpen(page), true, what);
    } else {
      // Found on the server: told as done, the dialog closed, the catalogue drawn again.
      await waitToast(page, `${c.done}（${CHANGE_FOUND}）`, 'ok');
      await dialogGone(page);
      await until(async () => (await catalogueReads()) === reads + 1, `${what}: the catalogue read again`);
      const stored = c.act === 'package'
        ? (await devCall(fx.standin, '/api/dev/models/acme-oven/factory')).package
        : (await devCall(fx.standin, '/api/dev/models/acme-oven/bundle')).firmware[0];
      assert.equal(stored.version, c.version, what);
    }
    assert.deepEqual((await toasts(page)).filter(([, kind]) => kind === 'err').map(([text]) => text), errors, what);
    await page.close();
    await fx.standin.reset();
  }
});
