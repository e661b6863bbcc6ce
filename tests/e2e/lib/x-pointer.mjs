// A user's mouse: real pointer input through the X server (xdotool's XTest
// events), which the window manager sees as it sees any mouse. WebDriver's
// pointer actions go straight to the page and bypass both. And the key a
// user presses next, which goes wherever focus is: after a click, once the
// page has had the click (clickInPage).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { waitFor } from './webdriver.mjs';
import { windowGeometry } from './window-frame.mjs';

const run = promisify(execFile);
// Any xdotool command chain, for gestures the helpers below don't make.
export const xdotool = (...args) => run('xdotool', args.map(String));

// Waits until the pointer is there, so the next press lands where meant.
export const moveTo = ({ x, y }) => xdotool('mousemove', '--sync', Math.round(x), Math.round(y));

// A point of an element of the program's page, on the screen: at `along` of
// its width (its centre by default).
export async function pagePoint(app, selector, along = 0.5) {
  const window = await windowGeometry(app);
  const box = await app.eval(`
    const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return { x: r.x + r.width * arguments[1], y: r.y + r.height / 2 };`, [selector, along]);
  return { x: window.x + box.x, y: window.y + box.y };
}

export async function clickAt(point, count = 1) {
  await moveTo(point);
  // Well inside any double-click time, and far apart enough to be two presses.
  await xdotool('click', '--repeat', count, '--delay', 80, 1);
}

// The releases the program's page has seen, counted from the first call.
const RELEASES_SEEN = `
  if (window.__releasesSeen === undefined) {
    window.__releasesSeen = 0;
    addEventListener('mouseup', () => { window.__releasesSeen += 1; }, true);
  }
  return window.__releasesSeen;`;

// A real click in the program's page, done once the page has had its
// release: the web view hands the page keys on a queue apart from the
// pointer's, so a key pressed just after a click may reach the page before
// the click does. Any click a key follows is made so.
export async function clickInPage(app, point, count = 1) {
  const seen = await app.eval(RELEASES_SEEN);
  await clickAt(point, count);
  await waitFor(async () => (await app.eval(RELEASES_SEEN)) >= seen + count, 'the page to have the click', 60000);
}

// Presses the primary button at `from`, moves by `by` in a few steps and
// holds the button until `arrived()` answers true, then lets go. The window
// manager follows the pointer only on motion it sees after taking it over,
// which may come after the last step on a loaded machine: each check first
// moves the pointer off the end point and back.
export async function dragBy(from, by, arrived, what) {
  const steps = 6;
  const at = (i) => ({ x: from.x + (by.x * i) / steps, y: from.y + (by.y * i) / steps });
  await moveTo(from);
  await xdotool('mousedown', 1);
  try {
    for (let i = 1; i <= steps; i += 1) await moveTo(at(i));
    await waitFor(async () => {
      await moveTo({ x: at(steps).x + 1, y: at(steps).y + 1 });
      await moveTo(at(steps));
      return arrived();
    }, what, 30000);
  } finally {
    await xdotool('mouseup', 1);
  }
}

// A key (an X key name such as "x" or "Tab") pressed and let go in the
// window that has the keyboard.
export const pressKey = (name) => xdotool('key', name);
