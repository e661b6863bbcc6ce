// The designer's files tab: the tiles, uploads from the chooser and from a
// drop that reach the stand-in byte for byte as drafts, the rename dialog
// for a name clash before the upload or after the server reports one,
// deletion after confirmation with the cards showing the file as missing,
// and copying a file's stem.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { UPLOAD_ANSWER_MS } from '../../../src/js/api.js';
import { CHANGE_FOUND } from '../../../src/js/views/change-run.js';
import {
  jsonText, lastToast, openDesigner, previewPosts, run, shellFixture, submitAndToast, toasts,
} from './lib.mjs';
import { fileBytes, sha256 } from '../models/harness.mjs';
import { standinCall } from '../vendor/lib.mjs';
import { until } from '../developer/lib/console.mjs';
import { countSentBodies } from '../lib/sent-bodies.mjs';
import { toastShown } from '../lib/toasts.mjs';
import { failedVideoLines, soundOnlyWav } from '../lib/video-lines.mjs';

const fx = shellFixture();
const ASSETS_PATH = '/api/vendor/models/acme-oven/assets';
const layoutOf = async (page) => JSON.parse(await jsonText(page));
const tiles = (page) => page.$$eval('#pd-file-grid > .pd-file-tile', (ts) => ts.map((t) => [
  [...t.querySelectorAll('.pill')].map((p) => p.textContent).join(' '),
  t.querySelector('.pd-file-name').textContent,
  t.querySelector('.pd-file-stem').textContent,
]));
const uploads = async () => (await fx.standin.log()).filter((e) => e.method === 'POST' && e.path === ASSETS_PATH);
const served = async (url) => sha256(Buffer.from(await (await fetch(fx.standin.origin + url)).arrayBuffer()));
const listed = async () => (await standinCall(fx, 'vendor', 'GET', ASSETS_PATH)).assets;
const file = (name, mimeType, salt) => ({ name, mimeType, buffer: fileBytes(3000 + salt * 17, { salt }) });
const choose = (page, files) => page.setInputFiles('#pd-file-input', files);
// Files dragged onto the pane from the system: enter, over, then the drop.
const drop = (page, files) => page.evaluate((list) => {
  const pane = document.querySelector('#pd-media');
  const transfer = new DataTransfer();
  for (const f of list) transfer.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name, { type: f.mimeType }));
  const fire = (type, target = pane.querySelector('.pd-drop')) => target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  fire('dragenter');
  fire('dragover');
  const marked = pane.classList.contains('dragover');
  fire('drop', pane.querySelector('.pd-file-grid'));
  return { marked, after: pane.classList.contains('dragover') };
}, files.map((f) => ({ name: f.name, mimeType: f.mimeType, b64: f.buffer.toString('base64') })));
const rename = (page) => page.$eval('#pd-rename', (layer) => ({
  shown: !layer.classList.contains('hidden'),
  head: layer.querySelector('.pd-modal-head')?.textContent,
  message: layer.querySelector('.pd-rename-msg')?.textContent,
  value: layer.querySelector('input')?.value,
}));
// The toast shown so far put away, so only new ones are recorded.
const freshToasts = (page) => page.evaluate(() => {
  const shown = document.getElementById('toast');
  if (shown) shown.className = '';
  window.__toasts.length = 0;
});
const renameShown = (page) => page.waitForFunction(() => !document.querySelector('#pd-rename').classList.contains('hidden'));

async function openFiles(options) {
  const page = await openDesigner(fx, options);
  await page.click('[data-tab="media"]');
  await page.waitForFunction(() => document.querySelector('#pd-file-count')?.textContent === '（4）');
  return page;
}

