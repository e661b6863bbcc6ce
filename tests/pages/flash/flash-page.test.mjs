// The flashing page: lists and defaults, guards, one whole flash with its
// key, digest and registration, and the failures of a flash.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flashRig, originalImage, fakeState, setFake, registrations, sha256, flashRows, flashOnce, toastShown,
  MAC, MAC_HOST, PORT,
} from './harness.mjs';

const rig = flashRig();

const withPorts = (extra = {}) => ({ ports: [PORT], flashMac: MAC_HOST, ...extra });
const fwBox = (page) => page.locator('#fl-fw').textContent();

async function chooseModel(page, makerId, modelId) {
  await page.selectOption('#fl-maker', makerId);
  await page.selectOption('#fl-model', modelId);
  await page.waitForFunction(() => !document.getElementById('fl-fw').textContent.includes('读取中'));
}

test('each guard refuses before any host call or download, in their order', async () => {
  // Without a port too, so each earlier guard is seen to come first.
  const noPort = withPorts({ ports: [] });
  const cases = [
    { name: 'no model', fake: noPort, faults: [{ route: 'GET /api/dev/models', status: 200, body: { models: [] } }], toast: ['先选机型', ''] },
    { name: 'no package', fake: noPort, pick: ['acme', 'acme-kettle'], box: '该机型还没有烧录包（先在「机型」里上传）', toast: ['该机型还没有烧录包', ''] },
    { name: 'no factory partition', fake: noPort, pick: ['', 'QX-01'], box: '没有 factory 分区，不能烧', toast: ['烧录包的分区表没有 factory 分区，写不了出厂密钥', 'err'] },
    { name: 'no port', fake: noPort, toast: ['先选串口', ''] },
  ];
  for (const c of cases) {
    const { page } = await rig.open(c.fake, { faults: c.faults });
    if (c.pick) await chooseModel(page, ...c.pick);
    if (c.box) assert.ok((await fwBox(page)).includes(c.box), c.name);
    await page.click('#fl-start');
    await toastShown(page, ...c.toast);
    const { calls } = await fakeState(page);
    assert.ok(!calls.includes('flash_factory'), c.name);
    assert.ok(!(await rig.standin.log()).some((r) => r.path.endsWith('/download')), c.name);
    assert.deepEqual(await flashRows(page), [['这一页还没烧过']], c.name);
    await page.close();
  }
});

test('the lists: groups in order with the ungrouped last, models with their ids, ports', async () => {
  const { page } = await rig.open(withPorts({ ports: [PORT, { path: '/dev/ttyFAKE1', label: 'second' }] }));
  const options = (sel) => page.$$eval(`${sel} option`, (os) => os.map((o) => [o.value, o.textContent]));
  assert.deepEqual(await options('#fl-maker'), [['acme', 'Acme 家电'], ['nordkok', 'Nordkok 厨电'], ['frostline', '霜线科技'], ['', '（未分组）']]);
  assert.deepEqual(await options('#fl-model'), [['acme-oven', 'Acme 烤箱（acme-oven）'], ['acme-kettle', 'Acme 电水壶（acme-kettle）']]);
  assert.deepEqual(await options('#fl-port'), [[PORT.path, PORT.label], ['/dev/ttyFAKE1', 'second']]);
  await page.waitForFunction(() => document.getElementById('fl-fw').textContent.includes('可写出厂密钥'));
  assert.equal(await fwBox(page), 'v1.4.2（当前 OTA 版本）包 v1.0.22 · 可写出厂密钥');
  await page.close();
});

test('groups: owning manufacturers in reply order, then other makers of the models, the ungrouped last', async () => {
  const manufacturers = [{ id: 'b', name: '' }, { id: 'a', name: 'A 厂' }, { id: 'idle', name: '没有机型' }];
  const models = [{ id: 'm1', manufacturerId: 'x' }, { id: 'm2', name: '二号', manufacturerId: 'a' }, { id: 'm3' }, { id: 'm4', manufacturerId: 'b' }, { id: 'm5', manufacturerId: 'x' }];
  const { page } = await rig.open(withPorts(), { faults: [
    { route: 'GET /api/dev/manufacturers', status: 200, body: { manufacturers } },
    { route: 'GET /api/dev/models', status: 200, body: { models } },
  ] });
  const options = (sel) => page.$$eval(`${sel} option`, (os) => os.map((o) => [o.value, o.textContent, o.selected]));
  assert.deepEqual(await options('#fl-maker'), [['b', 'b', true], ['a', 'A 厂', false], ['x', 'x', false], ['', '（未分组）', false]]);
  assert.deepEqual(await options('#fl-model'), [['m4', 'm4（m4）', true]]);
  await page.selectOption('#fl-maker', 'x');
  assert.deepEqual(await options('#fl-model'), [['m1', 'm1（m1）', true], ['m5', 'm5（m5）', false]]);
  await page.close();
});

