// The window, the embedded page and the bridge's answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { readFile } from 'node:fs/promises';
import { join } from 'node:path';

import { fillPlaceholders } from '../pages/lib/static-server.mjs';
import { recordingBrowser } from './lib/recording-browser.mjs';
import { ROOT, E2E_SERVER_PORT, startProgram } from './lib/index.mjs';
import { LOGIN_WINDOW, click, windowCentredAt } from './lib/page-steps.mjs';
import { waitFor } from './lib/webdriver.mjs';

const TITLES = { vendor: 'Halvesta 厂商工具', all: 'Halvesta 工具' };

for (const edition of ['vendor', 'all']) {
  test(`${edition}: the window opens frameless at 460 x 660 on the embedded start page`, async () => {
    const app = await startProgram({ edition });
    try {
      assert.equal(await app.session.url(), 'halvesta://localhost/index.html');
      const rect = await app.session.windowRect();
      assert.deepEqual([rect.width, rect.height], [460, 660]);
      assert.deepEqual(await app.invoke('plugin:window|title'), { ok: true, value: TITLES[edition] });
      assert.deepEqual(await app.invoke('plugin:window|is_decorated'), { ok: true, value: false });
      assert.deepEqual(await app.invoke('plugin:window|inner_size'), { ok: true, value: { width: 460, height: 660 } });
      assert.equal(await app.eval('return window.HALVESTA_TOOLS_VARIANT'), edition);
      // Files come from the embedded table with the build's settings filled in.
      const server = `http://127.0.0.1:${E2E_SERVER_PORT}`;
      const values = { edition, server, aiBase: `${server}/ai` };
      for (const [path, file] of [['/js/variant.js', 'js/variant.js'], ['/js/api.js', 'js/api.js'], ['/js/ai.js', 'js/ai.js'],
        ['/preview', 'preview/index.html'], ['/no/such/file', 'index.html']]) {
        const served = await app.evalAsync(`
          const [path, done] = arguments;
          fetch(path).then((r) => r.text().then((body) => done({ type: r.headers.get('content-type'), body })),
            (e) => done({ error: String(e) }));`, [path]);
        const expected = fillPlaceholders(await readFile(join(ROOT, 'src', file), 'utf8'), values);
        assert.equal(served.body, expected, path);
        assert.match(served.type, file.endsWith('.js') ? /^text\/javascript/ : /^text\/html/, path);
      }
    } finally {
      await app.stop();
    }
  });
}

