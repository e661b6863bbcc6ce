// The keyboard of in-page dialogs. An open dialog takes the focus, Tab and
// Shift+Tab go round its own controls, a key or a focus aimed at the page
// behind is brought back into it, and on closing the focus goes back to
// what had it. Dialogs stack: only the top-most one holds the keys.
const CONTROLS = 'a[href], button, input, select, textarea, [tabindex]';
const held = [];

// A dialog taken out of the document without being let go holds nothing.
function topDialog() {
  while (held.length && !held.at(-1).layer.isConnected) held.pop();
  return held.at(-1);
}

const controlsOf = (layer) => Array.from(layer.querySelectorAll(CONTROLS))
  .filter((el) => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length > 0);

// Where the focus was last inside the dialog, else its first control, else
// the dialog itself.
function enter(dialog) {
  const list = controlsOf(dialog.layer);
  (list.includes(dialog.last) ? dialog.last : list[0] ?? dialog.layer).focus();
}

function step(dialog, back) {
  const list = controlsOf(dialog.layer);
  if (!list.length) {
    dialog.layer.focus();
    return;
  }
  const at = list.indexOf(document.activeElement);
  const from = at < 0 ? (back ? 0 : -1) : at;
  list[(from + (back ? -1 : 1) + list.length) % list.length].focus();
}

// Shift+Tab through X can come with `key` "Unidentified" but `code` "Tab".
const isTab = (event) => event.key === 'Tab' || event.code === 'Tab';

function onKeyDown(event) {
  const dialog = topDialog();
  if (!dialog) return;
  const inside = dialog.layer.contains(event.target);
  if (inside && !isTab(event)) return;
  event.preventDefault();
  if (!inside) event.stopImmediatePropagation();
  if (isTab(event)) step(dialog, event.shiftKey);
  else enter(dialog);
}

function onFocusIn(event) {
  const dialog = topDialog();
  if (!dialog) return;
  if (dialog.layer.contains(event.target)) dialog.last = event.target;
  else enter(dialog);
}

// After a drop or when the window comes back, the keys must find the dialog.
function bringBack() {
  const dialog = topDialog();
  if (dialog && !dialog.layer.contains(document.activeElement)) enter(dialog);
}

let listening = false;
function listen() {
  if (listening) return;
  listening = true;
  window.addEventListener('keydown', onKeyDown, true);
  document.addEventListener('focusin', onFocusIn, true);
  document.addEventListener('drop', bringBack, true);
  window.addEventListener('focus', bringBack);
}

// Once the key or click that closed a dialog is over (an Enter must not
// press the button the focus goes back to, and its opener may be disabled
// until then), and unless something else took the focus meanwhile.
function giveBack(back) {
  const active = document.activeElement;
  if (active && active !== document.body) return;
  const dialog = topDialog();
  if (back?.isConnected && back !== document.body && (!dialog || dialog.layer.contains(back))) back.focus();
  else if (dialog) enter(dialog);
}

// Holds the keyboard for `layer` (the mask with its card) from now on; the
// focus goes in by `focusIn` (by default: the first control). Returns the
// release, to call once when the dialog closes.
export function holdFocus(layer, focusIn) {
  const dialog = { layer, back: document.activeElement, last: null };
  // A click on a bare spot of the dialog leaves the focus inside it.
  if (!layer.hasAttribute('tabindex')) layer.tabIndex = -1;
  held.push(dialog);
  listen();
  if (focusIn) focusIn();
  else enter(dialog);
  return () => {
    const at = held.indexOf(dialog);
    if (at < 0) return;
    held.splice(at, 1);
    if (at === held.length) setTimeout(() => giveBack(dialog.back), 0);
  };
}
