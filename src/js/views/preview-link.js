// An editor's link to its preview frame: the frame says it is ready, then
// every change schedules one complete message after a quiet period, built
// when it is sent. Messages go only to the app's own origin; only messages
// from the editor's own frame are heard.
//
//   const link = previewLink({ frame, readyType, delayMs, build, alive, onMessage });
//   link.schedule(); link.sendNow(); link.cleanup();
//
// The ready mark is never reset (not on the frame's load event either): the
// page may say ready before that event, and no second ready would follow.
export function previewLink({ frame, readyType, delayMs, build, alive, onMessage = () => {} }) {
  let ready = false;
  let timer = null;

  function sendNow() {
    const target = frame.contentWindow;
    if (!ready || !target || !alive()) return;
    target.postMessage(build(), location.origin);
  }

  function listener(event) {
    if (!frame.contentWindow || event.source !== frame.contentWindow) return;
    const data = event.data;
    if (data === null || typeof data !== 'object' || Array.isArray(data)) return;
    if (data.type === readyType) {
      ready = true;
      sendNow();
      return;
    }
    onMessage(data);
  }

  window.addEventListener('message', listener);
  return {
    sendNow,
    schedule() {
      clearTimeout(timer);
      timer = setTimeout(sendNow, delayMs);
    },
    cleanup() {
      window.removeEventListener('message', listener);
      clearTimeout(timer);
    },
  };
}
