// The end-to-end session takes nothing from the desktop it is started from:
// a GTK program in it gets GTK's own double-click, drag and display
// settings and none of the desktop's scaling, theme, input method or name,
// whatever the machine's settings.ini (here in XDG_CONFIG_DIRS, as
// /etc/gtk-3.0 is) and the caller's environment say.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { buildGtkProgram } from './lib/gtk-program.mjs';

const run = promisify(execFile);
const SESSION = fileURLToPath(new URL('./lib/headless-session.sh', import.meta.url));
const SOURCE = fileURLToPath(new URL('./gtk-settings/gtk-settings.c', import.meta.url));

const dir = await mkdtemp(join(tmpdir(), 'halvesta-desktop-e2e-'));
after(() => rm(dir, { recursive: true, force: true }));

test('a program in the session gets GTK\'s defaults, not the desktop\'s settings', async () => {
  const program = await buildGtkProgram(SOURCE, join(dir, 'gtk-settings'));
  const machine = join(dir, 'machine');
  await mkdir(join(machine, 'gtk-3.0'), { recursive: true });
  await writeFile(join(machine, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-double-click-time=1\ngtk-double-click-distance=40\n'
    + 'gtk-dnd-drag-threshold=400\ngtk-theme-name=HighContrast\ngtk-xft-dpi=196608\ngtk-im-module=xim\n');
  const desktop = {
    XDG_CONFIG_DIRS: machine, GDK_SCALE: '2', GDK_DPI_SCALE: '1.5', GTK_THEME: 'HighContrast', GTK_IM_MODULE: 'ibus',
    XMODIFIERS: '@im=ibus', XDG_CURRENT_DESKTOP: 'GNOME',
  };
  // A session of its own, inside the one the tests run in.
  const { stdout } = await run('bash', [SESSION, program], { env: { ...process.env, ...desktop }, timeout: 60000 });
  assert.deepEqual(JSON.parse(stdout), {
    doubleClickTime: 400, doubleClickDistance: 5, dragThreshold: 8, dpi: 96 * 1024, theme: 'Adwaita',
    imModule: 'gtk-im-context-simple', scale: 1,
    env: { GDK_DPI_SCALE: null, GTK_THEME: null, GTK_IM_MODULE: null, XMODIFIERS: null, XDG_CURRENT_DESKTOP: null },
  });
});
