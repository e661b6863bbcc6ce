// Small pieces the developer list pages share: delegated clicks, the Enter
// that submits a field, the text of a failure and the way an action is sent
// and the page drawn again.
import { toast } from '../ui.js';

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

// The line of an action that did not go through ("发布失败：…"), but for a
// change the server left unanswered, which may have been done all the same:
// then only that the server did not confirm it.
export const failureLine = (label, err) => (err?.unconfirmed ? err.message : `${label}失败：${messageOf(err, String(err))}`);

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

// One action of a page: sends it (its button disabled meanwhile); a refusal
// is told in a toast and the page keeps its input; success is told and the
// page is drawn again.
export async function runAction(main, { button = null, request, done, draw, fallback = '' }) {
  if (button) button.disabled = true;
  try {
    await request();
  } catch (err) {
    if (button) button.disabled = false;
    toast(messageOf(err, fallback), 'err');
    return;
  }
  toast(done, 'ok');
  await redraw(main, draw);
}
