// The designer's card list: rows with their summaries, each row's head on
// one line at the work window's widths, opening and the conversion of old
// cards, the custom card's editor, adding, moving (buttons and a real drag),
// removing and resetting, drags from outside that move nothing, and the
// group page editor saved into its card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OVEN, SEED, jsonText, lastToast, openDesigner, previewPosts, run, shellFixture,
} from './lib.mjs';
import { DEFAULT_LAYOUT } from '../../../src/js/layout-rules.js';
import { isFunctionBlock } from '../../../src/js/layout-cards.js';

const fx = shellFixture();
const layoutOf = async (page) => JSON.parse(await jsonText(page));
const restoring = (layout) => ({ handOver: { modelId: 'acme-oven', requestId: 'r', layout, note: '' } });
const row = (i) => `#pd-cards > .pd-card-row[data-index="${i}"]`;
const rowsShown = (page) => page.$$eval('#pd-cards > .pd-card-row', (rows) => rows.map((r) => [
  r.querySelector('.pd-card-type').textContent,
  r.querySelector('.pd-card-sum').textContent,
  r.querySelector('.pd-caret')?.textContent ?? '',
  ['is-selected', 'is-expanded'].filter((c) => r.classList.contains(c)).join(' '),
]));
// Clicks a row on its type label, where a click opens or closes it.
const openRow = (page, i) => page.click(`${row(i)} .pd-card-type`);
const titled = (...titles) => titles.map((title) => ({ type: 'custom', title, body: '', files: [] }));
const titles = async (page) => (await layoutOf(page)).map((c) => c.title ?? c.type);
const MAKER = SEED.manufacturers.find((m) => m.id === 'acme');

