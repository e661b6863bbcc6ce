// The pending-upload queue: registrations kept in the queue file until the
// server takes them, automatic retries, "全部重试", "重试" and "丢弃".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flashRig, fakeState, fileLandings, fileQueue, setFake, registrations, flashRows, flashOnce, toastShown, queueEntry,
  MAC, MAC_HOST, PORT,
} from './harness.mjs';
import { RETRY_EVERY_MS } from '../../../src/js/views/flash-queue.js';

const rig = flashRig();

const DEVICES = 'POST /api/dev/devices';
const withQueue = (entries, extra = {}) => ({ ports: [PORT], flashMac: MAC_HOST, queueText: JSON.stringify(entries), ...extra });
const sentMacs = async () => (await registrations(rig.standin)).map((r) => r.devices[0].mac);
const pendingLines = (page) => page.$$eval('#fl-pending .fl-queue-row', (rows) => rows.map((r) => r.textContent.replace(/\s+/g, ' ').trim()));

test('a registration the server cannot take stays queued with its error and goes up on the timer', async () => {
  // mayLand: the request got no answer, so the server may still carry it out.
  const cases = [
    { name: 'server error', fault: { route: DEVICES, status: 503, body: { error: '服务暂停' } }, error: '服务暂停', status: 503, mayLand: false },
    { name: 'no answer', fault: { route: DEVICES, drop: true }, status: 0, mayLand: true },
  ];
  for (const c of cases) {
    const { page } = await rig.open(withQueue([]), { clock: true, faults: [c.fault] });
    await flashOnce(page);
    await toastShown(page, '上传失败', 'err');
    assert.deepEqual(await flashRows(page), [[MAC, '上传失败']], c.name);
    const [entry] = await fileQueue(page);
    assert.equal(entry.mac, MAC, c.name);
    assert.equal(entry.status, c.status, c.name);
    if (c.error) assert.equal(entry.error, c.error);
    else assert.ok(entry.error.length > 0, c.name);
    assert.ok((await pendingLines(page))[0].includes(` · ${entry.error}`), c.name);
    assert.equal(await page.locator('#fl-pending-count').textContent(), '（1）');

    await rig.standin.clearFaults();
    await page.clock.runFor(RETRY_EVERY_MS);
    await page.waitForFunction(() => document.querySelector('#fl-body .pill')?.textContent === '已入库');
    assert.deepEqual((await fileQueue(page)).filter((e) => e.secretHash), [], c.name);
    assert.deepEqual((await fileLandings(page)).map(([mac]) => mac), c.mayLand ? [MAC] : [], `${c.name}: a unit whose send may still land stays noted`);
    // The browser itself may resend a request whose connection dropped.
    const sent = await sentMacs();
    assert.ok(sent.length >= 2 && sent.every((m) => m === MAC), c.name);
    assert.equal(await page.locator('#fl-pending-count').textContent(), '');
    await page.close();
  }
});

test('a client-refused entry waits for the user; "全部重试" sends it', async () => {
  const refused = queueEntry({ mac: 'AA-AA-AA-AA-AA-01', id: '1765000000001-AA-AA-AA-AA-AA-01', error: '没有这个机型', status: 404 });
  const fresh = queueEntry({ mac: 'AA-AA-AA-AA-AA-02', id: '1765000000002-AA-AA-AA-AA-AA-02' });
  const { page } = await rig.open(withQueue([fresh, refused]), { clock: true });
  await page.waitForFunction(() => document.querySelectorAll('#fl-pending .fl-queue-row').length === 1);
  assert.deepEqual(await sentMacs(), [fresh.mac]);
  assert.ok((await pendingLines(page))[0].includes('没有这个机型'), 'the failure text from the file shows');

  await page.clock.runFor(RETRY_EVERY_MS * 2);
  assert.deepEqual(await sentMacs(), [fresh.mac], 'timer ticks leave the refused entry alone');

  await page.click('#fl-retry-all');
  await toastShown(page, '已全部上传（1 台）', 'ok');
  assert.deepEqual(await sentMacs(), [fresh.mac, refused.mac]);
  assert.deepEqual(await fileQueue(page), []);
  await page.click('#fl-retry-all');
  await toastShown(page, '没有待上传的记录');
  await page.close();
});

