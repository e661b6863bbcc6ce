// The flashing station's pending-upload queue: the registrations (MAC and
// key digest) of flashed units, kept in the queue file until the server
// takes them, their sends and the upload passes. A unit's newest key must be
// the one the server ends with, whatever a slow server does with older ones
// (see "older keys that may still land").
import { ANSWER_LIMIT_MS, api } from '../api.js';
import { toast } from '../ui.js';
import { errorText, invoke } from './flash-host.js';

export const RETRY_EVERY_MS = 15000;
export const REGISTRATION_UNCONFIRMED = '服务器没有回应，没有确认这次上传；会自动重试';
// Taken, while an older key of the unit may still land: it goes once more.
export const CONFIRM_AGAIN = '服务器已收到；这台设备较早的一次上传没有得到确认、可能迟到，稍后再上传一次确认';
// How long after its send a registration may still be carried out by a
// server that holds it: servers, and the gateways before them, may hold a
// request for minutes, and a registration sent once more does no harm.
export const MAY_LAND_WITHIN_MS = 10 * ANSWER_LIMIT_MS;

// Lives for the run of the program; the queue itself is kept in the file.
const state = {
  queue: [],
  // The latest pass, which automatic requests share.
  flushPromise: null,
  // The one registration on its way per MAC: {id, sent} (a promise of its outcome).
  sending: new Map(),
  // Ids of entries the server accepted in this run: only those rows are "已入库".
  accepted: new Set(),
  // Ids of entries whose last upload the server left unanswered.
  unconfirmed: new Set(),
  // Ids of entries the server took before their settlesAt (see outlastOlderKeys):
  // each goes once more from then on.
  takenEarly: new Set(),
  // Ids of entries a newer flash of their unit replaced while they were queued.
  replaced: new Set(),
  // Id of the entry the last pass stopped at, unanswered.
  stoppedAt: '',
  // Units whose entry has left the queue while a send of it may still be
  // carried out: {mac, mayLandUntil}, kept in the file (see landing).
  landings: [],
  // Unparsable queue file contents, carried along in the file so they are never lost.
  keptAside: [],
  // The host could not read the queue file: it is not overwritten while this is set.
  readError: '',
  // The last queue write failed, so memory holds entries the file lacks.
  unsaved: false,
  // Counts changes of the queue in memory: a file read that was under way
  // meanwhile returns an older text, which must not replace them.
  edits: 0,
  // The lead of this PC's clock over the queue's at this run's last write of
  // the file (null before it: the file holds the times of an earlier run).
  fileLead: null,
  retryTimer: null,
};

// The page draws the queue anew after every pass.
let drawQueue = () => {};

export function onQueueDrawn(draw) {
  drawQueue = draw;
}

// ---------- what the page shows ----------

export const queuedEntries = () => state.queue;
export const keptAsideTexts = () => state.keptAside;
export const queueReadError = () => state.readError;
export const wasAccepted = (id) => state.accepted.has(id);
export const leftUnconfirmed = (id) => state.unconfirmed.has(id);
export const goesOnceMore = (id) => state.takenEarly.has(id);
export const wasReplaced = (id) => state.replaced.has(id);

export function isQueued(id) {
  return state.queue.some((e) => e.id === id);
}

export const queuedEntry = (id) => state.queue.find((e) => e.id === id);

// ---------- the queue's clock ----------

// The times of the queue (ms since 1970) are kept in memory on a clock that
// moves only with the time that passes, so this PC's clock set forward or
// back while the program runs neither ends a wait early nor draws it out.
// The file holds them on this PC's clock, written again once that clock has
// been set, so that a restart reads them as they are.
const TIMES = ['mayLandUntil', 'settlesAt'];
// A change of this PC's clock's lead beyond this is the clock being set.
const CLOCK_SET_MS = 1000;
const queueNow = () => performance.timeOrigin + performance.now();
const clockLead = () => Date.now() - queueNow();
const clockWasSet = () => state.fileLead !== null && Math.abs(clockLead() - state.fileLead) > CLOCK_SET_MS;

