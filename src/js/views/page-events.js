// Small pieces the pages share: delegated clicks, the Enter that submits a
// field, the text of a failure or of a change's end, and the way a list
// page's action is sent and the page drawn again.
import { toast } from '../ui.js';
import {
  CHANGE_ABSENT, CHANGE_FOUND, CHANGE_NOT_SEEN, CHANGE_STILL_UNKNOWN, CHANGE_UNKNOWN, changed, runChange,
} from './change-run.js';

// One click listener on the page's own main element: a click on an element
// with data-act runs that action with the element. Bound once per page, so
// the page's own redraws never add a second listener.
export function bindActions(main, actions) {
  main.addEventListener('click', (event) => {
    const el = event.target.closest('[data-act]');
    if (!el || !main.contains(el) || !Object.hasOwn(actions, el.dataset.act)) return;
    actions[el.dataset.act](el, event);
  });
}

// Enter that ends typing. While an input method composes (Chinese input),
// Enter picks a candidate and must not submit.
export const isSubmitEnter = (event) => event.key === 'Enter' && !event.isComposing && event.keyCode !== 229;

export const messageOf = (err, fallback = '') => (err && err.message) || fallback;

// What a page says at the end of a change (runChange's result): the line
// and its tone, or null when there is nothing to say (a change left or still
// under way, or a change made where the page says nothing of it). done:
// the success text, if any; label: names the action in a refusal
// ("发布失败：…"); fallback: a refusal's text when its error has none.
export function endLine(result, { done, label = '', fallback = '' }) {
  switch (result.outcome) {
    case 'done': return done ? [done, 'ok'] : null;
    case 'found': return [done ? `${done}（${CHANGE_FOUND}）` : CHANGE_FOUND, 'ok'];
    case 'failed': {
      const message = messageOf(result.error, fallback || String(result.error));
      return [label ? `${label}失败：${message}` : message, 'err'];
    }
    case 'absent': return [result.watched ? CHANGE_NOT_SEEN : CHANGE_ABSENT, 'err'];
    case 'unknown': return [result.sent ? CHANGE_UNKNOWN : CHANGE_STILL_UNKNOWN, 'err'];
    default: return null;
  }
}

// Says the end of a change in a toast; true when the change was made.
export function toastEnd(result, texts) {
  const line = endLine(result, texts);
  if (line) toast(...line);
  return changed(result);
}

// Whether the page's view of what a change acted on is out of date: the
// change was made, or the server holds that state (or another end of it)
// already.
export const viewMoved = (result) => changed(result) || result.held === true;

// Draws a page again after one of its actions. A page the user has left is
// not read again; a failed read leaves the page as it was and says why.
export async function redraw(main, draw) {
  if (!main.isConnected) return;
  try {
    await draw();
  } catch (err) {
    toast(messageOf(err, '加载失败'), 'err');
  }
}

// One action of a list page: a change (runChange's options) whose end is
// told in a toast; once it was made, or the server is found to hold that
// state already, the page is drawn again (drawHeld: how, in the second case).
export async function runAction(main, { done, draw, drawHeld = draw, fallback = '', ...change }) {
  const result = await runChange(change);
  toastEnd(result, { done, fallback });
  if (viewMoved(result)) await redraw(main, changed(result) ? draw : drawHeld);
}
