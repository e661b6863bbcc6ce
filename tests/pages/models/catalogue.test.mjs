// The model catalogue and a model's configuration page, drawn by the
// console's router against the stand-in: the manufacturer tree and its
// accordion, the rows and their buttons, the first template copied from
// another model, and the failures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shellFixture } from '../shell/lib/app-page.mjs';
import { openConsole, requests, toasts, waitToast } from './harness.mjs';

const fx = shellFixture();

const treeOf = (page) => page.$$eval('.vendor-group', (groups) => groups.map((g) => ({
  id: g.dataset.group,
  open: g.classList.contains('is-open'),
  hidden: g.querySelector('.vendor-body').classList.contains('hidden'),
  head: [...g.querySelector('.vendor-head').children].map((c) => c.textContent).join('|'),
  rows: [...g.querySelectorAll('.model-row')].map((r) => [
    r.querySelector('.model-main').textContent.trim(),
    ...[...r.querySelectorAll('.model-meta > div, .model-devices > div')].map((d) => d.textContent.trim()),
    r.querySelector('.model-devices').title,
    [...r.querySelectorAll('button')].map((b) => b.textContent).join(','),
  ]),
})));

const openStates = async (page) => (await treeOf(page)).map((g) => [g.id, g.open, g.hidden]);
const hashBecomes = (page, hash) => page.waitForFunction((h) => location.hash === h, hash);
const BUTTONS = '上传固件,上传烧录包,烧录';

test('the demo catalogue: manufacturers then the unowned models, closed, opened one at a time', async () => {
  const page = await openConsole(fx, '#dev/models');
  assert.equal(await page.locator('#main h2').textContent(), '机型');
  assert.equal(await page.locator('#main .page-hint').textContent(), '按厂商分组；机型行显示关联设备，点「编辑模板」直接进模板编辑器');
  assert.deepEqual(await treeOf(page), [
    { id: 'frostline', open: false, hidden: true, head: '▸|霜线科技|frostline|2 个机型', rows: [
      ['家用冻干机FL-200', '模板：—', 'OTA v2.1.0 · 烧录包 —', '设备 2 台', '冻干机 1 号、冻干机 2 号', '7C-DF-A1-20-00-01 7C-DF-A1-20-00-02', `${BUTTONS},建模板`],
      ['商用冻干机FL-300', '模板：—', 'OTA — · 烧录包 —', '设备 1 台', '7C-DF-A1-30-00-01', '7C-DF-A1-30-00-01', `${BUTTONS},建模板`],
    ] },
    { id: 'acme', open: false, hidden: true, head: '▸|Acme 家电|acme|2 个机型', rows: [
      ['Acme 烤箱acme-oven', '模板：M1.0.3', 'OTA v1.4.2 · 烧录包 v1.0.22', '设备 4 台', '厨房烤箱、3C-84-27-10-00-02 等',
        '3C-84-27-10-00-01 3C-84-27-10-00-02 3C-84-27-10-00-03 3C-84-27-10-00-04', `${BUTTONS},编辑模板`],
      ['Acme 电水壶acme-kettle', '模板：—', 'OTA — · 烧录包 —', '设备 2 台', '办公室水壶、3C-84-27-10-00-06', '3C-84-27-10-00-05 3C-84-27-10-00-06', `${BUTTONS},建模板`],
    ] },
    { id: 'nordkok', open: false, hidden: true, head: '▸|Nordkok 厨电|nordkok|2 个机型', rows: [
      ['Nordkok 蒸烤箱nk-steam', '模板：—', 'OTA — · 烧录包 —', '设备 0 台', '—', '', `${BUTTONS},建模板`],
      ['Nordkok 咖啡机nk-brew', '模板：—', 'OTA — · 烧录包 —', '设备 0 台', '—', '', `${BUTTONS},建模板`],
    ] },
    { id: '—', open: false, hidden: true, head: '▸|未归属厂商|—|1 个机型', rows: [
      ['冷冻干燥机QX-01', '模板：M0.9.12', 'OTA v0.9.0 · 烧录包 v0.9.6', '设备 1 台', '实验室冻干机', '24-0A-C4-00-00-01', `${BUTTONS},编辑模板`],
    ] },
  ]);
  const closed = (open = '') => ['frostline', 'acme', 'nordkok', '—'].map((id) => [id, id === open, id !== open]);
  const steps = [['acme', closed('acme')], ['—', closed('—')], ['—', closed()]];
  for (const [head, states] of steps) {
    await page.click(`[data-vendor="${head}"]`);
    assert.deepEqual(await openStates(page), states, `after a click on ${head}`);
  }
  await page.close();
});

