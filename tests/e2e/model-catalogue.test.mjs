// The developer's catalogue in the real program: files chosen through the
// web view's file inputs (as WebDriver sets them) travel whole to the
// stand-in; a new factory package is what the flashing page then offers;
// a model gets its first template; an APK is published on a channel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtemp, rm, stat, unlink, utimes, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { FILE_CHANGED, UPLOAD_STALLED } from '../../src/js/api.js';
import { startProgram, startStandin } from './lib/index.mjs';
import {
  DEVELOPER, apiAs, click, closeProgram, element, fill, logInAsDeveloper, logOut, toastIs, type, until,
} from './lib/page-steps.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

let work;
let standin;
let app;
before(async () => {
  work = await mkdtemp(join(tmpdir(), 'halvesta-catalogue-e2e-'));
  standin = await startStandin();
  app = await startProgram({ edition: 'all' });
  await logInAsDeveloper(app);
});
after(async () => {
  try {
    if (app) await logOut(app);
  } finally {
    await closeProgram(app);
    await standin?.stop();
    await rm(work, { recursive: true, force: true });
  }
});


// Writes a file and chooses it in the file input the way a user's chooser
// does; gives its path.
async function chooseFile(selector, name, bytes) {
  const path = join(work, name);
  await writeFile(path, bytes);
  await app.session.sendKeys(await element(app, selector), path);
  return path;
}

async function openCatalogueGroup(group) {
  await app.eval('location.hash = "#dev/models"');
  await click(app, `[data-vendor="${group}"]`);
  await until(app, 'return !!document.querySelector(arguments[0])?.closest(".vendor-group.is-open")', 'the open group', [`[data-vendor="${group}"]`]);
}

// An upload's toast comes before the catalogue is read and drawn again, and
// the redraw closes every group: a group opened before it would be shut
// again, so the next step waits for that.
const catalogueDrawnAgain = () => until(app,
  'return !!document.querySelector(".vendor-tree") && !document.querySelector(".vendor-group.is-open")', 'the catalogue drawn again');

const lastRequest = async (method, path) => (await standin.log()).filter((r) => r.method === method && r.path === path).at(-1);

// Bytes that a text conversion would change: every byte value, after a zip's magic.
function zipLike(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 37 + (i >> 9)) & 0xff;
  Buffer.from('PK\x03\x04', 'latin1').copy(bytes);
  return bytes;
}

test('a factory package uploaded from the catalogue is the one the flashing page offers', async () => {
  await openCatalogueGroup('acme');
  await click(app, '[data-act="package"][data-model="acme-oven"]');
  const bytes = zipLike(300000);
  await chooseFile('.modal-mask input[type="file"]', 'ACME_OVEN_V1.0.23.zip', bytes);
  await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === "1.0.23"', 'the parsed version');
  await click(app, '.modal-mask [data-upload]');
  await toastIs(app, '烧录包 v1.0.23 已上传，烧录镜像为 v1.4.2');
  await catalogueDrawnAgain();
  assert.equal(await app.eval('return !!document.querySelector(".modal-mask")'), false);

  const sent = await lastRequest('POST', '/api/dev/models/acme-oven/factory-package');
  assert.deepEqual(sent.query, { version: '1.0.23', filename: 'ACME_OVEN_V1.0.23.zip' });
  assert.equal(sent.headers['content-type'], 'application/zip');
  const meta = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/acme-oven/factory');
  assert.deepEqual([meta.package.size, meta.package.sha256], [bytes.length, sha256(bytes)]);

  // The redrawn catalogue shows the package; 烧录 opens the flashing page on it.
  await click(app, '[data-vendor="acme"]');
  await until(app, 'return document.querySelector(".vendor-group.is-open")?.textContent.includes("烧录包 v1.0.23")', 'the new package in the row');
  await click(app, '[data-act="flash"][data-model="acme-oven"]');
  await until(app, 'return location.hash === "#dev/flash"', 'the flashing page');
  await until(app, 'return document.getElementById("fl-model")?.value === "acme-oven"', 'the model chosen');
  await until(app, 'return document.getElementById("fl-fw")?.textContent === "v1.4.2（当前 OTA 版本）包 v1.0.23 · 可写出厂密钥"', 'the new package on the flashing page');
});

