// Files dragged onto the real program from another program, as from a file
// manager: our small GTK drag source offers them as text/uri-list and real X
// input drags them across. They reach the page's drop zones (marked while
// the drag is over them, saying so while they are read) and are uploaded
// byte for byte, also when dropped while an upload runs or read more slowly
// than an address lives; a file changed while it is read, and what the host
// will not hand over (a folder, a link), is refused with a message; the
// window that takes a drop gets the keys, also while a drop is read; a drag
// the page makes itself, naming a file, gets no file; drags inside the page
// still move cards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdir, mkdtemp, rm, symlink, truncate, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';

import { buildDragSource } from './lib/drag-source.mjs';
import { startProgram, startStandin } from './lib/index.mjs';
import {
  DEVELOPER, VENDOR, apiAs, click, closeProgram, logInAsDeveloper, logInAsVendor, logOut, toastIs, until,
} from './lib/page-steps.mjs';
import { dragBy, pagePoint, pressKey, xdotool } from './lib/x-pointer.mjs';

const MIB = 1048576;
// The chunks a dropped file is served in (DroppedFiles' chunk size).
const CHUNK = 4 * MIB;
// How long a dropped file's address waits to be fetched in the end-to-end
// build (DroppedFiles::lifetime there).
const LIFETIME_MS = 5000;

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

let work;
let standin;
let app;
let source;
before(async () => {
  work = await mkdtemp(join(tmpdir(), 'halvesta-drop-e2e-'));
  source = await buildDragSource(work);
  standin = await startStandin();
  app = await startProgram({ edition: 'all' });
});
after(async () => {
  try {
    await closeProgram(app);
  } finally {
    await source?.close();
    await standin?.stop();
    await rm(work, { recursive: true, force: true });
  }
});

async function fileOf(name, bytes) {
  const path = join(work, name);
  await writeFile(path, bytes);
  return path;
}

// A large file made at once (sparse).
async function largeFile(name, size) {
  const path = await fileOf(name, '');
  await truncate(path, size);
  return path;
}

const hasClass = (selector, name) => () => app.eval(
  'return !!document.querySelector(arguments[0])?.classList.contains(arguments[1])', [selector, name]);

const assetUploads = async (model) => (await standin.log())
  .filter((r) => r.method === 'POST' && r.path === `/api/vendor/models/${model}/assets`).map((r) => r.query.filename);
const assetPosts = async (model) => (await assetUploads(model)).length;
const firmwarePosts = async (model) => (await standin.log())
  .filter((r) => r.method === 'POST' && r.path === `/api/dev/models/${model}/firmware`).length;

// A drop zone's text, once it reads `text`.
const zoneReads = (selector, text) => until(app, 'return document.querySelector(arguments[0])?.textContent === arguments[1]',
  `the zone reading "${text}"`, [selector, text]);
const reading = (name) => `读取中…${name}`;

// The drops the page has been handed so far, counted from now on.
const countDrops = () => app.eval('window.__drops = 0; document.addEventListener("drop", () => { window.__drops += 1; }, true)');
const dropsHanded = (count) => until(app, 'return window.__drops === arguments[0]', `drop ${count} handed to the page`, [count]);

const signalAll = (pids, signal) => pids.forEach((pid) => process.kill(pid, signal));

const sha256OfStored = async (model) => {
  const { assets } = await apiAs(standin, VENDOR, 'GET', `/api/vendor/models/${model}/assets`);
  return Promise.all(assets.map(async (a) => [a.filename, sha256(Buffer.from(await (await fetch(standin.origin + a.url)).arrayBuffer()))]));
};

// The model's files tab, once its file count reads `count`.
async function openFilesTab(model, count) {
  await app.eval('location.hash = arguments[0]', [`#vendor/model:${model}/detail`]);
  await click(app, '[data-tab="media"]');
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === arguments[0]', 'the files tab', [count]);
}