function timesMoved(record, by) {
  const moved = { ...record };
  for (const key of TIMES) if (Number.isFinite(record[key])) moved[key] = Math.round(record[key] + by);
  return moved;
}

// Lists of the file's records on the queue's clock. No send made before now
// can land later than MAY_LAND_WITHIN_MS from now: a time further ahead was
// written before this PC's clock was set back, and would hold its unit for
// as long. It is cut to that reach (`cut`: the file is to be written again).
function fromFileClock(lists) {
  const reach = queueNow() + MAY_LAND_WITHIN_MS;
  const lead = state.fileLead ?? clockLead();
  let cut = false;
  const records = lists.map((list) => list.map((record) => {
    const moved = timesMoved(record, -lead);
    for (const key of TIMES) {
      if (moved[key] > reach) {
        moved[key] = Math.round(reach);
        cut = true;
      }
    }
    return moved;
  }));
  return { records, cut };
}

// ---------- queue file ----------

function isEntry(value) {
  return Boolean(value && typeof value === 'object' && !Array.isArray(value) && value.mac && value.secretHash);
}

function isKeptAside(value) {
  return Boolean(value && typeof value === 'object' && typeof value.keptAside === 'string');
}

// No digest, so a build that knows no landings drops it as no entry.
function isLanding(value) {
  return Boolean(value && typeof value === 'object' && !Array.isArray(value) && value.mac && !value.secretHash
    && Number.isFinite(value.mayLandUntil));
}

// Reads a queue file text into its entries, landings and kept-aside records.
// A text that is not a JSON array is not taken as an empty queue: it becomes
// a new kept-aside record (`fresh`), carried in every later write of the file.
export function parseQueueText(text, at = new Date().toLocaleString()) {
  if (text.trim() === '') return { entries: [], landings: [], keptAside: [], fresh: false };
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    value = undefined;
  }
  if (!Array.isArray(value)) return { entries: [], landings: [], keptAside: [{ keptAside: text, at }], fresh: true };
  return { entries: value.filter(isEntry), landings: value.filter(isLanding), keptAside: value.filter(isKeptAside), fresh: false };
}

export async function loadQueue() {
  const edits = state.edits;
  let text;
  try {
    text = await invoke('queue_read');
    state.readError = '';
  } catch (error) {
    // Unreadable is not empty: a file the host could not read is never overwritten.
    state.readError = errorText(error);
    return;
  }
  const read = parseQueueText(typeof text === 'string' ? text : '');
  const { keptAside, fresh } = read;
  const { records: [entries, landings], cut } = fromFileClock([read.entries, read.landings]);
  const newer = state.unsaved || state.edits !== edits;
  if (newer) {
    // Memory holds changes the file lacks (a failed write, or a change made
    // while the file was read): keep them and add only what memory never had.
    // An accepted entry, or an older one of a unit flashed again, stays out.
    const ids = new Set([...state.queue.map((e) => e.id), ...state.accepted]);
    const macs = new Set(state.queue.map((e) => e.mac));
    state.queue = [...state.queue, ...entries.filter((e) => !ids.has(e.id) && !macs.has(e.mac))];
    for (const landing of landings) keepLanding(landing.mac, landing.mayLandUntil);
    const texts = new Set(state.keptAside.map((k) => k.keptAside));
    state.keptAside = [...state.keptAside, ...keptAside.filter((k) => !texts.has(k.keptAside))];
  } else {
    state.queue = entries;
    state.landings = landings;
    state.keptAside = keptAside;
  }
  if (newer || fresh || cut) await saveQueue().catch(() => {});
}

