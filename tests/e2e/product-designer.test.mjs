// The product page designer in the real program against the stand-in: a
// refused draft handed over from the model list, a title changed in JSON
// mode and drawn by the preview frame, the English preview, and the
// submission the stand-in holds, which a developer's approval publishes; a
// picture uploaded through the files tab, put on a new card and drawn by
// the preview frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  DEVELOPER, apiAs, SEED, VENDOR, backAtModelList, click, closeProgram, element, logInAsVendor, logOut, postedBodies, toastIs, until,
} from './lib/page-steps.mjs';
import { startProgram, startStandin } from './lib/index.mjs';

const OVEN = SEED.models.find((m) => m.id === 'acme-oven');

let standin;
let app;
let work;
before(async () => {
  work = await mkdtemp(join(tmpdir(), 'halvesta-designer-e2e-'));
  standin = await startStandin();
  app = await startProgram({ edition: 'vendor' });
});
after(async () => {
  try {
    await closeProgram(app);
  } finally {
    await standin?.stop();
    await rm(work, { recursive: true, force: true });
  }
});

// What the phone in the preview frame shows.
const phoneShows = (app, words, what) => until(app, `
  const page = document.querySelector('#pd-frame')?.contentDocument?.querySelector('#preview-page');
  return !!page && page.textContent.includes(arguments[0]);`, what, [words], 30000);

// Puts a whole text into a field at once, with the input event typing gives
// (a long JSON text typed key by key would take minutes through the driver).
const setValue = (app, selector, value) => app.eval(`
  const field = document.querySelector(arguments[0]);
  field.value = arguments[1];
  field.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]);

test('a vendor lays out the demo model\'s product page in JSON, sees it on the phone in both languages, and submits it', async () => {
  await logInAsVendor(app);
  await until(app, 'return !!document.querySelector(\'[data-restore="sub-401"]\')', 'the model list');

  // The refused draft comes back into the designer; the hand-over is used up.
  await click(app, '[data-restore="sub-401"]');
  await until(app, 'return document.querySelector(".pd-toolbar .pill")?.textContent === "已还原被拒提交"', 'the restored draft');
  assert.equal(await app.eval('return document.querySelector(".pd-restore").textContent'),
    '被拒原因：赠品活动需要先报备，烤盘图也请换成实拍图 · 编辑区是上次提交的内容，改完重新提交。');
  assert.equal(await app.eval('return sessionStorage.getItem("halvesta_vendor_restore")'), null);
  await phoneShows(app, '新品上市', 'the restored card on the phone');

  // The model's own page again, from the header's screen button.
  await click(app, '[data-vh-screen="title"]');
  await until(app, 'return !!document.querySelector("#vt-submit")', 'the title screen');
  await click(app, '[data-vh-screen="detail"]');
  await until(app, 'return !!document.querySelector("#pd-submit") && !document.querySelector(".pd-restore")', 'the designer');
  await phoneShows(app, '产品介绍', 'the model\'s page on the phone');
  // The seeded draft picture is a change of its own, once the file list is read.
  await until(app, 'return document.querySelector("#pd-dirty").textContent === "有未提交改动"', 'the draft counted');
  assert.equal(await app.eval('return document.querySelector("#pd-file-count").textContent'), '（4）');

  await click(app, '[data-mode="json"]');
  const layout = JSON.parse(await app.eval('return document.querySelector("#pd-design-json").value'));
  assert.deepEqual(layout, OVEN.productLayout);
  layout[2].title = '产品亮点';
  await setValue(app, '#pd-design-json', JSON.stringify(layout, null, 2));
  await phoneShows(app, '产品亮点', 'the changed title on the phone');
  assert.equal(await app.eval('return document.querySelector("#pd-dirty").textContent'), '有未提交改动');

  // English: the preview draws the translated texts, and a new translation.
  await click(app, '[data-lang="en"]');
  await phoneShows(app, 'Care and cleaning', 'the English page on the phone');
  await click(app, '[data-mode="cards"]');
  await until(app, 'return document.querySelectorAll("#pd-cards .pd-tr-row").length > 0', 'the translation list');
  const field = await app.eval(`return [...document.querySelectorAll('#pd-cards .pd-tr-row')].findIndex((r) => r.firstElementChild.textContent === '产品亮点')`);
  await setValue(app, `#pd-cards [data-tr="${field}"]`, 'Highlights');
  await phoneShows(app, 'Highlights', 'the new translation on the phone');

  await click(app, '#pd-submit');
  await toastIs(app, '产品页排版已提交，等开发者审批');
  await backAtModelList(app);
  const sent = (await standin.log()).filter((e) => e.method === 'POST' && e.path === '/api/vendor/models/acme-oven/info-submissions');
  assert.deepEqual(sent.map((e) => JSON.parse(e.body)), [{ patch: { productLayout: layout, i18n: { 产品亮点: 'Highlights' } }, baseVersion: 3 }]);

  // The stand-in holds the patch; the developer's approval makes it the model's page.
  const { requests } = await apiAs(standin, DEVELOPER, 'GET', '/api/dev/submissions?status=pending');
  const mine = requests.find((r) => r.kind === 'model_info' && r.payload?.productLayout);
  assert.deepEqual(mine.payload, { productLayout: layout, i18n: { 产品亮点: 'Highlights' } });
  await apiAs(standin, DEVELOPER, 'POST', `/api/dev/submissions/${encodeURIComponent(mine.id)}/approve`, { note: '' });
  const bundle = await apiAs(standin, VENDOR, 'GET', '/api/vendor/models/acme-oven/bundle');
  assert.deepEqual([bundle.model.productLayout, bundle.baseVersion], [layout, 4]);

  await logOut(app);
});