test('passes go oldest first; only a client error (1 to 499) stops automatic retries', async () => {
  // Newest first, as the file holds them; each carries the error of a failed upload.
  const entries = [[5, 500], [4, 499], [3, 1], [2, 0]].map(([n, status]) => queueEntry({
    mac: `AA-AA-AA-AA-AA-0${n}`, id: `176500000000${n}-AA-AA-AA-AA-AA-0${n}`, error: `失败 ${status}`, status,
  }));
  const { page } = await rig.open(withQueue(entries));
  await page.waitForFunction(() => document.querySelectorAll('#fl-pending .fl-queue-row').length === 2);
  assert.deepEqual(await sentMacs(), ['AA-AA-AA-AA-AA-02', 'AA-AA-AA-AA-AA-05'], 'no status and 500 are retried');
  assert.deepEqual((await fileQueue(page)).map((e) => [e.mac, e.status]), [['AA-AA-AA-AA-AA-04', 499], ['AA-AA-AA-AA-AA-03', 1]]);
  await page.click('#fl-retry-all');
  await toastShown(page, '已全部上传（2 台）', 'ok');
  assert.deepEqual((await sentMacs()).slice(2), ['AA-AA-AA-AA-AA-03', 'AA-AA-AA-AA-AA-04']);
  await page.close();
});

test('"全部重试" during an automatic pass gets a pass of its own', async () => {
  const refused = queueEntry({ mac: 'AA-AA-AA-AA-AA-01', id: '1765000000001-AA-AA-AA-AA-AA-01', error: '没有权限', status: 403 });
  const fresh = queueEntry({ mac: 'AA-AA-AA-AA-AA-02', id: '1765000000002-AA-AA-AA-AA-AA-02' });
  const { page } = await rig.open(withQueue([fresh, refused]), { faults: [{ route: DEVICES, delayMs: 600, status: null }] });
  await page.click('#fl-retry-all');
  await toastShown(page, '已全部上传（1 台）', 'ok');
  assert.deepEqual(await sentMacs(), [fresh.mac, refused.mac]);
  assert.deepEqual(await fileQueue(page), []);
  await page.close();
});

test('"重试" on one entry, with counts that tell the truth', async () => {
  const a = queueEntry({ mac: 'AA-AA-AA-AA-AA-01', id: '1765000000001-AA-AA-AA-AA-AA-01', error: '没有这个机型', status: 404, modelId: 'gone' });
  const b = queueEntry({ mac: 'AA-AA-AA-AA-AA-02', id: '1765000000002-AA-AA-AA-AA-AA-02', error: '没有权限', status: 403 });
  const { page } = await rig.open(withQueue([b, a]));
  await page.click(`[data-retry="${b.id}"]`);
  await toastShown(page, '上传失败：1 台', 'err');
  const left = await fileQueue(page);
  assert.deepEqual(left.map((e) => [e.mac, e.status]), [[a.mac, 404]]);
  await page.click(`[data-retry="${a.id}"]`);
  await toastShown(page, '上传失败', 'err');
  await page.close();
});

test('"全部重试" with some refused tells both counts', async () => {
  // Both wait for the user: the automatic pass on entry sends neither.
  const gone = queueEntry({ mac: 'AA-AA-AA-AA-AA-01', id: '1765000000001-AA-AA-AA-AA-AA-01', modelId: 'gone', error: '没有这个机型', status: 404 });
  const fine = queueEntry({ mac: 'AA-AA-AA-AA-AA-02', id: '1765000000002-AA-AA-AA-AA-AA-02', error: '没有权限', status: 403 });
  const { page } = await rig.open(withQueue([fine, gone]));
  await page.click('#fl-retry-all');
  await toastShown(page, '上传失败：1 台（1 台已上传）', 'err');
  assert.deepEqual((await fileQueue(page)).map((e) => [e.mac, e.status]), [[gone.mac, 404]]);
  await page.close();
});

test('"丢弃" asks first and removes only on confirmation', async () => {
  const entry = queueEntry({ error: '没有这个机型', status: 404 });
  const { page } = await rig.open(withQueue([entry]));
  const questions = [];
  for (const answer of ['dismiss', 'accept']) {
    page.once('dialog', (d) => { questions.push(d.message()); d[answer](); });
    await page.click(`[data-drop="${entry.id}"]`);
    await page.waitForFunction((n) => window.__fake.calls.length >= n, 0);
    if (answer === 'dismiss') assert.equal((await fileQueue(page)).length, 1);
  }
  await page.waitForFunction(() => window.__fake.queueText === '[]');
  assert.deepEqual(questions, Array(2).fill('丢弃这条待上传？服务器就不知道这台机器的密钥了。'));
  assert.equal(await page.locator('#fl-pending').textContent(), '没有待上传的记录');
  await page.close();
});

test('a discarded unit is not shown as registered', async () => {
  const { page } = await rig.open(withQueue([]), { faults: [{ route: DEVICES, status: 503 }] });
  await flashOnce(page);
  const [entry] = await fileQueue(page);
  page.once('dialog', (d) => d.accept());
  await page.click(`[data-drop="${entry.id}"]`);
  await page.waitForFunction(() => window.__fake.queueText === '[]');
  assert.deepEqual(await flashRows(page), [[MAC, '上传失败']]);
  await page.close();
});

