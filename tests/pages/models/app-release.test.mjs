// The app release page: the live release and the proposal per channel, the
// history, publishing an APK from the chooser or a drop, and the refusals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { UPLOAD_ANSWER_MS, UPLOAD_UNANSWERED } from '../../../src/js/api.js';
import { CHANGE_FOUND } from '../../../src/js/views/change-run.js';
import { UPLOAD_ANSWER_WAIT, UPLOAD_STOPPED, UPLOAD_WAITING } from '../../../src/js/views/upload-run.js';
import { countSentBodies } from '../lib/sent-bodies.mjs';
import { shellFixture } from '../shell/lib/app-page.mjs';
import { devCall, dropFile, fileBytes, holdFirstUpload, openConsole, requests, sha256, waitToast } from './harness.mjs';

const fx = shellFixture();
const PATH = '/api/dev/app/releases';

const openPage = (faults = [], clock = false) => openConsole(fx, '#dev/app-release', { faults, clock });

const field = (page, name) => page.locator(`#main [data-field="${name}"]`);
const statusText = (page) => page.locator('#main .release-status').textContent();
const formOf = async (page) => [await field(page, 'code').inputValue(), await field(page, 'minSdk').inputValue()];
const liveOf = (page) => page.$eval('#main .release-live', (el) => [...el.children].map((c) => c.textContent.replace(/\s+/g, ' ').trim()));
const historyOf = (page) => page.$$eval('#main tbody tr', (rows) => rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent.trim())));

test('the live release and the proposal follow the channel; the history lists every release', async () => {
  const page = await openPage();
  assert.equal(await page.locator('#main .page-hint').textContent(),
    '这里发的包会装进用户手机，所以只有开发者能发。手机上的「检查更新」按 versionCode 比较：新版本号必须比当前线上更大。');
  assert.deepEqual(await liveOf(page), ['1.0.27 code 28 stable', '18.0 MB · 2026-12-02 10:30', '修复设备列表偶尔不刷新']);
  assert.equal(await page.locator('#main .release-live .pill').getAttribute('class'), 'pill ok');
  assert.deepEqual(await formOf(page), ['29', '24']);
  assert.deepEqual(await page.$$eval('#main label.fld', (ls) => ls.map((l) => l.firstChild.textContent)),
    ['通道', 'versionCode（整数，只能递增）', 'versionName（给人看的）', 'minSdk（要和 App 的 minSdk 一致）', '更新说明（中文）', '更新说明（英文，可选）']);
  assert.deepEqual(await page.$$eval('[data-field="channel"] option', (os) => os.map((o) => o.value)), ['stable', 'beta']);
  assert.deepEqual(await historyOf(page), [
    ['2026-12-08 11:00', 'beta', '30', '1.1.0-beta.1', '18.5 MB', '新的配方页，先给内测用户试用'],
    ['2026-12-02 10:30', 'stable', '28', '1.0.27', '18.0 MB', '修复设备列表偶尔不刷新'],
    ['2026-11-18 09:00', 'stable', '27', '1.0.26', '17.8 MB', '—'],
  ]);

  await field(page, 'code').fill('77');
  await field(page, 'minSdk').fill('33');
  await page.selectOption('[data-field="channel"]', 'beta');
  assert.deepEqual(await liveOf(page), ['1.1.0-beta.1 code 30 beta', '18.5 MB · 2026-12-08 11:00', '新的配方页，先给内测用户试用']);
  assert.equal(await page.locator('#main .release-live .pill').getAttribute('class'), 'pill dim');
  assert.deepEqual(await formOf(page), ['31', '26']);
  await page.selectOption('[data-field="channel"]', 'stable');
  assert.deepEqual(await formOf(page), ['29', '24']);
  await page.close();
});

test('without releases the form proposes code 1 and minSdk 24 on either channel', async () => {
  const stableOnly = { latest: null, releases: [{ channel: 'stable', versionCode: 5, versionName: '<b>0.5</b>', minSdk: 21, size: 1048575, publishedAt: '2026-01-02T03:04:05Z', notes: '<img src=x onerror="window.__pwned=1">' }] };
  const cases = [
    [{ latest: null, releases: [] }, ['stable 通道还没发布过版本'], ['1', '24'], [['还没有发布过 App 版本']]],
    [stableOnly, ['<b>0.5</b> code 5 stable', '1024 KB · 2026-01-02 03:04', stableOnly.releases[0].notes], ['6', '21'],
      [['2026-01-02 03:04', 'stable', '5', '<b>0.5</b>', '1024 KB', stableOnly.releases[0].notes]]],
  ];
  for (const [body, live, form, history] of cases) {
    const page = await openPage([{ route: `GET ${PATH}`, status: 200, body }]);
    assert.deepEqual(await liveOf(page), live);
    assert.deepEqual(await formOf(page), form);
    assert.deepEqual(await historyOf(page), history);
    await page.selectOption('[data-field="channel"]', 'beta');
    assert.deepEqual(await liveOf(page), ['beta 通道还没发布过版本']);
    assert.deepEqual(await formOf(page), ['1', '24']);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.close();
    await fx.standin.clearFaults();
  }
});