test('on the files tab: two files dropped are uploaded byte for byte; a folder or a link is refused with a message', async () => {
  await logInAsVendor(app);
  await openFilesTab('acme-kettle', '（0）');
  const pane = '#pd-media';

  const folder = join(work, 'photos');
  await mkdir(folder);
  const link = join(work, 'cover-link.png');
  await symlink(await fileOf('cover.png', randomBytes(64)), link);
  for (const [entry, message] of [[folder, '不能拖入文件夹：photos'], [link, '不能拖入链接：cover-link.png']]) {
    await source.drag([entry], await pagePoint(app, pane), hasClass(pane, 'dragover'), 'the files tab marked');
    await toastIs(app, message, 'err');
    assert.equal(await hasClass(pane, 'dragover')(), false);
  }
  assert.equal(await assetPosts('acme-kettle'), 0);

  const photo = randomBytes(70000);
  const manual = randomBytes(5000);
  const dropped = [await fileOf('kettle-side.png', photo), await fileOf('manual.pdf', manual)];
  await source.drag(dropped, await pagePoint(app, pane), hasClass(pane, 'dragover'), 'the files tab marked');
  await toastIs(app, '已上传 2 个文件（草稿），提交审批后发布', 'ok');
  await until(app, 'return document.querySelector("#pd-file-count").textContent === "（2）"', 'the two tiles');
  const { assets } = await apiAs(standin, VENDOR, 'GET', '/api/vendor/models/acme-kettle/assets');
  const stored = await Promise.all(assets.map(async (a) => [a.filename, a.kind,
    sha256(Buffer.from(await (await fetch(standin.origin + a.url)).arrayBuffer()))]));
  assert.deepEqual(stored.sort(), [['kettle-side.png', 'image', sha256(photo)], ['manual.pdf', 'file', sha256(manual)]]);
});

test('a drag the page makes itself, naming a file on disk, uploads nothing', async () => {
  await openFilesTab('acme-oven', '（4）');
  const secret = await fileOf('secret.txt', 'not for the page');
  // An element of the page whose drag carries the file's address, as a
  // page could write it.
  await app.eval(`
    const bait = document.createElement('div');
    bait.id = 'bait';
    bait.draggable = true;
    bait.textContent = 'bait';
    bait.style.cssText = 'position:fixed;left:300px;top:200px;width:80px;height:40px;z-index:900;background:#888';
    bait.addEventListener('dragstart', (e) => e.dataTransfer.setData('text/uri-list', arguments[0]));
    window.__baitSeen = [];
    for (const type of ['dragover', 'drop', 'dragend']) {
      document.addEventListener(type, (e) => window.__baitSeen.push([type, [...e.dataTransfer.types]]), true);
    }
    document.body.appendChild(bait);`, [pathToFileURL(secret).href]);
  const pane = await pagePoint(app, '#pd-media');
  const from = await pagePoint(app, '#bait');
  await dragBy(from, { x: pane.x - from.x, y: pane.y - from.y },
    () => app.eval('return window.__baitSeen.some(([type]) => type === "dragover")'), 'the page\'s own drag over the files tab');
  await until(app, 'return window.__baitSeen.some(([type]) => type === "dragend")', 'the end of the page\'s drag');
  assert.ok(!(await app.eval('return window.__baitSeen.flatMap(([, types]) => types)')).includes('Files'));
  await app.eval('document.getElementById("bait").remove()');
  assert.equal(await assetPosts('acme-oven'), 0);
  assert.equal(await app.eval('return document.querySelector("#pd-file-count").textContent'), '（4）');
  assert.equal(await app.eval('return location.hash'), '#vendor/model:acme-oven/detail');
});