test('the files tab shows every file of the model with its kind, draft mark and stem, and the way to upload', async () => {
  const page = await openFiles();
  assert.deepEqual(await page.$eval('.pd-files-head', (h) => [h.firstElementChild.textContent, h.querySelector('#pd-file-count').className,
    h.querySelector('#pd-upload').textContent]), ['文件 （4）', 'muted', '＋ 上传']);
  assert.deepEqual(await page.$eval('#pd-file-input', (i) => [i.type, i.multiple, i.accept]),
    ['file', true, 'image/*,video/*,.pdf,.doc,.docx,.xls,.xlsx,.ppt,.pptx,.txt,.csv,.zip,.dwg,.dxf,.step,.stp,.igs,.iges,.stl']);
  assert.equal(await page.$eval('.pd-drop', (d) => d.textContent), '把文件拖到这里上传（可多选）');
  assert.deepEqual(await page.$eval('.pd-files-hint', (h) => [h.textContent, [...h.querySelectorAll('b')].map((b) => b.textContent),
    [...h.querySelectorAll('code')].map((c) => c.textContent)]), [
    '图片、视频、PDF、Word / Excel、图纸文件都在这里。排版 JSON 里用不带扩展名的文件名（file 字段）引用，例如{"type":"image","file":"图片1"}。'
      + '文件名重复会弹窗让你改名。素材先以草稿保存，随「提交审批」一起上报，通过后才出现在 App 里。',
    ['不带扩展名的文件名', '随「提交审批」一起上报'], ['file', '{"type":"image","file":"图片1"}'],
  ]);
  assert.deepEqual(await tiles(page), [
    ['图片', 'oven-cover.png', 'oven-cover'], ['图片', 'oven-detail.png', 'oven-detail'],
    ['文件', 'oven-manual.pdf', 'oven-manual'], ['图片 草稿', 'oven-tray.png', 'oven-tray'],
  ]);
  const origin = fx.standin.origin;
  assert.deepEqual(await page.$$eval('.pd-file-tile', (ts) => ts.map((t) => {
    const media = t.firstElementChild;
    return [media.tagName, media.getAttribute('src'), media.getAttribute('alt'), media.getAttribute('loading'), media.textContent];
  })), [
    ['IMG', `${origin}/media/oven-cover.png`, 'oven-cover.png', 'lazy', ''], ['IMG', `${origin}/media/oven-detail.png`, 'oven-detail.png', 'lazy', ''],
    ['DIV', null, null, null, '📄'], ['IMG', `${origin}/media/oven-tray.png`, 'oven-tray.png', 'lazy', ''],
  ]);
  await page.waitForFunction(() => [...document.querySelectorAll('.pd-file-tile img')].every((i) => i.complete && i.naturalWidth > 0));
  assert.deepEqual(await page.$eval('.pd-file-tile', (t) => [t.querySelector('.pd-file-stem').title,
    [...t.querySelectorAll('.pd-file-acts button')].map((b) => `${b.textContent}:${b.className}`)]),
  ['排版 JSON 里用这个文件名引用', ['复制文件名:btn', '删除:btn danger']]);
  // The seeded draft is a change to submit.
  assert.equal(await page.$eval('#pd-dirty', (d) => d.textContent), '有未提交改动');
  await page.close();

  // What the server lists is shown as text, and an address off the server is not loaded.
  await fx.standin.fault({ route: `GET ${ASSETS_PATH}`, status: 200, body: { assets: [
    { id: 'v', filename: '<img src=x onerror="window.__hit=1">.mp4', kind: 'video', url: 'https://elsewhere.example/a.mp4', status: 'pending' },
    { id: 'i', filename: 'x.png', kind: 'image', url: '//elsewhere.example/x.png' },
  ] } });
  const hostile = await openDesigner(fx);
  await hostile.click('[data-tab="media"]');
  await hostile.waitForFunction(() => document.querySelector('#pd-file-count').textContent === '（2）');
  assert.deepEqual(await tiles(hostile), [['视频 草稿', '<img src=x onerror="window.__hit=1">.mp4', '<img src=x onerror="window.__hit=1">'], ['图片', 'x.png', 'x']]);
  assert.deepEqual(await hostile.$$eval('.pd-file-tile > :first-child', (ms) => ms.map((m) => [m.tagName, m.hasAttribute('src'), m.getAttribute('preload'), m.controls ?? null])),
    [['VIDEO', false, 'metadata', true], ['IMG', false, null, null]]);
  assert.equal(await hostile.evaluate(() => window.__hit), undefined);
  await hostile.close();
});