test('flashing a unit again supersedes its older pending entry', async () => {
  const old = queueEntry({ error: '服务暂停', status: 503 });
  const { page } = await rig.open(withQueue([old]), { faults: [{ route: DEVICES, status: 503 }] });
  await page.waitForFunction(() => window.__fake.writes.length > 0);
  await flashOnce(page);
  const queue = await fileQueue(page);
  assert.equal(queue.length, 1);
  assert.notEqual(queue[0].id, old.id);
  assert.notEqual(queue[0].secretHash, old.secretHash);
  await page.close();
});

test('a unit flashed again before its registration went up: the older row says the newer flash replaced it', async () => {
  const { page } = await rig.open(withQueue([]), { faults: [{ route: DEVICES, status: 503 }] });
  await flashOnce(page);
  await flashOnce(page);
  assert.deepEqual(await flashRows(page), [[MAC, '上传失败'], [MAC, '已被新烧录取代']]);
  await rig.standin.clearFaults();
  await page.click('#fl-retry-all');
  await toastShown(page, '已全部上传（1 台）', 'ok');
  assert.deepEqual(await flashRows(page), [[MAC, '已入库'], [MAC, '已被新烧录取代']]);
  await page.close();
});

test('a flash that ends while the page reads the queue file anew keeps its entry', async () => {
  const { page } = await rig.open(withQueue([]), { faults: [{ route: DEVICES, status: 503 }] });
  await page.waitForFunction(() => document.getElementById('fl-fw').textContent.includes('可写出厂密钥'));
  await setFake(page, { flashDelayMs: 1000, queueReadDelayMs: 2000 });
  // The user comes back to the page while the module flashes; the flash ends
  // while the file is being read.
  await page.evaluate(async () => {
    document.getElementById('fl-start').click();
    while (!window.__fake.calls.includes('flash_factory')) await new Promise((ok) => setTimeout(ok, 5));
    window.__redraw = window.__flash.renderFlash(document.getElementById('main'));
  });
  await toastShown(page, '上传失败', 'err');
  assert.equal((await fakeState(page)).calls.at(-1), 'queue_write', 'the flash ended before the read was answered');
  await page.evaluate(() => window.__redraw);
  assert.equal(await page.locator('#fl-pending-count').textContent(), '（1）');
  await setFake(page, { queueReadDelayMs: 0 });
  await page.click('#fl-retry-all');
  await toastShown(page, '上传失败：1 台', 'err');
  assert.deepEqual((await fileQueue(page)).map((e) => e.mac), [MAC]);
  await page.close();
});

test('a queue file that cannot be parsed is kept, never overwritten', async () => {
  const broken = '[{"id":"1765-AA","mac":"AA-AA-AA-AA-AA-AA","secretHash":"ab"';
  const { page } = await rig.open({ ports: [PORT], flashMac: MAC_HOST, queueText: broken });
  await page.waitForFunction(() => window.__fake.writes.length > 0);
  const first = JSON.parse((await fakeState(page)).writes[0]);
  assert.equal(first.length, 1);
  assert.equal(first[0].keptAside, broken);
  assert.ok((await page.locator('#fl-pending').textContent()).includes('无法解析的旧内容'));

  await flashOnce(page);
  const after = await fileQueue(page);
  assert.deepEqual(after.map((e) => e.keptAside ?? e.mac), [broken]);

  // Reading the file again keeps the kept text as it is.
  await page.evaluate(() => window.__flash.renderFlash(document.getElementById('main')));
  assert.equal((await fileQueue(page))[0].keptAside, broken);
  await page.close();
});

test('a queue file the host cannot read is never written over', async () => {
  const { page } = await rig.open({ ports: [PORT], flashMac: MAC_HOST, queueReadError: '读取待上传队列失败：stream did not contain valid UTF-8' });
  await flashOnce(page);
  await page.waitForFunction(() => document.querySelector('#fl-body .pill')?.textContent === '已入库');
  assert.equal((await fakeState(page)).writes.length, 0);
  assert.ok((await page.locator('#fl-pending').textContent()).includes('stream did not contain valid UTF-8'));
  assert.deepEqual(await sentMacs(), [MAC], 'the unit is registered all the same');
  await page.close();
});

test('a queue write that fails is told, and the entry reaches the file at the next chance', async () => {
  const diskFull = '写入待上传队列失败：No space left on device';
  const { page } = await rig.open(withQueue([], { queueWriteError: diskFull }), { faults: [{ route: DEVICES, status: 503 }] });
  await flashOnce(page);
  await toastShown(page, `本地队列写不进去：${diskFull}`, 'err');
  assert.equal(await page.locator('#fl-pending-count').textContent(), '（1）');
  await setFake(page, { queueWriteError: '' });
  await page.evaluate(() => window.__flash.renderFlash(document.getElementById('main')));
  assert.deepEqual((await fileQueue(page)).map((e) => e.mac), [MAC]);
  assert.deepEqual(await flashRows(page), [[MAC, '上传失败']]);
  await page.close();
});