test('firmware with a staged rollout arrives whole', async () => {
  await openCatalogueGroup('—');
  await click(app, '[data-act="firmware"][data-model="QX-01"]');
  await until(app, 'return document.querySelector(".modal-mask .muted")?.textContent === "当前固件：v0.9.0"', 'the current firmware');
  const bytes = zipLike(200000).subarray(4);
  await chooseFile('.modal-mask input[type="file"]', 'TVQ_QX_V1.0.19.bin', bytes);
  await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === "1.0.19"', 'the parsed version');
  await type(app, '.modal-mask [data-field="notes"]', ' 冷阱更稳 ');
  await app.eval('const r = document.querySelector(".modal-mask [data-field=rollout]"); r.value = "25";');
  await click(app, '.modal-mask [data-upload]');
  await toastIs(app, '固件 v1.0.19 已上传（灰度 25%）');
  await catalogueDrawnAgain();
  const sent = await lastRequest('POST', '/api/dev/models/QX-01/firmware');
  assert.deepEqual(sent.query, { version: '1.0.19', filename: 'TVQ_QX_V1.0.19.bin', notes: '冷阱更稳', rolloutPercent: '25' });
  assert.equal(sent.headers['content-type'], 'application/octet-stream');
  const { firmware } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/QX-01/bundle');
  assert.deepEqual([firmware.length, firmware[0].size, firmware[0].sha256], [1, bytes.length, sha256(bytes)]);
});

test('a package dropped onto the dialog\'s zone arrives whole', async () => {
  await openCatalogueGroup('—');
  await click(app, '[data-act="package"][data-model="QX-01"]');
  await until(app, 'return !!document.querySelector(".modal-mask .file-drop")', 'the package dialog');
  const size = 123457;
  const lit = await app.eval(`
    const bytes = new Uint8Array(arguments[0]);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 37 + (i >> 9)) & 0xff;
    bytes.set([0x50, 0x4b, 0x03, 0x04]);
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'TVQ_QX_V0.9.8.zip'));
    const zone = document.querySelector('.modal-mask .file-drop');
    const fire = (type) => zone.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    fire('dragenter');
    const over = zone.classList.contains('is-over');
    fire('drop');
    return [over, zone.classList.contains('is-over'), document.querySelector('.modal-mask input[type=file]').files[0]?.name];`, [size]);
  assert.deepEqual(lit, [true, false, 'TVQ_QX_V0.9.8.zip']);
  await click(app, '.modal-mask [data-upload]');
  await toastIs(app, '烧录包 v0.9.8 已上传，烧录镜像为 v1.0.19');
  await catalogueDrawnAgain();
  const meta = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/QX-01/factory');
  assert.deepEqual([meta.package.size, meta.package.sha256], [size, sha256(zipLike(size))]);
});

test('a model without a template gets a copy and opens in the editor route', async () => {
  await openCatalogueGroup('acme');
  await click(app, '[data-act="create"][data-model="acme-kettle"]');
  await until(app, 'return location.hash === "#dev/config/acme-kettle"', 'the configuration page');
  await until(app, 'return !!document.querySelector("[data-field=source]")', 'the copy control');
  await app.eval('const s = document.querySelector("[data-field=source]"); s.value = "QX-01";');
  await click(app, '[data-act="copy"]');
  await toastIs(app, '模板已创建（M0.0.0）');
  await until(app, 'return document.querySelector("#main td.mono:nth-of-type(5)")?.textContent === "M0.0.0"', 'the new template row');
  await click(app, '[data-act="edit"]');
  await until(app, 'return location.hash === "#dev/config/acme-kettle/edit/acme-kettle"', 'the editor address');
});

test('an APK chosen through the page\'s hidden file input is published on its channel', async () => {
  await app.eval('location.hash = "#dev/app-release"');
  await until(app, 'return document.querySelector("[data-field=code]")?.value === "29"', 'the proposed code');
  const bytes = zipLike(150000);
  await chooseFile('[data-field="file"]', 'halvesta-1.0.28.apk', bytes);
  await until(app, 'return document.querySelector(".file-drop")?.textContent === "halvesta-1.0.28.apk"', 'the chosen APK');
  await app.eval('document.querySelector("[data-field=name]").value = "1.0.28";');
  await click(app, '[data-act="publish"]');
  await toastIs(app, 'App 1.0.28（code 29）已发布');
  await until(app, 'return document.querySelector("[data-field=code]")?.value === "30"', 'the next proposal');
  const sent = await lastRequest('POST', '/api/dev/app/releases');
  assert.equal(sent.headers['content-type'], 'application/vnd.android.package-archive');
  assert.deepEqual(sent.query, { versionCode: '29', versionName: '1.0.28', channel: 'stable', minSdk: '24', notes: '', notesEn: '', filename: 'halvesta-1.0.28.apk' });
  const { latest } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/app/releases');
  assert.deepEqual([latest.versionCode, latest.size, latest.sha256], [29, bytes.length, sha256(bytes)]);
});

