// The desktop style sheet as pages rely on it: theme values, the frame's
// layout and scrolling, stacking of title bar, toast and dialogs, and the
// looks that two rules decide between.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loginToken, openApp, sessionEntry, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

// variable: [dark, light]
const THEME = {
  '--bg': ['#0f141b', '#f4f6fa'], '--panel': ['#161d26', '#ffffff'], '--panel-2': ['#1c2531', '#eef2f7'],
  '--border': ['#2a3645', '#d7dfe9'], '--text': ['#e6edf3', '#1b2430'], '--dim': ['#8b98a8', '#5e6e82'],
  '--accent': ['#3b82f6', '#2563eb'], '--accent-2': ['#1f6feb', '#1d4ed8'], '--ok': ['#3fb950', '#1a7f37'],
  '--warn': ['#ffb020', '#9a6700'], '--err': ['#f85149', '#cf222e'], '--active-bg': ['#16233a', '#e3edff'],
  '--code-bg': ['#0b1016', '#f6f8fa'], '--code-text': ['#d7e2ee', '#24292f'], '--code-dim': ['#b8c4d4', '#4b5563'],
  '--ok-bg': ['#12291a', '#e6f4ea'], '--ok-border': ['#244a2c', '#b7dfc3'], '--warn-bg': ['#2a2110', '#fff8e1'],
  '--warn-border': ['#4a3a16', '#ecd9a0'], '--err-bg': ['#2a1111', '#fdecec'], '--err-border': ['#4a1d1d', '#f0b9b9'],
  '--accent-bg': ['#12233a', '#e8f0ff'], '--accent-border': ['#1f3f6e', '#b9cffa'], '--radius': ['10px', '10px'],
  'color-scheme': ['dark', 'light'],
};

async function vendorShell(options = {}) {
  const token = await loginToken(fx.standin, 'vendor', 'vendor@halvesta.test');
  const session = { role: 'vendor', server: fx.standin.origin, token, manufacturerId: 'acme', label: 'Acme', ...options.session };
  const page = await openApp(fx.browser, fx.standin, { bridge: { credentials: sessionEntry(session) }, stubViews: true, hash: '#vendor/devices' });
  await page.setViewportSize({ width: 1280, height: 760 });
  await page.waitForSelector('#main');
  return page;
}

const themeValues = (page, theme) => page.evaluate(([t, names]) => {
  if (t === null) document.documentElement.removeAttribute('data-theme');
  else document.documentElement.setAttribute('data-theme', t);
  const style = getComputedStyle(document.documentElement);
  return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim()]));
}, [theme, Object.keys(THEME)]);

test('every theme value is dark by default and light only under data-theme "light"', async () => {
  const page = await openApp(fx.browser, fx.standin, {});
  await page.waitForSelector('#login-btn');
  const dark = Object.fromEntries(Object.entries(THEME).map(([n, [d]]) => [n, d]));
  const light = Object.fromEntries(Object.entries(THEME).map(([n, [, l]]) => [n, l]));
  for (const [theme, expected] of [[null, dark], ['dark', dark], ['Light', dark], ['sepia', dark], ['light', light]]) {
    assert.deepEqual(await themeValues(page, theme), expected, String(theme));
  }
  await page.close();
});

test('the frame: only main scrolls, a long account name breaks inside the 220px sidebar', async () => {
  const page = await vendorShell({ session: { label: `${'长'.repeat(5)}${'x'.repeat(60)}@halvesta.test` } });
  await page.evaluate(() => { document.getElementById('main').innerHTML = '<div style="height:5000px;width:4000px">tall</div>'; });
  const layout = await page.evaluate(() => {
    const main = document.getElementById('main');
    main.scrollTop = 400;
    const aside = document.querySelector('aside').getBoundingClientRect();
    const bottom = document.querySelector('.bottom').getBoundingClientRect();
    return {
      docScrolls: document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth,
      mainScrolled: main.scrollTop,
      asideWidth: aside.width,
      nameFits: document.querySelector('.bottom-account').getBoundingClientRect().right <= aside.right
        && document.querySelector('.bottom-account').scrollWidth <= document.querySelector('.bottom-account').clientWidth,
      // the bottom block sits on the sidebar's 16px bottom padding
      bottomGap: Math.round(aside.bottom - bottom.bottom),
      shellTop: document.querySelector('.shell').getBoundingClientRect().top,
      shellHeight: document.querySelector('.shell').getBoundingClientRect().height,
      titlebar: [document.querySelector('.titlebar').getBoundingClientRect().height, getComputedStyle(document.querySelector('.titlebar')).zIndex],
    };
  });
  assert.deepEqual(layout, {
    docScrolls: false, mainScrolled: 400, asideWidth: 220, nameFits: true, bottomGap: 16, shellTop: 34, shellHeight: 760 - 34, titlebar: [34, '200'],
  });
  await page.close();
});

