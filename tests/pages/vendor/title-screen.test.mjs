// A model's "标题" screen: the header, Chinese editing of the three fields,
// English translations recorded against the loaded table, and what each
// submission sends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shellFixture } from '../shell/lib/app-page.mjs';
import { untilAnswered } from '../lib/requests.mjs';
import { heldTranslations, requestsTo, standinCall, typeAcrossTable, vendorPage, waitForToast } from './lib.mjs';

const fx = shellFixture();

const SUBMIT_PATH = (id) => `/api/vendor/models/${encodeURIComponent(id)}/info-submissions`;

async function titlePage(modelId = 'acme-oven', options = {}) {
  const page = await vendorPage(fx, { hash: `#vendor/model:${encodeURIComponent(modelId)}/title`, ...options });
  await page.waitForSelector('#vt-submit');
  return page;
}

const form = (page) => page.$$eval('.form-grid .fld', (flds) => flds.map((f) => {
  const input = f.querySelector('input');
  return [f.firstElementChild.textContent, input.value, input.placeholder, input.autocomplete];
}));
const sentBodies = async (id) => (await requestsTo(fx, 'POST', SUBMIT_PATH(id))).map((e) => JSON.parse(e.body));
const toEnglish = async (page) => {
  await page.click('[data-lang="en"]');
  await page.waitForSelector('[data-lang="en"].active');
};
const typeInto = (page, field, text) => page.fill(`[data-field="${field}"]`, text);

test('the header and the Chinese form; every submit sends all three fields, trimmed', async () => {
  const page = await titlePage();
  assert.deepEqual(await page.$$eval('.vm-facts span', (s) => s.map((x) => x.textContent)), ['模板：M1.0.3', '固件：1.4.2', '配方：3 个', '图片/视频：3 个']);
  assert.equal(await page.$eval('.pd-toolbar .muted', (m) => m.textContent), '标题（提交后等开发者审批）');
  assert.deepEqual(await page.$$eval('.rec-lang button', (bs) => bs.map((b) => [b.textContent, b.classList.contains('active')])), [['中文', true], ['English', false]]);
  const look = await page.$$eval('.rec-lang button', (bs) => bs.map((b) => {
    const s = getComputedStyle(b);
    return [s.backgroundColor, s.color, s.paddingTop, s.paddingLeft, s.fontSize];
  }));
  const accent2 = await page.evaluate(() => {
    const probe = document.createElement('i');
    probe.style.color = 'var(--accent-2)';
    document.body.append(probe);
    const color = getComputedStyle(probe).color;
    probe.remove();
    return color;
  });
  assert.deepEqual(look[0], [accent2, 'rgb(255, 255, 255)', '5px', '10px', '12px'], 'the active language');
  assert.notEqual(look[1][0], accent2);
  assert.equal(await page.$eval('.rec-lang', (g) => getComputedStyle(g).columnGap), '4px');
  assert.deepEqual(await form(page), [
    ['名称', 'Acme 烤箱', 'Acme 烤箱', 'off'],
    ['机型', '烤箱', '烤箱', 'off'],
    ['简介', '32 升热风烤箱，上下管独立控温，手机远程预约。', '32 升热风烤箱，上下管独立控温，手机远程预约。', 'off'],
  ]);
  assert.equal(await page.$eval('.fld.wide input', (i) => i.dataset.field), 'summary');

  await page.click('#vt-submit');
  assert.deepEqual(await waitForToast(page, '机型资料已提交，等开发者审批'), { text: '机型资料已提交，等开发者审批', cls: 'show ok' });
  await typeInto(page, 'name', '  Acme 烤箱 Pro ');
  await typeInto(page, 'summary', '');
  for (let sent = 2; sent <= 3; sent += 1) {
    await page.click('#vt-submit');
    await untilAnswered(page, `POST ${SUBMIT_PATH('acme-oven')}`, sent);
    await page.waitForFunction(() => !document.querySelector('#vt-submit').disabled);
  }
  const unchanged = { name: 'Acme 烤箱', shortName: '烤箱', summary: '32 升热风烤箱，上下管独立控温，手机远程预约。' };
  const edited = { name: 'Acme 烤箱 Pro', shortName: '烤箱', summary: '' };
  assert.deepEqual(await sentBodies('acme-oven'), [
    { patch: unchanged, baseVersion: 3 }, { patch: edited, baseVersion: 3 }, { patch: edited, baseVersion: 3 },
  ]);
  assert.equal(await page.$eval('[data-field="name"]', (i) => i.value), '  Acme 烤箱 Pro ', 'the inputs stay as typed');

  await typeInto(page, 'name', '   ');
  await page.click('#vt-submit');
  assert.deepEqual(await waitForToast(page, '名称不能为空'), { text: '名称不能为空', cls: 'show err' });
  assert.equal((await sentBodies('acme-oven')).length, 3);

  await typeInto(page, 'name', 'Acme 新名字');
  await fx.standin.fault({ route: 'POST /api/vendor/models/:id/info-submissions', status: 409, body: { error: '机型资料已经更新过，请重新打开后再提交' } });
  await page.click('#vt-submit');
  assert.deepEqual(await waitForToast(page, '机型资料已经更新过，请重新打开后再提交'), { text: '机型资料已经更新过，请重新打开后再提交', cls: 'show err' });
  assert.equal(await page.$eval('#vt-submit', (b) => b.disabled), false);
  assert.equal(await page.$eval('[data-field="name"]', (i) => i.value), 'Acme 新名字');
  await page.close();
});