test('a card dragged by its handle with a real mouse still moves in the list', async () => {
  await click(app, '[data-tab="layout"]');
  await until(app, 'return document.querySelectorAll("#pd-cards > .pd-card-row").length > 3', 'the card rows');
  const order = () => app.eval('return [...document.querySelectorAll("#pd-cards > .pd-card-row")].map((r) => r.querySelector(".pd-card-type").textContent)');
  const before = await order();
  const from = await pagePoint(app, '#pd-cards > .pd-card-row[data-index="2"] .pd-drag');
  // Just inside the top of the first row: the drop goes above it.
  const firstRow = await pagePoint(app, '#pd-cards > .pd-card-row');
  const halfHeight = await app.eval('return document.querySelector("#pd-cards > .pd-card-row").getBoundingClientRect().height / 2');
  await dragBy(from, { x: 0, y: firstRow.y - halfHeight + 4 - from.y },
    hasClass('#pd-cards > .pd-card-row[data-index="0"]', 'drag-over-top'), 'the line above the first card');
  await until(app, 'return document.querySelector("#pd-cards > .pd-card-row .pd-card-type").textContent === arguments[0]', 'the moved card first', [before[2]]);
  assert.deepEqual(await order(), [before[2], before[0], before[1], ...before.slice(3)]);
});

test('files dropped while an upload runs go up after it, in order; the name typed for a clash and its Enter reach the program', async () => {
  await openFilesTab('acme-oven', '（4）');
  const pane = '#pd-media';
  const late = await fileOf('oven-late.png', randomBytes(3000));
  const clashing = [await fileOf('oven-cover.png', randomBytes(4000)), await fileOf('oven-notes.txt', randomBytes(500))];
  await countDrops();
  // The stand-in held: the first upload waits for its answer while the
  // second drop comes.
  process.kill(standin.pid, 'SIGSTOP');
  try {
    await source.drag([late], await pagePoint(app, pane), hasClass(pane, 'dragover'), 'the files tab marked');
    await dropsHanded(1);
    await source.drag(clashing, await pagePoint(app, pane), hasClass(pane, 'dragover'), 'the files tab marked again');
    await dropsHanded(2);
  } finally {
    process.kill(standin.pid, 'SIGCONT');
  }
  // The drag source had the keyboard before its drag; the drop brought the
  // program forward, so the keys typed now land in the rename dialog.
  await until(app, 'return document.querySelector("#pd-rename .pd-rename-input")?.value === "oven-cover2"', 'the rename dialog');
  await xdotool('type', '--delay', 40, 'cover-typed');
  await pressKey('Return');
  await toastIs(app, '已上传 2 个文件（草稿），提交审批后发布', 'ok');
  await until(app, 'return document.querySelector("#pd-file-count").textContent === "（7）"', 'the three new tiles');
  assert.deepEqual(await assetUploads('acme-oven'), ['oven-late.png', 'cover-typed.png', 'oven-notes.txt']);
});

test('several files dropped together arrive whole, however much longer than an address lives their reading takes', async () => {
  await openFilesTab('acme-kettle', '（2）');
  const pane = '#pd-media';
  const contents = [1, 2, 3, 4].map(() => randomBytes(16 * MIB));
  const names = contents.map((_, i) => `slow-${i + 1}.bin`);
  const paths = await Promise.all(names.map((name, i) => fileOf(name, contents[i])));
  await source.drag(paths, await pagePoint(app, pane), hasClass(pane, 'dragover'), 'the files tab marked');
  const started = Date.now();
  const label = `${pane} .pd-drop`;
  await until(app, 'return document.querySelector(arguments[0]).textContent.startsWith("读取中…")', 'the drop read', [label]);
  // A slow page: its process held for a while as it begins each file, each
  // time well inside an address's lifetime, so the whole read takes longer.
  const page = await app.webProcesses();
  const nowReading = 'const text = document.querySelector(arguments[0]).textContent; const now = text.startsWith("读取中…") ? text : null;';
  for (let file = await app.eval(`${nowReading} return now;`, [label]); file;) {
    signalAll(page, 'SIGSTOP');
    await sleep(LIFETIME_MS * 0.6);
    signalAll(page, 'SIGCONT');
    [file] = await until(app, `${nowReading} return now !== arguments[1] && [now];`, 'the next file read', [label, file]);
  }
  assert.ok(Date.now() - started > LIFETIME_MS, 'the reading took longer than an address lives');
  await toastIs(app, '已上传 4 个文件（草稿），提交审批后发布', 'ok');
  const stored = (await sha256OfStored('acme-kettle')).filter(([name]) => name.startsWith('slow-'));
  assert.deepEqual(stored.sort(), names.map((name, i) => [name, sha256(contents[i])]));
  await logOut(app);
});

