// Keys kept back from the page and typed later, as the user typed them:
// each goes again as a keydown to what has the focus then, and, unless a
// handler takes it, what the platform does with such a key is done here: a
// character typed into a text field (over its selection), Backspace and
// Delete there, Return in a text area, and Return or Space pressing a
// button. Other keys reach the page's handlers only: `replays` tells the
// keys whose replay is what the platform does with them.

// Controls that the platform itself acts on for Return or Space.
export const PRESSABLE = 'a[href], button, select, summary, video[controls], audio[controls], '
  + 'input:is([type="button"], [type="submit"], [type="reset"], [type="checkbox"], [type="radio"], [type="file"])';

// What is kept of a key event to type it again.
export const keyOf = ({ key, code, shiftKey, ctrlKey, altKey, metaKey }) => ({ key, code, shiftKey, ctrlKey, altKey, metaKey });

const EDITS = { Backspace: 'delete', Delete: 'forwardDelete' };
const isCharacter = (key) => [...key].length === 1;
// Keys the platform does nothing with in a page but tell its handlers.
const HANDLERS_ONLY = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'Escape']);

// Where the platform acts on a key by itself as no replay does: a list
// picks the option its typed letters begin, and Space outside a field or a
// control scrolls the page.
const actsByItself = (target, key) => target?.localName === 'select'
  || (key === ' ' && typeof target?.matches === 'function' && !target.matches(`:read-write, ${PRESSABLE}`));

// Whether replaying the key (an event) does all the platform would: not so
// for an arrow, Home or End, Tab, a shortcut, a key of an input method's
// composition (which the platform reports as "Process", key code 229), or a
// key its target acts on by itself.
export function replays({ key, ctrlKey, altKey, metaKey, isComposing, keyCode, target }) {
  if (isComposing || key === 'Process' || keyCode === 229) return false;
  if (HANDLERS_ONLY.has(key)) return true;
  if (actsByItself(target, key)) return false;
  return !(ctrlKey || altKey || metaKey) && (isCharacter(key) || key === 'Enter' || Object.hasOwn(EDITS, key));
}

function typeInto(el, { key, ctrlKey, altKey, metaKey }) {
  if (ctrlKey || altKey || metaKey) return;
  if ((key === 'Enter' || key === ' ') && el.matches(PRESSABLE)) el.click();
  else if (!el.matches(':read-write')) return;
  else if (isCharacter(key)) document.execCommand('insertText', false, key);
  else if (key === 'Enter' && el.localName === 'textarea') document.execCommand('insertText', false, '\n');
  else if (EDITS[key]) document.execCommand(EDITS[key]);
}

export function replayKey(key) {
  const target = document.activeElement ?? document.body;
  const event = new KeyboardEvent('keydown', { ...key, bubbles: true, cancelable: true, composed: true });
  if (target.dispatchEvent(event) && document.activeElement === target) typeInto(target, key);
}
