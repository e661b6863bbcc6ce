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
// says what it holds. The read-back recognises this very change: what was
// sent, or the difference it made to the records read just before the send
// (before), never a look-alike that was there already or that someone else
// made. A change that is not safe to repeat and is not on the server yet may
// still arrive, so the server is watched for one more answer limit; if it is
// still not there, or nothing could be read, the change is kept in doubt and
// its next try reads back first, sending nothing unless the server is known
// not to hold it. A doubt answers only the same change: a next try of other
// input settles the earlier change (read back with its own input) and then
// is a change of its own, sent only once the server could be read. A change
// that is safe to repeat (a state or an absolute date set) is simply given
// back, as not there yet: the server may still carry it out.
//
// A change belongs to the session it started in: after a logout nothing of
// it is read, said, drawn or offered again, and its doubt, its typed text
// and its busy marks end with that session.
import { ANSWER_LIMIT_MS, getSession } from '../api.js';
import { sameJson } from '../same-json.js';
import { esc, toast } from '../ui.js';

const LIMIT_S = ANSWER_LIMIT_MS / 1000;
const NO_ANSWER = `服务器 ${LIMIT_S} 秒没有回应`;
export const CHANGE_FOUND = '服务器没有及时回应，重新读取后确认已经完成';
export const CHANGE_ABSENT = `${NO_ANSWER}，重新读取时服务器上还没有这次的修改；它可能稍后才生效，请稍后刷新查看，再试一次也没有坏处（设的是同样的状态）`;
export const CHANGE_CHECKING = `${NO_ANSWER}，服务器上还没有这次的记录；再查看 ${LIMIT_S} 秒，看它是否晚到…`;
export const CHANGE_NOT_SEEN = `${NO_ANSWER}，之后 ${LIMIT_S} 秒里服务器上也一直没有这次的记录；可以再试一次，再试时会先重新读取，不会重复提交`;
export const CHANGE_UNKNOWN = `${NO_ANSWER}，也没能读到服务器上的记录：不知道是否已经完成，请稍后刷新查看`;
export const CHANGE_STILL_UNKNOWN = '还是没能读到服务器上的记录，不知道上一次是否已经完成，这次没有发送；请稍后再试';
// The same when this try differs from the change in doubt (named).
export const earlierUnknown = (name) => `还是没能读到服务器上的记录，不知道上一次的「${name}」是否已经完成，这次的没有发送；请稍后再试`;
// What the read-back found of the change in doubt, before another one went on.
export const earlierFound = (name) => `上一次的「${name}」：重新读取后确认已经完成`;
export const earlierAbsent = (name) => `上一次的「${name}」：重新读取后服务器上没有它的记录`;
export const earlierOtherwise = (name, message) => `上一次的「${name}」：${message}`;
// A try while the same change is still under way (answered, read back or
// watched for): nothing is sent.
export const changeBusy = (name) => `${name ? `上一次的「${name}」` : '上一次的同一操作'}还没有结束，这次没有发送；等它结束后再试`;

// How often the server is read while a late change is watched for.
const LOOK_AGAIN_MS = 5000;

// What each session holds of its changes: the keys under way (with the name
// of the try), the changes in doubt (the read-back of the try left unknown,
// with its input, its before, what it is made of and its name) and what was
// typed into a prompt when its change was given back.
const NO_SESSION = {};
const sessions = new WeakMap();
function changesOf(session) {
  const owner = session ?? NO_SESSION;
  if (!sessions.has(owner)) sessions.set(owner, { underWay: new Map(), inDoubt: new Map(), typed: new Map() });
  return sessions.get(owner);
}

// The attributes of an element that starts the change `key`: disabled while
// that change is under way.
export const changeMark = (key) => ` data-change="${esc(key)}"${changesOf(getSession()).underWay.has(key) ? ' disabled' : ''}`;

function hold(key, button, busy) {
  const marked = document.querySelectorAll(`[data-change="${CSS.escape(key)}"]`);
  for (const el of [...marked, button]) if (el) el.disabled = busy;
}

// A read-back's answer when the server holds another end of the same thing
// (another reviewer's decision): the change is over without being made, and
// `message` says what the server holds.
export class HeldOtherwise {
  constructor(message) {
    this.message = message;
  }
}

// A read-back that judges the same records read just before the send and
// after it: judge(before, after, input) is truthy when this change made the
// difference (or a HeldOtherwise).
export const comparedReads = (read, judge) => ({
  before: () => read(),
  readBack: async (input, before) => judge(before, await read(), input),
});

const ENDED = { outcome: 'ended' };

// What the server holds of the change: { value } of a truthy read-back,
// { otherwise }, { absent }, { error } of a read that failed, or { ended }
// once the session is over.
async function lookUp(run, { readBack, input, before }) {
  if (!run.current()) return { ended: true };
  try {
    const value = await readBack(input, before);
    if (!run.current()) return { ended: true };
    if (value instanceof HeldOtherwise) return { otherwise: value.message };
    return value ? { value } : { absent: true };
  } catch (error) {
    return run.current() ? { error } : { ended: true };
  }
}

// A look-up that settled the change: found, or held otherwise.
function settled(held, sent) {
  if (held.ended) return ENDED;
  if (held.otherwise !== undefined) return { outcome: 'failed', sent, held: true, error: new Error(held.otherwise) };
  return held.value ? { outcome: 'found', sent, value: held.value } : null;
}

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// A change not safe to repeat that was not there at its read-back may still
// arrive: the server is read again for one more answer limit.
async function watchForLate(run, tried) {
  toast(CHANGE_CHECKING, '', ANSWER_LIMIT_MS);
  const until = Date.now() + ANSWER_LIMIT_MS;
  let held;
  do {
    await pause(Math.max(0, Math.min(LOOK_AGAIN_MS, until - Date.now())));
    held = await lookUp(run, tried);
    if (held.ended || held.value || held.otherwise !== undefined) return held;
  } while (Date.now() < until);
  return held;
}

