// Every toast a page shows, recorded in the page as it comes, so a wait
// reads what was shown instead of what shows now: a toast hides 2 s after it
// came, and on a loaded machine that can be before a wait that starts
// after the action has even begun.
//
//   await page.addInitScript(recordToasts);  // from before the page's scripts
//   await page.evaluate(recordToasts);       // or from now on
//   await toastShown(page, '已全部上传', 'ok');  // the next such toast, shown or to come
//   await toasts(page)                       // every one so far, as [text, class]

// In the page: each call of the shared toast, as [text, class] ("show",
// "show ok", "show err"). Every call sets the class, so a toast shown twice
// is recorded twice.
export function recordToasts() {
  if (window.__toasts) return;
  window.__toasts = [];
  window.__toastsTaken = 0;
  new MutationObserver((records) => {
    const el = document.getElementById('toast');
    const called = records.some((r) => r.target === el || [...r.addedNodes].includes(el));
    if (el && called && el.classList.contains('show')) window.__toasts.push([el.textContent, el.className]);
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
}

export const toasts = (page) => page.evaluate(() => window.__toasts);

// Waits for a toast with this text and kind ('' | 'ok' | 'err') among those
// recorded after the one the previous wait took, and takes it: two waits for
// the same text need two toasts.
export async function toastShown(page, text, kind = '') {
  await page.waitForFunction(([t, cls]) => {
    const at = window.__toasts.findIndex(([x, c], i) => i >= window.__toastsTaken && x === t && c === cls);
    if (at >= 0) window.__toastsTaken = at + 1;
    return at >= 0;
  }, [text, kind ? `show ${kind}` : 'show']).catch(async (error) => {
    throw new Error(`no toast "${text}" (${kind || 'plain'}) after the last one waited for; shown: ${JSON.stringify(await toasts(page).catch(() => null))}\n${error.message}`);
  });
}
