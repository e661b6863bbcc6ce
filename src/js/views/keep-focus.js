// A form drawn anew while the user is in one of its fields (a translation
// table arriving, a count that reshapes the segment table) would leave focus
// on the page, and every later key would be lost. The field drawn in its
// place (the element with the same id, else the same name and data
// attributes) takes focus back, with the caret or selection where it was;
// when none is, the next field of the new form takes it.
import { afterPress } from './press-hold.js';

function keyOf(el) {
  if (el.id) return `#${CSS.escape(el.id)}`;
  const attributes = [...el.attributes].filter((a) => a.name === 'name' || a.name.startsWith('data-'));
  if (!attributes.length) return null;
  return el.localName + attributes.map((a) => `[${a.name}="${CSS.escape(a.value)}"]`).join('');
}

// Fields without a caret (a select, a number input) answer null.
function selectionOf(el) {
  try {
    return typeof el.selectionStart === 'number' ? [el.selectionStart, el.selectionEnd, el.selectionDirection] : null;
  } catch {
    return null;
  }
}

// The element itself while it is drawn, else the one drawn in its place.
function drawnAgain(root, el) {
  if (el.isConnected) return el;
  const key = keyOf(el);
  return key && root.querySelector(key);
}

const FIELDS = 'input, select, textarea, button, a[href], [tabindex]';
const reachable = (el) => !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0;

function focusNextField(root, followers) {
  for (const follower of followers) {
    const field = drawnAgain(root, follower);
    if (field && reachable(field)) {
      field.focus();
      return;
    }
  }
}

function repaintNow(root, paint) {
  const active = root.ownerDocument.activeElement;
  if (!active || active === root || !root.contains(active)) {
    paint();
    return;
  }
  const selection = selectionOf(active);
  const followers = [...root.querySelectorAll(FIELDS)].filter((el) => active.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
  paint();
  if (active.isConnected) return;
  const again = drawnAgain(root, active);
  // Gone from the new form (a count of 0 takes the segment cell that Tab reached).
  if (!again) {
    focusNextField(root, followers);
    return;
  }
  // Drawn just as it was: the field itself goes back and keeps the selection
  // the browser gave it (all of its text when Tab reached it), which a
  // number input does not let a script read or set.
  if (again.outerHTML === active.outerHTML && again.value === active.value) {
    again.replaceWith(active);
    active.focus();
    return;
  }
  again.focus();
  if (selection && selectionOf(again)) again.setSelectionRange(...selection);
}

// Runs `run` once focus has landed: at the next focusin, which comes in the
// same task as the Tab key or the click that moves focus, so no key slips in
// between; or just after, when focus lands on no field.
function onceFocusLands(doc, run) {
  let timer = 0;
  const once = () => {
    doc.removeEventListener('focusin', once, true);
    clearTimeout(timer);
    run();
  };
  doc.addEventListener('focusin', once, true);
  timer = setTimeout(once, 0);
}

// Tab or a click fires the change of the field it leaves once that field has
// lost focus and before the next one has it: a change of the field that
// last took focus, which no longer has it, comes while focus is on its way.
let lastFocused = null;
// Node's module tests import the views outside any page, where there is no document.
globalThis.document?.addEventListener('focusin', (event) => { lastFocused = event.target; }, true);

// changed: the field whose change calls for the repaint. Drawn while focus
// is on its way, the next field would be gone before focus reaches it, so
// the repaint waits for focus to land. Asked for during a press, it waits
// for the press's click first (press-hold.js), which may be what moves focus
// (a caption's click gives focus to its field).
export function repaintKeepingFocus(root, paint, changed = null) {
  afterPress(() => {
    const doc = root.ownerDocument;
    if (changed && changed === lastFocused && changed !== doc.activeElement) onceFocusLands(doc, () => repaintNow(root, paint));
    else repaintNow(root, paint);
  });
}

// The same for a page drawn anew by `run` (async, reading the server first)
// that puts some of its own elements back afterwards (a form as typed): the
// field that has focus when the page is written anew, where it is put back,
// takes focus again with its caret or selection; focus the user moved
// elsewhere meanwhile stays there. Writing a focused field out of the page
// blurs it in some engines: told from the user leaving it by the field being
// out of the page once the script that wrote it has run.
export async function keepingFocus(root, run) {
  const doc = root.ownerDocument;
  let field = root.contains(doc.activeElement) ? doc.activeElement : null;
  const took = (event) => { field = root.contains(event.target) ? event.target : null; };
  const left = ({ target }) => queueMicrotask(() => {
    if (target === field && target.isConnected) field = null;
  });
  doc.addEventListener('focusin', took, true);
  doc.addEventListener('focusout', left, true);
  try {
    await run();
  } finally {
    doc.removeEventListener('focusin', took, true);
    doc.removeEventListener('focusout', left, true);
  }
  const lost = !doc.activeElement || doc.activeElement === doc.body;
  if (!field?.isConnected || field === root || !lost) return;
  const selection = selectionOf(field);
  field.focus();
  if (selection) field.setSelectionRange(...selection);
}