test('rows: known template versions, the edit target, devices, sorting and hostile texts', async () => {
  const hostile = '<img src=x onerror="window.__pwned=1">';
  const faults = [
    { route: 'GET /api/dev/manufacturers', status: 200, body: { manufacturers: [
      { id: 'cc', name: '长城' }, { id: 'idle', name: '没有机型' }, { id: 'aa', name: '爱家' }, { id: 'bb', name: '北辰' },
    ] } },
    { route: 'GET /api/dev/models', status: 200, body: { models: [
      { id: 'm1', name: 'm1 一号', manufacturerId: 'bb', templateId: 't1', templateIds: ['t1', 'gone'], otaVersion: '1.2.3', packageVersion: '1.0.1' },
      { id: 'm2', name: '二号', manufacturerId: 'bb', templateIds: ['gone'] },
      { id: 'm3', name: '三号', manufacturerId: 'aa', templateIds: ['t3', 't1'] },
      { id: 'k 2', name: hostile, manufacturerId: 'cc' },
      { id: 'A/1', name: '甲', manufacturerId: 'ghost', templateId: 'x/y|z' },
    ] } },
    { route: 'GET /api/templates', status: 200, body: { templates: [{ templateId: 't1', currentVersion: '2.0.0' }, { templateId: 't3', currentVersion: '3.1.0' }] } },
    { route: 'GET /api/dev/devices', status: 200, body: { devices: [
      { deviceId: 'd1', name: '厨房', modelId: 'm1' }, { deviceId: 'd2', name: '', modelId: 'm1' },
      { deviceId: 'd9', name: '别的', modelId: 'm3' }, { deviceId: 'd3', name: '阳台', modelId: 'm1' },
    ] } },
  ];
  const page = await openConsole(fx, '#dev/models', { faults });
  const tree = await treeOf(page);
  assert.deepEqual(tree.map((g) => [g.id, g.head, g.open]), [
    ['aa', '▸|爱家|aa|1 个机型', false], ['bb', '▸|北辰|bb|2 个机型', false], ['cc', '▸|长城|cc|1 个机型', false], ['—', '▸|未归属厂商|—|1 个机型', false],
  ]);
  assert.deepEqual(tree.flatMap((g) => g.rows), [
    ['三号m3', '模板：M3.1.0 / M2.0.0', 'OTA — · 烧录包 —', '设备 1 台', '别的', 'd9', `${BUTTONS},编辑模板`],
    ['一号m1', '模板：M2.0.0', 'OTA v1.2.3 · 烧录包 v1.0.1', '设备 3 台', '厨房、d2 等', 'd1 d2 d3', `${BUTTONS},编辑模板`],
    ['二号m2', '模板：—', 'OTA — · 烧录包 —', '设备 0 台', '—', '', `${BUTTONS},编辑模板`],
    [`${hostile}k 2`, '模板：—', 'OTA — · 烧录包 —', '设备 0 台', '—', '', `${BUTTONS},建模板`],
    ['甲A/1', '模板：—', 'OTA — · 烧录包 —', '设备 0 台', '—', '', `${BUTTONS},编辑模板`],
  ]);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  const targets = [
    ['aa', '[data-act="edit"][data-model="m3"]', '#dev/config/m3/edit/t3'],
    ['bb', '[data-act="edit"][data-model="m2"]', '#dev/config/m2/edit/gone'],
    ['—', '[data-act="edit"][data-model="A/1"]', '#dev/config/A%2F1/edit/x%2Fy%7Cz'],
    ['cc', '[data-act="create"][data-model="k 2"]', '#dev/config/k%202'],
  ];
  for (const [group, button, hash] of targets) {
    await page.evaluate(() => { location.hash = '#dev/models'; });
    await page.click(`[data-vendor="${group}"]`);
    await page.click(button);
    await hashBecomes(page, hash);
  }
  await page.close();
});

