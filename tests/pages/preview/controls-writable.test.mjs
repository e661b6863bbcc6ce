// The ten writable controls in the template preview: layout, `when`, what
// each one would publish, the topic guard and literal template texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, openPreview } from './fixtures/controls-page.mjs';

const { template, states } = fixture('controls-writable');
let p;
before(async () => { p = await openPreview(); });
after(async () => { await p?.close(); });

const sent = (topic, payload) => `预览发送：${topic} ← ${payload}`;

test('draws the device head and the cards in order, with `when` hiding', async () => {
  await p.draw({ template, state: states.running });
  const view = await p.frame.evaluate(() => {
    const page = document.getElementById('preview-page');
    const cards = [...page.querySelectorAll('.card')];
    return {
      title: page.querySelector('.device-head .dev-title').textContent,
      sub: page.querySelector('.device-head .dev-sub').textContent,
      icon: !!page.querySelector('.device-head .dev-icon svg.icon'),
      cards: cards.map((c) => ({
        title: c.querySelector(':scope > .card-title')?.textContent ?? null,
        hidden: c.classList.contains('hidden'),
        labels: [...c.querySelectorAll('.ctl-label')].map((l) => l.textContent),
        columns: c.querySelector('.ctl-grid').style.gridTemplateColumns,
      })),
      jumpHidden: page.querySelector('.stage-jump').closest('.ctl').classList.contains('hidden'),
    };
  });
  assert.equal(view.title, '演示设备');
  assert.equal(view.sub, 'tolvane · FD-1 · 28-84-85-27-16-F4 · M1.2.3');
  assert.ok(view.icon);
  assert.deepEqual(view.cards.map((c) => c.title), ['运行', '设置', null, '维修']);
  assert.deepEqual(view.cards[1].labels, ['加热 <b>粗</b>', '模式', '目标温度', '风机', '配方']);
  assert.deepEqual(view.cards[2].labels, ['批次', '备注']);
  assert.deepEqual(view.cards.map((c) => c.hidden), [false, false, false, true]);
  assert.deepEqual(view.cards.map((c) => c.columns), ['repeat(2, 1fr)', 'repeat(2, 1fr)', 'repeat(2, 1fr)', 'repeat(2, 1fr)']);
  assert.equal(view.jumpHidden, false);

  await p.draw({ template, state: states.idle });
  const idle = await p.frame.evaluate(() => ({
    jumpHidden: document.querySelector('.stage-jump').closest('.ctl').classList.contains('hidden'),
    serviceCard: document.querySelectorAll('#preview-page .card')[3].className,
    unsupported: document.querySelector('.ctl-unsupported').textContent,
  }));
  assert.equal(idle.jumpHidden, true);
  assert.equal(idle.serviceCard, 'card');
  assert.equal(idle.unsupported, '暂不支持的控件：hologram');
});

test('state values show in each control without publishing', async () => {
  await p.draw({ template, state: states.running });
  const shown = await p.frame.evaluate(() => {
    const q = (s) => document.querySelector(s);
    return {
      heater: q('.switch input').checked,
      mode: [...document.querySelectorAll('.segment button')].map((b) => b.className),
      setTemp: q('.stepper .val .val').textContent,
      fan: [q('.slider input').value, q('.slider-value .val').textContent],
      recipe: q('.ctl-select').value,
      note: q('input.ctl-input').value,
      memo: q('textarea.ctl-input').value,
      run: [q('.btn-stop')?.textContent, q('.btn-stop')?.disabled],
      jump: [q('.stage-jump-input').value, q('.stage-jump-input').max, q('.stage-jump-btn').disabled],
      markup: document.querySelectorAll('#preview-page b, #layer i').length,
    };
  });
  assert.deepEqual(shown, {
    heater: true, mode: ['', 'active'], setTemp: '-35.0', fan: ['60', '60'], recipe: 'b',
    note: '批次A', memo: '第一行', run: ['停止', false], jump: ['3', '8', false], markup: 0,
  });
  assert.deepEqual(await p.published(), []);
});