test('every card is a row with its summary; opening an old card turns it into custom cards from what the preview shows', async () => {
  const page = await openDesigner(fx);
  assert.deepEqual(await rowsShown(page), [
    ['简介', '', '▸', ''], ['图片 / 视频', '', '▸', ''],
    ['自定义卡片', '产品介绍 · 简介 · 2 个文件', '▸', ''], ['自定义卡片', '核心参数 · 标题 · 2 项参数', '▸', ''],
    ['分组卡片', '清洁与保养 · 3 项', '▸', ''], ['跳转按钮', '查看清洁与保养', '▸', ''],
    ['模板', '内容自动', '', ''], ['规格参数', '', '▸', ''], ['文字卡片', '', '▸', ''], ['图片卡片', '', '▸', ''],
    ['厂商', '', '▸', ''], ['我的设备', '内容自动', '', ''],
  ]);
  assert.deepEqual(await page.$eval(`${row(0)} .pd-drag`, (h) => [h.textContent, h.title]), ['⋮⋮', '按住拖动排序']);
  assert.deepEqual(await page.$$eval(`${row(0)} button`, (bs) => bs.map((b) => [b.textContent, b.disabled])), [['↑', true], ['↓', false], ['删除', false]]);
  assert.deepEqual(await page.$$eval(`${row(11)} button`, (bs) => bs.map((b) => b.disabled)), [false, true, false]);
  assert.deepEqual(await page.$eval('#pd-add', (bar) => [...bar.querySelectorAll('span, button')].map((e) => e.textContent)),
    ['添加卡片：', '自定义卡片', '分组卡片', '模板', '我的设备', '', '恢复默认布局']);

  // A function block never opens.
  await openRow(page, 6);
  assert.deepEqual([await page.$('.pd-card-editor'), (await layoutOf(page))[6]], [null, { type: 'templates' }]);

  // The old parameter card: one parameter card per parameter group at its place, the first opened.
  await openRow(page, 7);
  const layout = await layoutOf(page);
  assert.deepEqual(layout.slice(7, 9), [
    { type: 'custom', title: '基本参数', body: '', files: [], rows: [{ label: '容量', value: '32 L' }, { label: '额定功率', value: '1800 W' }, { label: '温度范围', value: '40–250 ℃' }] },
    { type: 'custom', title: '尺寸重量', body: '', files: [], rows: [{ label: '外形尺寸', value: '520 × 440 × 330 mm' }, { label: '净重', value: '11.5 kg' }] },
  ]);
  assert.equal(layout.length, 13);
  assert.deepEqual((await rowsShown(page))[7], ['自定义卡片', '基本参数 · 标题 · 3 项参数', '▾', 'is-selected is-expanded']);
  assert.deepEqual(await page.$$eval(`${row(7)} .pd-param input`, (is) => is.map((i) => [i.placeholder, i.value])).then((f) => f.slice(0, 2)),
    [['参数名', '容量'], ['值', '32 L']]);
  await run(page, 120);
  assert.equal((await previewPosts(page)).at(-1).data.layout[7].title, '基本参数', 'the preview follows');

  // The other old cards, one after the other; opening one closes the one before.
  const conversions = [
    [0, { type: 'custom', title: '简介', body: OVEN.summary, files: [] }],
    [1, { type: 'custom', title: '图片 / 视频', body: '', files: [{ file: 'oven-cover' }, { file: 'oven-detail' }, { file: 'oven-tray' }] }],
    [9, { type: 'custom', title: '售后服务', body: '整机保修两年，全国联保。', files: [] }],
    [10, { type: 'custom', title: '', body: '', files: [{ file: 'oven-detail' }] }],
    [11, { type: 'custom', title: '厂商', body: MAKER.name, files: [] }],
  ];
  for (const [i, card] of conversions) {
    await openRow(page, i);
    assert.deepEqual((await layoutOf(page))[i], card, `card ${i}`);
    assert.deepEqual(await page.$$eval('.pd-card-row.is-expanded', (rs) => rs.map((r) => r.dataset.index)), [String(i)]);
  }
  // The media card's files, drafts marked, each chosen in its select.
  await openRow(page, 1);
  assert.deepEqual(await page.$$eval(`${row(1)} .pd-file-chip select`, (ss) => ss.map((s) => s.selectedOptions[0].textContent)),
    ['oven-cover.png', 'oven-detail.png', 'oven-tray.png（草稿）']);
  // A second click closes the opened card.
  await openRow(page, 1);
  assert.equal(await page.$('.pd-card-editor'), null);
  assert.deepEqual((await rowsShown(page))[1].slice(2), ['▸', 'is-selected']);

  // Cards without a conversion open as they are.
  await openRow(page, 5);
  assert.deepEqual(await page.$eval(`${row(5)} .pd-card-editor`, (e) => [e.querySelector('input').placeholder, e.querySelector('input').value,
    [...e.querySelector('select').options].map((o) => [o.value, o.textContent, o.selected])]),
  ['按钮文字', '查看清洁与保养', [['', '选择分组', false], ['care', '清洁与保养', true]]]);
  await openRow(page, 4);
  assert.deepEqual(await page.$eval(`${row(4)} .pd-card-editor`, (e) => [e.querySelector('input').placeholder, e.querySelector('button').textContent]),
    ['分组标题', '二级页面（3 项）']);
  assert.equal(JSON.stringify((await layoutOf(page))[4]), JSON.stringify(OVEN.productLayout[4]));
  await page.close();

  // An image card without a file stays one and shows its picker; a spec
  // card of a model without parameter groups goes.
  const bare = await openDesigner(fx, restoring([{ type: 'image' }, { type: 'specs' }, { type: 'button', text: '去' }]));
  await openRow(bare, 0);
  assert.deepEqual(await bare.$$eval(`${row(0)} .pd-card-editor select option`, (os) => os.map((o) => o.textContent)),
    ['选择图片文件', 'oven-cover.png', 'oven-detail.png', 'oven-tray.png（草稿）']);
  assert.deepEqual((await layoutOf(bare))[0], { type: 'image' });
  await bare.close();
  const kettle = await openDesigner(fx, { modelId: 'acme-kettle' });
  await openRow(kettle, 3);
  assert.deepEqual(await layoutOf(kettle), DEFAULT_LAYOUT.filter((c) => c.type !== 'specs'));
  assert.equal(await kettle.$('.pd-card-row.is-expanded, .pd-card-row.is-selected'), null);
  await kettle.close();
});

