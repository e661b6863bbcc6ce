// Nothing under the pointer may move between a press and its release. A
// press that leaves a changed field (a count cell) fires the field's change
// before the release; drawn at once, what the change reshapes (the segment
// rows) would push what was pressed (a caption below them) away, the release
// would land elsewhere, and there would be no click. So a repaint asked for
// while the primary button is down waits for the press's click, whose target
// is settled once it is dispatched; it is drawn before the click's handlers
// run, so they act on the form as it now is. A press that ends otherwise (a
// release without a click, a cancelled pointer, the window left, a key, the
// pointer back without the button) lets the repaints go too, so none is held
// for ever.
let pressed = false;
let held = [];
let releaseTimer = 0;

function letGo() {
  pressed = false;
  clearTimeout(releaseTimer);
  const due = held;
  held = [];
  for (const run of due) run();
}

// Runs `run` now, or once the press under way has ended.
export function afterPress(run) {
  if (pressed) held.push(run);
  else run();
}

// Node's module tests import the views outside any page, where there is no window.
const view = globalThis.window;
if (view?.addEventListener) {
  const on = (type, listener) => view.addEventListener(type, listener, true);
  const primary = (event) => event.isPrimary && event.button === 0;
  on('pointerdown', (event) => {
    if (primary(event)) pressed = true;
  });
  // The click comes in the same task as its release, so the timer lets go
  // only after a release that made none.
  on('pointerup', (event) => {
    if (pressed && primary(event)) releaseTimer = setTimeout(letGo, 0);
  });
  for (const type of ['click', 'pointercancel', 'keydown']) on(type, letGo);
  // The window's own blur; its fields' blurs reach this listener too.
  on('blur', (event) => {
    if (event.target === view) letGo();
  });
  // Let go outside the page (the window manager had the pointer).
  on('pointermove', (event) => {
    if (pressed && event.isPrimary && !(event.buttons & 1)) letGo();
  });
}