test('publishing from the chooser sends the APK whole with its fields and redraws the page', async () => {
  const page = await openPage();
  const bytes = fileBytes(300000, { zip: true, salt: 5 });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('[data-act="choose"]')]);
  await chooser.setFiles({ name: 'halvesta-1.0.28.apk', mimeType: 'application/vnd.android.package-archive', buffer: bytes });
  assert.equal(await statusText(page), '已选择：halvesta-1.0.28.apk（293 KB）');
  assert.equal(await page.locator('#main .file-drop').textContent(), 'halvesta-1.0.28.apk');
  await field(page, 'name').fill(' 1.0.28 ');
  await field(page, 'notes').fill(' 修复登录 ');
  await field(page, 'notesEn').fill(' Login fix ');
  await page.click('[data-act="publish"]');
  await waitToast(page, 'App 1.0.28（code 29）已发布', 'ok');
  await page.waitForFunction(() => document.querySelector('[data-field="code"]')?.value === '30');
  assert.deepEqual((await liveOf(page))[0], '1.0.28 code 29 stable');
  const [sent] = await requests(fx.standin, 'POST', PATH);
  assert.deepEqual(sent.query, { versionCode: '29', versionName: '1.0.28', channel: 'stable', minSdk: '24', notes: '修复登录', notesEn: 'Login fix', filename: 'halvesta-1.0.28.apk' });
  assert.equal(sent.headers['content-type'], 'application/vnd.android.package-archive');
  const { latest } = await devCall(fx.standin, PATH);
  assert.deepEqual([latest.size, latest.sha256], [bytes.length, sha256(bytes)]);
  await page.close();
});

test('a dropped APK on the beta channel; a dropped non-APK clears the choice', async () => {
  const page = await openPage();
  await page.selectOption('[data-field="channel"]', 'beta');
  const bytes = fileBytes(2 * 1048576, { zip: true, salt: 6 });
  assert.deepEqual(await dropFile(page, '#main .file-drop', 'beta.APK', bytes), { over: true, after: false });
  assert.equal(await statusText(page), '已选择：beta.APK（2.0 MB）');
  await dropFile(page, '#main .file-drop', 'beta.zip', bytes);
  assert.equal(await statusText(page), '只接受 .apk 安装包');
  await waitToast(page, '只接受 .apk 安装包', 'err');
  assert.equal(await page.locator('#main .file-drop').textContent(), '把 .apk 拖到这里');
  assert.equal(await field(page, 'file').evaluate((i) => i.files.length), 0);
  await field(page, 'name').fill('1.1.0-beta.2');
  await page.click('[data-act="publish"]');
  await waitToast(page, '请选择 APK 文件', 'err');
  // A file dropped beside the zone is not opened by the web view.
  assert.equal(await page.evaluate(() => {
    const event = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() });
    document.querySelector('#main h2').dispatchEvent(event);
    return event.defaultPrevented;
  }), true);

  await dropFile(page, '#main .file-drop', 'beta.apk', bytes);
  await page.click('[data-act="publish"]');
  await waitToast(page, 'App 1.1.0-beta.2（code 31）已发布', 'ok');
  const [sent] = await requests(fx.standin, 'POST', PATH);
  assert.deepEqual([sent.query.channel, sent.query.versionCode, sent.query.minSdk], ['beta', '31', '26']);
  const { releases } = await devCall(fx.standin, PATH);
  assert.deepEqual([releases[0].channel, releases[0].size, releases[0].sha256], ['beta', bytes.length, sha256(bytes)]);
  await page.close();
});

test('refusals in order send nothing; the server\'s refusal keeps the form', async () => {
  const page = await openPage();
  await page.click('[data-act="publish"]');
  await waitToast(page, '请选择 APK 文件', 'err');
  await field(page, 'file').setInputFiles({ name: 'a.apk', mimeType: '', buffer: fileBytes(1000, { zip: true }) });
  const steps = [
    [{ code: '0', name: 'x', minSdk: '24' }, 'versionCode 要填正整数'],
    [{ code: '2.5', name: 'x', minSdk: '24' }, 'versionCode 要填正整数'],
    [{ code: '', name: 'x', minSdk: '24' }, 'versionCode 要填正整数'],
    [{ code: '29', name: '   ', minSdk: '24' }, 'versionName 不能为空'],
    [{ code: '29', name: 'x', minSdk: '0' }, 'minSdk 要填正整数'],
  ];
  for (const [values, refusal] of steps) {
    for (const [name, value] of Object.entries(values)) await field(page, name).fill(value);
    await page.evaluate(() => { window.__toasts = []; });
    await page.click('[data-act="publish"]');
    await waitToast(page, refusal, 'err');
  }
  assert.deepEqual(await requests(fx.standin, 'POST', PATH), []);

  await field(page, 'code').fill('28');
  await field(page, 'minSdk').fill('24');
  await page.click('[data-act="publish"]');
  await waitToast(page, 'versionCode 28 已经发布过，不能重复发', 'err');
  assert.equal(await statusText(page), 'versionCode 28 已经发布过，不能重复发');
  assert.equal(await page.locator('[data-act="publish"]').isEnabled(), true);
  assert.deepEqual([await field(page, 'code').inputValue(), await field(page, 'name').inputValue()], ['28', 'x']);

  await fx.standin.fault({ route: `POST ${PATH}`, status: 500 });
  await field(page, 'code').fill('29');
  await page.click('[data-act="publish"]');
  await waitToast(page, '发布失败（HTTP 500）', 'err');
  await page.close();
});