// Per row of the list: whether its head (all but the editor) lies on one
// line inside the row, whether its buttons went under the rest of the head,
// whether its summary is cut with an ellipsis, whether a summary with text
// keeps its start in view (at least three characters of its 12 px text
// wide: two and the ellipsis), and whether an editor it shows lies below
// the head.
const rowLines = (page) => page.$$eval('#pd-cards > .pd-card-row', (rows) => rows.map((r) => {
  const box = r.getBoundingClientRect();
  const editor = r.querySelector('.pd-card-editor');
  const buttons = r.querySelector('.pd-card-acts');
  const head = [...r.children].filter((e) => e !== editor).map((e) => e.getBoundingClientRect());
  const beforeButtons = [...r.children].filter((e) => e !== editor && e !== buttons).map((e) => e.getBoundingClientRect());
  const centres = head.map((b) => b.top + b.height / 2);
  const sum = r.querySelector('.pd-card-sum');
  return {
    oneLine: Math.max(...centres) - Math.min(...centres) <= 1,
    buttonsBelow: buttons.getBoundingClientRect().top >= Math.max(...beforeButtons.map((b) => b.bottom)),
    inside: head.every((b) => b.left >= box.left && b.right <= box.right && b.bottom <= box.bottom),
    cut: sum.scrollWidth > sum.clientWidth && getComputedStyle(sum).textOverflow === 'ellipsis',
    startShown: !sum.textContent || sum.clientWidth >= 36,
    ...(editor && { editorBelow: editor.getBoundingClientRect().top >= Math.max(...head.map((b) => b.bottom)) }),
  };
}));

test('a card row keeps its head on one line at the work window\'s widths, the summary cut to make room but its start in view', async () => {
  const long = { type: 'custom', title: '上下管独立控温，热风循环让受热更均匀，一次烤满两层也不用翻面', body: 'b', files: ['oven-cover'] };
  const layout = [...OVEN.productLayout, long];
  const page = await openDesigner(fx, restoring(layout));
  const last = OVEN.productLayout.length;
  await openRow(page, last);
  // The rows whose summary is cut: at the widest window only the long one;
  // in between the two custom cards' too; at 1280 px every summary but the
  // function blocks' short one.
  const widths = [[1680, 960, [last]], [1480, 860, [2, 3, last]], [1280, 760, [2, 3, 4, 5, last]]];
  for (const [width, height, cut] of widths) {
    await page.setViewportSize({ width, height });
    const expected = layout.map((_, i) => ({ oneLine: true, buttonsBelow: false, inside: true, cut: cut.includes(i), startShown: true }));
    expected[last].editorBelow = true;
    assert.deepEqual(await rowLines(page), expected, `${width} px`);
  }
  // The work window of a 1280 px screen is 1240 px wide. Beside a row's
  // buttons its line has room for less of the summary than its least width
  // (3em, three characters), so the buttons go under the head rather than
  // the summary losing its start; a function block's row, without a caret,
  // still has the room.
  await page.setViewportSize({ width: 1240, height: 760 });
  const narrow = (await rowLines(page)).map(({ buttonsBelow, inside, startShown }) => ({ buttonsBelow, inside, startShown }));
  assert.deepEqual(narrow, layout.map((card) => ({ buttonsBelow: !isFunctionBlock(card), inside: true, startShown: true })), '1240 px');
  await page.close();
});

