// The program's window as the X server and its window manager (the headless
// session's openbox) see it: the frame the manager draws around it
// (_NET_FRAME_EXTENTS, which the manager sets on each window it manages) and
// where the window lies on the screen. Works whatever page the window shows,
// even one without the bridge.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

const numbers = (text) => (text.split('=')[1] ?? '').split(',').map((n) => Number(n.trim())).filter(Number.isFinite);

// The top-level windows the manager holds for a process.
async function windowsOf(pid) {
  const { stdout } = await run('xprop', ['-root', '_NET_CLIENT_LIST']);
  const ids = stdout.match(/0x[0-9a-f]+/gi) ?? [];
  const owners = await Promise.all(ids.map(async (id) => {
    const { stdout: owner } = await run('xprop', ['-id', id, '_NET_WM_PID']).catch(() => ({ stdout: '' }));
    return numbers(owner)[0] === pid ? id : null;
  }));
  return owners.filter(Boolean);
}

async function programWindow(app) {
  const pid = await app.programPid();
  const [id, ...more] = await windowsOf(pid);
  if (!id || more.length) throw new Error(`the program ${pid} has ${more.length + (id ? 1 : 0)} managed windows`);
  return id;
}

// { x, y, width, height } of the program's window on the screen.
export async function windowGeometry(app) {
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', String(Number(await programWindow(app)))]);
  const value = (key) => Number(stdout.match(new RegExp(`^${key}=(-?\\d+)$`, 'm'))?.[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

// { left, right, top, bottom } of the program's one window, or null while
// the manager has set none.
export async function frameExtents(app) {
  const { stdout } = await run('xprop', ['-id', await programWindow(app), '_NET_FRAME_EXTENTS']);
  const [left, right, top, bottom] = numbers(stdout);
  return top === undefined ? null : { left, right, top, bottom };
}