test('the refused draft goes out again with its picture; a picture uploaded in the files tab is put on a new card and drawn on the phone', async () => {
  await standin.reset();
  await logInAsVendor(app);
  // The draft picture the refused layout names is among the model's files, so it may go out as it is.
  await until(app, 'return !!document.querySelector(\'[data-restore="sub-401"]\')', 'the model list');
  await click(app, '[data-restore="sub-401"]');
  await until(app, 'return document.querySelector("#pd-file-count")?.textContent === "（4）"', 'the files with the draft');
  await click(app, '#pd-submit');
  await toastIs(app, '产品页排版已提交，等开发者审批');
  await backAtModelList(app);
  const refused = SEED.submissions.find((r) => r.id === 'sub-401').payload.productLayout;
  assert.deepEqual((await postedBodies(standin, '/api/vendor/models/acme-oven/info-submissions')).map((b) => b.patch.productLayout), [refused]);

  // A model without files: a picture from the chooser becomes its first file.
  await app.eval('location.hash = "#vendor/model:acme-kettle/detail"');
  await click(app, '[data-tab="media"]');
  await until(app, 'return document.querySelector("#pd-file-grid")?.textContent === "还没有文件"', 'the empty files tab');
  const picture = readFileSync(new URL('../../tools/standin/media/oven-cover.png', import.meta.url));
  const path = join(work, 'kettle-photo.png');
  await writeFile(path, picture);
  await app.session.sendKeys(await element(app, '#pd-file-input'), path);
  await toastIs(app, '已上传 1 个文件（草稿），提交审批后发布', 'ok');
  await until(app, 'return document.querySelector("#pd-file-count").textContent === "（1）"', 'the uploaded tile');
  assert.equal(await app.eval('return document.querySelector(".pd-file-tile .pd-file-stem").textContent'), 'kettle-photo');
  const { assets: [stored] } = await apiAs(standin, VENDOR, 'GET', '/api/vendor/models/acme-kettle/assets');
  assert.deepEqual([stored.filename, stored.kind, stored.status], ['kettle-photo.png', 'image', 'pending']);
  const served = Buffer.from(await (await fetch(standin.origin + stored.url)).arrayBuffer());
  assert.equal(createHash('sha256').update(served).digest('hex'), createHash('sha256').update(picture).digest('hex'));
  // The tile shows it from the server.
  await until(app, 'const img = document.querySelector(".pd-file-tile img"); return !!img && img.complete && img.naturalWidth > 0', 'the tile picture');

  // A new card with the picture, drawn by the phone in the preview frame.
  await click(app, '[data-tab="layout"]');
  await click(app, '[data-add="custom"]');
  await click(app, '.pd-card-row.is-expanded [data-card-act="file-add"]');
  await until(app, `return document.querySelector('.pd-card-row.is-expanded .pd-file-chip select')?.selectedOptions[0].textContent === 'kettle-photo.png（草稿）'`, 'the card\'s file');
  await until(app, `
    const page = document.querySelector('#pd-frame').contentDocument.querySelector('#preview-page');
    const img = page && [...page.querySelectorAll('img')].find((i) => i.src === arguments[0]);
    return !!img && img.complete && img.naturalWidth > 0 && page.textContent.includes('新卡片');`, 'the picture on the phone', [standin.origin + stored.url]);

  // The same picture again: the rename dialog proposes the next free name, Enter takes it.
  await click(app, '[data-tab="media"]');
  await app.session.sendKeys(await element(app, '#pd-file-input'), path);
  await until(app, 'return document.querySelector("#pd-rename .pd-rename-msg")?.textContent === "文件名「kettle-photo」已存在，请换一个名字（不用写扩展名）。"', 'the rename dialog');
  assert.equal(await app.eval('return document.activeElement.value'), 'kettle-photo2');
  await app.session.sendKeys(await element(app, '#pd-rename input'), '\uE007');
  await toastIs(app, '已上传 1 个文件（草稿），提交审批后发布', 'ok');
  await until(app, 'return document.querySelector("#pd-file-count").textContent === "（2）"', 'the second tile');

  // A group card: its page editor opens at once; a picture on its page, then "完成".
  await click(app, '[data-tab="layout"]');
  await click(app, '[data-add="group"]');
  await until(app, 'return document.querySelector("#pd-modal-card .pd-modal-head b")?.textContent === "分组二级页面：新分组"', 'the group page editor');
  await click(app, '[data-gadd="image"]');
  await until(app, 'return document.querySelectorAll("#pdg-items .pdg-item").length === 1', 'the picture item');
  await click(app, '#pdg-close');
  await until(app, 'return document.querySelector("#pd-modal").classList.contains("hidden")', 'the editor closed');
  // Dragged (as the web view delivers a drag) from the last row to above the first.
  await app.eval(`
    const rows = document.querySelectorAll('#pd-cards > .pd-card-row');
    const [first, last] = [rows[0], rows[rows.length - 1]];
    const transfer = new DataTransfer();
    const box = first.getBoundingClientRect();
    const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true, clientX: box.left + 40, clientY: box.top + 2 }));
    last.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    fire(last, 'dragstart');
    fire(first, 'dragenter');
    fire(first, 'dragover');
    fire(first, 'drop');
    fire(last, 'dragend');`);
  const layout = JSON.parse(await app.eval('return document.querySelector("#pd-design-json").value'));
  assert.deepEqual(layout.map((c) => c.type), ['group', 'summary', 'media', 'templates', 'specs', 'maker', 'devices', 'custom']);
  assert.deepEqual(layout[0].items, [{ type: 'image', file: 'kettle-photo', title: '' }]);
  assert.equal(await app.eval('return document.querySelector("#pd-cards > .pd-card-row .pd-card-sum").textContent'), '新分组 · 1 项');
  // A file dropped beside the files tab, on the page or on the phone, is refused rather than opened.
  assert.deepEqual(await app.eval(`
    const transfer = new DataTransfer();
    transfer.items.add(new File(['x'], 'photo.png', { type: 'image/png' }));
    return [document.querySelector('#pd-cards'), document.querySelector('#pd-frame').contentDocument.body].map((target) => ['dragover', 'drop'].map((type) => {
      const event = new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    }));`), [[true, true], [true, true]]);

  // Deleted after confirmation: the card keeps naming it and shows it as missing.
  await click(app, '[data-tab="media"]');
  await click(app, '#pd-file-grid > .pd-file-tile [data-fact="del"]');
  await click(app, '.modal-card [data-ok]');
  await toastIs(app, '已删除', 'ok');
  await until(app, 'return document.querySelector("#pd-file-count").textContent === "（1）"', 'one file left');
  await click(app, '[data-tab="layout"]');
  await click(app, '#pd-cards > .pd-card-row[data-index="7"] .pd-card-type');
  await until(app, `return document.querySelector('.pd-card-row.is-expanded .pd-file-chip select')?.selectedOptions[0].textContent === 'kettle-photo（文件不在）'`, 'the missing file on its card');
  await logOut(app);
});