test('a hidden badge takes no room; a shown one sits at the right end of its item', async () => {
  const page = await vendorShell();
  const faces = await page.evaluate(() => {
    const item = document.querySelector('[data-nav="#vendor/devices"]');
    const badge = item.querySelector('.nav-badge');
    const hidden = [getComputedStyle(badge).display, badge.getBoundingClientRect().width];
    badge.textContent = '3';
    badge.classList.remove('hidden');
    const b = badge.getBoundingClientRect();
    const i = item.getBoundingClientRect();
    const style = getComputedStyle(badge);
    return { hidden, rightGap: Math.round(i.right - b.right), height: b.height, fill: style.backgroundColor, color: style.color };
  });
  assert.deepEqual(faces, { hidden: ['none', 0], rightGap: 12, height: 18, fill: 'rgb(248, 81, 73)', color: 'rgb(255, 255, 255)' });
  await page.close();
});

test('dialog widths, and the mask above title bar and toast', async () => {
  const page = await vendorShell();
  const widths = [];
  for (const viewport of [1280, 400]) {
    await page.setViewportSize({ width: viewport, height: 700 });
    widths.push(await page.evaluate(async () => {
      const ui = await import('./js/ui.js');
      ui.toast('上面有对话框');
      ui.confirmDialog({ message: 'm' });
      const card = document.querySelector('.modal-card');
      const plain = document.createElement('div');
      plain.className = 'modal-card';
      document.querySelector('.modal-mask').appendChild(plain);
      const result = [card.getBoundingClientRect().width, plain.getBoundingClientRect().width];
      plain.remove();
      return result;
    }));
    const top = await page.evaluate(() => [
      document.elementFromPoint(innerWidth - 10, 10).className,
      document.elementFromPoint(innerWidth / 2, 50).className,
    ]);
    assert.deepEqual(top, ['modal-mask', 'modal-mask']);
    await page.keyboard.press('Escape');
  }
  assert.deepEqual(widths, [[460, 560], [368, 368]]);
  const stack = await page.evaluate(() => ['.titlebar', '#toast'].map((s) => getComputedStyle(document.querySelector(s)).zIndex));
  assert.deepEqual(stack, ['200', '250']);
  await page.close();
});

test('hover and disabled looks: close in red, other caption buttons in --panel-2, disabled primary keeps its fill', async () => {
  const page = await vendorShell();
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
    await page.hover('#win-close');
    assert.deepEqual(await page.$eval('#win-close', (b) => [getComputedStyle(b).backgroundColor, getComputedStyle(b).color]), ['rgb(232, 17, 35)', 'rgb(255, 255, 255)']);
    await page.hover('.theme-toggle');
    const panel2 = theme === 'dark' ? 'rgb(28, 37, 49)' : 'rgb(238, 242, 247)';
    assert.equal(await page.$eval('.theme-toggle', (b) => getComputedStyle(b).backgroundColor), panel2);
  }
  const disabled = await page.evaluate(() => {
    const b = document.createElement('button');
    b.className = 'btn primary';
    b.disabled = true;
    document.getElementById('main').appendChild(b);
    const s = getComputedStyle(b);
    return [s.backgroundColor, s.opacity, s.cursor];
  });
  assert.deepEqual(disabled, ['rgb(29, 78, 216)', '0.45', 'not-allowed']);
  await page.close();
});

// A control reached by keys shows where the keys are: a ring in the theme's
// accent, which a control the mouse pressed does not show.
test('a button reached by keys has a ring in the theme\'s accent, in both themes; one pressed with the mouse has none', async () => {
  const page = await vendorShell();
  const ring = (selector) => page.$eval(selector, (b) => {
    const s = getComputedStyle(b);
    return s.outlineStyle === 'none' ? 'none' : `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor}`;
  });
  for (const [theme, accent] of [['dark', 'rgb(59, 130, 246)'], ['light', 'rgb(37, 99, 235)']]) {
    await page.evaluate(async (t) => {
      document.documentElement.setAttribute('data-theme', t);
      (await import('./js/ui.js')).confirmDialog({ okText: '撤销', danger: true });
    }, theme);
    await page.keyboard.press('Tab');
    assert.deepEqual([await ring('[data-cancel]'), await ring('[data-ok]')], [`solid 2px ${accent}`, 'none'], `${theme}: 取消 by keys`);
    await page.keyboard.press('Tab');
    assert.deepEqual([await ring('[data-cancel]'), await ring('[data-ok]')], ['none', `solid 2px ${accent}`], `${theme}: 撤销 by keys`);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.modal-mask'));
  }
  await page.click('.theme-toggle');
  assert.equal(await ring('.theme-toggle'), 'none');
  await page.close();
});
