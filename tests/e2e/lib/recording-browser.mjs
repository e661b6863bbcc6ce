// A stand-in for the system browser, so a test never depends on (or starts)
// a program of the machine: the desktop's default handler for web
// addresses, which only writes down what it was asked to open. Its entry
// and the default are in folders of its own, put first among the system's
// data and config folders: the program keeps the session's own folders
// (its data, its GTK settings), where no default is named.
//
//   const browser = await recordingBrowser();                    // opens and records
//   const browser = await recordingBrowser({ startable: false }); // its launch fails
//   const app = await startProgram({ env: browser.env });
//   await browser.opened()   // the addresses it was handed, in order
//   await browser.remove()
//
// One that is not startable is D-Bus activated (DBusActivatable) and the
// session bus has no such service, so GLib's launch fails and says so. A
// missing or non-executable program would not do: GLib skips such an entry
// and takes the machine's browser instead; and a program that exists but
// cannot run (a broken "#!" line) is started through gio-launch-desktop,
// which reports no failure of its child.
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import './temp-folder.mjs';

const run = promisify(execFile);
const ID = 'test.halvesta.Browser';

export async function recordingBrowser({ startable = true } = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'halvesta-browser-'));
  const opened = join(dir, 'opened');
  const script = join(dir, 'browser.sh');
  await mkdir(join(dir, 'data', 'applications'), { recursive: true });
  await mkdir(join(dir, 'config'), { recursive: true });
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  await writeFile(join(dir, 'data', 'applications', `${ID}.desktop`),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\n`
    + `MimeType=x-scheme-handler/https;x-scheme-handler/http;\n${startable ? '' : 'DBusActivatable=true\n'}`);
  await writeFile(join(dir, 'config', 'mimeapps.list'), '[Default Applications]\n'
    + `x-scheme-handler/https=${ID}.desktop\nx-scheme-handler/http=${ID}.desktop\n`);
  // The XDG defaults where the session sets none.
  const env = {
    XDG_CONFIG_DIRS: `${join(dir, 'config')}:${process.env.XDG_CONFIG_DIRS || '/etc/xdg'}`,
    XDG_DATA_DIRS: `${join(dir, 'data')}:${process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share'}`,
  };
  // Never let a real browser start: the stand-in must be the default.
  for (const scheme of ['http', 'https']) {
    const { stdout } = await run('gio', ['mime', `x-scheme-handler/${scheme}`], { env: { ...process.env, ...env } });
    if (!stdout.includes(`${ID}.desktop`)) {
      await rm(dir, { recursive: true, force: true });
      throw new Error(`the stand-in browser is not the default for ${scheme}: ${stdout}`);
    }
  }
  return {
    env,
    opened: () => readFile(opened, 'utf8').then((text) => text.split('\n').filter(Boolean), () => []),
    remove: () => rm(dir, { recursive: true, force: true }),
  };
}
