// The keyboard of in-page dialogs. An open dialog takes the focus, Tab and
// Shift+Tab go round its own controls, a key or a focus aimed at the page
// behind is brought back into it, and on closing the focus goes back to
// what had it. Dialogs stack: only the top-most one holds the keys, and a
// key reaches only its key handling, never a dialog below. Return or Space
// on a focused button is that button's own: the platform presses it, and no
// dialog's key handling sees the key. The keys typed after a drop that may
// open dialogs wait for them while they may still open.
import { PRESSABLE, keyOf, replayKey, replays } from './key-replay.js';

const CONTROLS = 'a[href], button, input, select, textarea, video[controls], audio[controls], [tabindex]';
const held = [];

// A dialog taken out of the document without being let go holds nothing.
function topDialog() {
  while (held.length && !held.at(-1).layer.isConnected) held.pop();
  return held.at(-1);
}

// A control is a Tab stop unless its own tabindex takes it out (WebKit
// reports -1 for a player with controls, which still takes the focus).
const controlsOf = (layer) => Array.from(layer.querySelectorAll(CONTROLS))
  .filter((el) => (!el.hasAttribute('tabindex') || el.tabIndex >= 0) && !el.disabled && el.getClientRects().length > 0);

// The focus moved by a key shows its ring: WebKit rings a control focused
// by a script only when told. Whether a key or the pointer came last.
const BY_KEYS = { focusVisible: true };
let keysLast = false;

// Where the focus was last inside the dialog, else its first control, else
// the dialog itself.
function enter(dialog, options) {
  const list = controlsOf(dialog.layer);
  (list.includes(dialog.last) ? dialog.last : list[0] ?? dialog.layer).focus(options);
}

function step(dialog, back) {
  const list = controlsOf(dialog.layer);
  if (!list.length) {
    dialog.layer.focus(BY_KEYS);
    return;
  }
  const at = list.indexOf(document.activeElement);
  const from = at < 0 ? (back ? 0 : -1) : at;
  list[(from + (back ? -1 : 1) + list.length) % list.length].focus(BY_KEYS);
}

// Shift+Tab through X can come with `key` "Unidentified" but `code` "Tab".
const isTab = (event) => event.key === 'Tab' || event.code === 'Tab';
const presses = (event) => (event.key === 'Enter' || event.key === ' ') && event.target.matches(PRESSABLE);

// Drops whose handling may open dialogs (a name asked for), from their
// release until their dialogs can no longer open from what the page knows:
// while one is under way and none of the dialogs opened since is open, the
// keys typed wait, and go in order to the next such dialog once it has put
// the focus in, as if typed there. When every such drop is over, the keys
// still waiting go to what has the focus then (the field they were typed in,
// once a dialog's focus has gone back). So they go at once, and the drops
// are over, at a press of the pointer (the user went on) and at a key the
// replay cannot redo as the platform would, which then goes on unheld.
const drops = new Set();
// How many dialogs were open when the first of these drops was let go.
let dropDepth = 0;
const waitingKeys = [];
let replaying = false;
// The focus of closed dialogs on its way back, each to be given once.
const givingBack = new Set();

// A drop whose zone has left the document is over.
function dropsUnderWay() {
  for (const drop of drops) if (!drop.zone.isConnected) drops.delete(drop);
  return drops.size;
}

// Whether a waiting key may go now: into a dialog opened since the first
// such drop, once the focus is in it; else once no such drop is under way
// and no dialog's focus is on its way back.
function keysMayGo() {
  const dialog = topDialog();
  if (held.length > dropDepth) return dialog.layer.contains(document.activeElement);
  return !dropsUnderWay() && !givingBack.size;
}

function handOver() {
  if (replaying) return;
  replaying = true;
  try {
    while (waitingKeys.length && keysMayGo()) replayKey(waitingKeys.shift());
  } finally {
    replaying = false;
  }
}

// The focus of closed dialogs back now, not one task later: a key goes next.
function givenBackNow() {
  for (const back of givingBack) back();
}

// Every such drop over now, and the keys waiting typed at once, each where
// it would have gone: a dialog opened since gets the focus first, the focus
// of one closed goes back first.
function handOnNow() {
  drops.clear();
  replaying = true;
  try {
    while (waitingKeys.length) {
      givenBackNow();
      const dialog = topDialog();
      if (held.length > dropDepth && !dialog.layer.contains(document.activeElement)) enter(dialog);
      replayKey(waitingKeys.shift());
    }
  } finally {
    replaying = false;
  }
}

// Keys before it wait, or it would go elsewhere than to a dialog opened
// since such a drop.
const keyWaits = () => !replaying && (waitingKeys.length > 0 || (dropsUnderWay() > 0 && !keysMayGo()));

