// The developer's catalogue in the real program: files chosen through the
// web view's file inputs (as WebDriver sets them) travel whole to the
// stand-in; a new factory package is what the flashing page then offers;
// a model gets its first template; an APK is published on a channel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtemp, rm, stat, unlink, utimes, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

import { FILE_CHANGED, UPLOAD_GIVE_UP_MS, UPLOAD_NO_ANSWER } from '../../src/js/api.js';
import { UPLOAD_STOPPED, UPLOAD_WAITING } from '../../src/js/views/upload-run.js';
import { startProgram, startStandin } from './lib/index.mjs';
import { startSlowProxy } from './lib/slow-proxy.mjs';
import {
  DEVELOPER, apiAs, click, closeProgram, element, fill, logInAsDeveloper, logOut, toastIs, type, until,
} from './lib/page-steps.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

let work;
let standin;
let proxy;
let app;
before(async () => {
  work = await mkdtemp(join(tmpdir(), 'halvesta-catalogue-e2e-'));
  // The program reaches the stand-in through a proxy that can be slow.
  standin = await startStandin({ port: 0 });
  proxy = await startSlowProxy(standin.origin);
  app = await startProgram({ edition: 'all' });
  await logInAsDeveloper(app);
});
after(async () => {
  try {
    if (app) {
      await closeLeftDialog();
      await logOut(app);
    }
  } finally {
    await closeProgram(app);
    await proxy?.stop();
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
  await element(app, `[data-vendor="${group}"]`);
  const open = 'return !!document.querySelector(arguments[0])?.closest(".vendor-group.is-open")';
  if (!(await app.eval(open, [`[data-vendor="${group}"]`]))) await click(app, `[data-vendor="${group}"]`);
  await until(app, open, 'the open group', [`[data-vendor="${group}"]`]);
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

// A dialog that a failed step left open is closed, so one failure stays one.
const closeLeftDialog = () => app.eval('document.querySelector(".modal-mask [data-cancel]")?.click()');

// The two forms whose uploads these tests slow down or spoil: 上传固件 of
// QX-01 and the APK page. A tag n makes version 1.0.n and versionCode n,
// above every release of the seed. show() brings the form up, fileName(tag)
// names its file, fillFields(tag) types the rest; `holds` is a page
// condition that the file of tag is chosen (holdArgs(tag, bytes) its
// arguments); uploaded(tag) waits for the success and gives what the
// stand-in stored: [version, size, sha-256].
const FORMS = {
  firmware: {
    path: '/api/dev/models/QX-01/firmware',
    input: '.modal-mask input[type="file"]',
    button: '.modal-mask [data-upload]', status: '.modal-mask .upload-status', stop: '.modal-mask [data-stop-upload]',
    label: (tag) => `1.0.${tag}`,
    async show() {
      await openCatalogueGroup('—');
      await click(app, '[data-act="firmware"][data-model="QX-01"]');
    },
    fileName: (tag) => `TVQ_QX_V1.0.${tag}.bin`,
    fillFields: async () => {},
    holds: `document.querySelector('.modal-mask [data-field=version]')?.value === arguments[0]
      && document.querySelector('.modal-mask input[type=file]').files[0]?.size === arguments[1]`,
    holdArgs: (tag, bytes) => [`1.0.${tag}`, bytes.length],
    nothingChosen: () => app.eval(`return [document.querySelector('.modal-mask [data-field=version]').value,
      document.querySelector('.modal-mask input[type=file]').files.length]`),
    async uploaded(tag) {
      await toastIs(app, `固件 v1.0.${tag} 已上传`, 'ok');
      await catalogueDrawnAgain();
      const { firmware: [latest] } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/QX-01/bundle');
      return [latest.version, latest.size, latest.sha256];
    },
  },
  apk: {
    path: '/api/dev/app/releases',
    input: '[data-field="file"]',
    button: '[data-act="publish"]', status: '.release-status', stop: '#main [data-stop-upload]',
    label: (tag) => `2.0.${tag}`,
    async show() {
      await app.eval('location.hash = "#dev/app-release"');
      await until(app, 'return !!document.querySelector("[data-field=code]")?.value', 'the release form');
    },
    fileName: (tag) => `halvesta-2.0.${tag}.apk`,
    async fillFields(tag) {
      await fill(app, '[data-field=name]', `2.0.${tag}`);
      await fill(app, '[data-field=code]', String(tag));
    },
    holds: `document.querySelector('.file-drop')?.textContent === arguments[0]
      && document.querySelector('[data-field=file]').files[0]?.size === arguments[1]`,
    holdArgs: (tag, bytes) => [`halvesta-2.0.${tag}.apk`, bytes.length],
    nothingChosen: () => app.eval(`return [document.querySelector('.file-drop').textContent === '把 .apk 拖到这里' ? '' : 'still shown',
      document.querySelector('[data-field=file]').files.length]`),
    async uploaded(tag) {
      await toastIs(app, `App 2.0.${tag}（code ${tag}）已发布`, 'ok');
      const { latest } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/app/releases');
      return [latest.versionName, latest.size, latest.sha256];
    },
  },
};

// The upload has settled with `message`: said on the form and, for a
// failure, in the toast, its button usable again and no stop offered.
async function settledWith(form, message, { toast = true, withinMs = 20000 } = {}) {
  await until(app, `
    const [status, button, stop, message, toasted] = arguments;
    const toast = document.getElementById('toast');
    return document.querySelector(status)?.textContent === message
      && (!toasted || (toast?.textContent === message && toast.classList.contains('err')))
      && document.querySelector(button)?.disabled === false && !document.querySelector(stop)?.matches(':not(.hidden)');`,
  `the upload settled with "${message}"`, [form.status, form.button, form.stop, message, toast], withinMs);
}

// The form holds the file of `tag`, and `also` holds (a condition on
// arguments[2] on, given as alsoArgs).
function formHolds(form, tag, bytes, what, { also = 'true', alsoArgs = [], withinMs } = {}) {
  return until(app, `return (${form.holds}) && (${also})`, what, [...form.holdArgs(tag, bytes), ...alsoArgs], withinMs);
}

const fileChosen = (form, tag, bytes) => formHolds(form, tag, bytes, `${form.fileName(tag)} chosen`);

// The form brought up with a new file of `size` bytes chosen: its path and bytes.
async function openForm(form, tag, size) {
  await closeLeftDialog();
  await form.show();
  const bytes = zipLike(size);
  const path = await chooseFile(form.input, form.fileName(tag), bytes);
  await fileChosen(form, tag, bytes);
  await form.fillFields(tag);
  return { path, bytes };
}

// The form says its upload waits for the server and offers to stop it,
// with the file of `tag` still chosen; a failure tells what the form said.
async function waitsForServer(form, tag, bytes) {
  try {
    await formHolds(form, tag, bytes, 'the upload waiting for the server, the file chosen', {
      also: `document.querySelector(arguments[2])?.textContent === arguments[5] && document.querySelector(arguments[3])?.disabled === true
        && !document.querySelector(arguments[4]).classList.contains('hidden')`,
      alsoArgs: [form.status, form.button, form.stop, UPLOAD_WAITING],
      withinMs: 20000,
    });
  } catch (error) {
    const said = await app.eval('return document.querySelector(arguments[0])?.textContent', [form.status]);
    throw new Error(`${error.message}; the form said "${said}"`);
  }
}

// What a form's upload of `bytes` should have stored.
const storedAs = (form, tag, bytes) => [form.label(tag), bytes.length, sha256(bytes)];

const postsTo = async (path) => (await standin.log()).filter((r) => r.method === 'POST' && r.path === path).length;

// The chosen file changed on disk before the upload: rebuilt a moment later
// or removed (the web view no longer reads it, and nothing is sent), or
// rebuilt shorter within the same second: it reads as before, but its body
// stops at its new end, which the page cannot tell from a server that takes
// nothing; that upload waits, and is stopped here.
const CHANGES = [
  ['rebuilt', async (path) => {
    const { atime, mtime } = await stat(path);
    await writeFile(path, zipLike(90000));
    await utimes(path, atime, new Date(mtime.getTime() + 2000));
  }],
  ['rebuilt shorter within the second', async (path) => {
    const { atime, mtime } = await stat(path);
    await writeFile(path, zipLike(90000));
    await utimes(path, atime, mtime);
  }],
  ['removed', (path) => unlink(path)],
];

test('a firmware or an APK changed on disk after it was chosen fails with the file\'s message, or waits and is stopped; nothing is stored, and chosen again it goes out whole', async () => {
  for (const [i, [change, act]] of CHANGES.entries()) {
    for (const [kind, form] of Object.entries(FORMS)) {
      const what = `${kind} ${change}`;
      const postsBefore = await postsTo(form.path);
      const tag = 40 + 3 * i + (kind === 'apk' ? 1 : 0);
      const { path, bytes } = await openForm(form, tag, kind === 'apk' ? 150000 : 200000);
      await act(path);
      await click(app, form.button);
      if (change.includes('shorter')) {
        await waitsForServer(form, tag, bytes);
        await click(app, form.stop);
        await settledWith(form, UPLOAD_STOPPED, { toast: false });
        await fileChosen(form, tag, bytes);
      } else {
        await settledWith(form, FILE_CHANGED);
        assert.deepEqual(await form.nothingChosen(), ['', 0], `${what}: nothing stays chosen`);
      }
      const again = zipLike(120000 + i);
      await chooseFile(form.input, basename(path), again);
      await fileChosen(form, tag, again);
      await click(app, form.button);
      assert.deepEqual(await form.uploaded(tag), storedAs(form, tag, again), `${what}: the file chosen again stored as it is`);
      // Only the upload of the file chosen again reached the stand-in whole.
      assert.equal(await postsTo(form.path), postsBefore + 1, what);
    }
  }
});

const MIB = 1048576;
const HOLD_MS = 15000;

// A server or network slower than the web view's own patience: a preflight
// answered late, or a body the server begins to read late (40 MiB: more
// than the connection's buffers take before the server reads).
const HOLDS = [
  ['the preflight held', (path) => proxy.holdPreflight(path, HOLD_MS), MIB],
  ['the body\'s reading held', (path) => proxy.holdBody(path, HOLD_MS), 40 * MIB],
];

test('an unchanged firmware or APK behind a slow preflight or a server that reads late waits with the file chosen, then is stored whole', async () => {
  for (const [i, [slowness, hold, size]] of HOLDS.entries()) {
    for (const [kind, form] of Object.entries(FORMS)) {
      const what = `${kind}, ${slowness}`;
      const tag = 50 + 2 * i + (kind === 'apk' ? 1 : 0);
      const { bytes } = await openForm(form, tag, size);
      const held = hold(form.path);
      await click(app, form.button);
      await waitsForServer(form, tag, bytes);
      assert.deepEqual(await form.uploaded(tag), storedAs(form, tag, bytes), `${what}: stored as chosen`);
      assert.equal(held.met, true, `${what}: the hold came into play`);
    }
  }
});

const currentFirmware = async () => (await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/QX-01/bundle')).firmware[0].version;

// The stand-in's log is not read here: it holds every body of the large uploads.
test('a body the server never reads is given up after the long limit with the network\'s message; the file stays chosen and goes out with the next click', async () => {
  const form = FORMS.firmware;
  const tag = 60;
  const before = await currentFirmware();
  const { bytes } = await openForm(form, tag, 40 * MIB);
  const held = proxy.holdBody(form.path, Infinity);
  await click(app, form.button);
  await waitsForServer(form, tag, bytes);
  await settledWith(form, UPLOAD_NO_ANSWER, { withinMs: UPLOAD_GIVE_UP_MS + 30000 });
  assert.equal(held.met, true);
  await fileChosen(form, tag, bytes);
  assert.equal(await currentFirmware(), before, 'nothing stored');
  await click(app, form.button);
  assert.deepEqual(await form.uploaded(tag), storedAs(form, tag, bytes), 'stored as chosen');
});