async function saveQueue() {
  state.edits += 1;
  if (state.readError) {
    state.unsaved = true;
    throw new Error(`待上传队列文件读不出来，没有覆盖它：${state.readError}`);
  }
  try {
    const lead = clockLead();
    const timed = [...state.queue, ...state.landings].map((record) => timesMoved(record, lead));
    await invoke('queue_write', { text: JSON.stringify([...timed, ...state.keptAside]) });
    state.fileLead = lead;
    state.unsaved = false;
  } catch (error) {
    state.unsaved = true;
    throw error;
  }
}

export async function enqueue(entry) {
  // A re-flashed unit's older entry carries a key the unit no longer has.
  const older = state.queue.filter((e) => e.mac === entry.mac);
  for (const e of older) state.replaced.add(e.id);
  state.queue = [entry, ...state.queue.filter((e) => e.mac !== entry.mac)];
  outlastOlderKeys(entry, older);
  try {
    await saveQueue();
  } catch (error) {
    toast(`本地队列写不进去：${errorText(error)}`, 'err');
  }
}

// Confirmed or discarded: a send of it that may still land stays recorded.
export async function removeQueued(id) {
  const gone = queuedEntry(id);
  state.queue = state.queue.filter((e) => e.id !== id);
  if (gone) keepLanding(gone.mac, landsUntil(gone));
  await saveQueue().catch(() => {});
}

// Clears an entry's last failure before the user sends it again.
export function clearFailure(id) {
  const entry = queuedEntry(id);
  if (!entry) return;
  entry.error = '';
  entry.status = 0;
  state.edits += 1;
}

export async function dropKeptAside(at) {
  state.keptAside = state.keptAside.filter((k) => k.at !== at);
  await saveQueue().catch(() => {});
}

// ---------- older keys that may still land ----------

// A send of a registration that has not been answered (still out, left
// unanswered, cut off, or out when the program ended) may still be carried
// out by a slow server, up to MAY_LAND_WITHIN_MS after it went. Each send
// records that time in the file before its request goes out: the entry's
// mayLandUntil (ms since 1970), the latest over its sends not answered. Once
// the entry leaves the queue while that time is still ahead, the unit keeps a
// landing record {mac, mayLandUntil} in the file until it has passed.
//
// A newer entry of the unit takes the latest such time of everything before
// it as its settlesAt (ms since 1970): only a confirmation of a send of it
// made from then on lets it leave the queue, so the newest key is the last
// one the server carries out. A restart, a close or an answered retry
// changes none of this, since it is all in the file.

// Until when a send made for this entry, or for an older key of its unit,
// may still be carried out.
function landsUntil(entry) {
  return Math.max(entry.settlesAt ?? 0, entry.mayLandUntil ?? 0);
}

function keepLanding(mac, until) {
  if (until <= queueNow()) return;
  const kept = state.landings.find((l) => l.mac === mac);
  if (kept) kept.mayLandUntil = Math.max(kept.mayLandUntil, until);
  else state.landings.push({ mac, mayLandUntil: until });
}

// A landing's time has passed: nothing of that unit can land any more.
function dropPassedLandings() {
  const now = queueNow();
  const before = state.landings.length;
  state.landings = state.landings.filter((l) => l.mayLandUntil > now);
  return state.landings.length !== before;
}

// A new entry outlasts the sends of its unit's older entries and landing.
function outlastOlderKeys(entry, older) {
  const landing = state.landings.find((l) => l.mac === entry.mac);
  state.landings = state.landings.filter((l) => l !== landing);
  const until = Math.max(landing?.mayLandUntil ?? 0, ...older.map(landsUntil));
  if (until > queueNow()) entry.settlesAt = until;
}

// Recorded before the request goes out; `earlier`, the record of the
// entry's sends before this one.
function recordSend(entry, sentAt) {
  const earlier = entry.mayLandUntil;
  entry.mayLandUntil = Math.max(earlier ?? 0, sentAt + MAY_LAND_WITHIN_MS);
  state.edits += 1;
  return earlier;
}

