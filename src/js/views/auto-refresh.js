// The developer console's one auto-refresh: a page arms its refresh function
// with an interval; arming again replaces it. A refresh belongs to the main
// element of the page that armed it: once that element has left the document
// (the user went to another page, or logged out) a tick or focus stops the
// refresh instead of running it, so it never draws into another page. A
// tick or focus while the last run is still on its way starts none.
import { getSession } from '../api.js';
import { oneAtATime } from '../one-at-a-time.js';

let devRefresh = null;
let devTimer = null;
let devOwner = null;

export function stopAutoRefresh() {
  clearInterval(devTimer);
  devTimer = null;
  devRefresh = null;
  devOwner = null;
}

function stillShown() {
  return Boolean(getSession()) && (!devOwner || devOwner.isConnected);
}

// Runs the armed function; its failures are its own and stay quiet.
function runArmed() {
  if (!devRefresh) return;
  if (!stillShown()) {
    stopAutoRefresh();
    return;
  }
  devRefresh().catch(() => {});
}

// owner: the page's main element. A page that was overtaken while it loaded
// arms nothing: its element is no longer in the document.
export function armAutoRefresh(fn, ms, owner = null) {
  if (owner && !owner.isConnected) return;
  stopAutoRefresh();
  devRefresh = oneAtATime(fn);
  devOwner = owner;
  devTimer = setInterval(() => {
    if (document.visibilityState === 'visible') runArmed();
  }, ms);
}

window.addEventListener('focus', runArmed);