test('bridge answers', async (t) => {
  const app = await startProgram();
  after(() => app.stop());

  await t.test('the global object is frozen and offers the contract', async () => {
    const shape = await app.eval(`
      const h = window.__HALVESTA__;
      const w = h.window.getCurrentWindow();
      return {
        frozen: Object.isFrozen(h) && Object.isFrozen(h.core) && Object.isFrozen(w),
        methods: ['setMinSize', 'setSize', 'setResizable', 'center', 'minimize', 'toggleMaximize', 'close',
                  'startDragging'].every((m) => typeof w[m] === 'function'),
        size: JSON.stringify(new h.dpi.LogicalSize(3, 4)),
        credentials: ['get', 'set', 'delete'].every((m) => typeof h.credentials[m] === 'function'),
      };`);
    assert.deepEqual(shape, {
      frozen: true, methods: true, credentials: true, size: '{"type":"Logical","width":3,"height":4}',
    });
  });

  const refusals = [
    ['plugin:window|maximize', 'Command plugin:window|maximize not allowed by ACL'],
    ['plugin:window|set_title', 'Command plugin:window|set_title not allowed by ACL'],
    ['plugin:Window|set_size', 'Command plugin:Window|set_size not allowed by ACL'],
    ['list_ports_unknown', 'Command list_ports_unknown not found'],
    ['List_ports ', 'Command List_ports  not found'],
  ];
  for (const [cmd, text] of refusals) {
    await t.test(`${cmd} is refused with its exact text`, async () => {
      assert.deepEqual(await app.invoke(cmd, {}), { ok: false, error: text, type: 'string' });
    });
  }

  await t.test('an allowed key with no meaning here is rejected, not resolved', async () => {
    const reply = await app.invoke('plugin:tray|new', {});
    assert.equal(reply.ok, false);
    assert.equal(reply.error, 'plugin:tray|new is not available in this program');
  });

  await t.test('a message without the invoke key runs nothing', async () => {
    const outcome = await app.evalAsync(`
      const done = arguments[0];
      window.webkit.messageHandlers.halvesta
        .postMessage(JSON.stringify({ key: 'forged', kind: 'invoke', cmd: 'plugin:window|close', args: {} }))
        .then((v) => done(v === undefined ? 'no reply' : 'reply ' + v), () => done('no reply'));`);
    assert.equal(outcome, 'no reply');
    assert.deepEqual(await app.invoke('plugin:window|is_visible'), { ok: true, value: true });
  });

  await t.test('set_size then inner_size agree; a bad size is refused', async () => {
    const setSize = (w, h) => app.evalAsync(`
      const [w, h, done] = arguments;
      const { window: win, dpi } = window.__HALVESTA__;
      win.getCurrentWindow().setSize(new dpi.LogicalSize(w, h)).then(() => done('ok'), done);`, [w, h]);
    await app.invoke('plugin:window|set_min_size', { value: { type: 'Logical', width: 440, height: 560 } });
    assert.equal(await setSize(600, 700), 'ok');
    const size = await waitForSize(app, 600, 700);
    assert.deepEqual(size, { width: 600, height: 700 });
    const bad = await app.invoke('plugin:window|set_size', { value: { width: -1, height: 5 } });
    assert.equal(bad.ok, false);
    assert.match(bad.error, /^invalid args `value` for command `set_size`/);
    // The minimum holds, whether the window is fixed or resizable.
    for (const resizable of [false, true]) {
      await app.invoke('plugin:window|set_resizable', { value: resizable });
      assert.equal(await setSize(300, 300), 'ok');
      assert.deepEqual(await waitForSize(app, 440, 560), { width: 440, height: 560 }, `resizable ${resizable}`);
    }
  });

  await t.test('the page never navigates away from the program\'s own origin', async () => {
    for (const target of ['file:///etc/hostname', 'https://example.invalid/', 'about:blank']) {
      await app.eval('location.href = arguments[0]', [target]);
      await new Promise((r) => setTimeout(r, 200));
      assert.equal((await app.session.url()).replace(/#.*/, ''), 'halvesta://localhost/index.html', target);
    }
  });

  await t.test('a frame of another origin never loads, so it never meets the bridge', async () => {
    const seen = await app.evalAsync(`
      const done = arguments[0];
      const frame = document.createElement('iframe');
      const timer = setTimeout(() => { frame.remove(); done('not loaded'); }, 500);
      window.addEventListener('message', (e) => { clearTimeout(timer); frame.remove(); done(e.data); }, { once: true });
      frame.src = 'data:text/html,<script>parent.postMessage(String(typeof window.__HALVESTA__), "*")<' + '/script>';
      document.body.append(frame);`);
    assert.equal(seen, 'not loaded');
  });

  await t.test('a double press on a drag region toggles maximise; elsewhere it does nothing', async () => {
    const maximized = async () => (await app.invoke('plugin:window|is_maximized')).value;
    const settle = async (want) => {
      for (let i = 0; i < 60 && (await maximized()) !== want; i += 1) await new Promise((r) => setTimeout(r, 50));
      return maximized();
    };
    const press = (selector, detail) => app.eval(`
      document.querySelector(arguments[0]).dispatchEvent(
        new MouseEvent('mousedown', { button: 0, detail: arguments[1], bubbles: true }));`, [selector, detail]);
    await app.eval(`
      const bar = document.createElement('div');
      bar.id = 'drag-bar';
      bar.setAttribute('data-halvesta-drag-region', '');
      bar.innerHTML = '<span id="drag-child">title</span>';
      const marked = document.createElement('div');
      marked.id = 'drag-other';
      marked.setAttribute('data-halvesta-drag-region', 'no');
      document.body.append(bar, marked);`);
    await app.invoke('plugin:window|set_resizable', { value: true });
    // Back from a maximised window first; a second toggle sent before the
    // first is answered would read the old state and maximise again.
    if (await maximized()) await app.invoke('plugin:window|toggle_maximize');
    assert.equal(await settle(false), false);

    await press('#drag-child', 2);
    await press('#drag-other', 2);
    await press('#drag-bar', 3);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await maximized(), false, 'only the marked element itself, empty marker, second press');
    await press('#drag-bar', 2);
    assert.equal(await settle(true), true);
    await press('#drag-bar', 2);
    assert.equal(await settle(false), false);
  });

  await t.test('maximise toggles only where it should', async () => {
    const flag = async (cmd) => (await app.invoke(cmd)).value;
    const until = async (cmd, want) => {
      for (let i = 0; i < 100 && (await flag(cmd)) !== want; i += 1) await new Promise((r) => setTimeout(r, 50));
      return flag(cmd);
    };
    // The window is resizable here (the drag region test made it so).
    await app.invoke('plugin:window|toggle_maximize');
    assert.equal(await until('plugin:window|is_maximized', true), true);
    await app.invoke('plugin:window|toggle_maximize');
    assert.equal(await until('plugin:window|is_maximized', false), false);

    assert.deepEqual(await app.invoke('plugin:window|set_resizable', { value: false }), { ok: true, value: null });
    await app.invoke('plugin:window|internal_toggle_maximize');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await flag('plugin:window|is_maximized'), false, 'a fixed window ignores the double click');
    await app.invoke('plugin:window|minimize');
    assert.equal(await until('plugin:window|is_minimized', true), true);
  });

  await t.test('the app facts are the build\'s', async () => {
    assert.deepEqual(await app.invoke('plugin:app|version'), { ok: true, value: '0.1.0' });
    assert.deepEqual(await app.invoke('plugin:app|name'), { ok: true, value: 'Halvesta 厂商' });
    assert.deepEqual(await app.invoke('plugin:app|identifier'), { ok: true, value: 'com.halvesta.tools.vendor' });
  });
});