// The chosen file changed on disk before the upload: rebuilt a moment later
// (the web view no longer reads it), rebuilt shorter within the same second
// (it reads as before, but its body never comes whole), or removed.
const CHANGES = [
  ['rebuilt', FILE_CHANGED, async (path) => {
    const { atime, mtime } = await stat(path);
    await writeFile(path, zipLike(90000));
    await utimes(path, atime, new Date(mtime.getTime() + 2000));
  }],
  ['rebuilt shorter within the second', UPLOAD_STALLED, async (path) => {
    const { atime, mtime } = await stat(path);
    await writeFile(path, zipLike(90000));
    await utimes(path, atime, mtime);
  }],
  ['removed', FILE_CHANGED, (path) => unlink(path)],
];

// The upload has settled with `message`: said on the form and in the toast,
// its button usable again; well inside the time a user would still wait.
async function settledWith(statusSelector, buttonSelector, message) {
  await until(app, `
    const status = document.querySelector(arguments[0]);
    const toast = document.getElementById('toast');
    return status?.textContent === arguments[2] && toast?.textContent === arguments[2] && toast.classList.contains('err')
      && document.querySelector(arguments[1])?.disabled === false;`, `the upload settled with "${message}"`,
  [statusSelector, buttonSelector, message], 20000);
}

const postsTo = async (path) => (await standin.log()).filter((r) => r.method === 'POST' && r.path === path).length;

test('a firmware or an APK changed on disk after it was chosen settles with a clear message, sends nothing, and goes out once chosen again', async () => {
  const firmwarePath = '/api/dev/models/QX-01/firmware';
  const releasePath = '/api/dev/app/releases';
  for (const [i, [change, message, act]] of CHANGES.entries()) {
    const sentBefore = [await postsTo(firmwarePath), await postsTo(releasePath)];

    await openCatalogueGroup('—');
    await click(app, '[data-act="firmware"][data-model="QX-01"]');
    const version = `1.0.${40 + i}`;
    const firmware = await chooseFile('.modal-mask input[type="file"]', `TVQ_QX_V${version}.bin`, zipLike(200000));
    await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === arguments[0]', 'the parsed version', [version]);
    await act(firmware);
    await click(app, '.modal-mask [data-upload]');
    await settledWith('.modal-mask .upload-status', '.modal-mask [data-upload]', message);
    assert.deepEqual(await app.eval(`return [document.querySelector('.modal-mask [data-field=version]').value,
      document.querySelector('.modal-mask input[type=file]').files.length]`), ['', 0], `${change}: nothing stays chosen`);
    const rebuilt = zipLike(120000 + i);
    await chooseFile('.modal-mask input[type="file"]', `TVQ_QX_V${version}.bin`, rebuilt);
    await until(app, 'return document.querySelector(".modal-mask input[type=file]").files[0]?.size === arguments[0]', 'the file chosen again', [rebuilt.length]);
    await click(app, '.modal-mask [data-upload]');
    await toastIs(app, `固件 v${version} 已上传`, 'ok');
    await catalogueDrawnAgain();
    const { firmware: [latest] } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/QX-01/bundle');
    assert.deepEqual([change, latest.version, latest.size, latest.sha256], [change, version, rebuilt.length, sha256(rebuilt)]);

    await app.eval('location.hash = "#dev/app-release"');
    await until(app, 'return !!document.querySelector("[data-field=code]")?.value', 'the release form');
    const apk = await chooseFile('[data-field="file"]', `halvesta-2.0.${i}.apk`, zipLike(150000));
    await until(app, 'return document.querySelector(".file-drop")?.textContent === arguments[0]', 'the chosen APK', [`halvesta-2.0.${i}.apk`]);
    // A code above the seed's beta release too.
    const code = 40 + i;
    await fill(app, '[data-field=name]', `2.0.${i}`);
    await fill(app, '[data-field=code]', String(code));
    await act(apk);
    await click(app, '[data-act="publish"]');
    await settledWith('.release-status', '[data-act="publish"]', message);
    assert.deepEqual(await app.eval('return [document.querySelector(".file-drop").textContent, document.querySelector("[data-field=file]").files.length]'),
      ['把 .apk 拖到这里', 0], `${change}: no APK stays chosen`);
    const apkAgain = zipLike(160000 + i);
    await chooseFile('[data-field="file"]', `halvesta-2.0.${i}.apk`, apkAgain);
    await until(app, 'return document.querySelector(".file-drop")?.textContent === arguments[0]', 'the APK chosen again', [`halvesta-2.0.${i}.apk`]);
    await click(app, '[data-act="publish"]');
    await toastIs(app, `App 2.0.${i}（code ${code}）已发布`, 'ok');
    const { latest: release } = await apiAs(standin, DEVELOPER, 'GET', releasePath);
    assert.deepEqual([change, release.versionName, release.size, release.sha256], [change, `2.0.${i}`, apkAgain.length, sha256(apkAgain)]);

    // Only the uploads of the files chosen again reached the stand-in.
    assert.deepEqual([await postsTo(firmwarePath), await postsTo(releasePath)], [sentBefore[0] + 1, sentBefore[1] + 1], change);
  }
});