test('"刷新串口" lists the ports again; a chosen port that is gone is not kept', async () => {
  const second = { path: '/dev/ttyFAKE1', label: 'second' };
  const { page } = await rig.open(withPorts({ ports: [PORT, second] }));
  await page.selectOption('#fl-port', second.path);
  const cases = [
    [[{ path: '/dev/ttyFAKE2', label: 'third' }, second], second.path],
    [[PORT], PORT.path],
  ];
  for (const [ports, chosen] of cases) {
    await setFake(page, { ports });
    await page.click('#fl-refresh');
    await page.waitForFunction(([list, value]) => [...document.querySelectorAll('#fl-port option')].map((o) => o.value).join() === list && document.getElementById('fl-port').value === value,
      [ports.map((p) => p.path).join(), chosen]);
  }
  await page.close();
});

test('empty lists, a failed metadata read and a failed page load', async () => {
  const options = (page, sel) => page.$$eval(`${sel} option`, (os) => os.map((o) => [o.value, o.textContent]));
  const { page } = await rig.open({ ports: [] }, { faults: [{ route: 'GET /api/dev/models', status: 200, body: { models: [] } }] });
  assert.deepEqual(await options(page, '#fl-maker'), [['', '（没有厂家）']]);
  assert.deepEqual(await options(page, '#fl-model'), [['', '（该厂家没有机型）']]);
  assert.deepEqual(await options(page, '#fl-port'), [['', '（没有可用串口）']]);
  assert.equal(await fwBox(page), '—');
  await page.close();

  const broken = await rig.open(withPorts(), { faults: [{ route: 'GET /api/dev/models/acme-oven/factory', status: 500, body: { error: '包坏了' } }] });
  await broken.page.waitForFunction(() => document.getElementById('fl-fw').textContent === '包坏了');
  await broken.page.click('#fl-start');
  await toastShown(broken.page, '该机型还没有烧录包');
  await broken.page.close();

  const down = await rig.open(withPorts(), { faults: [{ route: 'GET /api/dev/models', status: 503, body: { error: '服务暂停' } }] });
  assert.equal(await down.page.locator('#main').textContent(), '服务暂停');
  await down.page.close();
});

test('changing the group picks its first model and reads its metadata', async () => {
  const { page } = await rig.open(withPorts());
  await page.waitForFunction(() => document.getElementById('fl-fw').textContent.includes('可写出厂密钥'));
  await page.selectOption('#fl-maker', '');
  await page.waitForFunction(() => document.getElementById('fl-fw').textContent.includes('没有 factory 分区，不能烧'));
  assert.equal(await page.locator('#fl-model').inputValue(), 'QX-01');
  assert.equal(await page.locator('#fl-fw .fl-err').textContent(), '没有 factory 分区，不能烧');
  await page.close();
});

test('entering for a model picks its group; the choice survives leaving the page', async () => {
  const { page } = await rig.open(withPorts());
  const chosen = () => page.evaluate(() => [document.getElementById('fl-maker').value, document.getElementById('fl-model').value]);
  const enter = (id) => page.evaluate(async (modelId) => {
    window.__flash.openFlashForModel(modelId);
    await window.__flash.renderFlash(document.getElementById('main'));
  }, id);
  await enter('QX-01');
  assert.deepEqual(await chosen(), ['', 'QX-01']);
  assert.equal(await page.evaluate(() => location.hash), '#dev/flash');
  await page.evaluate(async () => {
    document.getElementById('main').innerHTML = 'another page';
    await window.__flash.renderFlash(document.getElementById('main'));
  });
  assert.deepEqual(await chosen(), ['', 'QX-01']);
  await enter('gone-model');
  assert.deepEqual(await chosen(), ['acme', 'acme-oven']);
  await page.close();
});

test('one flash writes a fresh key at the factory offset and registers MAC and digest', async () => {
  const { page, consoleLines } = await rig.open(withPorts());
  await flashOnce(page);
  await toastShown(page, '已全部上传', 'ok');
  const fake = await fakeState(page);
  assert.equal(fake.images.length, 1);
  assert.equal(fake.images[0].port, PORT.path);
  const flashed = Buffer.from(fake.images[0].imageB64, 'base64');

  const original = await originalImage(rig.standin, 'acme-oven', '1.4.2');
  assert.equal(flashed.length, original.length);
  assert.ok(flashed.subarray(0, 65536).equals(original.subarray(0, 65536)));
  assert.ok(flashed.subarray(65536 + 64).equals(original.subarray(65536 + 64)));
  const key = flashed.subarray(65536, 65536 + 64).toString('latin1');
  assert.match(key, /^[0-9a-f]{64}$/);

  const [registration, ...more] = await registrations(rig.standin);
  assert.equal(more.length, 0);
  assert.deepEqual(registration, { modelId: 'acme-oven', devices: [{ mac: MAC, secretHash: sha256(`${MAC}:${key}`) }], reset: true });
  assert.deepEqual(await flashRows(page), [[MAC, '已入库']]);
  assert.equal(fake.queueText, '[]');
  const written = JSON.parse(fake.writes[0]);
  assert.equal(written.length, 1);
  assert.match(written[0].id, new RegExp(`^\\d{13}-${MAC}$`));
  assert.deepEqual(Object.keys(written[0]), ['id', 'at', 'modelId', 'mac', 'secretHash', 'version', 'error', 'status']);

  // The key itself is nowhere but in the flashed image.
  const log = await page.locator('#fl-log').textContent();
  assert.ok(log.includes(`烧录完成，MAC = ${MAC}`) && log.includes('台账已入库'));
  const places = [await page.content(), ...fake.writes, ...consoleLines, JSON.stringify(await rig.standin.log())];
  for (const text of places) assert.ok(!text.includes(key));

  // Nothing left to send, but this run has a registered unit.
  await page.click('#fl-retry-all');
  await toastShown(page, '已全部上传', 'ok');
  await page.close();
});