async function waitForSize(app, width, height) {
  let last;
  for (let i = 0; i < 100; i += 1) {
    last = (await app.invoke('plugin:window|inner_size')).value;
    if (last.width === width && last.height === height) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  return last;
}

test('new windows and links to the web open in the system browser, never in a window with the bridge', async () => {
  const browser = await recordingBrowser();
  const app = await startProgram({ env: browser.env });
  try {
    await app.eval(`
      const button = (id, onclick) => {
        const b = document.createElement('button');
        b.id = id;
        b.textContent = id;
        b.onclick = onclick;
        document.body.prepend(b);
      };
      // As the product preview opens a document: a new top-level window without an opener.
      button('open-document', () => {
        const a = document.createElement('a');
        a.href = 'https://docs.example.invalid/manual.pdf';
        a.target = '_blank';
        a.rel = 'noopener noreferrer';
        document.body.append(a);
        a.click();
        a.remove();
      });
      button('open-window', () => { window.lastOpened = String(window.open('https://window.example.invalid/')); });
      const link = document.createElement('a');
      link.id = 'same-window-link';
      link.href = 'https://link.example.invalid/';
      link.textContent = 'link';
      document.body.prepend(link);
      window.scriptOpened = String(window.open('https://script.example.invalid/'));`);
    const expected = [];
    for (const [id, address] of [['open-document', 'https://docs.example.invalid/manual.pdf'],
      ['open-window', 'https://window.example.invalid/'], ['same-window-link', 'https://link.example.invalid/']]) {
      await click(app, `#${id}`);
      expected.push(address);
      await waitFor(async () => (await browser.opened()).length === expected.length, `the browser to get ${address}`);
    }
    assert.deepEqual(await browser.opened(), expected, 'only what a user clicked, each once');
    assert.deepEqual(await app.eval('return [window.scriptOpened, window.lastOpened]'), ['null', 'null']);
    assert.equal((await app.session.cmd('GET', '/window/handles')).length, 1);
    assert.equal((await app.session.url()).replace(/#.*/, ''), 'halvesta://localhost/index.html');
    assert.equal(await app.eval('return typeof window.__HALVESTA__'), 'object');
  } finally {
    await app.stop();
    await browser.remove();
  }
});

test('the front-end\'s mode switches leave the window at each mode\'s size, centred', async () => {
  const app = await startProgram();
  try {
    const value = async (cmd) => (await app.invoke(cmd)).value;
    const work = await app.evalAsync(`
      const done = arguments[0];
      import('/js/window-size.js').then((m) => done(m.workSize(screen.availWidth, screen.availHeight)));`);
    const modes = {
      mainWindow: { size: { width: work.width, height: work.height }, resizable: true },
      loginWindow: LOGIN_WINDOW,
    };
    const reach = (mode) => windowCentredAt(app, modes[mode], mode);
    const switchTo = async (mode) => {
      await app.evalAsync(`
        const [mode, done] = arguments;
        import('/js/window-size.js').then((m) => m[mode]()).then(() => done('switched'));`, [mode]);
      await reach(mode);
    };
    // The program's own start in the login window comes first; a switch made
    // while it is still on its way would be interleaved with it.
    await reach('loginWindow');
    // Back and forth twice: each switch must wait for nothing but its own calls.
    for (const mode of ['mainWindow', 'loginWindow', 'mainWindow', 'loginWindow']) await switchTo(mode);
    // Logging out of a maximised work window gives the login window back.
    await switchTo('mainWindow');
    await app.invoke('plugin:window|toggle_maximize');
    await waitFor(() => value('plugin:window|is_maximized'), 'the maximised work window');
    await switchTo('loginWindow');
  } finally {
    await app.stop();
  }
});
