// Files dragged onto the real program from another program, as from a file
// manager: our small GTK drag source offers them as text/uri-list and real X
// input drags them across. They reach the page's drop zones (marked while
// the drag is over them) and are uploaded byte for byte; what the host will
// not hand over (a folder, a link) is refused with a message; a drag the
// page makes itself, naming a file, gets no file; drags inside the page
// still move cards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdir, mkdtemp, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { buildDragSource } from './lib/drag-source.mjs';
import { startProgram, startStandin } from './lib/index.mjs';
import {
  DEVELOPER, VENDOR, apiAs, click, closeProgram, logInAsDeveloper, logInAsVendor, logOut, toastIs, until,
} from './lib/page-steps.mjs';
import { dragBy, pagePoint } from './lib/x-pointer.mjs';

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
    await standin?.stop();
    await rm(work, { recursive: true, force: true });
  }
});

async function fileOf(name, bytes) {
  const path = join(work, name);
  await writeFile(path, bytes);
  return path;
}

const hasClass = (selector, name) => () => app.eval(
  'return !!document.querySelector(arguments[0])?.classList.contains(arguments[1])', [selector, name]);

const assetPosts = async (model) => (await standin.log())
  .filter((r) => r.method === 'POST' && r.path === `/api/vendor/models/${model}/assets`).length;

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
  await logOut(app);
});

test('a firmware file dropped on the upload dialog fills it as if chosen and goes out whole', async () => {
  await logInAsDeveloper(app);
  await app.eval('location.hash = "#dev/models"');
  await click(app, '[data-vendor="—"]');
  await click(app, '[data-act="firmware"][data-model="QX-01"]');
  const zone = '.modal-mask .file-drop';
  await until(app, 'return !!document.querySelector(arguments[0])', 'the firmware dialog', [zone]);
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
  await logOut(app);
});