// What the read-back found of an earlier change in doubt, when this try is
// another one: 'found', 'absent' or 'otherwise' (with the server's message).
function earlierHeld(held) {
  if (held.value) return { state: 'found' };
  return held.otherwise !== undefined ? { state: 'otherwise', message: held.otherwise } : { state: 'absent' };
}

// The try after one left in doubt: the server is read back first, for that
// earlier change with its own input. The same change ends here when the
// server holds it ({ end }); another goes on once the server was read,
// with what was found of the earlier one ({ earlier }).
async function settleDoubt(run) {
  const doubt = run.changes.inDoubt.get(run.key);
  if (!doubt) return {};
  const same = sameJson(doubt.madeOf, run.madeOf);
  const held = await lookUp(run, doubt);
  if (held.ended) return { end: ENDED };
  if (held.error) {
    return { end: { outcome: 'unknown', sent: false, error: held.error, ...(same ? {} : { earlier: { name: doubt.name, state: 'unknown' } }) } };
  }
  run.changes.inDoubt.delete(run.key);
  if (!same) return { earlier: { name: doubt.name, ...earlierHeld(held) } };
  const end = settled(held, false);
  return end ? { end } : {};
}

async function attempt(run) {
  const { end, earlier } = await settleDoubt(run);
  if (end) return end;
  const result = await attemptOwn(run);
  return earlier && result !== ENDED ? { ...result, earlier } : result;
}

async function attemptOwn(run) {
  let before;
  if (run.before) {
    try {
      before = await run.before(run.input);
    } catch (error) {
      return run.current() ? { outcome: 'failed', sent: false, error } : ENDED;
    }
  }
  if (!run.current()) return ENDED;
  try {
    const value = await run.send(run.input);
    return run.current() ? { outcome: 'done', sent: true, value } : ENDED;
  } catch (error) {
    if (!run.current()) return ENDED;
    if (!error?.unconfirmed) return { outcome: 'failed', sent: true, error };
  }
  const tried = { readBack: run.readBack, input: run.input, before };
  let held = await lookUp(run, tried);
  if (!held.error && !held.absent) return settled(held, true);
  if (held.absent && run.repeatable) return { outcome: 'absent', sent: true };
  if (held.absent) {
    held = await watchForLate(run, tried);
    if (!held.error && !held.absent) return settled(held, true);
  }
  if (!run.repeatable) run.changes.inDoubt.set(run.key, { ...tried, madeOf: run.madeOf, name: run.name });
  return held.error ? { outcome: 'unknown', sent: true, error: held.error } : { outcome: 'absent', sent: true, watched: true };
}

export const changed = (result) => result.outcome === 'done' || result.outcome === 'found';

// key: names the change (the same key on every page that makes it); button:
// the element that started it; ask(typedBefore): its confirmation or prompt,
// resolving to what send takes, or null or false to leave it; input: what
// send takes when nothing is asked, and what else the change is made of
// (the form as read at the click, the action chosen): a try whose input or
// answer to ask differs (sameJson) from the change in doubt is another
// change; name: a few words naming this try ("新建厂商 brightline"), said of
// it when another try finds it under way or settles it; before(input):
// reads what the server holds just before the send, handed to readBack
// (a failed read sends nothing); send(input): the request;
// readBack(input, before): reads the server and resolves to a truthy value
// when the server holds this change, to a HeldOtherwise when it holds
// another end of it, else to a falsy one; repeatable: sending it twice does
// no harm; alreadyHeld: the refusal codes that say the server holds the
// state asked for already.
// Resolves to { outcome, sent, value, error, held }: outcome 'done'
// (answered; value: the reply), 'found' (no answer, but the server holds
// it; value: the read-back's), 'failed' (refused, or failed before anything
// was done; held: the server holds the state already, or another end of
// it), 'absent' (no answer, and the server does not hold it; watched: it
// was watched for in vain and stays in doubt), 'unknown' (nothing known;
// sent: whether it went out this time), 'busy' (name: the try under way) or
// 'cancelled' (nothing sent), or 'ended' (its session ended: nothing more
// to say). earlier: when this try differed from a change in doubt, that
// change's name and what its read-back found (state 'found', 'absent',
// 'otherwise' with its message, or 'unknown', and then this try was not
// sent). The button and the marks stay disabled after a change that was
// made: the page is drawn again.
export async function runChange({
  key, button = null, ask, input, name = '', before, send, readBack, repeatable = false, alreadyHeld = [],
}) {
  const session = getSession();
  const changes = changesOf(session);
  const current = () => getSession() === session;
  if (changes.underWay.has(key)) return { outcome: 'busy', name: changes.underWay.get(key) };
  changes.underWay.set(key, name);
  hold(key, button, true);
  let result = { outcome: 'cancelled' };
  let asked;
  try {
    asked = ask ? await ask(changes.typed.get(key)) : undefined;
    if (!current()) result = ENDED;
    else if (asked !== null && asked !== false) {
      result = await attempt({
        key, changes, current, input: ask ? asked : input, madeOf: [input, asked], name, before, send, readBack, repeatable,
      });
    }
    if (result.outcome === 'failed' && alreadyHeld.includes(result.error?.code)) result = { ...result, held: true };
    return result;
  } finally {
    changes.underWay.delete(key);
    if (current()) {
      const givenBack = !changed(result) && result.outcome !== 'cancelled';
      if (givenBack && typeof asked === 'string') changes.typed.set(key, asked);
      else changes.typed.delete(key);
      if (!changed(result)) hold(key, button, false);
    }
  }
}