// This send is over at the server: the record is that of the earlier ones.
function sendEnded(entry, earlier) {
  if (earlier === undefined) delete entry.mayLandUntil;
  else entry.mayLandUntil = earlier;
  state.edits += 1;
}

// A gateway's answer that it gave up on the server behind it, which may
// still be carrying the request out.
const GATEWAY_GAVE_UP = new Set([502, 504]);

// No answer came from the server: it may hold the request and carry it out
// later (a network failure may have cut it off after it arrived).
function mayStillLand(error) {
  return Boolean(error?.unconfirmed) || error instanceof TypeError || GATEWAY_GAVE_UP.has(error?.status);
}

// Taken before its settlesAt: sent again then, not before.
function waitsToSettle(entry) {
  return state.takenEarly.has(entry.id) && queueNow() < entry.settlesAt;
}

// Client errors (a deleted model, a withdrawn right) wait for the user.
function autoEligible(entry) {
  return !waitsToSettle(entry) && !(entry.error && entry.status >= 1 && entry.status <= 499);
}

// ---------- sends ----------

const ACCEPTED = 'accepted';
// Taken, but an older key of the unit may still land after it.
const TAKEN_EARLY = 'taken early';
const REFUSED = 'refused';
const UNANSWERED = 'unanswered';
const GONE = 'gone';

// Sends one entry. An unanswered registration may have been stored: the
// entry stays queued and goes again later as the same registration (same
// MAC and digest, reset true), which the server takes twice without harm.
async function register(entry) {
  // Discarded or superseded while it waited to be sent.
  if (!isQueued(entry.id)) return GONE;
  const sentAt = queueNow();
  // The page may have reread the file meanwhile: mark the entry that is queued now.
  const live = () => queuedEntry(entry.id) ?? entry;
  const earlier = recordSend(live(), sentAt);
  await saveQueue().catch(() => {});
  // Gone while the note was written: not sent, its note only errs long.
  if (!isQueued(entry.id)) return GONE;
  try {
    await api.devRegisterDevices(entry.modelId, [{ mac: entry.mac, secretHash: entry.secretHash }], true);
  } catch (error) {
    const failed = live();
    if (!mayStillLand(error)) sendEnded(failed, earlier);
    failed.error = error?.unconfirmed ? REGISTRATION_UNCONFIRMED : error?.message || '上传失败';
    failed.status = typeof error?.status === 'number' ? error.status : 0;
    state.edits += 1;
    state.takenEarly.delete(entry.id);
    if (error?.unconfirmed) {
      state.unconfirmed.add(entry.id);
      return UNANSWERED;
    }
    state.unconfirmed.delete(entry.id);
    return REFUSED;
  }
  state.unconfirmed.delete(entry.id);
  const taken = live();
  sendEnded(taken, earlier);
  if (sentAt < (taken.settlesAt ?? 0)) {
    await takeAgainLater(taken);
    return TAKEN_EARLY;
  }
  state.accepted.add(entry.id);
  await removeQueued(entry.id);
  return ACCEPTED;
}

// The server holds the newest key now, but an older one may still land: the
// entry stays queued, and an automatic pass sends it again from its
// settlesAt on (the one started then, or the next timer tick's).
async function takeAgainLater(entry) {
  entry.error = '';
  entry.status = 0;
  state.takenEarly.add(entry.id);
  await saveQueue().catch(() => {});
  setTimeout(() => flushQueue(false), entry.settlesAt - queueNow());
}

// One request per unit at a time, whichever passes want it: a pass that
// reaches an entry on its way waits for that request, and a re-flashed
// unit's entry goes only after its superseded one has ended (the flash waits
// for both), so an old key never lands after the new one.
function sendEntry(entry) {
  const prior = state.sending.get(entry.mac);
  if (prior?.id === entry.id) return prior.sent;
  const sent = (prior ? prior.sent.then(() => register(entry)) : register(entry)).finally(() => {
    if (state.sending.get(entry.mac)?.sent === sent) state.sending.delete(entry.mac);
  });
  state.sending.set(entry.mac, { id: entry.id, sent });
  return sent;
}