test('a record shows flashing, then pending while it uploads, then registered', async () => {
  const { page } = await rig.open(withPorts({ flashDelayMs: 1000 }), { faults: [{ route: 'POST /api/dev/devices', delayMs: 1000, status: null }] });
  const pill = (text, tone) => page.waitForFunction(([t, k]) => {
    const el = document.querySelector('#fl-body .pill');
    return el?.textContent === t && el.classList.contains(k);
  }, [text, tone]);
  await page.click('#fl-start');
  await pill('烧录中', 'dim');
  await pill('待上传', 'warn');
  assert.equal(await page.locator('#fl-pending-count').textContent(), '（1）');
  await pill('已入库', 'ok');
  assert.equal(await page.locator('#fl-pending-count').textContent(), '');
  await page.close();
});

test('the key must fit inside the image: the last 64 bytes are fine, one more is refused', async () => {
  const metaAt = (factoryOffset) => ({
    route: 'GET /api/dev/models/acme-oven/factory', status: 200,
    body: { package: { version: '1.0.22', uploadedAt: '' }, factory: { version: '1.4.2', factoryOffset } },
  });
  const cases = [
    [131072 - 64, [[MAC, '已入库']], 1],
    [131072 - 63, [['—', '上传失败']], 0],
  ];
  for (const [offset, rows, flashes] of cases) {
    const { page } = await rig.open(withPorts(), { faults: [metaAt(offset)] });
    await flashOnce(page);
    assert.deepEqual(await flashRows(page), rows, `offset ${offset}`);
    const fake = await fakeState(page);
    assert.equal(fake.images.length, flashes);
    if (flashes) assert.match(Buffer.from(fake.images[0].imageB64, 'base64').subarray(offset).toString('latin1'), /^[0-9a-f]{64}$/);
    else {
      await toastShown(page, '烧录镜像没有覆盖 factory 分区，无法写作出厂密钥', 'err');
      assert.ok((await page.locator('#fl-log').textContent()).includes('失败：烧录镜像没有覆盖 factory 分区，无法写作出厂密钥'));
    }
    await page.close();
  }
});

test('a failed download or host rejection is logged with its text and nothing is queued', async () => {
  const cases = [
    { fake: withPorts({ flashError: '打开串口 /dev/ttyFAKE0 失败：Device or resource busy' }), log: '失败：打开串口 /dev/ttyFAKE0 失败：Device or resource busy', toast: '烧录失败' },
    { fake: withPorts(), faults: [{ route: 'GET /api/dev/models/:id/factory/:version/download', status: 404, body: { error: '镜像不见了' } }], log: '失败：镜像不见了', toast: '镜像不见了' },
  ];
  for (const c of cases) {
    const { page } = await rig.open(c.fake, { faults: c.faults });
    await flashOnce(page);
    await toastShown(page, c.toast, 'err');
    assert.ok((await page.locator('#fl-log').textContent()).includes(c.log));
    assert.deepEqual(await flashRows(page), [['—', '上传失败']]);
    const fake = await fakeState(page);
    assert.equal(fake.writes.length, 0);
    assert.deepEqual(await registrations(rig.standin), []);
    await page.close();
  }
});

test('two quick clicks start one flash, also from a page drawn anew meanwhile', async () => {
  const { page } = await rig.open(withPorts({ flashDelayMs: 500 }));
  await page.dblclick('#fl-start');
  await page.evaluate(async () => {
    await window.__flash.renderFlash(document.getElementById('main'));
    const start = document.getElementById('fl-start');
    start.disabled = false;
    start.click();
  });
  await page.waitForFunction(() => document.querySelector('#fl-body .pill')?.textContent === '已入库');
  assert.equal((await fakeState(page)).images.length, 1);
  assert.deepEqual(await flashRows(page), [[MAC, '已入库']]);
  await page.close();
});