test('a custom card\'s editor: typing keeps the field, the content kind switches both ways, rows and files come and go', async () => {
  const page = await openDesigner(fx, restoring([
    { type: 'custom', title: '尺寸', body: '尺寸：1200×800 mm\n重量: 50kg\n备注', files: [], file: 'oven-detail' },
    { type: 'custom', title: '文件', body: 'b', files: ['OVEN-COVER', { file: ' Oven-Manual ', title: '说明书' }, 'gone'] },
  ]));
  await openRow(page, 0);
  const editor = `${row(0)} .pd-card-editor`;
  assert.deepEqual(await page.$eval(`${editor} .pd-kind`, (s) => [s.title, s.value, [...s.options].map((o) => `${o.value}=${o.textContent}`)]),
    ['标题＝参数行表格（标题在卡片外，行间有横线）；简介＝小字正文', 'intro', ['title=标题', 'intro=简介']]);
  assert.deepEqual(await page.$eval(`${editor} textarea`, (t) => [t.placeholder, t.rows, t.value]), ['简介（小字正文，可换行）', 3, '尺寸：1200×800 mm\n重量: 50kg\n备注']);
  // The legacy single file shows as the card's file.
  assert.deepEqual(await page.$$eval(`${editor} .pd-file-chip select`, (ss) => ss.map((s) => s.selectedOptions[0].textContent)), ['oven-detail.png']);

  await page.click(`${editor} input[data-f="title"]`);
  await page.keyboard.type('图');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.f), 'title', 'typing repaints nothing');
  assert.equal((await layoutOf(page))[0].title, '尺寸图');
  assert.equal(await page.$eval('#pd-cards', (l) => l.classList.contains('is-text-editing')), true);
  assert.deepEqual(await page.$$eval('#pd-cards > .pd-card-row', (rs) => rs.map((r) => r.draggable)), [false, false]);

  await page.selectOption(`${editor} .pd-kind`, 'title');
  assert.deepEqual((await layoutOf(page))[0], {
    type: 'custom', title: '尺寸图', files: [], file: 'oven-detail',
    rows: [{ label: '尺寸', value: '1200×800 mm' }, { label: '重量', value: '50kg' }, { label: '备注', value: '' }],
  });
  assert.deepEqual(await page.$$eval(`${editor} .pd-param`, (ps) => ps.map((p) => [...p.querySelectorAll('input')].map((i) => i.value))),
    [['尺寸', '1200×800 mm'], ['重量', '50kg'], ['备注', '']]);
  assert.deepEqual([await page.$(`${editor} textarea`), await page.$(`${editor} .pd-files`)], [null, null], 'a parameter card shows no body and no files');
  assert.equal(await page.$eval('#pd-cards', (l) => l.classList.contains('is-text-editing')), false, 'the repaint lets rows be dragged again');
  await page.fill(`${editor} .pd-param:nth-child(3) input[data-rf="value"]`, '无');
  await page.click(`${editor} [data-card-act="row-add"]`);
  await page.click(`${editor} .pd-param:nth-child(1) [data-card-act="row-del"]`);
  assert.deepEqual((await layoutOf(page))[0].rows, [{ label: '重量', value: '50kg' }, { label: '备注', value: '无' }, { label: '', value: '' }]);
  assert.deepEqual(await page.$eval(`${editor} .pd-param [data-card-act="row-del"]`, (b) => [b.textContent, b.title]), ['×', '删除这个参数']);

  await page.selectOption(`${editor} .pd-kind`, 'intro');
  const back = (await layoutOf(page))[0];
  assert.deepEqual([back.body, 'rows' in back], ['重量：50kg\n备注：无\n：', false]);

  // "＋ 文件" appends the first picture; "×" removes an entry and the legacy file with it.
  await page.click(`${editor} [data-card-act="file-add"]`);
  assert.deepEqual((await layoutOf(page))[0].files, [{ file: 'oven-detail' }, { file: 'oven-cover' }]);
  await page.click(`${editor} .pd-file-chip:nth-child(1) [data-card-act="file-del"]`);
  const removed = (await layoutOf(page))[0];
  assert.deepEqual([removed.files, 'file' in removed], [[{ file: 'oven-cover' }], false]);

  // File selects find a file as the rules do, letter case ignored; a file not there stays chosen as missing.
  await openRow(page, 1);
  const files = `${row(1)} .pd-file-chip select`;
  assert.deepEqual(await page.$$eval(files, (ss) => ss.map((s) => s.selectedOptions[0].textContent)),
    ['oven-cover.png', 'oven-manual.pdf', 'gone（文件不在）']);
  assert.deepEqual(await page.$eval(files, (s) => [...s.querySelectorAll('optgroup')].map((g) => [g.label, g.children.length])), [['图片', 3], ['文件', 1]]);
  await page.selectOption(`${row(1)} .pd-file-chip:nth-child(2) select`, 'oven-detail');
  assert.deepEqual((await layoutOf(page))[1].files, [{ file: 'OVEN-COVER' }, { file: 'oven-detail', title: '说明书' }, { file: 'gone' }]);
  assert.deepEqual(page.pageErrors.map(String), [], 'typing in the editor troubles nothing else listening on the list');
  await page.close();

  // Without any file "＋ 文件" says so and changes nothing.
  const kettle = await openDesigner(fx, { modelId: 'acme-kettle' });
  await kettle.click('[data-add="custom"]');
  await kettle.click(`${row(6)} [data-card-act="file-add"]`);
  assert.deepEqual(await lastToast(kettle, '先上传文件，再往卡片里加', 'err'), ['先上传文件，再往卡片里加', 'show err']);
  assert.deepEqual((await layoutOf(kettle))[6], { type: 'custom', title: '新卡片', body: '', files: [] });
  await kettle.close();
});

