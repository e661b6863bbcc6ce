// One change a page sends to the server (a review, a grant, a block, a
// submission, a deletion, a publication…), however it ends.
//
// While it is under way, from the click that starts it (through its
// confirmation or prompt) to its end, every way to start it again is busy:
// the button that started it and every element marked with its key
// (changeMark), also one drawn meanwhile.
//
// A change whose answer never came may have been done all the same, so it is
// never offered again blind: the server is read back (readBack) and the end
// says what it holds. When that read fails too, nothing is known: a change
// that is safe to repeat (a state or an absolute date set) is given back; any
// other is kept in doubt, and its next try reads back first and sends
// nothing unless the server is known not to hold it.
import { ANSWER_LIMIT_MS } from '../api.js';
import { esc } from '../ui.js';

const NO_ANSWER = `服务器 ${ANSWER_LIMIT_MS / 1000} 秒没有回应`;
export const CHANGE_FOUND = '服务器没有及时回应，重新读取后确认已经完成';
export const CHANGE_ABSENT = `${NO_ANSWER}；重新读取后确认没有完成，可以再试一次`;
export const CHANGE_UNKNOWN = `${NO_ANSWER}，也没能读到服务器上的记录：不知道是否已经完成，请稍后刷新查看`;
export const CHANGE_STILL_UNKNOWN = '还是没能读到服务器上的记录，不知道上一次是否已经完成，这次没有发送；请稍后再试';

const underWay = new Set();
const inDoubt = new Set();
// What was typed into a change's prompt when it was given back, offered again
// by its next prompt.
const typed = new Map();

// The attributes of an element that starts the change `key`: disabled while
// that change is under way.
export const changeMark = (key) => ` data-change="${esc(key)}"${underWay.has(key) ? ' disabled' : ''}`;

function hold(key, button, busy) {
  const marked = document.querySelectorAll(`[data-change="${CSS.escape(key)}"]`);
  for (const el of [...marked, button]) if (el) el.disabled = busy;
}

// Whether the server holds the change: { value } of a truthy read-back, or
// { absent }, or { error } of a read that failed.
async function lookUp(readBack, input) {
  try {
    const value = await readBack(input);
    return value ? { value } : { absent: true };
  } catch (error) {
    return { error };
  }
}

async function attempt(key, { input, send, readBack, repeatable }) {
  if (inDoubt.has(key)) {
    const held = await lookUp(readBack, input);
    if (held.error) return { outcome: 'unknown', sent: false, error: held.error };
    inDoubt.delete(key);
    if (!held.absent) return { outcome: 'found', sent: false, value: held.value };
  }
  try {
    return { outcome: 'done', value: await send(input) };
  } catch (error) {
    if (!error?.unconfirmed) return { outcome: 'failed', error };
    const held = await lookUp(readBack, input);
    if (held.error) {
      if (!repeatable) inDoubt.add(key);
      return { outcome: 'unknown', sent: true, error: held.error };
    }
    return held.absent ? { outcome: 'absent', sent: true, error } : { outcome: 'found', sent: true, value: held.value };
  }
}

export const changed = (result) => result.outcome === 'done' || result.outcome === 'found';

// key: names the change (the same key on every page that makes it); button:
// the element that started it; ask(typedBefore): its confirmation or prompt,
// resolving to what send takes, or null or false to leave it; send(input):
// the request; readBack(input): reads the server and resolves to a truthy
// value when the server holds the change, else to a falsy one; repeatable:
// sending it twice does no harm.
// Resolves to { outcome, sent, value, error }: outcome 'done' (answered;
// value: the reply), 'found' (no answer, but the server holds it; value: the
// read-back's), 'failed' (refused, or failed before anything was done),
// 'absent' (no answer, and the server does not hold it), 'unknown' (nothing
// known; sent: whether it went out this time), or 'busy' or 'cancelled'
// (nothing sent). The button and the marks stay disabled after a change that
// was made: the page is drawn again.
export async function runChange({ key, button = null, ask, send, readBack, repeatable = false }) {
  if (underWay.has(key)) return { outcome: 'busy' };
  underWay.add(key);
  hold(key, button, true);
  let result = { outcome: 'cancelled' };
  let input;
  try {
    input = ask ? await ask(typed.get(key)) : undefined;
    if (input === null || input === false) return result;
    result = await attempt(key, { input, send, readBack, repeatable });
    return result;
  } finally {
    underWay.delete(key);
    const givenBack = !changed(result) && result.outcome !== 'cancelled';
    if (givenBack && typeof input === 'string') typed.set(key, input);
    else typed.delete(key);
    if (!changed(result)) hold(key, button, false);
  }
}
