// A model's "配方" screen: the list grouped by category, the form drawn from
// the template's recipe spec (header cells, segment table, limits, enums),
// variants added, renamed and deleted, and English mode, which edits only
// translations.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dialog } from '../developer/lib/console.mjs';
import { shellFixture } from '../shell/lib/app-page.mjs';
import {
  RECIPE_SUBMIT, fakeBundle, headerCells, heldTranslations, recipeList, recipePage, segmentRows, sentBodies, setValue, typeAcrossTable,
  variantTabs, vendorPage, waitForToast,
} from './lib.mjs';

const fx = shellFixture();

// The field that has focus, by its cell address or field name, with its value.
const focused = (page) => page.evaluate(() => {
  const field = document.activeElement;
  return [field.dataset.cell ?? field.dataset.field ?? field.localName, field.value];
});
// A real press at the middle of an element, held until the page shows
// `pressed` (a page function); gives the point pressed. A user's click
// leaves the page time between press and release, for the timers then due
// (the page's clock is paused) and what the press set off.
async function pressAtMiddle(page, selector, pressed) {
  const box = await page.locator(selector).boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(point.x, point.y);
  await page.mouse.down();
  await page.clock.runFor(0);
  await page.waitForFunction(pressed);
  return point;
}
async function clickAtMiddle(page, selector, pressed) {
  await pressAtMiddle(page, selector, pressed);
  await page.mouse.up();
}
// True once a press has left the count cell (h:1 of the demo template),
// which fires the cell's change.
const countLeft = () => document.activeElement !== document.querySelector('[data-cell="h:1"]');
const typeInto = async (page, selector, text) => {
  await page.click(selector);
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
};
const pick = (page, name) => page.click(`.rec-item:has(.rec-item-name:text-is("${name}"))`);
const tab = (page, name) => page.click(`.rec-tab:text-is("${name}")`);
const submit = async (page, recipeId) => {
  const before = (await sentBodies(fx, RECIPE_SUBMIT(recipeId))).length;
  await page.click('#rec-submit');
  await waitForToast(page, '配方修改已提交，等开发者审批');
  const bodies = await sentBodies(fx, RECIPE_SUBMIT(recipeId));
  assert.equal(bodies.length, before + 1, 'one submission sent');
  return bodies.at(-1);
};

// A recipe form of its own: a count with limits, an int field, an enum without a stored value.
const SPEC = {
  header: [
    { key: 'stageCount', label: '总段数', type: 'int', min: 0, max: 8 },
    { key: 'power', label: '功率', unit: 'W', type: 'int', min: 0, max: 100 },
    { key: 'mode', label: '模式', type: 'enum', options: [{ value: 1, label: '上下火' }, { value: 2 }] },
  ],
  segments: { countKey: 'stageCount', fields: [{ key: 'temp', label: '温度', unit: '℃', min: -40, max: 60 }, { key: 'vac', type: 'enum', options: [{ value: 0, label: '关' }, { value: 1, label: '开' }] }] },
};
const APPLE = {
  id: 'apple', name: '苹果', categoryId: 'cat-veg', variants: ['薄片'],
  params: { 薄片: { stageCount: 1, segments: [{ temp: 10, vac: 1 }] } }, variantHints: {}, baseVersion: 7,
};