const FIRMWARE_ZONE = '.modal-mask .file-drop';
const FIRMWARE_DROP_TEXT = '把固件文件拖到这里 · 版本号会从文件名自动解析';

// QX-01's firmware dialog, from the catalogue as it is drawn now (its group
// open or not).
async function openFirmwareDialog() {
  const group = '[data-vendor="—"]';
  await app.eval('location.hash = "#dev/models"');
  await until(app, 'return !!document.querySelector(arguments[0])', 'the catalogue', [group]);
  if (!(await app.eval('return !!document.querySelector(arguments[0]).closest(".vendor-group.is-open")', [group]))) await click(app, group);
  await click(app, '[data-act="firmware"][data-model="QX-01"]');
  await until(app, 'return !!document.querySelector(arguments[0])', 'the firmware dialog', [FIRMWARE_ZONE]);
}

const closeDialog = async () => {
  await click(app, '.modal-mask [data-cancel]');
  await until(app, 'return !document.querySelector(".modal-mask")', 'the dialog closed');
};

test('a firmware file dropped on the upload dialog fills it as if chosen and goes out whole', async () => {
  await logInAsDeveloper(app);
  await openFirmwareDialog();
  const zone = FIRMWARE_ZONE;
  const bytes = randomBytes(180000);
  await source.drag([await fileOf('TVQ_QX_V1.0.77.bin', bytes)], await pagePoint(app, zone), hasClass(zone, 'is-over'), 'the zone marked');
  await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === "1.0.77"', 'the parsed version');
  assert.deepEqual(await app.eval(`
    const input = document.querySelector('.modal-mask input[type=file]');
    return [[...input.files].map((f) => [f.name, f.size]), document.querySelector('.modal-mask .upload-status').textContent,
      document.querySelector(arguments[0]).classList.contains('is-over')];`, [zone]),
  [[['TVQ_QX_V1.0.77.bin', bytes.length]], '已选择：TVQ_QX_V1.0.77.bin（0.17 MB）', false]);
  await click(app, '.modal-mask [data-upload]');
  await toastIs(app, '固件 v1.0.77 已上传', 'ok');
  const { firmware: [latest] } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/models/QX-01/bundle');
  assert.deepEqual([latest.version, latest.size, latest.sha256], ['1.0.77', bytes.length, sha256(bytes)]);
  // The catalogue is drawn again after an upload, its groups shut.
  await until(app, 'return !!document.querySelector(".vendor-tree") && !document.querySelector(".vendor-group.is-open")', 'the catalogue drawn again');
});

test('a firmware file cut short, grown or read beyond its size while it is read is refused whole: nothing chosen, nothing sent', async () => {
  const sent = await firmwarePosts('QX-01');
  await openFirmwareDialog();
  const size = 300 * MIB;
  const cases = [
    ['TVQ_QX_V1.0.95.bin', (path) => truncate(path, 28360000)],
    ['TVQ_QX_V1.0.96.bin', (path) => truncate(path, size + 50 * MIB)],
  ];
  for (const [name, change] of cases) {
    const path = await largeFile(name, size);
    await source.drag([path], await pagePoint(app, FIRMWARE_ZONE), hasClass(FIRMWARE_ZONE, 'is-over'), 'the zone marked');
    await zoneReads(FIRMWARE_ZONE, reading(name));
    await change(path);
    await toastIs(app, `拖入的文件已改变，请重新拖入：${name}`, 'err');
    await rm(path);
  }
  // Its size says it is empty, yet it reads: the program's own environment.
  await source.drag(['/proc/self/environ'], await pagePoint(app, FIRMWARE_ZONE), hasClass(FIRMWARE_ZONE, 'is-over'), 'the zone marked');
  await toastIs(app, '拖入的文件已改变，请重新拖入：environ', 'err');
  assert.deepEqual(await app.eval(`
    return [document.querySelector('.modal-mask input[type=file]').files.length, document.querySelector('.modal-mask [data-field=version]').value,
      document.querySelector(arguments[0]).textContent, document.querySelector(arguments[0]).classList.contains('is-over')];`, [FIRMWARE_ZONE]),
  [0, '', FIRMWARE_DROP_TEXT, false]);
  await closeDialog();
  assert.equal(await firmwarePosts('QX-01'), sent);
});

