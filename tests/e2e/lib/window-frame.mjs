// The frame the window manager (the headless session's openbox) draws
// around the program's window, read from the X server: _NET_FRAME_EXTENTS,
// which the manager sets on each window it manages. Works whatever page the
// window shows, even one without the bridge.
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

// { left, right, top, bottom } of the program's one window, or null while
// the manager has set none.
export async function frameExtents(app) {
  const pid = await app.programPid();
  const [id, ...more] = await windowsOf(pid);
  if (!id || more.length) throw new Error(`the program ${pid} has ${more.length + (id ? 1 : 0)} managed windows`);
  const { stdout } = await run('xprop', ['-id', id, '_NET_FRAME_EXTENTS']);
  const [left, right, top, bottom] = numbers(stdout);
  return top === undefined ? null : { left, right, top, bottom };
}
