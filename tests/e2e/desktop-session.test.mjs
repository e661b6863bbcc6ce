// The end-to-end session takes nothing from the desktop it is started from:
// a GTK program in it gets GTK's own double-click, drag and display
// settings, X11, one UTF-8 locale and keys that do not repeat when held,
// and none of the desktop's scaling, theme, input method, name, proxies or
// other variables GTK, GIO, WebKit and GStreamer read, whatever the
// machine's settings.ini (here in XDG_CONFIG_DIRS, as /etc/gtk-3.0 is) and
// the caller's environment say. The tests' own browser for web addresses
// changes none of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { buildGtkProgram } from './lib/gtk-program.mjs';
import { recordingBrowser } from './lib/recording-browser.mjs';

const run = promisify(execFile);
const SESSION = fileURLToPath(new URL('./lib/headless-session.sh', import.meta.url));
const SOURCE = fileURLToPath(new URL('./gtk-settings/gtk-settings.c', import.meta.url));

// What a GTK program gets in a session of headless-session.sh.
const SESSION_DESKTOP = {
  doubleClickTime: 400, doubleClickDistance: 5, dragThreshold: 8, dpi: 96 * 1024, theme: 'Adwaita',
  imModule: 'gtk-im-context-simple', scale: 1, backend: 'x11', locale: 'C.UTF-8', codeset: 'UTF-8',
  keysRepeat: false,
};

const dir = await mkdtemp(join(tmpdir(), 'halvesta-desktop-e2e-'));
let program;
before(async () => { program = await buildGtkProgram(SOURCE, join(dir, 'gtk-settings'), ['x11']); });
after(() => rm(dir, { recursive: true, force: true }));

// What the program reports, with the variables `names` as it got them.
const reported = async (command, names, env) => JSON.parse((await run(command[0], [...command.slice(1), ...names],
  { env: { ...process.env, ...env }, timeout: 60000 })).stdout);

test('a program in the session gets GTK\'s defaults, not the desktop\'s settings', async () => {
  const machine = join(dir, 'machine');
  await mkdir(join(machine, 'gtk-3.0'), { recursive: true });
  await writeFile(join(machine, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-double-click-time=1\ngtk-double-click-distance=40\n'
    + 'gtk-dnd-drag-threshold=400\ngtk-theme-name=HighContrast\ngtk-xft-dpi=196608\ngtk-im-module=xim\n');
  const desktop = {
    GDK_SCALE: '2', GDK_DPI_SCALE: '1.5', GTK_THEME: 'HighContrast', GTK_IM_MODULE: 'ibus', XMODIFIERS: '@im=ibus',
    XDG_CURRENT_DESKTOP: 'GNOME', GDK_BACKEND: 'broadway', LANG: 'zh_CN.UTF-8', LC_ALL: 'POSIX', LC_MESSAGES: 'zh_CN.UTF-8',
    LANGUAGE: 'zh_CN', GTK_CSD: '1', GTK_USE_PORTAL: '1', GSETTINGS_BACKEND: 'memory', GIO_USE_VFS: 'local',
    WEBKIT_DISABLE_COMPOSITING_MODE: '1', JSC_useJIT: '0', GST_PLUGIN_PATH: dir, http_proxy: 'http://127.0.0.1:9',
    HTTPS_PROXY: 'http://127.0.0.1:9',
  };
  // The variables the session sets itself; every other one it drops.
  const pinned = { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', GDK_BACKEND: 'x11' };
  // A session of its own, inside the one the tests run in.
  const names = Object.keys(desktop);
  assert.deepEqual(await reported(['bash', SESSION, program], names, { XDG_CONFIG_DIRS: machine, ...desktop }), {
    ...SESSION_DESKTOP, env: Object.fromEntries(names.map((name) => [name, pinned[name] ?? null])),
  });
});

test('a program started with the tests\' browser as the default for web addresses keeps the session\'s settings and folders', async () => {
  const browser = await recordingBrowser();
  try {
    const names = ['XDG_CONFIG_HOME', 'XDG_DATA_HOME'];
    assert.deepEqual(await reported([program], names, browser.env), {
      ...SESSION_DESKTOP, env: Object.fromEntries(names.map((name) => [name, process.env[name]])),
    });
  } finally {
    await browser.remove();
  }
});
