// The device ledger against the stand-in: the tree and its counts, the
// filter in the address and the request, the row actions and what they
// send, group selection and the bulk change.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ledgerFixture, listFault, openLedger, requests, toastOf, waitForToast } from './harness.mjs';

const fx = ledgerFixture();

const makerHeads = (page) => page.$$eval('.vendor-head', (heads) => heads.map((h) => [
  h.dataset.maker, ...[...h.querySelectorAll('b, .mono, .muted')].map((e) => e.textContent),
  h.querySelector('[data-group-check="maker"]').disabled,
]));
const modelHeads = (page, maker) => page.$$eval(`[data-maker="${maker}"] + .vendor-body .model-head`, (heads) => heads.map((h) => [
  h.dataset.modelGroup, ...[...h.querySelectorAll('b, .mono, .muted')].map((e) => e.textContent),
  h.querySelector('[data-group-check="model"]').disabled,
]));
// One device row as the user reads it: cells as text, the account lines'
// parts, the box's state and tooltip.
const rowOf = (page, id) => page.$eval(`.device-row[data-device="${id}"]`, (row) => {
  const cells = [...row.children];
  const box = row.querySelector('[data-check]');
  return {
    main: [...cells[0].children].map((e) => e.textContent),
    state: [...cells[1].querySelectorAll('.pill')].map((p) => `${p.textContent}:${p.className}`),
    expiry: cells[2].textContent,
    accounts: [...cells[3].querySelectorAll('.account-line')].map((l) => [...l.children].map((e) => e.textContent).join(' | '))
      .concat(cells[3].querySelector(':scope > .muted')?.textContent ?? []),
    buttons: [...cells[4].querySelectorAll('button')].map((b) => b.textContent),
    box: [box.disabled, box.title, box.ariaLabel],
  };
});
// A few turns of the page's task queue, with no timer (the clock is paused).
const settle = () => new Promise((ok) => {
  let turns = 5;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => (turns-- ? channel.port2.postMessage(0) : ok());
  channel.port2.postMessage(0);
});
const deviceGets = () => requests(fx, 'GET', '/api/dev/devices');
const settled = (page) => page.waitForFunction(() => !document.querySelector('.device-row button:disabled'));

