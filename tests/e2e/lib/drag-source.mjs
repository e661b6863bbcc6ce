// Files dragged in from another program, as a user drags them out of a file
// manager: our small GTK drag source (tests/e2e/drag-source/drag-source.c),
// built by the test from the GTK the project installs, offers the files as
// text/uri-list, and real X input drags them onto the program's window. Or
// a text, offered as Chromium offers a selected text. As a file manager's,
// its window is raised and has the keyboard before the drag, and stays
// after the drop, until the next drag or close().
//
//   const source = await buildDragSource(dir);           // once per file
//   await source.drag([pathA, pathB], point, arrived, 'the zone marked');
//   await source.drag([path], point, arrived, 'the zone', { left: async () => !(await app.eval('return document.hasFocus()')) });
//   await source.drag([path], point, arrived, 'the zone', { released: typeKeys, hold: true });
//   await source.dragText('text', point, arrived, 'the field');
//   await source.close();                                 // in after()
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

import { buildGtkProgram } from './gtk-program.mjs';
import { waitFor } from './webdriver.mjs';
import { dragBy } from './x-pointer.mjs';

const run = promisify(execFile);
const SOURCE = fileURLToPath(new URL('../drag-source/drag-source.c', import.meta.url));

// The lines a process prints, as they come.
function linesOf(child) {
  const lines = [];
  let rest = '';
  child.stdout.on('data', (chunk) => {
    const parts = (rest + chunk).split('\n');
    rest = parts.pop();
    lines.push(...parts);
  });
  return lines;
}

async function sourceWindow(pid) {
  const { stdout } = await waitFor(() => run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => null),
    'the drag source\'s window');
  const id = stdout.trim().split('\n')[0];
  const geometry = (await run('xdotool', ['getwindowgeometry', '--shell', id])).stdout;
  const value = (key) => Number(geometry.match(new RegExp(`^${key}=(-?\\d+)$`, 'm'))?.[1]);
  return { id, x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

// Builds the drag source into `dir` (which the caller removes).
export async function buildDragSource(dir) {
  const binary = await buildGtkProgram(SOURCE, join(dir, 'drag-source'));
  let shown = null;
  const close = async () => {
    const child = shown;
    shown = null;
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const ended = once(child, 'exit');
    child.kill();
    await ended;
  };
  // Raises the source window and gives it the keyboard, as the file manager
  // a user drags from has it; `left()`, when given, is waited on to answer
  // true before the press (the program has seen the keyboard go). Then
  // presses there, drags to `to` and holds the button until arrived()
  // answers true, and drops. `released()`, when given, runs right after the
  // button is let go (a user typing at once); with `hold` the source lists
  // its files to the program that asks only once released() is over.
  async function dragWith(args, to, arrived, what, { left, released, hold = false }) {
    await close();
    const child = spawn(binary, hold ? ['--hold', ...args] : args, { stdio: ['pipe', 'pipe', 'inherit'] });
    shown = child;
    const lines = linesOf(child);
    await waitFor(() => lines.includes('ready'), 'the drag source');
    const window = await sourceWindow(child.pid);
    await run('xdotool', ['windowactivate', '--sync', window.id]);
    if (left) await waitFor(left, 'the keyboard gone from the program');
    const from = { x: window.x + window.width / 2, y: window.y + window.height / 2 };
    await dragBy(from, { x: to.x - from.x, y: to.y - from.y }, arrived, what);
    try {
      await released?.();
    } finally {
      if (hold) child.stdin.write('\n');
    }
    await waitFor(() => lines.includes('ended'), 'the end of the drag');
  }
  return {
    // Entries are paths, or URIs as they stand (anything with a scheme).
    drag: (entries, to, arrived, what, options = {}) => dragWith(entries.map((e) => (/^[a-z]+:/.test(e) ? e : pathToFileURL(e).href)),
      to, arrived, what, options),
    dragText: (text, to, arrived, what, { left } = {}) => dragWith(['--text', text], to, arrived, what, { left }),
    close,
  };
}
