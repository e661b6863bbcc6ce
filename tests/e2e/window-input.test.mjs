// The frameless window under a real mouse (X input through the X server and
// the window manager): the title bar moves the window once the pointer moves
// with the button held, so a click and a double click stay the page's; the
// edges of the work window resize it; the login window has no such edges.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';

import { startProgram, startStandin } from './lib/index.mjs';
import { LOGIN_WINDOW, closeProgram, logInAsVendor, until, windowCentredAt } from './lib/page-steps.mjs';
import { windowGeometry } from './lib/window-frame.mjs';
import { clickAt, dragBy, moveTo, pagePoint, xdotool } from './lib/x-pointer.mjs';
import { waitFor } from './lib/webdriver.mjs';

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const value = async (app, cmd) => (await app.invoke(cmd)).value;
const innerSize = (app) => value(app, 'plugin:window|inner_size');
const isMaximized = (app) => value(app, 'plugin:window|is_maximized');

// The pointer events the page has seen since the last call.
const recordPointer = (app) => app.eval(`
  window.__pointerSeen = [];
  if (window.__pointerRecorded) return;
  window.__pointerRecorded = true;
  for (const type of ['mousedown', 'mousemove', 'mouseup', 'click']) {
    window.addEventListener(type, (e) => window.__pointerSeen.push(
      { type, x: e.clientX, y: e.clientY, detail: e.detail, on: e.target.className || e.target.localName }), true);
  }`);
const pointerSeen = (app, type) => until(app, `
  const seen = window.__pointerSeen.filter((e) => e.type === arguments[0]);
  return seen.length ? seen : null;`, `the page's ${type}`, [type]);

const sameSpot = (a, b) => a.x === b.x && a.y === b.y;
const plus = (size, by) => ({ width: size.width + by.x, height: size.height + by.y });

