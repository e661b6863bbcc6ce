// Sidebar counts: pending submissions for developers, unseen review results
// for vendors. Refreshed every 30 s, on focus and on route change, one
// request at a time; polls fail quietly and try again at the next trigger.
import { api } from './api.js';
import { oneAtATime } from './one-at-a-time.js';

export const POLL_MS = 30000;
const SEEN_KEY = 'halvesta_vendor_seen_results';
const DEV_ROUTE = '#dev/submissions';
const VENDOR_ROUTE = '#vendor/models';

let role = '';
let timer = null;

function readSeen() {
  try {
    return localStorage.getItem(SEEN_KEY) || '';
  } catch {
    return '';
  }
}

function writeSeen(value) {
  try {
    localStorage.setItem(SEEN_KEY, value);
  } catch {
    // without storage every refresh takes the first-run baseline
  }
}

function setBadge(route, count) {
  const badge = document.querySelector(`[data-nav="${route}"] .nav-badge`);
  if (!badge) return;
  const n = Number(count) || 0;
  badge.textContent = n > 99 ? '99+' : String(n);
  badge.classList.toggle('hidden', n <= 0);
}

const requestsOf = (reply) => (Array.isArray(reply?.requests) ? reply.requests : []);

// Review times of the reviewed results, ascending in text order (the server
// sends one fixed-width form with the year first).
function reviewTimes(requests) {
  return requests
    .filter((r) => r && r.status !== 'pending' && r.reviewed_at !== undefined && r.reviewed_at !== null && String(r.reviewed_at) !== '')
    .map((r) => String(r.reviewed_at))
    .sort();
}

// The two roles' reads. current() (oneAtATime) tells whether a read still
// belongs to the session shown; one whose session has ended draws nothing.
async function refreshVendor(current) {
  const reply = await api.get('/api/vendor/submissions');
  if (!current()) return;
  const times = reviewTimes(requestsOf(reply));
  if (!times.length) {
    setBadge(VENDOR_ROUTE, 0);
    return;
  }
  const newest = times[times.length - 1];
  const seen = readSeen();
  if (!seen) {
    writeSeen(newest);
    setBadge(VENDOR_ROUTE, 0);
    return;
  }
  if (location.hash.startsWith(VENDOR_ROUTE)) {
    if (newest > seen) writeSeen(newest);
    setBadge(VENDOR_ROUTE, 0);
    return;
  }
  setBadge(VENDOR_ROUTE, times.filter((t) => t > seen).length);
}

async function refreshDeveloper(current) {
  const reply = await api.get('/api/dev/submissions?status=pending');
  if (current()) setBadge(DEV_ROUTE, requestsOf(reply).length);
}

// A read of a session that has ended neither holds back the next session's
// refreshes nor draws into its sidebar or seen mark (stopBadges lets it go).
const refresh = oneAtATime(async (current) => {
  try {
    if (role === 'developer') await refreshDeveloper(current);
    else if (role === 'vendor') await refreshVendor(current);
  } catch {
    // the next trigger tries again
  }
});

export function startBadges(sessionRole) {
  role = sessionRole || '';
  clearInterval(timer);
  timer = setInterval(refresh, POLL_MS);
  window.addEventListener('focus', refresh);
  window.addEventListener('hashchange', refresh);
  refresh();
}

export function stopBadges() {
  role = '';
  refresh.letGo();
  clearInterval(timer);
  timer = null;
  window.removeEventListener('focus', refresh);
  window.removeEventListener('hashchange', refresh);
}