test('the tree: manufacturers by name, their models, counts, rows and which boxes can be ticked', async () => {
  const page = await openLedger(fx);
  assert.equal(await page.textContent('h2'), '设备');
  assert.equal(await page.getAttribute('#dev-q', 'placeholder'), 'MAC / 设备名 / 厂商 / 厂商 ID / 机型 / 邮箱');
  assert.deepEqual(await page.$$eval('#dev-pinned option', (os) => os.map((o) => [o.value, o.textContent, o.selected])),
    [['', '全部', true], ['1', '只看置顶', false]]);
  assert.deepEqual(await page.$$eval('.toolbar .muted', (es) => es.map((e) => e.textContent)), ['共 10 台', '未选择设备']);
  assert.deepEqual([await page.textContent('#dev-bulk'), await page.isDisabled('#dev-bulk')], ['批量改时长', true]);

  const names = ['Acme 家电', '霜线科技', '未归属厂商'];
  const sorted = await page.evaluate((ns) => [...ns].sort(new Intl.Collator('zh-CN').compare), names);
  const byName = {
    'Acme 家电': ['acme', 'Acme 家电', 'acme', '2 个机型 · 6 台设备', false],
    霜线科技: ['frostline', '霜线科技', 'frostline', '2 个机型 · 3 台设备', false],
    未归属厂商: ['—', '未归属厂商', '—', '1 个机型 · 1 台设备', false],
  };
  assert.deepEqual(await makerHeads(page), sorted.map((n) => byName[n]));
  assert.deepEqual(await modelHeads(page, 'acme'), [
    ['acme-kettle', 'Acme 电水壶', 'acme-kettle', '2 台设备', false],
    ['acme-oven', 'Acme 烤箱', 'acme-oven', '4 台设备', false],
  ]);
  // each group's box is named by its group
  assert.deepEqual(await page.$$eval('[data-maker="—"], [data-maker="acme"], [data-maker="acme"] + .vendor-body .model-head',
    (heads) => heads.map((h) => h.querySelector('[data-group-check]').ariaLabel)), [
    '勾选 未归属厂商 下所有可选的设备',
    '勾选 Acme 家电（acme） 下所有可选的设备', '勾选 Acme 电水壶（acme-kettle） 下所有可选的设备', '勾选 Acme 烤箱（acme-oven） 下所有可选的设备',
  ]);
  // the display name drops a leading model id; a group of new units only cannot be ticked
  assert.deepEqual(await modelHeads(page, 'frostline'), [
    ['FL-200', '家用冻干机', 'FL-200', '2 台设备', false],
    ['FL-300', '商用冻干机', 'FL-300', '1 台设备', true],
  ]);
  assert.deepEqual(await modelHeads(page, '—'), [['QX-01', '冷冻干燥机', 'QX-01', '1 台设备', false]]);
  assert.deepEqual(await page.$$eval('[data-model-group="acme-oven"] + .model-body .device-row', (rows) => rows.map((r) => r.dataset.device ?? r.textContent)),
    ['设备服务状态到期绑定账号操作选择', '3C-84-27-10-00-01', '3C-84-27-10-00-02', '3C-84-27-10-00-03', '3C-84-27-10-00-04']);

  assert.deepEqual(await rowOf(page, '3C-84-27-10-00-01'), {
    main: ['厨房烤箱', '3C-84-27-10-00-01', '置顶'], state: ['正常:pill ok'], expiry: '2027-06-30 23:59',
    accounts: ['li.wei@example.com | 正常 | 封号'], buttons: ['取消置顶', '改时长'], box: [false, '勾选后可批量改时长', '勾选 厨房烤箱（3C-84-27-10-00-01）'],
  });
  assert.deepEqual(await rowOf(page, '3C-84-27-10-00-02'), {
    main: ['3C-84-27-10-00-02', '3C-84-27-10-00-02'], state: ['宽限期:pill warn', '有封号账号:pill err'], expiry: '2026-12-12 08:00',
    accounts: ['zhang.min@example.com | 已封号 | 解封'], buttons: ['置顶', '改时长'], box: [false, '勾选后可批量改时长', '勾选 3C-84-27-10-00-02'],
  });
  assert.deepEqual(await rowOf(page, '3C-84-27-10-00-04'), {
    main: ['3C-84-27-10-00-04', '3C-84-27-10-00-04'], state: ['未绑定:pill dim'], expiry: '未激活',
    accounts: ['未绑定'], buttons: ['置顶', '改时长'], box: [true, '新设备未联网且未激活，不能勾选', '勾选 3C-84-27-10-00-04'],
  });
  // online but never activated: selectable
  assert.deepEqual((await rowOf(page, '3C-84-27-10-00-06')).box, [false, '勾选后可批量改时长', '勾选 3C-84-27-10-00-06']);
  // protected accounts: blocked ones can still be unblocked, others never blocked
  assert.deepEqual((await rowOf(page, '3C-84-27-10-00-05')).accounts, ['owner@halvesta.test | 正常 | 不可封禁']);
  assert.deepEqual((await rowOf(page, '7C-DF-A1-20-00-01')).accounts, ['qa@halvesta.test | 已封号 | 解封']);
  assert.deepEqual((await rowOf(page, '7C-DF-A1-20-00-02')).accounts, ['li.wei@example.com | 正常 | 封号', 'app-1005 | 正常 | 封号']);
  assert.deepEqual((await rowOf(page, '24-0A-C4-00-00-01')).state, ['已停机:pill err']);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('heads open and close their own group alone; a click on a group box only selects', async () => {
  const page = await openLedger(fx);
  const state = () => page.$$eval('.vendor-group, .model-group', (gs) => gs.map((g) => {
    const body = g.querySelector(':scope > .vendor-body, :scope > .model-body');
    return `${g.firstElementChild.dataset.maker ?? g.firstElementChild.dataset.modelGroup}:${g.classList.contains('is-open')}:${body.hidden}:${body.checkVisibility()}`;
  }).filter((s) => s.startsWith('acme')));
  assert.deepEqual(await state(), ['acme:true:false:true', 'acme-kettle:true:false:true', 'acme-oven:true:false:true']);
  await page.click('[data-model-group="acme-oven"] b');
  assert.deepEqual(await state(), ['acme:true:false:true', 'acme-kettle:true:false:true', 'acme-oven:false:true:false']);
  await page.click('[data-maker="acme"] .chevron');
  assert.deepEqual(await state(), ['acme:false:true:false', 'acme-kettle:true:false:false', 'acme-oven:false:true:false']);
  await page.click('[data-maker="acme"]');
  await page.click('[data-maker="acme"] [data-group-check]');
  assert.deepEqual(await state(), ['acme:true:false:true', 'acme-kettle:true:false:true', 'acme-oven:false:true:false']);
  assert.equal(await page.isChecked('[data-maker="acme"] [data-group-check]'), true);
  await page.close();
});

test('edge lists: no maker, no model, no model names, nothing at all, and a list that cannot be read', async () => {
  const bare = { serviceState: 'active', serviceExpiresAt: '2027-01-01T00:00:00', accounts: [] };
  let page = await openLedger(fx, {
    faults: [
      listFault([
        { ...bare, deviceId: 'AA-00-00-00-00-01', name: '无主', modelId: '' },
        { ...bare, deviceId: 'AA-00-00-00-00-02', manufacturerId: 'm9', modelId: 'X1' },
        { ...bare, deviceId: 'AA-00-00-00-00-03', manufacturerId: 'm9', manufacturerName: '九号', modelId: 'X1' },
      ]),
      { route: 'GET /api/dev/models', status: 500, body: { error: '坏了' } },
    ],
  });
  // the maker's name is its first device's name, else its id
  assert.deepEqual((await makerHeads(page)).map((h) => h.slice(0, 4)), [['—', '未归属厂商', '—', '1 个机型 · 1 台设备'], ['m9', 'm9', 'm9', '1 个机型 · 2 台设备']]);
  assert.deepEqual((await modelHeads(page, '—')).map((h) => h.slice(0, 3)), [['—', '—', '—']]);
  assert.deepEqual((await modelHeads(page, 'm9')).map((h) => h.slice(0, 3)), [['X1', 'X1', 'X1']]);
  await page.close();

  page = await openLedger(fx, { faults: [listFault([])] });
  assert.equal(await page.textContent('.toolbar .muted'), '共 0 台');
  assert.equal(await page.textContent('#main .empty'), '没有符合的设备');
  await page.close();

  await fx.standin.reset();
  page = await openLedger(fx, { faults: [{ route: 'GET /api/dev/devices', status: 503, body: { error: '设备服务暂停' } }], ready: null });
  await page.waitForFunction(() => document.querySelector('#main .empty')?.textContent === '设备服务暂停');
  await fx.standin.clearFaults();
  await page.clock.runFor(16000);
  assert.equal((await deviceGets()).length, 1, 'a page that failed arms no refresh');
  await page.close();
});

test('the filter: in the address and the request, Enter outside composition only', async () => {
  const page = await openLedger(fx);
  await page.fill('#dev-q', '  frostline ');
  await page.press('#dev-q', 'Enter');
  await page.waitForFunction(() => location.hash === '#dev/devices?q=frostline');
  await page.waitForFunction(() => document.querySelector('.toolbar .muted')?.textContent === '共 3 台');
  assert.equal(await page.inputValue('#dev-q'), 'frostline');
  assert.deepEqual((await deviceGets()).at(-1).query, { q: 'frostline' });

  // the select alone applies nothing; "筛选" applies both
  let count = (await deviceGets()).length;
  await page.selectOption('#dev-pinned', '1');
  assert.equal((await deviceGets()).length, count);
  await page.click('#dev-filter');
  await page.waitForFunction(() => location.hash === '#dev/devices?q=frostline&pinned=1');
  await page.waitForFunction(() => document.querySelector('.toolbar .muted')?.textContent === '共 1 台');
  assert.deepEqual((await deviceGets()).at(-1).query, { q: 'frostline', pinned: '1' });
  assert.equal(await page.inputValue('#dev-pinned'), '1');

  // the same filter again: drawn again at once, the address as it was
  count = (await deviceGets()).length;
  await page.evaluate(() => { document.querySelector('.device-row[data-device]').dataset.old = '1'; });
  await page.click('#dev-filter');
  await page.waitForFunction(() => !document.querySelector('[data-old]'));
  assert.equal((await deviceGets()).length, count + 1);
  assert.equal(await page.evaluate(() => location.hash), '#dev/devices?q=frostline&pinned=1');

  // Enter while an input method composes picks the candidate only
  count = (await deviceGets()).length;
  await page.fill('#dev-q', '冻干');
  // An applied filter would have set the address at once.
  const hashes = await page.$eval('#dev-q', (input) => [
    { key: 'Enter', isComposing: true, bubbles: true }, { key: 'Enter', keyCode: 229, bubbles: true },
  ].map((init) => {
    input.dispatchEvent(new KeyboardEvent('keydown', init));
    return location.hash;
  }));
  assert.deepEqual(hashes, ['#dev/devices?q=frostline&pinned=1', '#dev/devices?q=frostline&pinned=1']);
  assert.equal((await deviceGets()).length, count);

  // a filter at the same address whose read fails leaves the page as it was
  await page.fill('#dev-q', 'frostline');
  await fx.standin.fault({ route: 'GET /api/dev/devices', status: 503, body: { error: '暂停' } });
  const before = await page.innerHTML('#main');
  const refused = page.waitForResponse((r) => r.url().includes('/api/dev/devices?') && r.status() === 503);
  await page.click('#dev-filter');
  await (await refused).finished();
  await page.evaluate(settle);
  assert.equal(await page.innerHTML('#main'), before);
  assert.equal(await toastOf(page), null);
  await fx.standin.clearFaults();

  // emptied box and select: the bare address
  await page.fill('#dev-q', '   ');
  await page.selectOption('#dev-pinned', '');
  await page.click('#dev-filter');
  await page.waitForFunction(() => location.hash === '#dev/devices');
  await page.waitForFunction(() => document.querySelector('.toolbar .muted')?.textContent === '共 10 台');
  assert.deepEqual((await deviceGets()).at(-1).query, {});
  await page.close();
});

test('pin, block and unblock send their bodies and redraw; refusals are toasts', async () => {
  const page = await openLedger(fx);
  await page.click('[data-pin="3C-84-27-10-00-03"]');
  await page.waitForFunction(() => document.querySelector('[data-pin="3C-84-27-10-00-03"]')?.textContent === '取消置顶');
  await page.click('[data-pin="3C-84-27-10-00-01"]');
  await page.waitForFunction(() => document.querySelector('[data-pin="3C-84-27-10-00-01"]')?.textContent === '置顶');
  assert.deepEqual((await requests(fx, 'POST', '/api/dev/devices/3C-84-27-10-00-03/pinned')).map((r) => r.body), [{ pinned: true }]);
  assert.deepEqual((await requests(fx, 'POST', '/api/dev/devices/3C-84-27-10-00-01/pinned')).map((r) => r.body), [{ pinned: false }]);
  assert.deepEqual((await rowOf(page, '3C-84-27-10-00-03')).main, ['样机 A', '3C-84-27-10-00-03', '置顶']);

  // block: the reason is asked first; a cancel sends nothing
  const blockButton = '[data-device="3C-84-27-10-00-03"] [data-block="app-1004"]';
  await page.click(blockButton);
  await page.waitForSelector('.prompt-card');
  assert.deepEqual([await page.textContent('.prompt-card .modal-title'), await page.inputValue('.modal-input')], ['封号原因', '开发者工具']);
  await page.click('.prompt-card [data-cancel]');
  assert.equal(await page.isEnabled(blockButton), true);
  await page.click(blockButton);
  await page.fill('.modal-input', '恶意刷单');
  await page.click('.prompt-card [data-ok]');
  await page.waitForFunction(() => document.querySelector('[data-device="3C-84-27-10-00-03"] [data-unblock="app-1004"]'));
  assert.deepEqual((await requests(fx, 'POST', '/api/dev/accounts/app-1004/block')).map((r) => r.body), [{ reason: '恶意刷单' }]);
  // the account is blocked on every device it is bound to
  for (const id of ['3C-84-27-10-00-03', '24-0A-C4-00-00-01']) {
    const row = await rowOf(page, id);
    assert.deepEqual([row.accounts, row.state.at(-1)], [['chen.jie@example.com | 已封号 | 解封'], '有封号账号:pill err'], id);
  }

  await page.click('[data-device="3C-84-27-10-00-02"] [data-unblock="app-1002"]');
  await page.waitForFunction(() => document.querySelector('[data-device="3C-84-27-10-00-02"] [data-block="app-1002"]'));
  assert.deepEqual((await requests(fx, 'POST', '/api/dev/accounts/app-1002/unblock')).map((r) => r.body), [{ reason: '' }]);
  assert.deepEqual((await rowOf(page, '3C-84-27-10-00-02')).state, ['宽限期:pill warn']);

  // a refused change: its message, the page as it was
  await settled(page);
  await fx.standin.fault({ route: 'POST /api/dev/devices/:id/pinned', status: 500, body: { error: '置顶服务暂停' } });
  const before = await page.innerHTML('.vendor-tree');
  await page.click('[data-pin="3C-84-27-10-00-05"]');
  assert.deepEqual(await waitForToast(page, '置顶服务暂停'), ['置顶服务暂停', 'show err']);
  await settled(page);
  assert.equal(await page.innerHTML('.vendor-tree'), before);
  await page.close();
});

test('ids in paths are encoded; a device missing from the drawn list is said so', async () => {
  const page = await openLedger(fx, {
    faults: [listFault([{
      deviceId: 'AA/BB?1', name: 'odd', manufacturerId: 'm', modelId: 'x', serviceExpiresAt: '2027-01-01T00:00:00',
      accounts: [{ accountId: 'acc/1#x', email: 'a@b', status: 'active' }, { accountId: 'acc 2', email: 'c@d', status: 'blocked' }],
    }])],
  });
  await page.click('[data-pin]');
  await waitForToast(page, '没有这个设备');
  await settled(page);
  await page.click('[data-block]');
  await page.click('.prompt-card [data-ok]');
  await waitForToast(page, '没有这个账户');
  await settled(page);
  await page.click('[data-unblock]');
  await page.waitForFunction(() => (document.getElementById('toast')?.textContent === '没有这个账户') && !document.querySelector('.device-row button:disabled'));
  const paths = (await fx.standin.log()).filter((r) => r.method === 'POST' && r.path.startsWith('/api/dev/')).map((r) => r.path);
  assert.deepEqual(paths, ['/api/dev/devices/AA%2FBB%3F1/pinned', '/api/dev/accounts/acc%2F1%23x/block', '/api/dev/accounts/acc%202/unblock']);

  await page.$eval('[data-service]', (b) => { b.dataset.service = 'GONE'; });
  await page.click('[data-service]');
  assert.deepEqual(await waitForToast(page, '设备不存在'), ['设备不存在', 'show err']);
  assert.equal(await page.$('.modal-mask'), null);
  await page.close();
});

const boxes = (page, selector) => page.$$eval(selector, (bs) => bs.map((b) => (b.indeterminate ? 'some' : b.checked ? 'all' : b.disabled ? 'off' : 'none')));
const selection = async (page) => [await page.textContent('#dev-selection'), await page.textContent('#dev-bulk'), await page.isEnabled('#dev-bulk')];

test('group boxes: tick whole groups, follow their devices, and feed the bulk change', async () => {
  const page = await openLedger(fx);
  await page.check('[data-maker="acme"] [data-group-check]');
  assert.deepEqual(await boxes(page, '[data-maker="acme"] + .vendor-body [data-check]'), ['all', 'all', 'all', 'all', 'all', 'off']);
  assert.deepEqual(await boxes(page, '[data-maker="acme"] + .vendor-body [data-group-check]'), ['all', 'all']);
  assert.deepEqual(await selection(page), ['已选 5 台', '批量改时长（5）', true]);

  await page.uncheck('[data-check="3C-84-27-10-00-02"]');
  assert.deepEqual(await boxes(page, '[data-maker="acme"] [data-group-check], [data-model-group="acme-kettle"] [data-group-check], [data-model-group="acme-oven"] [data-group-check]'),
    ['some', 'all', 'some']);
  assert.deepEqual(await selection(page), ['已选 4 台', '批量改时长（4）', true]);

  // a model box of a partly ticked model ticks the rest of it
  await page.check('[data-model-group="acme-oven"] [data-group-check]');
  assert.deepEqual(await boxes(page, '[data-maker="acme"] [data-group-check], [data-model-group="acme-oven"] [data-group-check]'), ['all', 'all']);
  await page.uncheck('[data-maker="acme"] [data-group-check]');
  assert.deepEqual(await selection(page), ['未选择设备', '批量改时长', false]);
  assert.deepEqual(await boxes(page, '[data-check]:checked'), []);

  // devices ticked one by one go in the order of ticking; other groups follow
  await page.check('[data-check="7C-DF-A1-20-00-02"]');
  await page.check('[data-check="3C-84-27-10-00-03"]');
  await page.check('[data-check="24-0A-C4-00-00-01"]');
  assert.deepEqual(await boxes(page, '[data-maker="frostline"] [data-group-check], [data-model-group="FL-200"] [data-group-check], [data-model-group="FL-300"] [data-group-check], [data-maker="—"] [data-group-check]'),
    ['some', 'some', 'off', 'all']);

  // cancelled: the selection stays
  await page.click('#dev-bulk');
  assert.equal(await page.textContent('.modal-title'), '批量改时长 · 3 台设备');
  await page.click('.modal-card [data-cancel]');
  assert.deepEqual(await selection(page), ['已选 3 台', '批量改时长（3）', true]);

  await page.click('#dev-bulk');
  await page.fill('[data-bulk-days]', '30');
  await page.click('.modal-card [data-save]');
  assert.deepEqual(await waitForToast(page, '已更新 3 台设备'), ['已更新 3 台设备', 'show ok']);
  await page.waitForFunction(() => document.querySelector('#dev-selection').textContent === '未选择设备');
  assert.deepEqual((await requests(fx, 'POST', '/api/dev/devices/batch-service')).map((r) => r.body), [
    { macs: ['7C-DF-A1-20-00-02', '3C-84-27-10-00-03', '24-0A-C4-00-00-01'], days: 30, reason: '开发者工具批量改时长' },
  ]);
  assert.deepEqual(await boxes(page, '[data-check]:checked'), []);
  assert.equal((await rowOf(page, '3C-84-27-10-00-03')).expiry, '2026-10-31 00:00');
  await page.close();
});

test('bulk results: partly failed still redraws, nothing changed keeps the selection', async () => {
  const cases = [
    [{ results: [{ ok: true }, { ok: false, error: 'x' }] }, ['成功 1 台，失败 1 台', 'show err'], true],
    [{ results: [] }, ['已更新 0 台设备', 'show ok'], false],
    [{ results: [{ ok: false }, { ok: false }] }, ['成功 0 台，失败 2 台', 'show err'], false],
  ];
  for (const [reply, toast, redrawn] of cases) {
    await fx.standin.reset();
    const page = await openLedger(fx, { faults: [{ route: 'POST /api/dev/devices/batch-service', status: 200, body: reply }] });
    await page.check('[data-model-group="FL-200"] [data-group-check]');
    await page.evaluate(() => { document.querySelector('.vendor-tree').dataset.old = '1'; });
    await page.click('#dev-bulk');
    await page.fill('[data-bulk-days]', '-7');
    await page.click('.modal-card [data-save]');
    assert.deepEqual(await waitForToast(page, toast[0]), toast, JSON.stringify(reply));
    assert.equal(await page.$('.modal-mask'), null);
    if (redrawn) await page.waitForFunction(() => !document.querySelector('[data-old]'));
    else assert.deepEqual(await selection(page), ['已选 2 台', '批量改时长（2）', true]);
    await page.close();
  }
});