test('the window under a real mouse', async (t) => {
  const app = await startProgram({ edition: 'vendor' });
  after(() => closeProgram(app));
  await until(app, 'return !!document.getElementById("login-btn")', 'the login page');
  await windowCentredAt(app, LOGIN_WINDOW, 'the login window');

  await t.test('the login window has no border: a drag at its corner is the page\'s and leaves it as it was', async () => {
    await recordPointer(app);
    const window = await windowGeometry(app);
    const corner = { x: window.x + window.width - 2, y: window.y + window.height - 2 };
    await dragBy(corner, { x: -120, y: -90 }, async () => !!(await pointerSeen(app, 'mousedown')), 'the press on the page');
    assert.deepEqual((await pointerSeen(app, 'mouseup')).map((e) => [e.x, e.y]), [[LOGIN_WINDOW.size.width - 2 - 120, LOGIN_WINDOW.size.height - 2 - 90]]);
    await windowCentredAt(app, LOGIN_WINDOW, 'the login window after the drag');
  });

  await logInAsVendor(app);
  const work = { size: await innerSize(app), resizable: true };

  // Each subtest in the work window starts from the window the login gave,
  // at its size and centred, however the one before ended: a move left
  // running or a resize never spoils the next.
  const workTest = (name, body) => t.test(name, async () => {
    if (await isMaximized(app)) {
      await app.invoke('plugin:window|toggle_maximize');
      await waitFor(async () => !(await isMaximized(app)), 'the window restored before the subtest');
    }
    await app.evalAsync(`
      const done = arguments[0];
      import('/js/window-size.js').then((m) => m.mainWindow()).then(() => done(true));`);
    await windowCentredAt(app, work, 'the work window at the subtest\'s start');
    await body();
  });

  // The pointer moved afterwards is still the page's: no move of the window
  // is left waiting for it.
  await workTest('a click on the title reaches the page and neither moves nor maximises the window', async () => {
    await recordPointer(app);
    const before = await windowGeometry(app);
    const title = await pagePoint(app, '.titlebar-title');
    await clickAt(title);
    assert.deepEqual((await pointerSeen(app, 'click')).map((e) => [e.on, e.detail]), [['titlebar-title', 1]]);
    await moveTo({ x: title.x + 60, y: title.y + 200 });
    await until(app, `return window.__pointerSeen.some((e) => e.type === 'mousemove'
      && e.x === Math.round(arguments[0]) && e.y === Math.round(arguments[1]))`, 'the page\'s pointer after the click',
    [title.x + 60 - before.x, title.y + 200 - before.y]);
    assert.deepEqual(await windowGeometry(app), before);
    assert.equal(await isMaximized(app), false);
  });

  // The second double click lands elsewhere on the title: at the same spot
  // soon after, its presses would count as the third and fourth of one.
  await workTest('a double click on the title maximises the window, a second one restores it', async () => {
    const before = await windowGeometry(app);
    await clickAt(await pagePoint(app, '.titlebar-title', 0.25), 2);
    await waitFor(() => isMaximized(app), 'the maximised window');
    // A maximised window has no border: its edge is the page's.
    await recordPointer(app);
    const screen = await windowGeometry(app);
    await clickAt({ x: screen.x + screen.width / 2, y: screen.y + screen.height - 2 });
    assert.deepEqual((await pointerSeen(app, 'mousedown')).map((e) => e.y), [screen.height - 2]);
    await clickAt(await pagePoint(app, '.titlebar-title', 0.75), 2);
    await waitFor(async () => !(await isMaximized(app)), 'the window restored');
    await waitFor(async () => sameSpot(await windowGeometry(app), before), 'the window back where it was');
    assert.deepEqual(await innerSize(app), work.size);
  });

  await workTest('dragging the title bar moves the window with the pointer', async () => {
    const before = await windowGeometry(app);
    const by = { x: -90, y: -40 };
    await dragBy(await pagePoint(app, '.titlebar-title'), by,
      async () => sameSpot(await windowGeometry(app), { x: before.x + by.x, y: before.y + by.y }), 'the window moved by the drag');
    assert.deepEqual(await innerSize(app), work.size);
    assert.equal(await isMaximized(app), false);
  });

  // Whatever the gesture left, the pointer moved afterwards with no button
  // held is the page's and the window stays where it is.
  async function pointerIsThePages(start) {
    await recordPointer(app);
    const window = await windowGeometry(app);
    const to = { x: start.x + 60, y: start.y + 200 };
    await moveTo({ x: to.x - 30, y: to.y - 30 });
    await moveTo(to);
    await until(app, `return window.__pointerSeen.some((e) => e.type === 'mousemove'
      && e.x === Math.round(arguments[0]) && e.y === Math.round(arguments[1]))`, 'the page\'s pointer, the window left alone',
    [to.x - window.x, to.y - window.y], 20000);
    assert.deepEqual(await windowGeometry(app), window);
  }

  // The program busy (here stopped) from the press, which it has taken,
  // until after the release: it handles the motion once the X server has
  // seen the release, and a move started then would follow the bare
  // pointer. The same holds for a quick flick on a busy machine, which the
  // stop makes certain.
  async function lateGesture(from, movesAndRelease) {
    await moveTo(from);
    await recordPointer(app);
    await xdotool('mousedown', 1);
    await until(app, 'return window.__pointerSeen.some((e) => e.type === "mousedown")', 'the page\'s press');
    const pid = await app.programPid();
    process.kill(pid, 'SIGSTOP');
    try {
      await movesAndRelease(from);
    } finally {
      process.kill(pid, 'SIGCONT');
    }
    await pointerSeen(app, 'mouseup');
  }
  const lateGestures = [
    ['the program stopped between the press and the release', async (from) => {
      await moveTo({ x: from.x + 20, y: from.y + 10 });
      await moveTo({ x: from.x + 40, y: from.y + 20 });
      await xdotool('mouseup', 1);
    }],
    ['a quick flick', () => xdotool('mousemove_relative', 15, 0, 'mousemove_relative', 15, 0, 'mouseup', 1)],
  ];
  for (const [gesture, movesAndRelease] of lateGestures) {
    await workTest(`a move by the title never outlives the button: ${gesture}`, async () => {
      for (let round = 0; round < 3; round += 1) {
        const from = await pagePoint(app, '.titlebar-title', 0.3 + round * 0.2);
        await lateGesture(from, movesAndRelease);
        // A move left running would take the next tests' pointer too: a
        // click ends it.
        await pointerIsThePages(from).catch(async (error) => {
          await xdotool('click', 1);
          throw error;
        });
      }
    });
  }

  const edges = [
    ['bottom-right corner', (w) => ({ x: w.x + w.width - 2, y: w.y + w.height - 2 }), { x: -120, y: -90 }],
    ['bottom-right corner, 12 px along the bottom edge', (w) => ({ x: w.x + w.width - 12, y: w.y + w.height - 2 }), { x: -40, y: -30 }],
    ['bottom-right corner, 12 px up the right edge', (w) => ({ x: w.x + w.width - 2, y: w.y + w.height - 12 }), { x: -30, y: -40 }],
    ['right edge', (w) => ({ x: w.x + w.width - 2, y: w.y + w.height / 2 }), { x: -100, y: 0 }],
  ];
  for (const [edge, grip, by] of edges) {
    await workTest(`dragging the work window's ${edge} by (${by.x}, ${by.y}) resizes it by that`, async () => {
      const window = await windowGeometry(app);
      const size = await innerSize(app);
      await dragBy(grip(window), by, async () => isDeepStrictEqual(await innerSize(app), plus(size, by)), `the window resized by the ${edge}`);
      assert.ok(sameSpot(await windowGeometry(app), window), 'its top-left corner stays');
    });
  }

  await workTest('10 px inside the edge the page has the press', async () => {
    await recordPointer(app);
    const window = await windowGeometry(app);
    await clickAt({ x: window.x + window.width - 10, y: window.y + window.height / 2 });
    const [press] = await pointerSeen(app, 'mousedown');
    assert.equal(press.x, window.width - 10);
  });
});
