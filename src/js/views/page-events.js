// Small pieces the pages share: delegated clicks, the Enter that submits a
// field, the text of a failure or of a change's end, and the way a list
// page's action is sent and the page drawn again.
import { toast } from '../ui.js';
import { keepingFocus } from './keep-focus.js';
import {
  CHANGE_ABSENT, CHANGE_FOUND, CHANGE_NOT_SEEN, CHANGE_STILL_UNKNOWN, CHANGE_UNKNOWN, changeBusy, changed,
  earlierAbsent, earlierFound, earlierOtherwise, earlierUnknown, runChange,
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

function ownLine(result, { done, label = '', fallback = '' }) {
  switch (result.outcome) {
    case 'done': return done ? [done, 'ok'] : null;
    case 'found': return [done ? `${done}（${CHANGE_FOUND}）` : CHANGE_FOUND, 'ok'];
    case 'failed': {
      const message = messageOf(result.error, fallback || String(result.error));
      return [label ? `${label}失败：${message}` : message, 'err'];
    }
    case 'absent': return [result.watched ? CHANGE_NOT_SEEN : CHANGE_ABSENT, 'err'];
    case 'unknown': {
      if (result.sent) return [CHANGE_UNKNOWN, 'err'];
      return [result.earlier ? earlierUnknown(result.earlier.name) : CHANGE_STILL_UNKNOWN, 'err'];
    }
    case 'busy': return [changeBusy(result.name), 'err'];
    default: return null;
  }
}

const EARLIER = {
  found: ({ name }) => earlierFound(name),
  absent: ({ name }) => earlierAbsent(name),
  otherwise: ({ name, message }) => earlierOtherwise(name, message),
};

// A line of this try's end, after what was found of an earlier change in
// doubt that this try was not (runChange's result.earlier), if any.
export function afterEarlier(result, line) {
  const earlier = result.earlier && Object.hasOwn(EARLIER, result.earlier.state) ? EARLIER[result.earlier.state](result.earlier) : '';
  if (!earlier) return line;
  return line ? [`${earlier}；这一次：${line[0]}`, line[1]] : [earlier, 'ok'];
}

// What a page says at the end of a change (runChange's result): the line
// and its tone, or null when there is nothing to say (a change left, or a
// change made where the page says nothing of it). done: the success text,
// if any; label: names the action in a refusal ("发布失败：…"); fallback: a
// refusal's text when its error has none.
export const endLine = (result, texts) => afterEarlier(result, ownLine(result, texts));

// Says the end of a change in a toast; true when the change was made.
export function toastEnd(result, texts) {
  const line = endLine(result, texts);
  if (line) toast(...line);
  return changed(result);
}

// Whether an earlier change in doubt, which this try was not, was found
// made: the page's view misses it.
export const earlierMade = (result) => result.earlier?.state === 'found';

// Whether the page's view of what a change acted on is out of date: the
// change was made, the server holds that state (or another end of it)
// already, or an earlier change of the same kind was found made.
export const viewMoved = (result) => changed(result) || result.held === true || earlierMade(result);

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

// Draws a page again with its forms (elements with data-form and an id) as
// they stand, typed into and shown: what they hold is not on the server.
// `made`: the form of a change made, which starts anew. The user may be
// typing into one meanwhile: its field keeps the keys.
async function redrawKeepingForms(main, draw, made = null) {
  const forms = [...main.querySelectorAll('[data-form][id]')].filter((form) => form !== made);
  await keepingFocus(main, async () => {
    await redraw(main, draw);
    for (const form of forms) {
      const drawn = main.querySelector(`#${CSS.escape(form.id)}`);
      if (drawn && drawn !== form) drawn.replaceWith(form);
    }
  });
}

// One action of a list page: a change (runChange's options) whose end is
// told in a toast; once it was made, or the server is found to hold that
// state already, or an earlier change of the same kind is found made, the
// page is drawn again. The form of the change starts anew once it was made;
// the page's other forms stay as typed.
export async function runAction(main, { done, draw, fallback = '', ...change }) {
  const result = await runChange(change);
  toastEnd(result, { done, fallback });
  if (!viewMoved(result)) return;
  await redrawKeepingForms(main, draw, changed(result) ? change.button?.closest('[data-form]') : null);
}