test('English mode edits translations only, and sends what differs from the loaded table', async () => {
  const page = await titlePage();
  await typeInto(page, 'name', '未提交的中文');
  await toEnglish(page);
  assert.equal(await page.$eval('.pd-toolbar .muted', (m) => m.textContent), 'Titles (submitted for approval)');
  assert.equal(await page.$eval('#vt-submit', (b) => b.textContent), 'Submit for approval');
  assert.deepEqual(await form(page), [
    ['Name · Acme 烤箱', 'Acme Oven', 'Acme 烤箱', 'off'],
    ['Model · 烤箱', 'Oven', '烤箱', 'off'],
    ['Summary · 32 升热风烤箱，上下管独立控温，手机远程预约。', '', '32 升热风烤箱，上下管独立控温，手机远程预约。', 'off'],
  ]);
  await page.click('#vt-submit');
  assert.deepEqual(await waitForToast(page, 'No changes'), { text: 'No changes', cls: 'show err' });

  await typeInto(page, 'shortName', '');
  await typeInto(page, 'summary', 'A 32-litre convection oven.');
  await typeInto(page, 'name', 'Acme Oven Pro');
  await typeInto(page, 'name', 'Acme Oven');
  // Switching languages keeps the English edits and drops the Chinese ones.
  await page.click('[data-lang="zh-CN"]');
  await page.waitForSelector('[data-lang="zh-CN"].active');
  assert.equal(await page.$eval('[data-field="name"]', (i) => i.value), 'Acme 烤箱');
  await page.click('[data-lang="zh-CN"]');
  await toEnglish(page);
  assert.deepEqual((await form(page)).map((f) => f[1]), ['Acme Oven', '', 'A 32-litre convection oven.']);
  await page.click('#vt-submit');
  assert.deepEqual(await waitForToast(page, 'Submitted for approval'), { text: 'Submitted for approval', cls: 'show ok' });
  const i18n = { 烤箱: '', '32 升热风烤箱，上下管独立控温，手机远程预约。': 'A 32-litre convection oven.' };
  assert.deepEqual(await sentBodies('acme-oven'), [{ patch: { i18n }, baseVersion: 3 }]);
  const [pending] = (await standinCall(fx, 'dev', 'GET', '/api/dev/submissions?status=pending')).requests;
  assert.deepEqual([pending.kind, pending.payload], ['model_info', { i18n }]);
  await page.close();
});

test('a model without a short name or a table: English mode starts empty and records nothing for an empty source', async () => {
  await fx.standin.fault({ route: 'GET /api/vendor/models/:id/i18n', status: 500, body: { error: 'down' } });
  const page = await titlePage('acme-kettle');
  assert.deepEqual(await page.$$eval('.vm-facts span', (s) => s.map((x) => x.textContent)), ['模板：未发布', '固件：无', '图片/视频：0 个']);
  await toEnglish(page);
  assert.deepEqual((await form(page)).map((f) => [f[0], f[1]]), [['Name · Acme 电水壶', ''], ['Model · ', ''], ['Summary · 1.7 升不锈钢电水壶，可 55 ℃ 保温。', '']]);
  await typeInto(page, 'shortName', 'Kettle');
  await page.click('#vt-submit');
  assert.deepEqual(await waitForToast(page, 'No changes'), { text: 'No changes', cls: 'show err' });
  await typeInto(page, 'name', 'Acme Kettle');
  await page.click('#vt-submit');
  await waitForToast(page, 'Submitted for approval');
  assert.deepEqual(await sentBodies('acme-kettle'), [{ patch: { i18n: { 'Acme 电水壶': 'Acme Kettle' } }, baseVersion: 1 }]);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('a table that arrives after the switch to English fills the fields', async () => {
  const table = heldTranslations();
  const page = await titlePage('acme-oven', { prepare: table.prepare });
  await toEnglish(page);
  assert.equal(await page.$eval('[data-field="name"]', (i) => i.value), '');
  table.release();
  await page.waitForFunction(() => document.querySelector('[data-field="name"]').value === 'Acme Oven');
  assert.equal(await page.$eval('[data-field="shortName"]', (i) => i.value), 'Oven');
  await page.close();
});

test('keys typed in English mode while the table arrives all land in the same focused field', async () => {
  // The field typed in with its Chinese text, and a field the table fills (so it has been drawn).
  const cases = [
    ['name', 'Acme 烤箱', 'shortName', 'Oven'],
    ['shortName', '烤箱', 'name', 'Acme Oven'],
    ['summary', '32 升热风烤箱，上下管独立控温，手机远程预约。', 'name', 'Acme Oven'],
  ];
  for (const [field, chinese, filled, text] of cases) {
    const table = heldTranslations();
    const page = await titlePage('acme-oven', { prepare: table.prepare });
    await toEnglish(page);
    const drawn = `document.querySelector('[data-field="${filled}"]').value === '${text}'`;
    assert.deepEqual(await typeAcrossTable(page, table, `[data-field="${field}"]`, drawn), [true, 'Safe'], field);
    await page.click('#vt-submit');
    await waitForToast(page, 'Submitted for approval');
    assert.deepEqual((await sentBodies('acme-oven')).at(-1).patch.i18n, { [chinese]: 'Safe' }, field);
    await page.close();
  }
});