test('the list groups the recipes by category; the first by id opens with the template\'s form', async () => {
  const page = await recipePage(fx);
  assert.equal(await page.$eval('.pd-toolbar .muted', (m) => m.textContent), '中文模式改源数据；English 模式改英文译文（提交审批后 App 才显示）');
  assert.deepEqual(await page.$$eval('.rec-lang button', (bs) => bs.map((b) => [b.textContent, b.classList.contains('active')])), [['中文', true], ['English', false]]);
  assert.deepEqual(await recipeList(page), [
    ['肉类'], ['烤鸡翅', '2 个档位', false], ['烘焙'], ['吐司面包', '1 个档位', false], ['蔬菜（空）'], ['未分类'], ['烤土豆', '2 个档位', true],
  ]);
  assert.deepEqual(await page.$eval('#rec-form .rec-pane-head', (h) => [h.querySelector('b.mono').textContent, h.querySelector('.muted').textContent,
    h.querySelector('#rec-submit').textContent, h.querySelector('#rec-submit').className]),
  ['potato', '英文模式下只能改译文；结构、数值请在中文模式改。', '提交审批', 'btn primary xl']);
  // Without a category of its own the draft takes the first one.
  assert.deepEqual(await page.$eval('[data-field="name"]', (i) => [i.value, i.closest('.fld').firstElementChild.textContent]), ['烤土豆', '配方名称（中文，App 的配方目录里显示）']);
  assert.deepEqual(await page.$eval('[data-field="category"]', (s) => [s.value, [...s.options].map((o) => o.textContent)]), ['cat-meat', ['肉类', '烘焙', '蔬菜']]);
  assert.deepEqual(await variantTabs(page), [['切块', true], ['整个', false]]);
  assert.deepEqual(await headerCells(page), [['预热', '0', false], ['总段数', '1', false]]);
  assert.deepEqual(await page.$$eval('.rec-cells select option', (os) => os.map((o) => [o.value, o.textContent])), [['0', '不预热'], ['1', '预热']]);
  assert.deepEqual(await page.$eval('[data-cell="h:1"]', (i) => [i.type, i.step, i.min, i.max]), ['number', '1', '1', '4']);
  assert.deepEqual(await segmentRows(page), [['段', '温度（℃）', '时间（分钟）'], ['1', '210', '25']]);
  assert.deepEqual(await page.$eval('[data-field="hint"]', (t) => [t.value, t.rows, t.closest('.fld').firstElementChild.textContent]), ['', 2, '档位说明（只在云配方目录里显示，可空）']);
  await tab(page, '整个');
  assert.deepEqual(await segmentRows(page), [['段', '温度（℃）', '时间（分钟）'], ['1', '190', '30'], ['2', '220', '10']]);

  // The three columns fill the height below the toolbar; only the panes scroll.
  const layout = await page.evaluate(() => {
    const grid = getComputedStyle(document.querySelector('.rec-grid'));
    const main = document.querySelector('#main');
    return { columns: grid.gridTemplateColumns.split(' ').length, gap: grid.columnGap, scrolls: main.scrollHeight > main.clientHeight };
  });
  assert.deepEqual(layout, { columns: 3, gap: '14px', scrolls: false });
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('a number cell stores its clamped value; the count shapes the segment table; an enum stores only a choice', async () => {
  await fakeBundle(fx, (b) => {
    b.template.recipe = SPEC;
    b.recipes = [APPLE];
  });
  const page = await recipePage(fx);
  assert.deepEqual(await headerCells(page), [['总段数', '1', false], ['功率（W）', '', false], ['模式', '1', false]]);
  for (const [typed, shown] of [['101', '100'], ['-5', '0'], ['2.5', '3'], ['', '3']]) {
    await setValue(page, '[data-cell="h:1"]', typed);
    assert.equal(await page.$eval('[data-cell="h:1"]', (i) => i.value), shown, `typed ${typed}`);
  }
  await setValue(page, '[data-cell="h:0"]', '3');
  assert.deepEqual(await segmentRows(page), [['段', '温度（℃）', 'vac'], ['1', '10', '1'], ['2', '', '0'], ['3', '', '0']]);
  await setValue(page, '[data-cell="s:2:0"]', '70');
  await setValue(page, '[data-cell="s:1:0"]', '-3.5');
  assert.deepEqual((await segmentRows(page)).map((r) => r[1]), ['温度（℃）', '10', '-3.5', '60']);
  const three = await submit(page, 'apple');
  assert.deepEqual(three.params, { 薄片: { stageCount: 3, power: 3, segments: [{ temp: 10, vac: 1 }, { temp: -3.5 }, { temp: 60 }] } }, 'an enum shown but not chosen stores nothing');

  await setValue(page, '[data-cell="h:0"]', '1');
  await setValue(page, '[data-cell="h:0"]', '');
  assert.deepEqual(await segmentRows(page), [['段', '温度（℃）', 'vac'], ['1', '10', '1']], 'back to one row; clearing keeps the count');
  await page.selectOption('[data-cell="h:2"]', '2');
  await page.selectOption('[data-cell="s:0:1"]', '0');
  await page.click('[data-lang="en"]');
  await page.click('[data-lang="zh-CN"]');
  const one = await submit(page, 'apple');
  assert.deepEqual(one.params, { 薄片: { stageCount: 1, power: 3, mode: 2, segments: [{ temp: 10, vac: 0 }] } });
  assert.deepEqual([one.name, one.categoryId, one.baseVersion], ['苹果', 'cat-veg', 7]);
  await page.close();
});

test('a count chosen from a list shapes the segment table at once, as a typed one does', async () => {
  await fakeBundle(fx, (b) => {
    b.template.recipe = {
      header: [{ key: 'stages', label: '段数', type: 'enum', options: [{ value: 1 }, { value: 2 }, { value: 3 }] }],
      segments: { countKey: 'stages', fields: [{ key: 't', label: '温度' }] },
    };
    b.recipes = [{ ...APPLE, params: { 薄片: { stages: 1, segments: [{ t: 5 }] } } }];
  });
  const page = await recipePage(fx);
  for (const [count, rows] of [['3', [['1', '5'], ['2', ''], ['3', '']]], ['2', [['1', '5'], ['2', '']]], ['1', [['1', '5']]]]) {
    await page.selectOption('[data-cell="h:0"]', count);
    assert.deepEqual(await segmentRows(page), [['段', '温度'], ...rows], `count ${count}`);
  }
  await page.close();
});

test('the count cell keeps focus as the form follows it: two arrow keys are two steps, of a list or a number', async () => {
  const count = { key: 'stages', label: '段数' };
  for (const [field, key] of [[{ ...count, type: 'enum', options: [{ value: 1 }, { value: 2 }, { value: 3 }] }, 'ArrowDown'], [{ ...count, type: 'int', min: 1, max: 3 }, 'ArrowUp']]) {
    await fakeBundle(fx, (b) => {
      b.template.recipe = { header: [field], segments: { countKey: 'stages', fields: [{ key: 't', label: '温度' }] } };
      b.recipes = [{ ...APPLE, params: { 薄片: { stages: 1, segments: [{ t: 5 }] } } }];
    });
    const page = await recipePage(fx);
    // Reached from the variant's name as a keyboard user does: past 删除档位 to the count.
    await page.click('[data-field="variant-name"]');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press(key);
    await page.keyboard.press(key);
    assert.deepEqual(await segmentRows(page), [['段', '温度'], ['1', '5'], ['2', ''], ['3', '']], field.type);
    assert.equal(await page.$eval('[data-cell="h:0"]', (cell) => [cell === document.activeElement, cell.value].join()), 'true,3', field.type);
    await page.close();
  }
});

test('a count or a variant name left with Tab or a click: the next key lands where focus went, and the form follows', async () => {
  const form = async (page) => [await focused(page), (await segmentRows(page)).slice(1)];
  const clickMinutes = (page) => page.click('[data-cell="s:0:1"]');
  const cases = [
    // Tab selects the text of the cell it reaches, so the key replaces it.
    ['[data-cell="h:1"]', '2', 'Tab', '7', form, [['s:0:0', '7'], [['1', '7', '25'], ['2', '', '']]]],
    ['[data-cell="h:1"]', '2', 'Shift+Tab', 'ArrowDown', form, [['h:0', '1'], [['1', '210', '25'], ['2', '', '']]]],
    // A click puts the caret where it is made: here past the text.
    ['[data-cell="h:1"]', '3', clickMinutes, '7', form, [['s:0:1', '257'], [['1', '210', '257'], ['2', '', ''], ['3', '', '']]]],
    // Tab reaches 删除档位, whose question names the variant by its new name.
    ['[data-field="variant-name"]', '小块', 'Tab', 'Enter', async (page) => [(await dialog(page)).message, await variantTabs(page)],
      ['删除「小块」和它的全部参数？', [['小块', true], ['整个', false]]]],
  ];
  for (const [field, typed, leave, key, shown, expected] of cases) {
    const page = await recipePage(fx);
    await typeInto(page, field, typed);
    await (typeof leave === 'string' ? page.keyboard.press(leave) : leave(page));
    await page.keyboard.press(key);
    assert.deepEqual(await shown(page), expected, `${field} ${typed}, ${leave.name ?? leave}, ${key}`);
    await page.close();
  }
});

test('a click on the form just after a count or a variant name changed does what it presses, the caret where it is made', async () => {
  // A count or a variant name typed and left by the click itself, and what
  // the page shows once the press has left it: a rename follows at once, the
  // segment rows only after the click (as the next test shows).
  const changes = [
    ['[data-cell="h:1"]', '3', '切块', countLeft],
    ['[data-field="variant-name"]', '小块', '小块', () => document.querySelector('.rec-tab.active').textContent === '小块'],
  ];
  const question = async (page) => (await dialog(page)).message;
  // What is clicked, the keys typed next, what the page shows, and what it
  // should show for the shown variant's name.
  const clicks = [
    ['[data-act="variant-add"]', [], variantTabs, (name) => [[name, false], ['整个', false], ['档位3', true]]],
    ['.rec-tab:text-is("整个")', [], variantTabs, (name) => [[name, false], ['整个', true]]],
    ['[data-act="variant-delete"]', [], question, (name) => `删除「${name}」和它的全部参数？`],
    ['[data-act="cat-open"]', ['x'], focused, () => ['new-category', 'x']],
    // The name typed into before: the middle of its box is past its text.
    ['[data-field="name"]', ['x'], focused, () => ['name', '烤土豆块x']],
    // A caption gives focus to its field.
    ['.fld:has(> [data-field="name"]) > span', ['End', 'x'], focused, () => ['name', '烤土豆块x']],
  ];
  for (const [field, typed, name, followed] of changes) {
    for (const [target, keys, shown, expected] of clicks) {
      const page = await recipePage(fx);
      await typeInto(page, '[data-field="name"]', '烤土豆块');
      await typeInto(page, field, typed);
      await clickAtMiddle(page, target, followed);
      for (const key of keys) await page.keyboard.press(key);
      assert.deepEqual(await shown(page), expected(name), `${field} ${typed}, then ${target}`);
      await page.close();
    }
  }
});

// The description's caption, below the segment table, and the recipe
// screen tall enough for the whole form to be in view unscrolled.
const HINT_CAPTION = '.fld:has(> [data-field="hint"]) > span';
async function wholeFormPage() {
  const page = await recipePage(fx);
  await page.setViewportSize({ width: 1280, height: 1080 });
  return page;
}
const segmentCount = async (page) => (await segmentRows(page)).length - 1;

test('a click on the description\'s caption below the segment table just after a count: the rows follow the count once the click has run, and the next key lands in the description', async () => {
  // The count 切块 is given first (it has one segment), and the count typed.
  // One row less moves the caption only onto its own field, which the
  // release then still hits; two rows less move it away.
  for (const [from, to] of [[1, 2], [1, 3], [1, 4], [4, 2]]) {
    const page = await wholeFormPage();
    if (from !== 1) {
      await typeInto(page, '[data-cell="h:1"]', String(from));
      await page.keyboard.press('Tab');
    }
    await typeInto(page, '[data-cell="h:1"]', String(to));
    await clickAtMiddle(page, HINT_CAPTION, countLeft);
    await page.keyboard.press('x');
    assert.deepEqual([await focused(page), await segmentCount(page)], [['hint', 'x'], to], `${from} → ${to}`);
    await page.close();
  }
});

test('a press whose release the page never sees holds the segment rows only until the pointer comes back without the button', async () => {
  const page = await wholeFormPage();
  await typeInto(page, '[data-cell="h:1"]', '3');
  const at = await pressAtMiddle(page, HINT_CAPTION, countLeft);
  assert.equal(await segmentCount(page), 1, 'held while the button is down');
  // Let go outside the window (the window manager had the pointer), then
  // back in: the page sees a move with no button down, and no release.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: at.x + 1, y: at.y, button: 'none', buttons: 0 });
  await cdp.detach();
  // Focus is on no field, so the rows come at the next turn.
  await page.clock.runFor(0);
  await page.waitForFunction(() => document.querySelectorAll('.rec-seg-table tbody tr').length === 3);
  await page.close();
});

test('a count set to 0 and left with Tab: the segment cell Tab reached is gone, and the next key lands in the next field', async () => {
  await fakeBundle(fx, (b) => {
    // The count last of the header cells, so that Tab goes on to the segment table.
    b.template.recipe = { ...SPEC, header: [...SPEC.header.slice(1), SPEC.header[0]] };
    b.recipes = [APPLE];
  });
  const page = await recipePage(fx);
  await typeInto(page, '[data-cell="h:2"]', '0');
  await page.keyboard.press('Tab');
  await page.keyboard.press('x');
  assert.deepEqual(await focused(page), ['hint', 'x']);
  assert.equal(await page.$eval('.rec-card:has(.rec-card-title:text-is("段参数"))', (c) => c.lastElementChild.textContent), '把「总段数」设成 1 以上，再逐段填。');
  await page.close();
});

test('keys typed in English mode while the table arrives all land in the same focused field', async () => {
  // The field typed in with its Chinese text, and a field the table fills (so it has been drawn).
  const cases = [
    ['name', '烤鸡翅', 'category', 'Meat'],
    ['category', '肉类', 'name', 'Roast chicken wings'],
    ['variant', '标准', 'name', 'Roast chicken wings'],
    ['hint', '8 只鸡翅，单层平铺', 'name', 'Roast chicken wings'],
  ];
  for (const [field, chinese, filled, text] of cases) {
    const table = heldTranslations();
    const page = await recipePage(fx, { prepare: table.prepare });
    await pick(page, '烤鸡翅');
    await page.click('[data-lang="en"]');
    const drawn = `document.querySelector('[data-tr="${filled}"]').value === '${text}'`;
    assert.deepEqual(await typeAcrossTable(page, table, `[data-tr="${field}"]`, drawn), [true, 'Safe'], field);
    assert.deepEqual((await submit(page, 'wings')).i18n, { [chinese]: 'Safe' }, field);
    await page.close();
  }
});

test('text areas keep a leading line break: a stored description and a typed English text go out as they are once drawn again', async () => {
  await fakeBundle(fx, (b) => {
    b.template.recipe = SPEC;
    b.recipes = [{ ...APPLE, variantHints: { 薄片: '\nline' } }];
  });
  await fx.standin.fault({ route: 'GET /api/vendor/models/acme-oven/i18n', status: 200, body: { en: { 苹果: 'Apple' } } });
  const page = await recipePage(fx);
  // Typed into at its end and back again: the text area's value is what is stored.
  const retype = async (selector) => {
    await page.click(selector);
    await page.keyboard.press('Control+End');
    await page.keyboard.type('x');
    await page.keyboard.press('Backspace');
  };
  assert.equal(await page.$eval('[data-field="hint"]', (area) => area.value), '\nline');
  await retype('[data-field="hint"]');
  await page.click('[data-lang="en"]');
  await page.waitForFunction(() => document.querySelector('.rec-item-name')?.textContent === 'Apple');
  await page.fill('[data-tr="hint"]', '\nline');
  // The form drawn again from what was typed.
  await page.click('[data-lang="zh-CN"]');
  await page.click('[data-lang="en"]');
  await retype('[data-tr="hint"]');
  const body = await submit(page, 'apple');
  assert.deepEqual([body.variantHints, body.i18n], [{ 薄片: '\nline' }, { line: '\nline' }]);
  await page.close();
});

test('a template recipe section without a count, or none at all, and a recipe under an unknown category', async () => {
  await fakeBundle(fx, (b) => {
    b.template.recipe = { header: [{ key: 'n', label: '段数', type: 'int' }], segments: { fields: [{ key: 't' }] } };
    b.recipes = [{ ...APPLE, categoryId: 'cat-gone', params: { 薄片: { n: 2, segments: [{ t: 1 }, { t: 2 }] } } }];
  });
  const page = await recipePage(fx);
  assert.equal(await page.$eval('.rec-card:has(.rec-card-title:text-is("段参数"))', (c) => c.lastElementChild.textContent), '把「总段数」设成 1 以上，再逐段填。');
  assert.deepEqual(await recipeList(page), [['肉类（空）'], ['烘焙（空）'], ['蔬菜（空）'], ['未分类'], ['苹果', '1 个档位', true]]);
  assert.deepEqual(await page.$eval('[data-field="category"]', (s) => [s.value, s.options[0].textContent]), ['cat-gone', '未分类']);
  const body = await submit(page, 'apple');
  assert.deepEqual([body.categoryId, body.params], ['cat-gone', { 薄片: { n: 2, segments: [] } }], 'the segment list follows the template\'s recipe section');
  await page.close();

  // A template that declares no recipe section, and a model without a template.
  await fx.standin.clearFaults();
  await fakeBundle(fx, (b) => { b.template.vendorConfig.sections = ['specs', 'media']; });
  for (const modelId of ['acme-oven', 'acme-kettle']) {
    const declined = await vendorPage(fx, { hash: `#vendor/model:${modelId}/recipes` });
    await declined.waitForSelector('#main > p.muted');
    assert.equal(await declined.$eval('#main > p.muted', (p) => p.textContent), '这个机型的模板没有声明云配方区，不能新建或修改配方。');
    assert.equal(await declined.$('#rec-list, #rec-ai'), null, modelId);
    await declined.click('[data-vh-screen="title"]');
    await declined.waitForSelector('#vt-submit');
    await declined.close();
    await fx.standin.clearFaults();
  }
});

test('variants are added, renamed with their English text and deleted; the last one stays', async () => {
  const page = await recipePage(fx);
  await pick(page, '烤鸡翅');
  await page.click('[data-act="variant-add"]');
  assert.deepEqual(await variantTabs(page), [['标准', false], ['大份', false], ['档位3', true]]);
  assert.deepEqual(await headerCells(page), [['预热', '0', false], ['总段数', '', false]]);
  assert.equal((await recipeList(page))[1][1], '3 个档位', 'the list counts the draft\'s variants');
  for (const [typed, message] of [['大份', '档位已存在：大份'], ['  ', '档位名称不能为空']]) {
    await setValue(page, '[data-field="variant-name"]', typed);
    assert.deepEqual(await waitForToast(page, message), { text: message, cls: 'show err' });
    assert.equal(await page.$eval('[data-field="variant-name"]', (i) => i.value), '档位3');
  }
  await tab(page, '标准');
  await setValue(page, '[data-field="variant-name"]', ' 小份 ');
  assert.deepEqual(await variantTabs(page), [['小份', true], ['大份', false], ['档位3', false]]);
  assert.equal(await page.$eval('[data-field="hint"]', (t) => t.value), '8 只鸡翅，单层平铺', 'the description moved along');

  await tab(page, '档位3');
  await page.click('[data-act="variant-delete"]');
  assert.deepEqual(await dialog(page), {
    title: '删除档位', message: '删除「档位3」和它的全部参数？', value: null, placeholder: null, ok: '删除', okClass: 'btn danger',
  });
  await page.click('.modal-mask [data-ok]');
  assert.deepEqual(await variantTabs(page), [['小份', true], ['大份', false]]);

  await page.click('[data-lang="en"]');
  assert.deepEqual(await variantTabs(page), [['Standard', true], ['大份', false]], 'the English text went with the name');
  await page.click('[data-lang="zh-CN"]');
  const body = await submit(page, 'wings');
  assert.deepEqual(body.variants, ['小份', '大份']);
  assert.deepEqual(Object.keys(body.params).sort(), ['大份', '小份']);
  // 吐司面包 still has a variant 标准: its English text is kept.
  assert.deepEqual(body.i18n, { 小份: 'Standard' });

  await tab(page, '大份');
  await page.click('[data-act="variant-delete"]');
  await page.click('.modal-mask [data-ok]');
  await page.click('[data-act="variant-delete"]');
  assert.deepEqual(await waitForToast(page, '至少保留一个档位'), { text: '至少保留一个档位', cls: 'show err' });
  assert.equal(await page.$('.modal-mask'), null);
  // A cancelled question deletes nothing.
  await page.click('[data-act="variant-add"]');
  await page.click('[data-act="variant-delete"]');
  await page.click('.modal-mask [data-cancel]');
  assert.deepEqual(await variantTabs(page), [['小份', false], ['档位2', true]]);
  await page.close();
});

test('English mode shows and edits translations only; the Chinese draft survives the switch', async () => {
  const page = await recipePage(fx);
  await pick(page, '烤鸡翅');
  await setValue(page, '[data-cell="s:0:0"]', '205');
  await page.click('[data-lang="en"]');
  assert.deepEqual(await recipeList(page), [
    ['Meat'], ['Roast chicken wings', '2 个档位', true], ['烘焙'], ['吐司面包', '1 个档位', false], ['蔬菜（空）'], ['未分类'], ['烤土豆', '2 个档位', false],
  ]);
  const rows = () => page.$$eval('#rec-form-fields .fld', (flds) => flds.map((f) => {
    const control = f.querySelector('input, textarea, select');
    return [f.firstElementChild.textContent, control.value, control.placeholder ?? '', control.disabled];
  }));
  assert.deepEqual((await rows()).filter((r) => !r[0].startsWith('预热') && !r[0].startsWith('总段数')), [
    ['英文名称（App 英文界面显示） · 烤鸡翅', 'Roast chicken wings', '烤鸡翅', false],
    ['分类英文名 · 肉类', 'Meat', '肉类', false],
    ['档位英文名 · 标准', 'Standard', '标准', false],
    ['档位说明英文（App 英文界面显示） · 8 只鸡翅，单层平铺', '8 wings in one layer', '8 只鸡翅，单层平铺', false],
  ]);
  assert.deepEqual(await headerCells(page), [['预热', '1', true], ['总段数', '2', true]]);
  assert.deepEqual(await segmentRows(page), [['Step', '温度（℃）', '时间（分钟）'], ['1', '205', '12'], ['2', '220', '6']]);
  assert.equal(await page.$$eval('[data-act="variant-add"], [data-act="variant-delete"], [data-act="cat-open"]', (bs) => bs.length), 0);

  await page.fill('[data-tr="name"]', 'Chicken wings');
  await page.fill('[data-tr="category"]', '');
  await tab(page, '大份');
  await page.fill('[data-tr="variant"]', 'Large');
  assert.equal(await page.$eval('#rec-form-fields > .fld:last-child', (f) => f.textContent.includes('12 只鸡翅')), true);
  await page.fill('[data-tr="hint"]', '12 wings, two layers');
  // Typed back to what was loaded: no longer a change.
  await page.fill('[data-tr="name"]', 'Roast chicken wings');
  await pick(page, '烤土豆');
  assert.equal(await page.$eval('#rec-form-fields > .muted:last-child', (m) => m.textContent), '先在中文模式写档位说明，再回来填英文。');
  await page.click('[data-lang="zh-CN"]');
  assert.equal(await page.$eval('[data-field="name"]', (i) => i.value), '烤土豆');
  const body = await submit(page, 'potato');
  assert.deepEqual(body.i18n, { 肉类: '', 大份: 'Large', '12 只鸡翅，分两层': '12 wings, two layers' }, 'edits made on another recipe go too');
  await page.close();
});
