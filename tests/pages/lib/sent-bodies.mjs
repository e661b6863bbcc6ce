// Counts in window.__bodiesSent the uploads whose body has all gone out (the
// XMLHttpRequest upload's load event), each once the page's own handlers of
// that moment have run, so a test reads at once what the page made of it;
// and in window.__uploadsEnded the uploads that have ended, however (the
// request's loadend: answered, failed, or given up by the page).
// Runs in the page (page.evaluate, or as a script of its own) before the
// upload; run again, it counts from 0.
export function countSentBodies() {
  window.__bodiesSent = 0;
  window.__uploadsEnded = 0;
  if (window.__bodiesCounted) return;
  window.__bodiesCounted = true;
  const { send } = XMLHttpRequest.prototype;
  XMLHttpRequest.prototype.send = function sendCounted(body) {
    this.upload.addEventListener('load', () => { window.__bodiesSent += 1; });
    this.addEventListener('loadend', () => { window.__uploadsEnded += 1; });
    return send.call(this, body);
  };
}