test('while a large file dropped is read, the zone says so and keys typed into the dialog arrive; a zone of one file reads only its file', async () => {
  await openFirmwareDialog();
  const name = 'TVQ_QX_V1.0.97.bin';
  const notes = '.modal-mask [data-field=notes]';
  await source.drag([await largeFile(name, 300 * MIB)], await pagePoint(app, FIRMWARE_ZONE), hasClass(FIRMWARE_ZONE, 'is-over'), 'the zone marked');
  await zoneReads(FIRMWARE_ZONE, reading(name));
  assert.equal(await hasClass(FIRMWARE_ZONE, 'is-over')(), false);
  // How much of the file the page has taken in, and how much it had when
  // the first key typed reached it.
  await app.eval(`
    window.__taken = 0;
    const count = (size) => { window.__taken += size; };
    const blob = Response.prototype.blob;
    Response.prototype.blob = function () { return blob.call(this).then((b) => { count(b.size); return b; }); };
    const read = ReadableStreamDefaultReader.prototype.read;
    ReadableStreamDefaultReader.prototype.read = function () { return read.call(this).then((r) => { count(r.value?.byteLength ?? 0); return r; }); };
    const field = document.querySelector(arguments[0]);
    field.addEventListener('keydown', () => { window.__takenAtKey ??= window.__taken; });
    field.focus();`, [notes]);
  // The page held up for a while, as a busy page is: the program must not
  // read on meanwhile, or the keys typed next wait behind all it read.
  const page = await app.webProcesses();
  const takenBefore = await app.eval('return window.__taken');
  signalAll(page, 'SIGSTOP');
  await sleep(LIFETIME_MS * 0.6);
  signalAll(page, 'SIGCONT');
  await xdotool('type', '--delay', 40, 'keys meanwhile');
  const seen = await until(app, `
    const typed = document.querySelector(arguments[0]).value;
    return typed === 'keys meanwhile' && [typed, document.querySelector(arguments[1]).textContent, window.__takenAtKey];`,
  'the keys typed', [notes, FIRMWARE_ZONE]);
  assert.deepEqual(seen.slice(0, 2), ['keys meanwhile', reading(name)], 'the keys arrived while the file was read');
  assert.ok(seen[2] - takenBefore <= 3 * CHUNK, `the keys waited behind ${seen[2] - takenBefore} bytes of the file`);
  await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === "1.0.97"', 'the parsed version', [], 120000);
  assert.equal(await app.eval('return document.querySelector(arguments[0]).textContent', [FIRMWARE_ZONE]), FIRMWARE_DROP_TEXT);
  await closeDialog();

  // The second file would be refused if it were read.
  await openFirmwareDialog();
  const first = randomBytes(20000);
  await source.drag([await fileOf('TVQ_QX_V1.0.98.bin', first), '/proc/self/environ'], await pagePoint(app, FIRMWARE_ZONE),
    hasClass(FIRMWARE_ZONE, 'is-over'), 'the zone marked');
  await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === "1.0.98"', 'the first file taken');
  assert.deepEqual(await app.eval('return [...document.querySelector(".modal-mask input[type=file]").files].map((f) => [f.name, f.size])'),
    [['TVQ_QX_V1.0.98.bin', first.length]]);
  await closeDialog();
  await logOut(app);
});