test('a single group starts open, also the unowned one; without models the page says so', async () => {
  const cases = [
    [[{ route: 'GET /api/dev/manufacturers', status: 200, body: { manufacturers: [] } }], [['—', true, false]]],
    [[{ route: 'GET /api/dev/models', status: 200, body: { models: [{ id: 'm', manufacturerId: 'acme' }] } }], [['acme', true, false]]],
  ];
  for (const [faults, states] of cases) {
    const page = await openConsole(fx, '#dev/models', { faults });
    assert.deepEqual(await openStates(page), states);
    await page.close();
    await fx.standin.clearFaults();
  }
  const page = await openConsole(fx, '#dev/models', { faults: [{ route: 'GET /api/dev/models', status: 200, body: { models: [] } }] });
  assert.equal(await page.locator('#main .empty').textContent(), '还没有能配置的机型');
  await page.close();
});

test('"烧录" opens the flashing page on the row\'s model', async () => {
  const page = await openConsole(fx, '#dev/models');
  await page.click('[data-vendor="—"]');
  await page.click('[data-act="flash"][data-model="QX-01"]');
  await hashBecomes(page, '#dev/flash');
  await page.waitForFunction(() => document.getElementById('fl-model')?.value === 'QX-01');
  assert.equal(await page.locator('#fl-maker').inputValue(), '');
  await page.close();
});

test('any failed read of the catalogue shows its message in place of the page', async () => {
  const routes = ['GET /api/dev/manufacturers', 'GET /api/dev/models', 'GET /api/templates', 'GET /api/dev/devices'];
  for (const route of routes) {
    const page = await openConsole(fx, '#dev/models', { faults: [{ route, status: 500, body: { error: `${route} 坏了` } }] });
    await page.waitForFunction((t) => document.querySelector('#main .empty')?.textContent === t, `${route} 坏了`);
    await page.close();
    await fx.standin.clearFaults();
  }
  const page = await openConsole(fx, '#dev/models', { faults: [{ route: routes[2], status: 503 }] });
  await page.waitForFunction(() => document.querySelector('#main .empty')?.textContent === '请求失败（HTTP 503）');
  await page.close();
});

const configRows = (page) => page.$$eval('#main tbody tr', (rows) => rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent.trim())));

test('configuration: a model without a template copies another model\'s as its first', async () => {
  const page = await openConsole(fx, '#dev/config/acme-kettle');
  await page.waitForSelector('[data-field="source"]');
  assert.equal(await page.locator('#main .section-title').textContent(), '模板（0）');
  assert.equal(await page.locator('#main .template-create .muted').first().textContent(), '这个机型还没有模板。可以从其它机型复制一套作为 1.0：');
  assert.deepEqual(await page.$$eval('[data-field="source"] option', (os) => os.map((o) => [o.value, o.textContent])),
    [['acme-oven', 'Acme 烤箱'], ['QX-01', '冷冻干燥机']]);
  await page.selectOption('[data-field="source"]', 'QX-01');
  await page.click('[data-act="copy"]');
  await waitToast(page, '模板已创建（M0.0.0）', 'ok');
  await page.waitForFunction(() => document.querySelector('#main .section-title')?.textContent === '模板（1）');
  const [sent] = await requests(fx.standin, 'POST', '/api/dev/models/acme-kettle/templates');
  assert.deepEqual(JSON.parse(sent.body), { sourceModelId: 'QX-01' });
  assert.deepEqual(await page.$$eval('#main th', (ths) => ths.map((th) => th.textContent)), ['厂商', '厂商 ID', '名称', '机型', '版本', '编辑']);
  assert.deepEqual(await configRows(page), [['Acme 家电', 'acme', 'Acme 电水壶', 'acme-kettle', 'M0.0.0', '编辑']]);
  assert.equal(await page.locator('[data-field="source"]').count(), 0);
  await page.click('[data-act="edit"]');
  await hashBecomes(page, '#dev/config/acme-kettle/edit/acme-kettle');
  await page.close();
});