test('a failed read shows its message in place of the page', async () => {
  const page = await openPage([{ route: `GET ${PATH}`, status: 503, body: { error: '发布服务维护中' } }]);
  await page.waitForFunction(() => document.querySelector('#main .empty')?.textContent === '发布服务维护中');
  await page.close();
});

test('a publication the server takes nothing of waits with the APK chosen; 停止上传 stops it and stores nothing', async () => {
  const page = await openPage([], true);
  const upload = await holdFirstUpload(page, PATH);
  const bytes = fileBytes(50000, { zip: true, salt: 7 });
  await field(page, 'file').setInputFiles({ name: 'halvesta-1.0.28.apk', mimeType: '', buffer: bytes });
  await field(page, 'name').fill('1.0.28');
  await page.click('[data-act="publish"]');
  const formState = () => page.evaluate(() => ({
    status: document.querySelector('#main .release-status').textContent,
    stop: document.querySelector('#main [data-stop-upload]')?.matches(':not(.hidden)') ?? false,
    publish: !document.querySelector('#main [data-act="publish"]').disabled,
    chosen: [document.querySelector('#main .file-drop').textContent, document.querySelector('#main [data-field="file"]').files.length],
  }));
  const { status: busy, stop } = await formState();
  assert.equal(stop, false);
  await upload.held;
  await page.clock.runFor(10000);
  await page.waitForFunction((text) => document.querySelector('#main .release-status').textContent !== text, busy);
  assert.deepEqual(await formState(), { status: UPLOAD_WAITING, stop: true, publish: false, chosen: ['halvesta-1.0.28.apk', 1] });
  await page.click('#main [data-stop-upload]');
  await page.waitForFunction((text) => document.querySelector('#main .release-status').textContent === text, UPLOAD_STOPPED);
  assert.deepEqual(await formState(), { status: UPLOAD_STOPPED, stop: false, publish: true, chosen: ['halvesta-1.0.28.apk', 1] });
  assert.deepEqual(await requests(fx.standin, 'POST', PATH), []);
  await page.click('[data-act="publish"]');
  await waitToast(page, 'App 1.0.28（code 29）已发布', 'ok');
  const { latest } = await devCall(fx.standin, PATH);
  assert.deepEqual([latest.versionCode, latest.size, latest.sha256], [29, bytes.length, sha256(bytes)]);
  await page.close();
});

test('a publication whose answer never comes ends at the limit; read back and found, it is told as done and the page drawn again proposes the next code', async () => {
  await fx.standin.fault({ route: `POST ${PATH}`, unanswered: true });
  const page = await openPage([], true);
  const bytes = fileBytes(50000, { zip: true, salt: 8 });
  await field(page, 'file').setInputFiles({ name: 'halvesta-1.0.28.apk', mimeType: '', buffer: bytes });
  await field(page, 'name').fill('1.0.28');
  await page.evaluate(countSentBodies);
  await page.click('[data-act="publish"]');
  const stopShown = () => page.locator('#main [data-stop-upload]').evaluate((b) => !b.classList.contains('hidden'));
  await page.waitForFunction(() => window.__bodiesSent === 1);
  assert.deepEqual([await statusText(page), await stopShown()], [UPLOAD_ANSWER_WAIT, true]);
  await page.clock.runFor(UPLOAD_ANSWER_MS);
  await waitToast(page, UPLOAD_UNANSWERED, 'err');
  await waitToast(page, `App 1.0.28（code 29）已发布（${CHANGE_FOUND}）`, 'ok');
  // Drawn again as after an answer: the release live, the next code proposed, no APK chosen.
  await page.waitForFunction(() => document.querySelector('[data-field="code"]')?.value === '30');
  assert.deepEqual((await liveOf(page))[0], '1.0.28 code 29 stable');
  assert.deepEqual((await historyOf(page))[0].slice(1, 4), ['stable', '29', '1.0.28']);
  assert.deepEqual([await field(page, 'name').inputValue(), await page.locator('#main .file-drop').textContent(), await statusText(page)],
    ['', '把 .apk 拖到这里', '发布后手机端「检查更新」就能看到；同 versionCode 不能重复发。']);
  const { releases } = await devCall(fx.standin, PATH);
  assert.deepEqual(releases.filter((r) => r.channel === 'stable' && r.versionCode === 29).map((r) => r.sha256), [sha256(bytes)], 'there once');
  await page.close();
});