test('each writable control shows what it would publish', async () => {
  await p.draw({ template, state: states.running });
  const f = p.frame;
  await f.click('.switch');
  await p.toast(sent('heater', '0'));
  await f.click('.segment button >> text=低');
  await p.toast(sent('mode', '1'));
  await f.click('.stepper button >> text=+');
  await p.toast(sent('setTemp', '-34.5'));
  await f.evaluate(() => {
    const range = document.querySelector('.slider input');
    range.value = '75';
    range.dispatchEvent(new Event('input', { bubbles: true }));
    range.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await p.toast(sent('fan', '75'));
  await f.selectOption('.ctl-select', 'a');
  await p.toast(sent('recipe', 'a'));
  await f.fill('input.ctl-input', '批次B');
  await f.press('input.ctl-input', 'Enter');
  await p.toast(sent('note', '批次B'));
  await f.fill('textarea.ctl-input', '第一行\n第二行');
  await f.locator('textarea.ctl-input').blur();
  await p.toast(sent('memo', '第一行\n第二行'));
  await f.click('.btn-stop');
  await p.toast(sent('cmd', '{"event":"stop"}'));
  await f.fill('.stage-jump-input', '5');
  await f.click('.stage-jump-btn');
  await p.toast(sent('cmd', '{"event":"jump","stage":5}'));

  const published = await p.published();
  assert.deepEqual(published.map((a) => a[1]), [
    0, 1, '-34.5', '75', 'a', '批次B', '第一行\n第二行', '{"event":"stop"}', '{"event":"jump","stage":5}',
  ]);
  assert.deepEqual(published[0], ['tolvane/MODEL/28-84-85-27-16-F4/heater', 0, 1, true]);
  assert.deepEqual(published[1].slice(2), [0, false]);
  // The device's read-back never publishes; the user's toggle stays until the next state.
  assert.equal(await f.evaluate(() => document.querySelector('.switch input').checked), false);
});

test('a stage outside the known range is refused', async () => {
  await p.draw({ template, state: states.running });
  const before = (await p.published()).length;
  await p.frame.fill('.stage-jump-input', '9');
  await p.frame.click('.stage-jump-btn');
  await p.toast('段号要在 1 ~ 8 之间');
  assert.equal((await p.published()).length, before);
});

test('an action with confirmation sends only when confirmed', async () => {
  await p.draw({ template, state: states.running });
  const before = (await p.published()).length;
  const f = p.frame;
  await f.click('text=开始除霜');
  const sheet = await f.evaluate(() => ({
    title: document.querySelector('.sheet h3').textContent,
    text: document.querySelector('.sheet .sheet-text').textContent,
    buttons: [...document.querySelectorAll('.sheet .btn')].map((b) => b.textContent),
    markup: document.querySelectorAll('.sheet i').length,
  }));
  assert.deepEqual(sheet, { title: '确认除霜？', text: '<i>将停止制冷</i>', buttons: ['取消', '确定'], markup: 0 });
  await f.click('.sheet .btn >> text=取消');
  assert.equal(await f.locator('.sheet').count(), 0);
  assert.equal((await p.published()).length, before);
  await f.click('text=开始除霜');
  await f.click('.sheet .btn-primary');
  await p.toast(sent('cmd', '{"event":"defrost","level":2}'));
  assert.equal((await p.published()).length, before + 1);
});

test('forbidden or missing topics are refused with the error toast', async () => {
  await p.draw({ template, state: states.idle });
  const published = (await p.published()).length;
  const toasts = (await p.toasts()).length;
  for (const text of ['越界主题', '通配主题', '无主题']) await p.frame.click(`button:text-is("${text}")`);
  await p.toast('模板包含非法主题，已拦截');
  assert.deepEqual((await p.toasts()).slice(toasts), Array(3).fill(['模板包含非法主题，已拦截', 'error']));
  assert.equal((await p.published()).length, published);
});

test('English mode translates the renderer texts', async () => {
  await p.draw({ template, state: states.idle, locale: 'en' });
  const texts = await p.frame.evaluate(() => ({
    run: document.querySelector('.btn-start').textContent,
    jump: [document.querySelector('.stage-jump-label').textContent, document.querySelector('.stage-jump-btn').textContent,
      document.querySelector('.stage-jump-input').getAttribute('aria-label')],
    unsupported: document.querySelector('.ctl-unsupported').textContent,
  }));
  assert.deepEqual(texts, {
    run: 'Start', jump: ['Target stage', 'Jump', 'Target stage'], unsupported: 'Unsupported control: hologram',
  });
  await p.frame.click('text=开始除霜');
  assert.deepEqual(await p.frame.evaluate(() => [...document.querySelectorAll('.sheet .btn')].map((b) => b.textContent)), ['Cancel', 'OK']);
  await p.frame.click('.sheet .btn >> text=Cancel');
});