test('cards are added, moved with the buttons, removed and reset, the marks staying with their cards', async () => {
  const page = await openDesigner(fx, restoring(titled('A', 'B', 'C')));
  await page.click('[data-add="custom"]');
  assert.deepEqual(await titles(page), ['A', 'B', 'C', '新卡片']);
  assert.deepEqual((await rowsShown(page))[3], ['自定义卡片', '新卡片', '▾', 'is-selected is-expanded']);
  await page.click('[data-add="templates"]');
  await page.click('[data-add="devices"]');
  await page.click('[data-add="templates"]');
  assert.deepEqual((await layoutOf(page)).slice(4), [{ type: 'templates' }, { type: 'devices' }, { type: 'templates' }]);

  // The new card is selected and open; moving and removing keep the marks on it.
  const marks = async () => (await rowsShown(page)).map((r, i) => (r[3] ? `${i}:${r[3]}` : '')).filter(Boolean);
  assert.deepEqual(await marks(), ['3:is-selected is-expanded']);
  await page.click(`${row(3)} [data-card-act="up"]`);
  await page.click(`${row(2)} [data-card-act="up"]`);
  assert.deepEqual([await titles(page), await marks()], [['A', '新卡片', 'B', 'C', 'templates', 'devices', 'templates'], ['1:is-selected is-expanded']]);
  await page.click(`${row(0)} [data-card-act="down"]`);
  assert.deepEqual([await titles(page), await marks()], [['新卡片', 'A', 'B', 'C', 'templates', 'devices', 'templates'], ['0:is-selected is-expanded']]);
  await page.click(`${row(6)} [data-card-act="up"]`);
  assert.deepEqual(await marks(), ['0:is-selected is-expanded'], 'moving other cards leaves the marks');
  await page.click(`${row(2)} [data-card-act="del"]`);
  await page.click(`${row(0)} [data-card-act="del"]`);
  assert.deepEqual([await titles(page), await marks()], [['A', 'C', 'templates', 'templates', 'devices'], []]);

  // Resetting asks first; cancelled, nothing changes.
  await page.click('#pd-reset');
  assert.deepEqual(await page.$eval('.modal-card', (c) => [c.querySelector('.modal-title').textContent, c.querySelector('.modal-message').textContent,
    c.querySelector('[data-ok]').textContent, c.querySelector('[data-ok]').className]), ['恢复默认布局', '当前排版会被替换。', '恢复', 'btn danger']);
  await page.click('.modal-card [data-cancel]');
  assert.deepEqual(await titles(page), ['A', 'C', 'templates', 'templates', 'devices']);
  await openRow(page, 0);
  await page.click('#pd-reset');
  await page.click('.modal-card [data-ok]');
  assert.deepEqual([await layoutOf(page), await marks()], [DEFAULT_LAYOUT, []]);

  // Every card removed: the list says how to go on.
  for (let i = 0; i < DEFAULT_LAYOUT.length; i++) await page.click(`${row(0)} [data-card-act="del"]`);
  assert.deepEqual(await page.$eval('#pd-cards', (l) => l.textContent), '还没有卡片，从下面添加。');
  await page.close();

  // Entries that are no cards (broken data) never open, and can be moved and removed.
  const broken = await openDesigner(fx, restoring([null, 'custom', ...titled('A')]));
  assert.deepEqual((await rowsShown(broken)).map((r) => r.slice(0, 3)), [['', '', '▸'], ['', '', '▸'], ['自定义卡片', 'A', '▸']]);
  await broken.$eval(row(0), (r) => r.click());
  assert.equal(await broken.$('.pd-card-row.is-expanded, .pd-card-row.is-selected'), null);
  await broken.click(`${row(0)} [data-card-act="down"]`);
  await broken.click(`${row(1)} [data-card-act="del"]`);
  assert.deepEqual(await layoutOf(broken), ['custom', ...titled('A')]);
  await broken.click(`${row(0)} [data-card-act="del"]`);
  assert.deepEqual(await layoutOf(broken), titled('A'));
  await broken.close();
});