function onKeyDown(event) {
  if (keyWaits()) {
    if (replays(event)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      waitingKeys.push(keyOf(event));
      handOver();
      return;
    }
    // Not one to type again: the keys before it go first, and it goes on
    // from where they leave the focus.
    handOnNow();
    givenBackNow();
  }
  const dialog = topDialog();
  if (!dialog) return;
  keysLast = true;
  const inside = dialog.layer.contains(event.target);
  if (!inside) {
    // Nothing behind the dialog hears it, nor presses a control there.
    event.preventDefault();
    event.stopImmediatePropagation();
  }
  if (isTab(event)) {
    event.preventDefault();
    step(dialog, event.shiftKey);
    return;
  }
  if (!inside) enter(dialog, BY_KEYS);
  if (presses(event)) {
    // The platform's own press, and nothing else: no dialog acts on it too.
    event.stopImmediatePropagation();
    return;
  }
  dialog.onKey?.(event);
}

function onFocusIn(event) {
  const dialog = topDialog();
  if (!dialog) return;
  if (dialog.layer.contains(event.target)) dialog.last = event.target;
  else enter(dialog);
}

// When the window comes back, the keys must find the dialog.
function bringBack() {
  const dialog = topDialog();
  if (dialog && !dialog.layer.contains(document.activeElement)) enter(dialog);
}

// Files dragged in from another program: the bridge fires this on the drop's
// target as soon as the drag is let go, before its files are listed and read.
const DROPPING = 'halvesta:dropping';

// A drop lands in the dialog: the keys go on where the dialog says, from the
// release on, so the keys typed while its files are read land there in
// order; unless they are already in one of its fields being typed in.
function onDropping(event) {
  const dialog = topDialog();
  if (!dialog) return;
  const active = document.activeElement;
  const typing = dialog.layer.contains(active) && active.matches(':read-write');
  const next = dialog.layer.contains(event.target) && !typing ? dialog.afterDrop?.() : null;
  if (next) next.focus();
  else bringBack();
}

// A press outside the dialogs of such drops: the user went on; the keys
// waiting go before the press moves the focus.
function onPointerDown() {
  keysLast = false;
  topDialog();
  if (held.length > dropDepth) return;
  handOnNow();
}

let listening = false;
function listen() {
  if (listening) return;
  listening = true;
  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('pointerdown', onPointerDown, true);
  document.addEventListener('focusin', onFocusIn, true);
  document.addEventListener(DROPPING, onDropping, true);
  window.addEventListener('focus', bringBack);
}

// A drop on `zone` whose handling may open dialogs, let go now: the keys
// typed from now on go to them (see above). Returns its end, to call with a
// promise that settles once its dialogs can no longer open from what the
// page knows (or with nothing when the drop came to nothing). A zone taken
// out of the document ends its drop.
export function keysForDialogsOfDrop(zone) {
  listen();
  topDialog();
  if (!dropsUnderWay()) dropDepth = held.length;
  const drop = { zone };
  drops.add(drop);
  const end = () => {
    drops.delete(drop);
    handOver();
  };
  return (handling) => {
    Promise.resolve(handling).then(end, end);
  };
}

// Once the key or click that closed a dialog is over (an Enter must not
// press the button the focus goes back to, and its opener may be disabled
// until then), and unless something else took the focus meanwhile; after a
// key, with its ring.
function giveBack(back) {
  const active = document.activeElement;
  if (active && active !== document.body) return;
  const dialog = topDialog();
  const options = keysLast ? BY_KEYS : undefined;
  if (back?.isConnected && back !== document.body && (!dialog || dialog.layer.contains(back))) back.focus(options);
  else if (dialog) enter(dialog, options);
}

// Holds the keyboard for `layer` (the mask with its card) from now on.
// focusIn() puts the focus in (by default: on the first control); onKey(event)
// is the dialog's own key handling, called for every key while it is the
// top-most dialog but Tab and Return or Space on a control that takes them;
// afterDrop() names the control that takes the keys after a drop of files
// into it, from the moment it is let go.
// Returns the release, to call once when the dialog closes.
export function holdFocus(layer, { focusIn, onKey, afterDrop } = {}) {
  const dialog = { layer, onKey, afterDrop, back: document.activeElement, last: null };
  // A click on a bare spot of the dialog leaves the focus inside it.
  if (!layer.hasAttribute('tabindex')) layer.tabIndex = -1;
  held.push(dialog);
  listen();
  if (focusIn) focusIn();
  else enter(dialog);
  // Once the opener has the release: the keys waiting may close the dialog.
  if (waitingKeys.length) queueMicrotask(handOver);
  return () => {
    const at = held.indexOf(dialog);
    if (at < 0) return;
    held.splice(at, 1);
    if (at < held.length) return;
    const back = () => {
      if (!givingBack.delete(back)) return;
      giveBack(dialog.back);
      handOver();
    };
    givingBack.add(back);
    setTimeout(back, 0);
  };
}