// A flashed unit's entry goes first in a pass of its own, and the flash
// waits for one request alone, so one answer limit at most, while that pass
// goes on: its entry's or, for a unit flashed again while its older
// registration is on its way, that one's (its entry is sent next). Tells
// whether it waited on that older one.
export async function sendFlashed(entry) {
  const before = state.sending.get(entry.mac);
  flushQueue(true, entry.id);
  await (before ? before.sent : sendEntry(entry));
  return Boolean(before);
}

// ---------- upload passes ----------

// The queue as it is now, oldest first, or with one entry first (a flashed
// unit, a retried entry). An automatic pass starts after the entry the last
// pass stopped at, so one entry the server never answers holds no other
// for good.
function passOrder(manual, firstId) {
  const oldestFirst = [...state.queue].reverse();
  if (!manual) {
    const after = oldestFirst.findIndex((e) => e.id === state.stoppedAt) + 1;
    return [...oldestFirst.slice(after), ...oldestFirst.slice(0, after)];
  }
  return [...oldestFirst.filter((e) => e.id === firstId), ...oldestFirst.filter((e) => e.id !== firstId)];
}

// A pass stops at the first entry the server leaves unanswered and the rest
// wait for the next pass, so a server that does not answer holds a pass for
// one answer limit, however long the queue.
async function runPass(manual, firstId) {
  const order = passOrder(manual, firstId);
  const due = (entry) => isQueued(entry.id) && (manual || autoEligible(entry));
  const result = { uploaded: 0, failed: 0, unconfirmed: 0, left: 0, empty: false };
  for (const [i, entry] of order.entries()) {
    if (!due(entry)) continue;
    const outcome = await sendEntry(entry);
    if (outcome === ACCEPTED || outcome === TAKEN_EARLY) result.uploaded += 1;
    else if (outcome !== GONE) result.failed += 1;
    if (outcome === UNANSWERED) {
      state.stoppedAt = entry.id;
      result.unconfirmed += 1;
      result.left = order.slice(i + 1).filter(due).length;
      break;
    }
  }
  await saveQueue().catch(() => {});
  drawQueue();
  return result;
}

// A pass's outcome for a toast: what failed, what the server left
// unconfirmed (it may hold those), and what waits since the pass stopped.
export function passFailures({ failed, unconfirmed = 0, left = 0 }, uploadedNote = '') {
  const refused = failed - unconfirmed;
  const said = [refused ? `上传失败：${refused} 台` : '', unconfirmed ? `服务器没有确认：${unconfirmed} 台` : ''].filter(Boolean).join('，');
  return `${said}${uploadedNote}${left ? `；其余 ${left} 台等下次重试` : ''}`;
}

// Automatic requests share the running pass. A manual one (a flash, "全部重试",
// "重试") gets a pass of its own at once, beside a pass that may be waiting
// on an unanswered entry; firstId: the entry it sends first.
export function flushQueue(manual = false, firstId = '') {
  if (!manual && state.flushPromise) return state.flushPromise;
  if (!state.queue.length) return Promise.resolve({ uploaded: 0, failed: 0, empty: true });
  const pass = runPass(manual, firstId).finally(() => {
    if (state.flushPromise === pass) state.flushPromise = null;
  });
  state.flushPromise = pass;
  return pass;
}

export function startRetryTimer() {
  if (state.retryTimer) return;
  state.retryTimer = setInterval(() => {
    const dropped = dropPassedLandings();
    if (state.queue.some(autoEligible)) flushQueue(false);
    else if (dropped || clockWasSet()) saveQueue().catch(() => {});
  }, RETRY_EVERY_MS);
}