test('configuration: a refused copy keeps the form; models with a template or without sources', async () => {
  const page = await openConsole(fx, '#dev/config/acme-kettle', {
    faults: [{ route: 'POST /api/dev/models/:id/templates', status: 409, body: { error: '<b>已经有人建了</b>' } }],
  });
  await page.waitForSelector('[data-act="copy"]');
  await page.click('[data-act="copy"]');
  await waitToast(page, '<b>已经有人建了</b>', 'err');
  assert.equal(await page.locator('[data-act="copy"]').isEnabled(), true);
  assert.equal(await page.locator('#main .section-title').textContent(), '模板（0）');
  await page.close();
  await fx.standin.clearFaults();

  const own = await openConsole(fx, '#dev/config/QX-01');
  await own.waitForSelector('#main tbody tr');
  assert.deepEqual(await configRows(own), [['', '', '冷冻干燥机', 'QX-01', 'M0.9.12', '编辑']]);
  assert.equal(await own.locator('.template-create').count(), 0);
  await own.click('[data-act="back"]');
  await hashBecomes(own, '#dev/models');
  await own.close();

  const alone = await openConsole(fx, '#dev/config/acme-kettle', {
    faults: [{ route: 'GET /api/dev/models', status: 200, body: { models: [{ id: 'acme-kettle', templateIds: ['elsewhere'] }, { id: 'other', templateIds: [] }] } }],
  });
  await alone.waitForSelector('.template-create');
  assert.equal(await alone.locator('.template-create').textContent(), '这个机型还没有模板。可以从其它机型复制一套作为 1.0：没有可复制的机型');
  assert.equal(await alone.locator('[data-act="copy"]').count(), 0);
  await alone.close();
});

test('configuration addresses: an empty id, an encoded id and a failed read', async () => {
  const empty = await openConsole(fx, '#dev/config/');
  await empty.waitForFunction(() => document.querySelector('#main .empty')?.textContent === '缺少机型 id');
  await empty.close();

  const bundle = { model: { id: 'A/1', name: 'A/1 甲', manufacturerId: 'acme' }, templates: [{ templateId: 'x/y', currentVersion: '1.0.0' }] };
  const encoded = await openConsole(fx, '#dev/config/A%2F1', { faults: [{ route: 'GET /api/dev/models/:id/bundle', status: 200, body: bundle }] });
  await encoded.waitForSelector('#main tbody tr');
  assert.deepEqual(await configRows(encoded), [['Acme 家电', 'acme', '甲', 'A/1', 'M1.0.0', '编辑']]);
  assert.equal((await fx.standin.log()).filter((r) => r.path === '/api/dev/models/A%2F1/bundle').length, 1);
  await encoded.click('[data-act="edit"]');
  await hashBecomes(encoded, '#dev/config/A%2F1/edit/x%2Fy');
  await encoded.close();
  await fx.standin.clearFaults();

  const broken = await openConsole(fx, '#dev/config/acme-kettle', { faults: [{ route: 'GET /api/dev/models/:id/bundle', status: 404, body: { error: '没有这个机型' } }] });
  await broken.waitForFunction(() => document.querySelector('#main .empty')?.textContent === '没有这个机型');
  assert.deepEqual(await toasts(broken), []);
  await broken.close();
});
