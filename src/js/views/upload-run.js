// One upload from a form (the firmware and package dialogs, the APK page):
// its button disabled while it runs, its status line saying what it does,
// a stop button while the server takes nothing of the body, and its end
// said on the line (a failure also in a toast). After a success the button
// stays disabled: the form is closed or drawn again.
import { ChosenFileError } from '../api.js';
import { toast } from '../ui.js';

export const UPLOAD_WAITING = '服务器还没有接收数据，正在等待…（可以停止上传）';
export const UPLOAD_STOPPED = '已停止上传';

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
// the chosen file) }. send(watch) starts the upload with the API client's
// watch { signal, onWait }. Gives { done: true, value } after the upload,
// { done: false } after a failure or a stop; the chosen file is forgotten
// only when it has to be chosen again.
export async function runUpload({ button, stop, status, busyText, fallback, unchoose }, send) {
  const stopper = new AbortController();
  const halt = () => stopper.abort();
  const onWait = (waiting) => {
    status.textContent = waiting ? UPLOAD_WAITING : busyText;
    stop.classList.toggle('hidden', !waiting);
  };
  button.disabled = true;
  onWait(false);
  stop.addEventListener('click', halt);
  try {
    return { done: true, value: await send({ signal: stopper.signal, onWait }) };
  } catch (err) {
    button.disabled = false;
    if (stopper.signal.aborted) status.textContent = UPLOAD_STOPPED;
    else {
      const message = err?.message || fallback;
      if (err instanceof ChosenFileError) unchoose();
      status.textContent = message;
      toast(message, 'err');
    }
    return { done: false };
  } finally {
    stop.removeEventListener('click', halt);
    stop.classList.add('hidden');
  }
}