test('files chosen together or dropped together arrive byte for byte as drafts, and the cards and the preview offer them', async () => {
  const page = await openFiles();
  const chosen = [file('烤盘 实拍.PNG', 'image/png', 1), file('demo.mp4', 'video/mp4', 2), file('说明.v2.pdf', 'application/pdf', 3)];
  await choose(page, chosen);
  assert.deepEqual(await lastToast(page, '已上传 3 个文件（草稿），提交审批后发布', 'ok'), ['已上传 3 个文件（草稿），提交审批后发布', 'show ok']);
  await page.waitForFunction(() => document.querySelector('#pd-file-count').textContent === '（7）');
  assert.equal(await page.$eval('#pd-file-input', (i) => i.value), '', 'the chooser is cleared, so the same file can be chosen again');
  assert.deepEqual((await uploads()).map((e) => [e.query, e.headers['content-type']]), [
    [{ kind: 'image', filename: '烤盘 实拍.PNG' }, 'image/png'], [{ kind: 'video', filename: 'demo.mp4' }, 'video/mp4'],
    [{ kind: 'file', filename: '说明.v2.pdf' }, 'application/pdf'],
  ]);
  const stored = (await listed()).slice(4);
  assert.deepEqual(stored.map((a) => [a.filename, a.kind, a.status]), [['烤盘 实拍.PNG', 'image', 'pending'], ['demo.mp4', 'video', 'pending'], ['说明.v2.pdf', 'file', 'pending']]);
  for (const [i, asset] of stored.entries()) assert.equal(await served(asset.url), sha256(chosen[i].buffer), asset.filename);
  assert.deepEqual((await tiles(page)).slice(4), [['图片 草稿', '烤盘 实拍.PNG', '烤盘 实拍'], ['视频 草稿', 'demo.mp4', 'demo'], ['文件 草稿', '说明.v2.pdf', '说明.v2']]);

  // Dropped on the pane: marked while dragged over, unmarked after.
  const dropped = [file('tray-2.webp', 'image/webp', 4), file('parts.step', '', 5)];
  assert.deepEqual(await drop(page, dropped), { marked: true, after: false });
  await page.waitForFunction(() => document.querySelector('#pd-file-count').textContent === '（9）');
  assert.deepEqual(await lastToast(page, '已上传 2 个文件（草稿），提交审批后发布', 'ok'), ['已上传 2 个文件（草稿），提交审批后发布', 'show ok']);
  const more = (await listed()).slice(7);
  assert.deepEqual(more.map((a) => [a.filename, a.kind]), [['tray-2.webp', 'image'], ['parts.step', 'file']]);
  for (const [i, asset] of more.entries()) assert.equal(await served(asset.url), sha256(dropped[i].buffer), asset.filename);
  // A drag that leaves the pane takes its mark along.
  assert.equal(await page.evaluate(() => {
    const pane = document.querySelector('#pd-media');
    const transfer = new DataTransfer();
    transfer.items.add(new File(['x'], 'x.png'));
    pane.dispatchEvent(new DragEvent('dragenter', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    pane.dispatchEvent(new DragEvent('dragleave', { dataTransfer: transfer, bubbles: true, relatedTarget: document.body }));
    return pane.classList.contains('dragover');
  }), false);

  // The card editor's selects offer the new files; the preview gets them.
  await page.click('[data-tab="layout"]');
  await page.click('#pd-cards > .pd-card-row[data-index="2"] .pd-card-type');
  assert.deepEqual(await page.$eval('#pd-cards .pd-file-chip select', (s) => [...s.querySelectorAll('optgroup')].map((g) => [g.label, [...g.children].map((o) => o.textContent)])), [
    ['图片', ['oven-cover.png', 'oven-detail.png', 'oven-tray.png（草稿）', '烤盘 实拍.PNG（草稿）', 'tray-2.webp（草稿）']],
    ['视频', ['demo.mp4（草稿）']], ['文件', ['oven-manual.pdf', '说明.v2.pdf（草稿）', 'parts.step（草稿）']],
  ]);
  await run(page, 120);
  assert.equal((await previewPosts(page)).at(-1).data.assets.length, 9);
  await page.close();
});

test('a name clash is settled in the rename dialog, before the upload or once the server reports one', async () => {
  const page = await openFiles();
  await choose(page, [file('OVEN-COVER.jpg', 'image/jpeg', 1)]);
  await renameShown(page);
  assert.deepEqual(await rename(page), { shown: true, head: '文件名重复', message: '文件名「OVEN-COVER」已存在，请换一个名字（不用写扩展名）。', value: 'OVEN-COVER2' });
  assert.deepEqual(await page.evaluate(() => [document.activeElement.className, document.activeElement.selectionStart, document.activeElement.selectionEnd]),
    ['modal-input pd-rename-input', 0, 'OVEN-COVER2'.length]);
  assert.deepEqual(await page.$$eval('#pd-rename button', (bs) => bs.map((b) => `${b.textContent}:${b.className}`)), ['取消:btn', '确定:btn primary']);
  await page.fill('#pd-rename input', 'Oven-Detail');
  await page.press('#pd-rename input', 'Enter');
  assert.deepEqual(await rename(page), { shown: true, head: '文件名重复', message: '文件名「Oven-Detail」也已被占用，请换一个。', value: 'Oven-Detail' });
  await page.fill('#pd-rename input', '   ');
  await page.click('#pd-rename [data-rn="ok"]');
  assert.equal((await rename(page)).message, '名字不能为空。');
  assert.deepEqual(await uploads(), [], 'nothing is sent while the name is open');
  await page.fill('#pd-rename input', ' 封面 ');
  await page.press('#pd-rename input', 'Enter');
  await lastToast(page, '已上传 1 个文件（草稿），提交审批后发布', 'ok');
  assert.deepEqual((await uploads()).map((e) => e.query.filename), ['封面.jpg'], 'the extension stays');
  assert.equal((await rename(page)).shown, false);

  // Two new files of one stem: the second asks, proposing the next free name;
  // a batch dropped and one chosen while the dialog waits go up after the
  // run, each in a run of its own, in the order they came.
  await choose(page, [file('x.png', 'image/png', 2), file('x.jpg', 'image/jpeg', 3)]);
  await renameShown(page);
  assert.deepEqual(await rename(page), { shown: true, head: '文件名重复', message: '文件名「x」已存在，请换一个名字（不用写扩展名）。', value: 'x2' });
  await drop(page, [file('dropped-meanwhile.png', 'image/png', 4), file('x.webp', 'image/webp', 8)]);
  await choose(page, [file('chosen-meanwhile.png', 'image/png', 7)]);
  assert.deepEqual((await uploads()).map((e) => e.query.filename), ['封面.jpg', 'x.png']);
  await page.click('#pd-rename [data-rn="ok"]');
  // The batch dropped meanwhile knows the names the run before it took.
  await renameShown(page);
  assert.equal((await rename(page)).value, 'x3');
  await page.press('#pd-rename input', 'Enter');
  await page.waitForFunction(() => document.querySelector('#pd-file-count').textContent === '（10）');
  assert.deepEqual((await uploads()).map((e) => e.query.filename),
    ['封面.jpg', 'x.png', 'x2.jpg', 'dropped-meanwhile.png', 'x3.webp', 'chosen-meanwhile.png']);
  assert.deepEqual(await lastToast(page, '已上传 1 个文件（草稿），提交审批后发布', 'ok'), ['已上传 1 个文件（草稿），提交审批后发布', 'show ok']);

  // Cancelled (the button, Escape, or a click on the dimmed area): only that file is skipped.
  for (const cancel of [() => page.click('#pd-rename [data-rn="cancel"]'), () => page.press('#pd-rename input', 'Escape'), () => page.mouse.click(12, 300)]) {
    const before = (await uploads()).length;
    await freshToasts(page);
    await choose(page, [file('oven-tray.png', 'image/png', 5), file(`fresh${before}.png`, 'image/png', 6)]);
    await renameShown(page);
    await cancel();
    assert.deepEqual(await lastToast(page, '已上传 1 个文件（草稿），提交审批后发布', 'ok'), ['已上传 1 个文件（草稿），提交审批后发布', 'show ok']);
    assert.deepEqual((await uploads()).slice(before).map((e) => e.query.filename), [`fresh${before}.png`]);
  }
  await page.close();
});

test('a clash the server reports asks once; other refusals and nameless files are told and the run goes on', async () => {
  const page = await openFiles();
  await fx.standin.fault({ route: `POST ${ASSETS_PATH}`, status: 409, body: { error: '文件名「new」已存在', code: 'duplicate_file' } });
  await choose(page, [file('new.png', 'image/png', 1)]);
  await renameShown(page);
  assert.deepEqual(await rename(page), { shown: true, head: '文件名重复', message: '文件名「new」已存在，请换一个名字（不用写扩展名）。', value: 'new2' });
  await page.fill('#pd-rename input', 'NEW');
  await page.press('#pd-rename input', 'Enter');
  assert.equal((await rename(page)).message, '文件名「NEW」也已被占用，请换一个。', 'the refused name counts as taken');
  await page.fill('#pd-rename input', 'newer');
  await page.press('#pd-rename input', 'Enter');
  assert.deepEqual(await lastToast(page, '文件名「new」已存在', 'err'), ['文件名「new」已存在', 'show err']);
  assert.deepEqual([(await uploads()).map((e) => e.query.filename), (await rename(page)).shown], [['new.png', 'newer.png'], false]);

  await fx.standin.clearFaults();
  await fx.standin.fault({ route: `POST ${ASSETS_PATH}`, status: 507, body: { error: '存储空间不足', code: 'no_space' } });
  await freshToasts(page);
  await choose(page, [file(' ', '', 3), file('a.png', 'image/png', 2), file('b.png', 'image/png', 4)]);
  // Every file with a name is still sent; each refusal is told, the second
  // with the same text again.
  await until(async () => (await uploads()).length === 4, 'the four uploads');
  assert.deepEqual((await uploads()).slice(2).map((e) => e.query.filename), ['a.png', 'b.png']);
  assert.deepEqual(await lastToast(page, '存储空间不足', 'err'), ['存储空间不足', 'show err']);
  assert.deepEqual(await page.evaluate(() => window.__toasts), [['文件名不能为空： ', 'show err'], ['存储空间不足', 'show err'], ['存储空间不足', 'show err']]);
  assert.equal((await rename(page)).shown, false);
  await page.close();
});

test('a file is deleted after confirmation; the cards that name it keep the name and show it as missing', async () => {
  const page = await openFiles();
  const del = (i) => page.click(`#pd-file-grid > .pd-file-tile:nth-child(${i}) [data-fact="del"]`);
  const confirmShown = () => page.$eval('.modal-card', (c) => [c.querySelector('.modal-title').textContent, c.querySelector('.modal-message').textContent,
    c.querySelector('[data-ok]').textContent, c.querySelector('[data-ok]').className]);
  const deletions = async () => (await fx.standin.log()).filter((e) => e.method === 'DELETE');
  await del(4);
  assert.deepEqual(await confirmShown(), ['删除素材', '删除这个草稿素材？', '删除', 'btn danger']);
  await page.click('.modal-card [data-cancel]');
  assert.deepEqual(await deletions(), []);
  await del(1);
  assert.deepEqual(await confirmShown(), ['删除素材', '删除这个素材？', '删除', 'btn danger']);
  await page.click('.modal-card [data-ok]');
  assert.deepEqual(await lastToast(page, '已删除', 'ok'), ['已删除', 'show ok']);
  await page.waitForFunction(() => document.querySelector('#pd-file-count').textContent === '（3）');
  const [sent] = await deletions();
  assert.deepEqual([sent.path, sent.body, sent.headers['content-type'], /^Bearer /.test(sent.headers.authorization)], [`${ASSETS_PATH}/as-oven-cover`, '', undefined, true]);
  assert.deepEqual((await tiles(page)).map((t) => t[1]), ['oven-detail.png', 'oven-manual.pdf', 'oven-tray.png']);

  // The card that showed it keeps its reference and shows it as missing; the submission is refused.
  await page.click('[data-tab="layout"]');
  await page.click('#pd-cards > .pd-card-row[data-index="2"] .pd-card-type');
  assert.deepEqual(await page.$$eval('#pd-cards .pd-file-chip select', (ss) => ss.map((s) => [s.value, s.selectedOptions[0].textContent])),
    [['oven-cover', 'oven-cover（文件不在）'], ['oven-manual', 'oven-manual.pdf']]);
  assert.deepEqual((await layoutOf(page))[2].files, ['oven-cover', { file: 'oven-manual', title: '使用说明书' }]);
  assert.deepEqual(await submitAndToast(page), ['第 3 张卡片第 1 个文件找不到文件：oven-cover', 'show err']);

  // A refused deletion says why and keeps the file; a list that cannot be read again after one says that.
  await page.click('[data-tab="media"]');
  await fx.standin.fault({ route: 'DELETE /api/vendor/models/:id/assets/:assetId', status: 500, body: { error: '删除被拒绝', code: 'x' } });
  await del(1);
  await page.click('.modal-card [data-ok]');
  assert.deepEqual(await lastToast(page, '删除被拒绝', 'err'), ['删除被拒绝', 'show err']);
  assert.equal((await tiles(page)).length, 3);
  await fx.standin.clearFaults();
  await fx.standin.fault({ route: `GET ${ASSETS_PATH}`, status: 503, body: { error: '列表暂时读不到', code: 'busy' } });
  await del(1);
  await page.click('.modal-card [data-ok]');
  assert.deepEqual(await lastToast(page, '列表暂时读不到', 'err'), ['列表暂时读不到', 'show err']);
  assert.equal((await tiles(page)).length, 3, 'the pane stays as it was');
  await page.close();
});

test('a video in the files tab that cannot be played, or loads without a picture, shows its name, that it cannot be played here, and the link that opens it', async () => {
  const page = await openFiles();
  const playable = { name: 'oven-clip.mp4', mimeType: 'video/mp4', buffer: readFileSync(new URL('../../../tools/standin/media/oven-demo.mp4', import.meta.url)) };
  const soundOnly = { name: 'sound-only.mp4', mimeType: 'video/mp4', buffer: soundOnlyWav() };
  await choose(page, [playable, file('broken-clip.mp4', 'video/mp4', 5), soundOnly]);
  await page.waitForFunction(() => document.querySelector('#pd-file-count').textContent === '（7）');
  const stored = await listed();
  const lineOf = (name) => [`${name} 无法在这里播放在系统浏览器中打开`, fx.standin.origin + stored.find((a) => a.filename === name).url, '_blank'];
  // Sound alone gets its line unplayed, once its data has loaded.
  assert.deepEqual(await failedVideoLines(page, 2, '#pd-file-grid'), [lineOf('broken-clip.mp4'), lineOf('sound-only.mp4')]);
  await page.waitForFunction(() => document.querySelector('#pd-file-grid video')?.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA);
  assert.equal(await page.locator('#pd-file-grid video').count(), 1, 'the playable one stays a video');
  await page.close();
});

test('"复制文件名" puts the stem on the clipboard, or says to select it by hand', async () => {
  const page = await openFiles();
  await page.click('#pd-file-grid > .pd-file-tile:nth-child(3) [data-fact="copy"]');
  assert.deepEqual(await lastToast(page, '已复制文件名：oven-manual', 'ok'), ['已复制文件名：oven-manual', 'show ok']);
  assert.equal(await page.$('.pd-copy-box'), null, 'the helper field is gone');
  await page.evaluate(() => { document.execCommand = () => false; });
  await page.click('#pd-file-grid > .pd-file-tile:nth-child(1) [data-fact="copy"]');
  assert.deepEqual(await lastToast(page, '复制失败，请手动选中文件名', 'err'), ['复制失败，请手动选中文件名', 'show err']);
  await page.close();
});

test('an upload whose answer never comes ends at the API client\'s limit, named as not confirmed; the list read again finds it, and the batch waiting behind it goes up', async () => {
  const page = await openFiles();
  // The files tab shows nowhere that a body has gone.
  await page.evaluate(countSentBodies);
  await fx.standin.fault({ route: `POST ${ASSETS_PATH}`, unanswered: true });
  await drop(page, [file('held.png', 'image/png', 1)]);
  await page.waitForFunction(() => window.__bodiesSent === 1);
  await until(async () => (await uploads()).length === 1, 'the first upload at the server');
  // Taken by the first upload: the next goes through.
  await fx.standin.clearFaults();
  await run(page, 3000);
  await drop(page, [file('next.png', 'image/png', 2)]);
  await run(page, UPLOAD_ANSWER_MS - 4000);
  assert.deepEqual((await uploads()).map((e) => e.query.filename), ['held.png'], 'the next batch waits behind the unanswered upload');
  assert.deepEqual(await toasts(page), [], 'nothing said before the limit');
  await run(page, 1000);
  // Told as the limit passes; the server holds the file, so the list read
  // again finds it and says so, its note gone; then the next batch goes up.
  const said = [
    ['上传未确认：held.png（服务器没有回应）', 'err'],
    [`已上传 1 个文件（草稿），提交审批后发布（${CHANGE_FOUND}）`, 'ok'],
    ['已上传 1 个文件（草稿），提交审批后发布', 'ok'],
  ];
  for (const [text, kind] of said) await toastShown(page, text, kind);
  assert.deepEqual(await toasts(page), said.map(([text, kind]) => [text, `show ${kind}`]));
  assert.equal(await page.textContent('#pd-upload-notes'), '');
  assert.deepEqual((await uploads()).map((e) => e.query.filename), ['held.png', 'next.png']);
  await page.waitForFunction(() => document.querySelector('#pd-file-count').textContent === '（6）');
  assert.deepEqual((await tiles(page)).slice(4).map(([, name]) => name), ['held.png', 'next.png']);
  await page.close();
});