test('a card dragged in the list goes where the line shows; a drag from outside moves nothing and drops nothing', async () => {
  const page = await openDesigner(fx, restoring(titled('A', 'B', 'C', 'D', 'E')));
  // A real drag by the mouse, from a card's label to a point of another row;
  // gives the line that row showed just before the drop.
  async function drag(from, to, share) {
    const start = await (await page.$(`${row(from)} .pd-card-type`)).boundingBox();
    const target = await (await page.$(row(to))).boundingBox();
    await page.mouse.move(start.x + 5, start.y + 5);
    await page.mouse.down();
    await page.mouse.move(start.x + 20, start.y + 20, { steps: 3 });
    await page.mouse.move(target.x + 60, target.y + target.height * share, { steps: 5 });
    const side = share > 0.5 ? 'drag-over-bottom' : 'drag-over-top';
    await page.waitForFunction(([sel, cls]) => document.querySelector(sel).classList.contains(cls), [row(to), side]);
    const shown = await page.$$eval('.is-dragging, .drag-over-top, .drag-over-bottom', (rs) => rs.map((r) => [r.dataset.index,
      ['is-dragging', 'drag-over-top', 'drag-over-bottom'].filter((c) => r.classList.contains(c)).join()]));
    await page.mouse.up();
    await page.waitForFunction(() => !document.querySelector('.is-dragging'));
    return shown;
  }
  const marks = async () => (await rowsShown(page)).map((r, i) => (r[3] ? `${i}:${r[3]}` : '')).filter(Boolean);
  assert.deepEqual(await drag(0, 2, 0.8), [['0', 'is-dragging'], ['2', 'drag-over-bottom']]);
  assert.deepEqual([await titles(page), await marks()], [['B', 'C', 'A', 'D', 'E'], ['2:is-selected']]);
  assert.equal(await page.$('.drag-over-top, .drag-over-bottom'), null);
  assert.deepEqual(await drag(0, 2, 0.2), [['0', 'is-dragging'], ['2', 'drag-over-top']]);
  assert.deepEqual([await titles(page), await marks()], [['C', 'B', 'A', 'D', 'E'], ['1:is-selected']]);
  // The opened card keeps its mark when another card passes over it (all rows in sight).
  await page.setViewportSize({ width: 1280, height: 1200 });
  await openRow(page, 3);
  await drag(4, 0, 0.3);
  assert.deepEqual([await titles(page), await marks()], [['E', 'C', 'B', 'A', 'D'], ['0:is-selected', '4:is-expanded']]);
  await run(page, 120);
  assert.deepEqual((await previewPosts(page)).at(-1).data.layout.map((c) => c.title), ['E', 'C', 'B', 'A', 'D']);

  // Drags that did not start in the list: a text and a file, over a row and
  // dropped there, then a file dropped beside the files tab and on the preview.
  const outside = (where, data) => page.evaluate(([selector, kind]) => {
    const doc = selector === 'frame' ? document.querySelector('#pd-frame').contentDocument : document;
    const target = selector === 'frame' ? doc.body : doc.querySelector(selector);
    const transfer = new DataTransfer();
    if (kind === 'text') transfer.setData('text/plain', '0');
    else transfer.items.add(new File(['x'], 'photo.png', { type: 'image/png' }));
    const fire = (type) => {
      const event = new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return { over: fire('dragover'), drop: fire('drop'), lines: document.querySelectorAll('.drag-over-top, .drag-over-bottom').length };
  }, [where, data]);
  assert.deepEqual(await outside(row(1), 'text'), { over: false, drop: false, lines: 0 }, 'no drop place is offered to a text');
  // A file is refused wherever it is not taken, so the page is never replaced by it.
  for (const where of [row(1), '.pd-toolbar', '#pd-card-area', 'frame']) {
    assert.deepEqual(await outside(where, 'file'), { over: true, drop: true, lines: 0 }, where);
  }
  assert.deepEqual(await titles(page), ['E', 'C', 'B', 'A', 'D']);
  assert.equal((await fx.standin.log()).some((e) => e.method === 'POST' && e.path.endsWith('/assets')), false, 'nothing was uploaded');
  assert.equal(await page.evaluate(() => location.hash), '#vendor/model:acme-oven/detail');
  await page.close();
});

test('the group page editor: shown for a group card, saved into it as it is edited, closed by "完成" or the dimmed area', async () => {
  const page = await openDesigner(fx);
  await openRow(page, 4);
  await page.click(`${row(4)} [data-card-act="group"]`);
  const modal = '#pd-modal-card';
  const items = (p) => p.$$eval('#pdg-items > .pdg-item', (rs) => rs.map((r) => [r.querySelector('b').textContent,
    ...[...r.querySelectorAll('input, select')].map((f) => (f.tagName === 'SELECT' ? `[${f.selectedOptions[0].textContent}]` : `${f.placeholder}=${f.value}`)),
    [...r.querySelectorAll('button')].map((b) => b.textContent + (b.disabled ? '-' : '')).join(' ')]));
  assert.equal(await page.$eval('#pd-modal', (m) => m.className), 'pd-modal');
  assert.deepEqual(await page.$eval(modal, (c) => [c.querySelector('.pd-modal-head').textContent, c.querySelector('#pdg-title').value,
    c.querySelector('#pdg-summary').value, [...c.querySelector('#pdg-cover').options].map((o) => o.textContent + (o.selected ? '*' : '')),
    [...c.querySelectorAll('.fld')].map((f) => f.firstChild.textContent)]), [
    '分组二级页面：清洁与保养完成', '清洁与保养', '每次使用后的清洁步骤', ['（无）', 'oven-cover.png', 'oven-detail.png*', 'oven-tray.png（草稿）'], ['标题', '摘要', '封面图'],
  ]);
  assert.deepEqual(await items(page), [
    ['文字', '小标题=日常清洁', '正文=断电冷却后用湿布擦拭内胆。', '↑- ↓ 删除'],
    ['图片', '[oven-detail.png]', '↑ ↓ 删除'],
    ['文件', '[oven-manual.pdf]', '显示名（默认用文件名）=保养手册', '↑ ↓- 删除'],
  ]);
  assert.deepEqual(await page.$eval(`${modal} .pd-add-bar`, (b) => b.textContent), '添加内容：文字图片视频文件');
  assert.deepEqual(await page.$$eval('#pdg-items select', (ss) => ss.map((s) => s.options[0].textContent)), ['选择图片文件', '选择文件文件']);

  // Edits go into the card as typed; the head keeps the title it was drawn with.
  await page.fill('#pdg-title', '清洁');
  await page.fill('#pdg-summary', '');
  await page.selectOption('#pdg-cover', '');
  await page.fill('#pdg-items > .pdg-item:nth-child(1) [data-gf="body"]', '擦干净。');
  await page.fill('#pdg-items > .pdg-item:nth-child(3) [data-gf="title"]', '');
  assert.equal(await page.$eval(`${modal} .pd-modal-head b`, (b) => b.textContent), '分组二级页面：清洁与保养');
  // Adding: a text block, a picture (the first one); a video the model does not have is refused.
  await page.click('[data-gadd="text"]');
  await page.click('[data-gadd="image"]');
  await page.click('[data-gadd="video"]');
  assert.deepEqual(await lastToast(page, '先上传一个视频文件', 'err'), ['先上传一个视频文件', 'show err']);
  assert.equal(await page.$eval(`${modal} .pd-modal-head b`, (b) => b.textContent), '分组二级页面：清洁', 'a structural change redraws it');
  // Moving and removing.
  await page.click('#pdg-items > .pdg-item:nth-child(2) [data-gact="up"]');
  await page.click('#pdg-items > .pdg-item:nth-child(4) [data-gact="del"]');
  await page.click('#pdg-items > .pdg-item:nth-child(3) [data-gact="down"]');
  const group = {
    type: 'group', id: 'care', title: '清洁', summary: '', coverFile: '',
    items: [
      { type: 'image', file: 'oven-detail' },
      { type: 'text', title: '日常清洁', body: '擦干净。' },
      { type: 'image', file: 'oven-cover', title: '' },
      { type: 'file', file: 'oven-manual', title: '' },
    ],
  };
  assert.deepEqual((await layoutOf(page))[4], group);

  // Pressed in the card and released on the dimmed area: still open.
  const card = await (await page.$(modal)).boundingBox();
  await page.mouse.move(card.x + 30, card.y + 30);
  await page.mouse.down();
  await page.mouse.move(card.x + 30, 45, { steps: 3 });
  await page.mouse.up();
  assert.equal(await page.$eval('#pd-modal', (m) => m.classList.contains('hidden')), false);
  await page.mouse.click(card.x + 30, 45);
  assert.equal(await page.$eval('#pd-modal', (m) => m.classList.contains('hidden')), true);
  assert.deepEqual((await rowsShown(page))[4], ['分组卡片', '清洁 · 4 项', '▾', 'is-selected is-expanded']);
  assert.equal(await page.$eval(`${row(4)} [data-card-act="group"]`, (b) => b.textContent), '二级页面（4 项）');
  await run(page, 120);
  assert.deepEqual((await previewPosts(page)).at(-1).data.layout[4], group);

  // A new group card opens the editor at once, with nothing on its page; "完成" closes it.
  await page.click('[data-add="group"]');
  assert.deepEqual(await page.$eval(modal, (c) => [c.querySelector('.pd-modal-head b').textContent, c.querySelector('#pdg-items').textContent]),
    ['分组二级页面：新分组', '还没有内容']);
  const added = (await layoutOf(page)).at(-1);
  const now = await page.evaluate(() => Date.now());
  assert.deepEqual(added, { type: 'group', id: `g_${now.toString(36)}`, title: '新分组', summary: '', coverFile: '', items: [] });
  await page.click('#pdg-close');
  assert.equal(await page.$eval('#pd-modal', (m) => m.classList.contains('hidden')), true);
  assert.deepEqual((await rowsShown(page)).at(-1), ['分组卡片', '新分组 · 0 项', '▾', 'is-selected is-expanded']);
  await page.close();
});
