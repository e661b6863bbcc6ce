// One upload from a form (the firmware and package dialogs, the APK page):
// its button disabled while it runs, its status line saying what it does,
// a stop button while the server takes nothing of the body or has not
// answered it, and its end said on the line (a failure also in a toast).
// After a success the button stays disabled: the form is closed or drawn
// again. An upload left unanswered may have been stored: the records it
// changes are read just before it is sent and again at its end, and only a
// record that differs in the way this upload makes it counts as this upload
// stored; a look-alike that was there before, or that someone else made, is
// not. An upload belongs to the session it started in: once that session
// has ended it reads, draws and says nothing more.
import {
  ANSWER_LIMIT_MS, ChosenFileError, UnansweredError, UnansweredUploadError, sessionCheck,
} from '../api.js';
import { toast } from '../ui.js';

// What an upload waits for; the forms with a stop add STOPPABLE.
export const WAITING_FOR_SERVER = '服务器还没有接收数据，正在等待…';
export const WAITING_FOR_ANSWER = '文件已发出，正在等待服务器回应…';
const STOPPABLE = '（可以停止上传）';
export const UPLOAD_WAITING = WAITING_FOR_SERVER + STOPPABLE;
export const UPLOAD_ANSWER_WAIT = WAITING_FOR_ANSWER + STOPPABLE;
export const UPLOAD_STOPPED = '已停止上传';
export const READING_BACK = '正在读取服务器上的记录…';
const READ_BACK_FAILED = '没能读到服务器上的记录，请稍后刷新查看';
const READ_BACK_UNANSWERED = `读取服务器上的记录时服务器 ${ANSWER_LIMIT_MS / 1000} 秒没有回应，请稍后刷新查看`;
const UPLOAD_NOT_LISTED = '服务器上还没有这次上传';
const UPLOAD_NOT_TOLD = '上传前没能读到服务器上的记录，分不出其中是否有这次上传';

// The status line after an unanswered end, once `held` is known: what the
// read-back found (a line), or null (or the error) when it could not read.
export function unconfirmedLine(message, held) {
  const known = typeof held === 'string' ? `重新读取后 · ${held}`
    : held instanceof UnansweredError ? READ_BACK_UNANSWERED : READ_BACK_FAILED;
  return `${message}。服务器没有确认这次上传；${known}`;
}

// The records an upload changes, read just before it is sent: { held }, or
// null when that read failed, and then no later read can tell this upload
// apart from a look-alike.
export const readBefore = (read) => read().then((held) => ({ held }), () => null);

// What a read-back that did not find the upload says: why it could not, then
// what the server lists (`listed`, if the form says it).
export const unfoundLine = (before, listed = '') => [before ? UPLOAD_NOT_LISTED : UPLOAD_NOT_TOLD, listed].filter(Boolean).join('；');

// Whether a record read back carries what the upload sent (`sent`: field →
// value), for every field the record names.
export const carriesSent = (record, sent) => Boolean(record) && Object.entries(sent)
  .every(([key, value]) => !Object.hasOwn(record, key) || String(record[key]) === String(value));

// The file a form's input holds when it is not the one the form took: the
// web view puts a file chosen again under the same path into the input
// without a change event, and the one taken before may no longer read.
export function newerChoice(input, taken) {
  const file = input.files?.[0];
  return file && file !== taken ? file : null;
}

// The stop button of a form's actions, shown only while an upload waits.
export const STOP_BUTTON = '<button class="btn danger hidden" data-stop-upload>停止上传</button>';

// controls: { button, stop (the STOP_BUTTON element), status, busyText,
// fallback (the failure's text when the error has none), unchoose (forgets
// the chosen file), read (reads the records the upload changes), madeBy
// (before, now): whether `now`, read back, holds this upload, given what was
// read before the send, showHeld(now) (draws what the server holds when the
// upload was not found; gives a line saying it, or '') }. send(watch)
// starts the upload with the API client's watch { signal, onWait, onSent }.
// Resolves to { outcome, value, error }: 'done' (answered; value: the
// reply), 'found' (no answer, but read back; value: the record read), 'given
// back' (a failure, a stop, or not found: said on the status line, the chosen
// file forgotten only when it has to be chosen again; error: what ended it)
// or 'ended' (the session ended meanwhile: nothing said or drawn).
export async function runUpload({ button, stop, status, busyText, fallback, unchoose, read, madeBy, showHeld }, send) {
  const current = sessionCheck();
  const ended = { outcome: 'ended' };
  const stopper = new AbortController();
  const halt = () => stopper.abort();
  const show = (text, stoppable) => {
    status.textContent = text;
    stop.classList.toggle('hidden', !stoppable);
  };
  const onWait = (waiting) => show(waiting ? UPLOAD_WAITING : busyText, waiting);
  const onSent = () => show(UPLOAD_ANSWER_WAIT, true);
  button.disabled = true;
  onWait(false);
  stop.addEventListener('click', halt);
  try {
    const before = await readBefore(read);
    if (!current()) return ended;
    try {
      return { outcome: 'done', value: await send({ signal: stopper.signal, onWait, onSent }) };
    } catch (err) {
      if (!current()) return ended;
      if (err instanceof UnansweredUploadError) {
        show(`${err.message}。${READING_BACK}`, false);
        if (!err.stopped) toast(err.message, 'err');
        // Bounded as every read: the form is given back whether or not it answers.
        const now = await read().then((held) => ({ held }), (error) => ({ error }));
        if (!current()) return ended;
        if (!now.error && before && madeBy(before.held, now.held)) return { outcome: 'found', value: now.held };
        status.textContent = unconfirmedLine(err.message, now.error ?? unfoundLine(before, showHeld(now.held)));
      } else if (stopper.signal.aborted) status.textContent = UPLOAD_STOPPED;
      else {
        const message = err?.message || fallback;
        if (err instanceof ChosenFileError) unchoose();
        status.textContent = message;
        toast(message, 'err');
      }
      button.disabled = false;
      return { outcome: 'given back', error: err };
    }
  } finally {
    stop.removeEventListener('click', halt);
    stop.classList.add('hidden');
  }
}
